/*
 * Holds the state the process shares: run identity, arguments, configuration and two atomics. The
 * first three live in function-local statics built on first use, so they do not depend on
 * initialisation order across source files. The mutex guards the configuration alone; identity and
 * arguments are handed out by reference and must be set before other threads read them.
 */
#include "app/process.h"

#include "platform/system.h"
#include "support/format.h"

namespace tonvari::app {

std::atomic<bool> previewMode{false};
std::atomic<platform::WindowHandle> mainWindow{0};

namespace {
struct Identity {
  std::string run;
  Time start;
};

Identity& identity() {
  static Identity id = [] {
    Identity i;
    i.start = platform::now();
    // Process 42 started at 1000 ns gets the run id "42-1000".
    i.run = format("%d-%d", platform::processId(), i.start.unixNanos);
    return i;
  }();
  return id;
}

std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}

std::mutex& configMutex() {
  static std::mutex mu;
  return mu;
}

Config& configSlot() {
  static Config c = defaultConfig();
  return c;
}
}  // namespace

void setProcessArguments(std::vector<std::string> args) { arguments() = std::move(args); }

const std::vector<std::string>& processArguments() { return arguments(); }

std::vector<std::string> processArgumentsAfterProgram() {
  const std::vector<std::string>& a = arguments();
  // Covers an empty list as well, where begin() + 1 would step past the end.
  if (a.size() <= 1) return {};
  return std::vector<std::string>(a.begin() + 1, a.end());
}

const std::string& runID() { return identity().run; }
const Time& processStart() { return identity().start; }
// Only forces the static to be built, so a repeated call keeps the first start time;
// initProcessIdentityAt replaces it.
void initProcessIdentity() { (void)identity(); }
void initProcessIdentityAt(const Time& start) {
  identity().start = start;
  identity().run = format("%d-%d", platform::processId(), start.unixNanos);
}

Config currentConfigCopy() {
  std::lock_guard<std::mutex> lock(configMutex());
  return configSlot();
}

void setCurrentConfig(Config config) {
  std::lock_guard<std::mutex> lock(configMutex());
  configSlot() = std::move(config);
}

}  // namespace tonvari::app
