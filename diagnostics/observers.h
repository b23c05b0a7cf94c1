#pragma once
// Connects the diagnostics to the layers below them: the readable user log
// receives every event record, and every endpoint scan is observed.

namespace tonvari::diagnostics {

// Installs both; called once at the start of the process (and by tests that
// look at what the diagnostics write).
void installObservers();

}  // namespace tonvari::diagnostics
