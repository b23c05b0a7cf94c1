// The Windows build's switcher role until the Win32 host (switcher_win.cpp)
// takes its place: it ends at once, without a window.
#include "switcher/switcher_run.h"

namespace tonvari::switcher {

Error runSwitcher(const SwitcherRole&) { return Error(); }

}  // namespace tonvari::switcher
