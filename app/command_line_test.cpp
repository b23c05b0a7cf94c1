/*
 * Checks selectCommand through its result: a table test compares five fields for each argument
 * list, and a second test covers rest, which the table leaves out.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tonvari::app {
namespace {

// One row of the table: the input arguments, followed by the Command fields they must give.
struct CommandCase {
  std::vector<std::string> args;
  std::string value;
  Role role;
  std::string mode;
  bool interactiveCheck;
  bool resolutionWait;
};

TEST(CommandLine, SelectsTheRoleOfTheFirstArgument) {
  // Besides the plain switches, the rows cover mixed case, --standalone on either side of a
  // switch, a second switch that must not win, and near misses such as missing dashes, an empty
  // argument or "=1" appended.
  const std::vector<CommandCase> cases = {
      {{}, "switcher", Role::switcher, "", true, true},
      {{"--switcher"}, "--switcher", Role::switcher, "", true, true},
      {{"--preview"}, "--preview", Role::preview, "", true, false},
      {{"--SETTINGS"}, "--settings", Role::settings, "", true, false},
      {{"--Speaker"}, "--speaker", Role::silentApply, "speaker", false, false},
      {{"--headset", "--usb", "x"}, "--headset", Role::silentApply, "headset", false, false},
      {{"--speaker", "--settings"}, "--speaker", Role::silentApply, "speaker", false, false},
      {{"--USB"}, "--usb", Role::silentApply, "usb", false, false},
      {{"--apply-current"}, "--apply-current", Role::agentApply, "", false, true},
      {{"--startup"}, "--startup", Role::legacyStartup, "", false, false},
      {{"--standalone", "--settings"}, "--settings", Role::settings, "", true, false},
      {{"--settings", "--STANDALONE"}, "--settings", Role::settings, "", true, false},
      {{"--standalone"}, "switcher", Role::switcher, "", true, true},
      {{"--earset"}, "unrecognized", Role::switcher, "", true, false},
      {{"settings"}, "unrecognized", Role::switcher, "", true, false},
      {{""}, "unrecognized", Role::switcher, "", true, false},
      {{"--apply-current=1"}, "unrecognized", Role::switcher, "", true, false},
      {{"--Explain-Rules", "seats.csv"}, "--explain-rules", Role::explainRules, "", false, false},
  };
  for (const CommandCase& c : cases) {
    // All rows run in one test, so the label, such as "[--headset][--usb][x]", tells which row
    // failed. It is empty for the row without arguments.
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "]";
    const Command got = selectCommand(c.args);
    EXPECT_EQ(got.value, c.value) << label;
    EXPECT_EQ(got.role, c.role) << label;
    EXPECT_EQ(got.mode, c.mode) << label;
    EXPECT_EQ(got.interactiveCheck, c.interactiveCheck) << label;
    EXPECT_EQ(got.resolutionWait, c.resolutionWait) << label;
  }
}

// Only the rule check reads the arguments after its switch; --standalone is
// never one of them.
TEST(CommandLine, TheRuleCheckKeepsTheArgumentsAfterItsSwitch) {
  // --standalone stands once before the switch and once, in upper case, between the kept
  // arguments, so its removal must neither shift the switch nor cut the rest short.
  EXPECT_EQ(selectCommand({"--standalone", "--explain-rules", "a.csv", "--STANDALONE", "--json"}).rest,
            (std::vector<std::string>{"a.csv", "--json"}));
  EXPECT_TRUE(selectCommand({"--explain-rules"}).rest.empty());
}

}  // namespace
}  // namespace tonvari::app
