#pragma once
// Opening a text file for the user to read, and starting the system's own
// tools (the sound control panel).

#include <string>
#include <vector>

#include "support/error.h"

namespace tonvari::platform {

// Starts Notepad ("notepad.exe") with `path` as its only argument, without
// waiting for it. Only a failure to start is an error.
[[nodiscard]] Error openWithNotepad(const std::string& path);

// Starts `program` (a file name such as "control.exe") from the system folder
// with `args`, without waiting for it. The process call does not search the
// path for a bare name, and a copy beside the program or in the current
// folder must not be started instead. Only a failure to start is an error.
[[nodiscard]] Error startSystemProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace tonvari::platform
