/*
 * Turns the arguments after the program path into a Command by looking up the first one in a fixed
 * table. core::audioCommandArgs filters the list, toLower folds the case, and the matching row
 * supplies role, mode and both flags. An empty list and an unknown word both give the switcher
 * role, with different values and wait flags.
 */
#include "app/command_line.h"

#include <array>

#include "core/process.h"
#include "support/utf.h"

namespace tonvari::app {

namespace {

struct Row {
  std::string_view value;
  Role role;
  std::string_view mode;
  bool interactiveCheck;
  bool resolutionWait;
};

// Values here must be lower case, because selectCommand lowers only the argument before comparing.
constexpr std::array<Row, 9> kCommands = {{
    {"--switcher", Role::switcher, "", true, true},
    {"--preview", Role::preview, "", true, false},
    {"--settings", Role::settings, "", true, false},
    {"--speaker", Role::silentApply, "speaker", false, false},
    {"--headset", Role::silentApply, "headset", false, false},
    {"--usb", Role::silentApply, "usb", false, false},
    {"--apply-current", Role::agentApply, "", false, true},
    {"--startup", Role::legacyStartup, "", false, false},
    {"--explain-rules", Role::explainRules, "", false, false},
}};

}  // namespace

Command selectCommand(const std::vector<std::string>& argsAfterProgram) {
  const std::vector<std::string> args = core::audioCommandArgs(argsAfterProgram);
  if (args.empty()) return Command{"switcher", Role::switcher, "", true, true, {}};
  const std::string first = toLower(args.front());
  for (const Row& row : kCommands) {
    if (row.value.empty()) continue;
    if (first == row.value) {
      Command c{std::string(row.value), row.role, std::string(row.mode), row.interactiveCheck, row.resolutionWait, {}};
      c.rest.assign(args.begin() + 1, args.end());
      return c;
    }
  }
  // Only a whole-word match counts, so "--apply-current=1" ends up here too.
  return Command{"unrecognized", Role::switcher, "", true, false, {}};
}

}  // namespace tonvari::app
