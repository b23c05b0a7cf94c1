#pragma once
// The contact sheet of the switcher's faces, drawn with the ink layer of the
// build: GDI's on Windows (contact_sheet_win.cpp), none natively
// (contact_sheet_main.cpp).

#include <memory>
#include <string>
#include <vector>

#include "switcher/overlay.h"

namespace tonvari::switcher {

// args: the program and OUT.png. `ink` names the layer in the report line.
int runContactSheet(const std::vector<std::string>& args, std::shared_ptr<SculptedInkLayer> inkLayer, const char* ink);

}  // namespace tonvari::switcher
