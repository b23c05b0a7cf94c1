// Test programs above the diagnostics start the way the program does: with
// the readable user log and the scan observation installed.
#include "diagnostics/observers.h"

namespace {
const bool installed = (tonvari::diagnostics::installObservers(), true);
}  // namespace
