#pragma once
// Values every part of the process shares, created once at start: its
// identity, its own arguments and its main window.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "support/time.h"

namespace tonvari::core {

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

// `args` without every element equal to "--standalone" (any case), order kept.
std::vector<std::string> audioCommandArgs(const std::vector<std::string>& args);
// Whether "--standalone" (any case) is among `args`.
bool hasStandaloneArg(const std::vector<std::string>& args);
// A copy of `args` with "--standalone" appended once when this process's own
// arguments (all but the program path) contain it.
std::vector<std::string> audioSelfArgs(const std::vector<std::string>& args);

extern std::atomic<bool> previewMode;
extern std::atomic<platform::WindowHandle> mainWindow;

}  // namespace tonvari::core
