#pragma once
// The simulated seat starts no Notepad: it records each file it was asked to
// open, in call order, for tests to read.

#include <optional>
#include <string>
#include <vector>

namespace tonvari::sim {

std::vector<std::string> notepadLaunches();
void clearNotepadLaunches();
// Makes the next launches fail with this text (nullopt: succeed again).
void failNotepadLaunches(std::optional<std::string> error);

}  // namespace tonvari::sim
