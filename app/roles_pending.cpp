// Roles and steps whose subsystems are not built yet. Each returns at once:
// the window roles end without a window.
#include "app/roles.h"

namespace tonvari::app {

Error runGUI() { return Error(); }

}  // namespace tonvari::app
