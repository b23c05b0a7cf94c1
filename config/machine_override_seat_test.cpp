// Rule matching and the choice of the rule that applies, on the simulated seat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/config_source.h"
#include "config/loading.h"
#include "config/machine_override.h"
#include "config/seat_rules_fixture.h"
#include "support/format.h"

namespace tonvari {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Values = std::vector<std::string>;

using RuleMatching = testing::SeatRulesTest;

// Builds the JSON text of a group rule, for example group("seat", {"7"}) gives {"enabled": true,
// "target_mode": "seat", "target_values": ["7"]}. The values are put between quotes without
// escaping, so a value holding a quote or a backslash would break the JSON.
std::string group(const std::string& mode, const Values& values, bool enabled = true) {
  std::string list;
  for (const std::string& v : values) list += (list.empty() ? "\"" : ", \"") + v + "\"";
  return format("{\"enabled\": %t, \"target_mode\": %q, \"target_values\": [%s]}", enabled, mode, list);
}

TEST_F(RuleMatching, CurrentAddressesKeepRoutableIPv4Only) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("addresses");
  seat("PC-007", {"192.168.0.20", "127.0.0.1", "169.254.3.4", "fe80::1", "::ffff:10.0.0.9", "10.0.0.7", "192.168.0.20",
                  "::ffff:127.0.0.2", "2001:db8::7", "10.0.0.10", "garbage"});
  EXPECT_THAT(localIPv4Addresses(), ElementsAre("10.0.0.10", "10.0.0.7", "10.0.0.9", "192.168.0.20"));
  seat("PC-007", {});
  EXPECT_TRUE(localIPv4Addresses().empty());
}

// A seat value made of digits is compared as a number with the digits that end the PC name, so "7"
// and "07" both fit PC-007. Other values are compared with the whole name, ignoring case, so
// "PC-07" does not fit. COUNTER with "0" makes sure that a name without a number is not taken for
// seat zero.
TEST_F(RuleMatching, GroupTargetsAgainstThisSeat) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name, addresses and screen");
  const struct {
    std::string machine;
    std::string mode;
    Values values;
    bool want;
  } cases[] = {
      {"PC5", "seat", {"5"}, true},
      {"PC-005", "seat", {"5"}, true},
      {"PC5B", "seat", {"5"}, false},
      {"PC-007", "seat", {"7"}, true},
      {"PC-007", "seat", {"07"}, true},
      {"PC-007", "seat", {"pc-007"}, true},
      {"PC-007", "seat", {"PC-07"}, false},
      {"PC-007", "seat", {"8", " 7 "}, true},
      {"PC-05", "seat", {"pc-05"}, true},
      {"카운터", "seat", {"카운터"}, true},
      {"COUNTER", "seat", {"0"}, false},
      {"PC-007", " SEAT ", {"7"}, true},
      {"PC-007", "ip", {"10.0.0.7"}, true},
      {"PC-007", "ip", {"10.0.0.70"}, false},
      {"PC-007", "ip", {"::ffff:10.0.0.7"}, false},  // stored values are compared as written
      {"PC-007", "resolution", {"1920 X 1080"}, true},
      {"PC-007", "resolution", {"1280x720"}, false},
      {"PC-007", "", {"7"}, false},
      {"PC-007", "group", {"7"}, false},
  };
  for (const auto& c : cases) {
    seat(c.machine, {"10.0.0.7"});
    // Enabled stays false here, so the expected matches also show that the target alone decides.
    MachineOverride r;
    r.TargetMode = c.mode;
    r.TargetValues = c.values;
    // The message prints values[0], so each row of the table needs at least one value.
    EXPECT_EQ(overrideMatchesCurrent(r), c.want) << c.machine << " " << c.mode << " " << c.values[0];
  }
}

TEST_F(RuleMatching, PrioritiesAndTies) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  // This rule and the next reach the same PC by two routes, its number and its name. Both have
  // priority 300, which is what the tie cases need.
  const std::string seatRule = group("seat", {"7"});
  const std::string seatRule2 = group("seat", {"PC-007"});
  const std::string ipRule = group("ip", {"10.0.0.7"});
  const std::string resRule = group("resolution", {"1920x1080"});
  const std::string otherPc = R"({"enabled": true, "machine_name": "PC-900", "local_ips": ["10.0.0.7"]})";
  const std::string otherPcElsewhere = R"({"enabled": true, "machine_name": "PC-901", "local_ips": ["10.9.9.9"]})";
  // Neither enabled nor marking shared use, so this text as the own file leaves the choice to the
  // group rules and is what remains when they tie.
  const std::string placementOnly = R"({"switcher_placement": {"position": "top-right", "x": 1, "y": 2}})";
  const std::string ownShared = R"({"use_shared": true})";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // "OWN" is this seat's own file
    std::string want;                                        // winning file name, "OWN", or "" for not found
  } cases[] = {
      {"nothing", {}, ""},
      {"single ip", {{"a.json", ipRule}}, "a.json"},
      {"seat beats ip", {{"a.json", ipRule}, {"b.json", seatRule}}, "b.json"},
      {"address beats ip", {{"a.json", ipRule}, {"PC-900.json", otherPc}}, "PC-900.json"},
      {"seat beats address", {{"PC-900.json", otherPc}, {"z.json", seatRule}}, "z.json"},
      {"ip beats resolution", {{"a.json", resRule}, {"b.json", ipRule}}, "b.json"},
      {"resolution alone", {{"r.json", resRule}}, "r.json"},
      {"two seats tie", {{"a.json", seatRule}, {"b.json", seatRule2}, {"c.json", ipRule}}, ""},
      {"tie keeps own file", {{"a.json", seatRule}, {"b.json", seatRule2}, {"OWN", placementOnly}}, "OWN"},
      {"own shared ignores groups", {{"a.json", seatRule}, {"OWN", ownShared}}, "OWN"},
      {"enabled is not consulted", {{"a.json", group("seat", {"7"}, false)}, {"b.json", ipRule}}, "a.json"},
      {"others do not match",
       {{"a.json", group("seat", {"8"})}, {"PC-901.json", otherPcElsewhere}, {"c.json", group("ip", {"10.0.0.8"})}},
       ""},
      {"own file without rule only", {{"OWN", placementOnly}}, "OWN"},
  };
  for (const auto& c : cases) {
    // A file left from an earlier case would take part in this choice. It also means that the
    // first case runs without a rule folder, which must read as an empty one and not as an error.
    fs::remove_all(pathFromUtf8(rulesDir()));
    for (const auto& [name, text] : c.files) {
      if (name == "OWN") core::testing::writeFile(ownPath(), text);
      else rule(name, text);
    }
    const MachineOverrideLookup got = loadMachineOverrideChecked();
    EXPECT_FALSE(got.error) << c.name << ": " << got.error.text();
    if (c.want.empty()) {
      EXPECT_FALSE(got.found) << c.name << " found " << got.path;
      // Even when nothing applies, the path names the own seat file. In "two seats tie" the
      // priorities are 300, 300 and 200, and the weaker ip rule does not step in for the two that
      // cancel out.
      EXPECT_EQ(got.path, ownPath()) << c.name;
    } else {
      EXPECT_TRUE(got.found) << c.name;
      EXPECT_EQ(got.path, c.want == "OWN" ? ownPath() : rulePath(c.want)) << c.name;
    }
  }
}

TEST_F(RuleMatching, OwnPlacementRidesOnTheWinningRule) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("addresses");
  core::testing::writeFile(ownPath(),
                           R"({"switcher_placement": {"position": "bottom-left", "x": 3, "y": 4, "locked": true}})");
  // The winning rule brings its own placement, top-left, so the test can tell replacing it from
  // merely filling a gap. Its settings must come through untouched.
  rule("ip.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.0.0.7"],
      "switcher_placement": {"position": "top-left"}, "settings": {"startup_mode": "headset"}})");
  const MachineOverrideLookup got = loadMachineOverrideChecked();
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.path, rulePath("ip.json"));
  ASSERT_TRUE(got.rule.Placement);
  EXPECT_EQ(got.rule.Placement->Position, "bottom-left");
  EXPECT_TRUE(got.rule.Placement->Locked);
  EXPECT_EQ(got.rule.Settings->StartupMode, "headset");
}

// The outcome does not depend on the machine's name: an unreadable file ends the choice whether or
// not a.json matches.
TEST_F(RuleMatching, AnUnreadableFileStopsTheChoice) {
  rule("a.json", group("seat", {"7"}));
  fs::create_directories(pathFromUtf8(rulePath("b-broken.json")));  // cannot be read as a file
  MachineOverrideLookup got = loadMachineOverrideChecked();
  EXPECT_TRUE(got.error);
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.path, rulePath("b-broken.json"));
  EXPECT_TRUE(readFailures().empty());  // the checked form leaves reporting to its caller

  // The display form reports it once and shows no rule.
  got = loadMachineOverride();
  EXPECT_FALSE(got.error);
  EXPECT_FALSE(got.found);
  ASSERT_EQ(readFailures().size(), 1u);
  EXPECT_EQ(readFailures()[0].find("path")->stringValue(), rulePath("b-broken.json"));

  // A damaged own file stops it before any group file is read.
  fs::remove(pathFromUtf8(rulePath("b-broken.json")));
  // The number 1 is not accepted as a boolean, so decoding fails. a.json is still in the folder,
  // yet the error must name the own file.
  core::testing::writeFile(ownPath(), "{\"enabled\": 1}");
  got = loadMachineOverrideChecked();
  EXPECT_EQ(got.path, ownPath());
  EXPECT_THAT(got.error.text(), HasSubstr("MachineOverride.enabled"));
}

TEST_F(RuleMatching, ThousandsOfRuleFilesWithHangulNames) {
  // Odd numbers become seat rules and even ones ip rules, 1500 of each. The ip values are bare
  // numbers such as "1000" and equal no address; the seat values are the odd numbers from 1001 to
  // 3999, outside the range of an ordinary seat number.
  for (int i = 0; i < 3000; i++) {
    rule(format("%04d-자리-%d.json", i, i), group(i % 2 ? "seat" : "ip", {format("%d", 1000 + i)}));
  }
  // This text would fail to decode, so the choice below succeeds only if files without the .json
  // ending are passed over.
  for (int i = 0; i < 20; i++) rule(format("메모-%d.txt", i), "not a rule");
  rule("카운터 조건.json", group("seat", {core::currentMachineName()}));  // this PC by its name
  MachineOverrideLookup got = loadMachineOverrideChecked();
  ASSERT_FALSE(got.error) << got.error.text();
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.path, rulePath("카운터 조건.json"));

  // One unreadable file among them, with a Hangul name.
  fs::create_directories(pathFromUtf8(rulePath("손상된 규칙.json")));
  got = loadMachineOverrideChecked();
  EXPECT_TRUE(got.error);
  EXPECT_EQ(got.path, rulePath("손상된 규칙.json"));

  // The counts for the settings window skip it and report it.
  const RuleCounts counts = settingsRuleCounts();
  // The 1500 odd-numbered rules plus the one that names this PC.
  EXPECT_EQ(counts.seat, 1501);
  EXPECT_EQ(counts.ip, 1500);
  // One failure in total: the checked lookup above met the same broken file and reported nothing.
  EXPECT_EQ(readFailures().size(), 1u);
}

TEST_F(RuleMatching, ListingMatchAndStoreNames) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  MachineOverride other;
  other.LocalIPs = {"10.9.9.9"};
  // Paths are compared after "/./" is resolved and without regard to case, so this counts as the
  // own file although its addresses do not match.
  EXPECT_TRUE(ruleMatchesCurrentPath(rulesDir() + "/./pc-007.JSON", rulesDir() + "/PC-007.json", other));
  EXPECT_FALSE(ruleMatchesCurrentPath(rulePath("PC-900.json"), ownPath(), other));
  // One shared address among several is enough.
  other.LocalIPs = {"10.9.9.9", "10.0.0.7"};
  EXPECT_TRUE(ruleMatchesCurrentPath(rulePath("PC-900.json"), ownPath(), other));
  MachineOverride grp;
  grp.TargetMode = "seat";
  grp.TargetValues = {"7"};
  // The address matches this PC on purpose, so the second check below fails if addresses are
  // consulted despite a target.
  grp.LocalIPs = {"10.0.0.7"};
  EXPECT_TRUE(ruleMatchesCurrentPath(rulePath("g.json"), ownPath(), grp));
  grp.TargetValues = {"8"};
  EXPECT_FALSE(ruleMatchesCurrentPath(rulePath("g.json"), ownPath(), grp));  // addresses count only without a target

  EXPECT_EQ(*machineOverrideRelative(rulePath("GROUP-SEAT-D065E325847F.json")),
            "Tonvari/MachineOverrides/GROUP-SEAT-D065E325847F.json");
  // The folder is recognised in any case and written in its fixed spelling, while the file name is
  // kept as given.
  EXPECT_EQ(*machineOverrideRelative(settingsDir() + "/machineoverrides/자리.json"),
            "Tonvari/MachineOverrides/자리.json");
  EXPECT_EQ(*machineOverrideRelative(settingsDir() + "/x/../MachineOverrides/a.json"),
            "Tonvari/MachineOverrides/a.json");
  // Refused are a file in a subfolder, a file beside the rule folder, the folder itself with and
  // without a trailing slash, and a folder of the same name elsewhere.
  for (const std::string& bad : {rulePath("sub/a.json"), settingsDir() + "/a.json", rulesDir(), rulesDir() + "/",
                                 std::string("/elsewhere/MachineOverrides/a.json")}) {
    Result<std::string> r = machineOverrideRelative(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().text(), "삭제할 자리 설정 경로가 올바르지 않습니다");
  }
}

TEST_F(RuleMatching, ResolutionTargetsAndSkips) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and screen");
  EXPECT_EQ(savedResolutionTargets().resolutions, Values{});
  // A disabled rule contributes its resolutions too: 2560x1440 occurs only here and is expected
  // below. "1920 X 1080" becomes "1920x1080" and merges with the value in r2.json.
  rule("r1.json", group("resolution", {"1920 X 1080", "2560x1440"}, false));
  rule("r2.json", group("resolution", {"1920x1080", "1280x720"}));
  rule("other.json", group("seat", {"8"}));
  fs::create_directories(pathFromUtf8(rulePath("broken.json")));  // passed over here
  ResolutionTargets t = savedResolutionTargets();
  // The rule for seat 8 does not match PC-007, so it gives no reason to skip the wait.
  EXPECT_FALSE(t.skip);
  EXPECT_THAT(t.resolutions, ElementsAre("1280x720", "1920x1080", "2560x1440"));

  rule("seat.json", group("seat", {"7"}));  // a rule that applies regardless of resolution
  EXPECT_TRUE(savedResolutionTargets().skip);
  // Removed so that the own file alone accounts for the next skip.
  fs::remove(pathFromUtf8(rulePath("seat.json")));

  core::testing::writeFile(ownPath(), R"({"use_shared": true})");
  EXPECT_TRUE(savedResolutionTargets().skip);
}

}  // namespace
}  // namespace tonvari
