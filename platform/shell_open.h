#pragma once
// Opening a text file for the user to read.

#include <string>

#include "support/error.h"

namespace tonvari::platform {

// Starts Notepad ("notepad.exe") with `path` as its only argument, without
// waiting for it. Only a failure to start is an error.
[[nodiscard]] Error openWithNotepad(const std::string& path);

}  // namespace tonvari::platform
