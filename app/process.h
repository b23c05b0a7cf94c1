#pragma once
// Values every part of the process shares, created once at start.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/ui.h"
#include "support/time.h"

namespace tonvari::app {

// The process's own command line, program path first (set once by runProcess).
void setProcessArguments(std::vector<std::string> args);
const std::vector<std::string>& processArguments();
std::vector<std::string> processArgumentsAfterProgram();

// "%d-%d": the process id and the start time in nanoseconds since 1970 (UTC).
const std::string& runID();
// Taken at start; the base of elapsed_seconds.
const Time& processStart();
// Sets both from the clock (first call in the process; tests may call again).
void initProcessIdentity();
void initProcessIdentityAt(const Time& start);

// The configuration loaded at start. Read and replaced on the window thread,
// copied by workers.
Config currentConfigCopy();
void setCurrentConfig(Config config);

extern std::atomic<bool> previewMode;
extern std::atomic<platform::WindowHandle> mainWindow;

}  // namespace tonvari::app
