#pragma once
// The process entry shared by both targets: main (Linux) and wWinMain (Windows)
// turn their command line into UTF-8 arguments and call runProcess.

#include <string>
#include <vector>

namespace tonvari::app {

// `args` holds the program path first, then the arguments. Returns the exit code.
int runProcess(std::vector<std::string> args);

}  // namespace tonvari::app
