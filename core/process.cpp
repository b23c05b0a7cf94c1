/*
 * Holds the process-wide identity, arguments, preview flag and main window, and filters the
 * "--standalone" argument. Identity and arguments live in function-local statics, created on first
 * use, so they do not depend on the initialisation order of other files. Setting the arguments is
 * not synchronised and belongs before other threads read them.
 */
#include "core/process.h"

#include "support/utf.h"

#include "platform/system.h"
#include "support/format.h"

namespace tonvari::core {

std::atomic<bool> previewMode{false};
std::atomic<platform::WindowHandle> mainWindow{0};

namespace {
struct Identity {
  std::string run;
  Time start;
};

Identity& identity() {
  // Runs once, on the first use of the identity; run and start come from the same clock reading.
  static Identity id = [] {
    Identity i;
    i.start = platform::now();
    i.run = format("%d-%d", platform::processId(), i.start.unixNanos);
    return i;
  }();
  return id;
}

std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

void setProcessArguments(std::vector<std::string> args) { arguments() = std::move(args); }

const std::vector<std::string>& processArguments() { return arguments(); }

std::vector<std::string> processArgumentsAfterProgram() {
  const std::vector<std::string>& a = arguments();
  // Also covers an empty list, where begin() + 1 would be invalid.
  if (a.size() <= 1) return {};
  return std::vector<std::string>(a.begin() + 1, a.end());
}

const std::string& runID() { return identity().run; }
const Time& processStart() { return identity().start; }
void initProcessIdentity() { (void)identity(); }
void initProcessIdentityAt(const Time& start) {
  // Changed in place, so references returned earlier by runID() and processStart() show the new
  // values. Both are set together to keep them in agreement.
  identity().start = start;
  identity().run = format("%d-%d", platform::processId(), start.unixNanos);
}

namespace {
constexpr std::string_view kStandalone = "--standalone";
}  // namespace

std::vector<std::string> audioCommandArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& a : args) {
    if (!equalFold(a, kStandalone)) out.push_back(a);
  }
  return out;
}

bool hasStandaloneArg(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (equalFold(a, kStandalone)) return true;
  }
  return false;
}

std::vector<std::string> audioSelfArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out = args;
  // Looks at this process's own arguments, not at `args`: started with "--STANDALONE",
  // {"--settings"} becomes {"--settings", "--standalone"}.
  if (hasStandaloneArg(processArgumentsAfterProgram())) out.emplace_back(kStandalone);
  return out;
}

}  // namespace tonvari::core
