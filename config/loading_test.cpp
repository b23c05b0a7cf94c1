#include "config/loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "config/config_source.h"
#include "config/seat_rules_fixture.h"
#include "config/seat_saving.h"
#include "core/process.h"
#include "core/records.h"
#include "support/format.h"

namespace tonvari {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kReadFailure =
    "오디오 설정을 읽지 못했습니다. 파일은 바꾸지 않았습니다. 설정 파일을 확인하세요: ";

using ConfigLoading = testing::SeatRulesTest;

// A rule's text with "@seat" standing for this seat's machine name, so that a
// seat rule matches this PC in either build.
std::string thisSeat(std::string text) {
  const std::string name = core::currentMachineName();
  // The search goes on behind the inserted name, not at its start, so a machine name that itself
  // held "@seat" could not keep the loop running. The 5 below is the length of "@seat".
  for (size_t at = text.find("@seat"); at != std::string::npos; at = text.find("@seat", at + name.size())) {
    text.replace(at, 5, name);
  }
  return text;
}

TEST_F(ConfigLoading, NoFilesGiveTheDefaults) {
  Config c = loadConfig();
  EXPECT_FALSE(c.loadError);
  // loadSharedConfig normalises even when it found no file, so the plain defaults are normalised
  // here before the comparison.
  EXPECT_EQ(c, normalizeConfig(defaultConfig()));
  EXPECT_EQ(audioConfigSource(), "built-in-defaults");
  EXPECT_TRUE(readFailures().empty());
}

// Texts every reader refuses, for the shared file and for rule files alike.
struct Refused {
  const char* name;
  std::string text;
  std::string cause;  // the exact cause after the read-failure text; empty: any
};
// The same texts go through two decoders, so several rows carry a bad value for each. In the row
// of coordinates, the outer switcher_x is meant for the shared file, while switcher_placement and
// settings are meant for a rule; 4294967296 is 2^32, one more than 32 bits can hold.
const Refused kRefused[] = {
    {"literal null", "null", ""},  // the cause differs per layer, checked below
    {"empty file", "", ""},
    {"wrong type", "{\"enabled\": \"true\", \"auto_start\": \"yes\", \"target_values\": 1}", ""},
    {"fraction in an integer", "{\"version\": 1.5, \"settings\": {\"startup_mode_guard_seconds\": 2.5}}", ""},
    {"coordinates beyond 32 bits",
     "{\"switcher_x\": 4294967296, \"switcher_placement\": {\"x\": 4294967296}, \"settings\": {\"switcher_x\": 4294967296}}",
     ""},
    {"text after the object", "{\"startup_mode\": \"usb\"}\n{}", ""},
    {"text after the object (garbage)", "{} trailing", ""},
    {"text after a NUL byte", std::string("{\"startup_mode\": \"usb\"}\0junk", 29), ""},
    {"UTF-16", std::string("\xFF\xFE{\0}\0", 6), ""},
    {"over 16 MiB",
     [] {
       // 23 bytes of valid JSON are padded with blanks to 16777217 bytes, one beyond the limit, so
       // nothing but the size can cause the refusal.
       std::string big = "{\"startup_mode\": \"usb\"}";
       big.resize(16 * 1024 * 1024 + 1, ' ');
       return big;
     }(),
     "파일이 너무 큽니다: 16777217바이트 (최대 16 MiB)"},
};

TEST_F(ConfigLoading, RefusedSharedFileIsReportedOnceAndKeptAsItIs) {
  // A good legacy file is never consulted once the settings folder's file
  // exists. (Over real Windows the legacy file lies in the user's own
  // application data, which other tests read meanwhile: not written there.)
  if (sim::simulatesMachine()) core::testing::writeFile(core::legacyConfigPath(), "{\"startup_mode\": \"headset\"}");
  // loadConfig returns as soon as the shared layer has a load error, so this rule is not looked up
  // and cannot cover the failure up.
  rule("seat.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7"]})");
  for (const Refused& r : kRefused) {
    shared(r.text);
    // The log starts anew for each text, so the single failure expected below belongs to this one
    // load.
    fs::remove(pathFromUtf8(log_.logPath()));
    Config c = loadConfig();
    ASSERT_TRUE(c.loadError) << r.name;
    EXPECT_THAT(c.loadError.text(), StartsWith(kReadFailure)) << r.name;
    if (!r.cause.empty()) {
      EXPECT_EQ(c.loadError.text(), kReadFailure + r.cause) << r.name;
    }
    if (r.text == "null") {
      EXPECT_EQ(c.loadError.text(), std::string(kReadFailure) + "오디오 설정은 JSON 객체여야 합니다");
    }
    // Three of the texts set startup_mode to "usb" ahead of the part that is refused or the
    // padding. A decoder that kept such a value from a refused document would show it here.
    EXPECT_EQ(c.StartupMode, "speaker") << r.name;  // the defaults, not the legacy file or the rule
    EXPECT_FALSE(startupModeApplies(c));
    ASSERT_EQ(readFailures().size(), 1u) << r.name;
    EXPECT_EQ(readFailures()[0].find("path")->stringValue(), sharedPath());
    EXPECT_EQ(readFailures()[0].find("error")->stringValue(), c.loadError.text());

    // Writes built on it are refused and change nothing.
    EXPECT_EQ(saveConfigPreservingSharedProfiles(c), c.loadError) << r.name;
    EXPECT_EQ(saveMachineConfigurationForTargets("current", {}, c).error, c.loadError) << r.name;
    EXPECT_EQ(core::testing::readFile(sharedPath()), r.text) << r.name;
    // The seat file did not exist before, so its absence shows that both saves stopped before they
    // wrote anything.
    EXPECT_FALSE(fs::exists(pathFromUtf8(ownPath()))) << r.name;
  }
}

TEST_F(ConfigLoading, RefusedRuleFileKeepsTheSharedLayerWithALoadError) {
  shared("{\"startup_mode\": \"headset\", \"switcher_theme\": \"mecha-core\"}");
  // A refused file counts in either place. A group file that cannot be decoded cannot tell which
  // seats it targets, so it fails the load too instead of being passed over.
  for (const bool own : {true, false}) {
    for (const Refused& r : kRefused) {
      // Clears the file of the previous pass; a refused own file left behind would otherwise still
      // fail the load when the group file is the one under test.
      fs::remove_all(pathFromUtf8(rulesDir()));
      const std::string path = own ? ownPath() : rulePath("GROUP-SEAT-D065E325847F.json");
      core::testing::writeFile(path, r.text);
      fs::remove(pathFromUtf8(log_.logPath()));
      Config c = loadConfig();
      ASSERT_TRUE(c.loadError) << r.name;
      if (r.text == "null") {
        EXPECT_EQ(c.loadError.text(), std::string(kReadFailure) + "자리 설정은 JSON 객체여야 합니다");
      }
      EXPECT_THAT(c.loadError.text(), StartsWith(kReadFailure)) << r.name;
      if (!r.cause.empty()) {
        EXPECT_EQ(c.loadError.text(), kReadFailure + r.cause) << r.name;
      }
      // loadConfig puts the rule's error on the shared layer it has already decoded, so the two
      // shared values stay readable beside the error.
      EXPECT_EQ(c.StartupMode, "headset") << r.name;
      EXPECT_EQ(c.SwitcherTheme, "mecha-core") << r.name;
      ASSERT_EQ(readFailures().size(), 1u) << r.name << (own ? " own" : " group");
      EXPECT_EQ(readFailures()[0].find("path")->stringValue(), path);

      // The save returns the load error before it picks or opens a file, which is why the refused
      // text stays byte for byte.
      EXPECT_TRUE(saveConfigPreservingSharedProfiles(c)) << r.name;
      EXPECT_EQ(core::testing::readFile(path), r.text) << r.name;
    }
  }
}

TEST_F(ConfigLoading, ReadingToleratesCaseDuplicatesUnknownKeysAndBadUtf8) {
  // Keys match without regard to case, so both spellings of the theme name one field, and the
  // later value wins: premium-light over mecha-core.
  shared(
      "{\"STARTUP_MODE\": \"headset\", \"Switcher_Theme\": \"mecha-core\", \"switcher_theme\": \"premium-light\","
      " \"no_such_key\": [1, {\"x\": null}], \"profiles\": {\"speaker\": {\"output\": {\"name_hint\": \"Real\xfftek\"}}}}");
  // This seat's name stands only in the second target_values, so the rule applies only if a
  // repeated key does not keep its first value.
  rule("g.json",
       thisSeat(
           "{\"Enabled\": true, \"TARGET_MODE\": \"seat\", \"target_values\": [\"8\"], \"target_values\": [\"@seat\"],"
           " \"extra\": 1, \"machine_name\": \"\xc3\x28\", \"Profiles\": {\"usb\": {}}}"));
  Config c = loadConfig();
  ASSERT_FALSE(c.loadError) << c.loadError.text();
  EXPECT_EQ(c.StartupMode, "headset");
  EXPECT_EQ(c.SwitcherTheme, "premium-light");
  ASSERT_EQ(c.Profiles.size(), 1u);  // the rule's profiles replace the shared ones
  EXPECT_TRUE(c.Profiles.count("usb"));
  // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it. The first byte
  // becomes U+FFFD and the bracket stays. The rule has no local_ips, so ips is empty.
  EXPECT_THAT(logLines(), ElementsAre(format("config.machine_override applied path=%q machine=%q ips=\"\"",
                                             rulePath("g.json"), "\xEF\xBF\xBD(")));

  // With the rule gone the shared profiles are in force again, and the stray 0xFF in their name
  // hint can be checked: that byte alone is replaced.
  fs::remove(pathFromUtf8(rulePath("g.json")));
  c = loadConfig();
  EXPECT_EQ(c.Profiles.at("speaker").Output->NameHint, "Real\xEF\xBF\xBDtek");
}

TEST_F(ConfigLoading, FilesWithAByteOrderMarkOrUnknownNumbersBeyondAnyTypeRead) {
  // The shared file at exactly the size limit, with a byte order mark.
  std::string text = "\xEF\xBB\xBF{\"note\": 1e400, \"startup_mode\": \"headset\"}";
  // Blanks bring the text to 16777216 bytes, the largest size still accepted; one byte more is
  // refused in the table above.
  text.resize(16 * 1024 * 1024, ' ');
  shared(text);
  rule("g.json", thisSeat("\xEF\xBB\xBF{\"enabled\": true, \"target_mode\": \"seat\", \"target_values\": [\"@seat\"],"
                          " \"note\": -1e99999, \"profiles\": {\"usb\": {}}}"));
  // 1e400 and -1e99999 lie beyond the range of a double, but they stand under a key that no field
  // takes, so they must not fail the load.
  Config c = loadConfig();
  ASSERT_FALSE(c.loadError) << c.loadError.text();
  EXPECT_EQ(c.StartupMode, "headset");
  EXPECT_EQ(c.Profiles.count("usb"), 1u);
  EXPECT_TRUE(readFailures().empty());
}

TEST_F(ConfigLoading, RuleLayersOverTheSharedFile) {
  shared(R"({"startup_mode": "headset", "switcher_theme": "mecha-core", "switcher_x": 40,
             "profiles": {"speaker": {"output": {"name_hint": "Shared"}}}})");

  // Enabled settings replace the shared configuration entirely.
  rule("a.json",
       thisSeat(R"({"enabled": true, "target_mode": "seat", "target_values": ["@seat"], "machine_name": "ADMIN",
                     "local_ips": ["10.0.0.1", "10.0.0.2"], "settings": {"startup_mode": "usb"}})"));
  Config c = loadConfig();
  ASSERT_FALSE(c.loadError);
  EXPECT_EQ(c.StartupMode, "usb");
  // The rule names neither a theme nor x, so both show the defaults of its own settings and not
  // the shared mecha-core and 40.
  EXPECT_EQ(c.SwitcherTheme, "glass-dock");
  EXPECT_EQ(c.SwitcherX, 0);
  EXPECT_TRUE(c.Profiles.empty());  // the settings' (empty) profiles
  EXPECT_EQ(logLines().back(), format("config.machine_override applied path=%q machine=\"ADMIN\" "
                                      "ips=\"10.0.0.1,10.0.0.2\"",
                                      rulePath("a.json")));
  EXPECT_EQ(audioConfigSource(), "override:a.json");

  // Profiles without settings: the shared configuration with the rule's devices.
  rule("a.json", thisSeat(R"({"enabled": true, "target_mode": "seat", "target_values": ["@seat"],
                     "profiles": {"usb": {"output": {"name_hint": "Rule"}}}})"));
  c = loadConfig();
  EXPECT_EQ(c.StartupMode, "headset");
  EXPECT_EQ(c.SwitcherX, 40);
  ASSERT_EQ(c.Profiles.size(), 1u);
  EXPECT_EQ(c.Profiles.at("usb").Output->NameHint, "Rule");

  // Enabled with neither: the shared profiles stay.
  rule("a.json", thisSeat(R"({"enabled": true, "target_mode": "seat", "target_values": ["@seat"]})"));
  // For an enabled rule, absent profiles must stay absent: loadConfig would assign an empty map
  // and so drop the shared devices.
  c = loadConfig();
  EXPECT_EQ(c.Profiles.at("speaker").Output->NameHint, "Shared");

  // Not enabled, with a placement: only the placement fields change.
  const size_t linesBefore = logLines().size();
  rule("a.json", thisSeat(R"({"target_mode": "seat", "target_values": ["@seat"], "settings": {"startup_mode": "usb"},
                     "switcher_placement": {"position": "top-right", "x": -10, "y": 20, "locked": true,
                                            "always_top": false, "disable_close": true}})"));
  c = loadConfig();
  // The rule does hold settings with "usb", but loadConfig looks at settings only when the rule is
  // enabled; the placement is taken either way.
  EXPECT_EQ(c.StartupMode, "headset");
  EXPECT_EQ(c.SwitcherPosition, "top-right");
  EXPECT_EQ(c.SwitcherX, -10);
  EXPECT_EQ(c.SwitcherY, 20);
  EXPECT_TRUE(c.SwitcherPositionLocked);
  // always_top and disable_close are optional in a placement. A value that is present overrides
  // the configuration even when it is false; an absent one leaves it alone.
  EXPECT_FALSE(c.SwitcherAlwaysTop);
  EXPECT_TRUE(c.DisableSwitcherClose);
  EXPECT_EQ(logLines().size(), linesBefore);  // nothing applied, nothing logged
  EXPECT_EQ(audioConfigSource(), "Tonvari.config.json");

  // A placement naming none of the seven positions is ignored.
  rule("a.json", thisSeat(R"({"target_mode": "seat", "target_values": ["@seat"],
                     "switcher_placement": {"position": "middle", "x": -10}})"));
  c = loadConfig();
  // An unknown position turns the whole placement away, not just the one field, so its x of -10 is
  // dropped as well and the shared 40 stays.
  EXPECT_EQ(c.SwitcherPosition, "custom");
  EXPECT_EQ(c.SwitcherX, 40);
}

TEST_F(ConfigLoading, RuleFileDefaults) {
  // In the fourth row the 2 profiles come from the settings. In the fifth an empty map is present,
  // so it is not filled from the settings and the count is 0. The sixth shows that null counts as
  // absent.
  const struct {
    std::string text;
    int64_t version;
    std::optional<size_t> profiles;  // nullopt: absent
  } cases[] = {
      {"{}", 1, 0},
      {"{\"version\": 2}", 2, 0},
      {"{\"enabled\": true}", 1, std::nullopt},
      {"{\"enabled\": true, \"settings\": {\"profiles\": {\"usb\": {}, \"headset\": {}}}}", 1, 2},
      {"{\"settings\": {\"profiles\": {\"usb\": {}}}, \"profiles\": {}}", 1, 0},
      {"{\"enabled\": true, \"profiles\": null}", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string path = rule("r.json", c.text);
    Result<MachineOverride> r = readMachineOverrideFile(path);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->Version, c.version) << c.text;
    EXPECT_EQ(r->Profiles.has_value(), c.profiles.has_value()) << c.text;
    // A failed EXPECT does not end the test, so both sides are asked again before either is
    // dereferenced.
    if (c.profiles && r->Profiles) {
      EXPECT_EQ(r->Profiles->size(), *c.profiles) << c.text;
    }
  }
  Result<MachineOverride> missing = readMachineOverrideFile(rulePath("none.json"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrorKind::notExist));
}

// Gives a configuration without a load error, as the save refuses one that has it. Normalising
// comes first, so it cannot alter the placement under test.
Config placedAt(const std::string& position, int x, int y, bool locked) {
  Config c = normalizeConfig(defaultConfig());
  c.SwitcherPosition = position;
  c.SwitcherX = x;
  c.SwitcherY = y;
  c.SwitcherPositionLocked = locked;
  return c;
}

TEST_F(ConfigLoading, PlacementSaveWritesOnlyThePlacementIntoTheSeatFile) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  // The save writes the machine's name and addresses into the file, so both are fixed here to let
  // the whole text be compared.
  seat("PC-007", {"10.0.0.7", "192.168.1.7"});
  ASSERT_FALSE(saveConfigPreservingSharedProfiles(placedAt("custom", 100, -5, true)));
  // There was no file, so the save starts from an empty rule: not enabled, with an empty profiles
  // map. always_top and disable_close are missing because the save takes them only from an earlier
  // placement, not from the configuration.
  EXPECT_EQ(core::testing::readFile(ownPath()),
            "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"machine_name\": \"PC-007\",\n"
            "  \"local_ips\": [\n    \"10.0.0.7\",\n    \"192.168.1.7\"\n  ],\n  \"profiles\": {},\n"
            "  \"switcher_placement\": {\n    \"position\": \"custom\",\n    \"x\": 100,\n    \"y\": -5,\n"
            "    \"locked\": true\n  }\n}");

  // What the file held stays; always_top and disable_close are carried over.
  core::testing::writeFile(ownPath(), R"({"enabled": true, "settings": {"startup_mode": "usb"},
      "switcher_placement": {"position": "top-left", "always_top": false, "disable_close": true}})");
  ASSERT_FALSE(saveConfigPreservingSharedProfiles(placedAt("bottom-right", 1, 2, false)));
  Result<MachineOverride> r = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->Enabled);
  EXPECT_EQ(r->Settings->StartupMode, "usb");
  // The first four values come from the configuration that was saved, the last two, false and
  // true, from the placement the file held before.
  EXPECT_EQ(r->Placement, (SwitcherPlacement{"bottom-right", 1, 2, false, false, true}));
  EXPECT_THAT(core::testing::readFile(ownPath()), HasSubstr("\"profiles\": {}"));  // settings' profiles, empty

  // Loading applies the rule's settings first and its placement after them; in the opposite order
  // the settings would wipe out the position just saved.
  Config c = loadConfig();
  EXPECT_EQ(c.SwitcherPosition, "bottom-right");
  EXPECT_EQ(c.StartupMode, "usb");
}

TEST_F(ConfigLoading, PlacementSaveLeavesAnUnreadableSeatFileAlone) {
  // Each text fails in its own way: broken JSON, a value that is not an object, and a field of the
  // wrong type.
  for (const char* text : {"{", "null", "{\"switcher_placement\": {\"x\": \"left\"}}"}) {
    core::testing::writeFile(ownPath(), text);
    fs::remove(pathFromUtf8(log_.logPath()));
    // This configuration has no load error of its own, so the refusal can only come from reading
    // the seat file. Starting over from an empty rule instead would destroy what the file holds.
    Error e = saveConfigPreservingSharedProfiles(placedAt("custom", 1, 2, false));
    ASSERT_TRUE(e) << text;
    EXPECT_THAT(e.text(), StartsWith(kReadFailure)) << text;
    EXPECT_EQ(core::testing::readFile(ownPath()), text);
    ASSERT_EQ(readFailures().size(), 1u) << text;
    EXPECT_EQ(readFailures()[0].find("path")->stringValue(), ownPath());
  }
}

TEST_F(ConfigLoading, PlacementSaveOverAnOldGroupRuleInTheSeatFile) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  const std::string old = R"({"enabled": true, "target_mode": "seat", "target_values": ["1", "2"],
      "settings": {"startup_mode": "usb"}, "switcher_placement": {"position": "top-left", "always_top": true}})";
  // The mode "seat" with the targets 1 and 2 leads to this name. The save looks here for the
  // group's own copy before it strips the seat file.
  const std::string groupFile = rulePath("GROUP-SEAT-D065E325847F.json");

  // The group's own file is missing: refused, the seat file kept.
  core::testing::writeFile(ownPath(), old);
  // Going on would drop the usb settings from the seat file while no group file holds them.
  Error e = saveConfigPreservingSharedProfiles(placedAt("custom", 5, 6, false));
  EXPECT_EQ(e.text(),
            "이전 버전의 그룹 설정이 자리 파일에 남아 있습니다. 서버 설정 관리에서 그룹을 저장한 뒤 다시 변경하세요. "
            "기존 파일은 보존했습니다");
  EXPECT_EQ(core::testing::readFile(ownPath()), old);

  // It exists but cannot be read.
  core::testing::writeFile(groupFile, "{");
  // That the file exists is not enough: a group file that does not read gives no proof that the
  // group's content is kept elsewhere.
  e = saveConfigPreservingSharedProfiles(placedAt("custom", 5, 6, false));
  EXPECT_EQ(e.text(), "기존 그룹 설정을 확인할 수 없어 자리 설정을 보존했습니다: " + groupFile);
  EXPECT_EQ(core::testing::readFile(ownPath()), old);

  // It reads: the seat file keeps only the identity and the placement.
  core::testing::writeFile(groupFile, R"({"enabled": true, "target_mode": "seat", "target_values": ["1", "2"]})");
  ASSERT_FALSE(saveConfigPreservingSharedProfiles(placedAt("custom", 5, 6, false)));
  // The targets and the usb settings are gone and enabled is false again, because a fresh rule
  // takes over nothing but the old placement. That is how always_top survives while position, x, y
  // and locked are new.
  EXPECT_EQ(core::testing::readFile(ownPath()),
            "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"machine_name\": \"PC-007\",\n"
            "  \"local_ips\": [\n    \"10.0.0.7\"\n  ],\n  \"profiles\": {},\n"
            "  \"switcher_placement\": {\n    \"position\": \"custom\",\n    \"x\": 5,\n    \"y\": 6,\n"
            "    \"locked\": false,\n    \"always_top\": true\n  }\n}");

  // Another way of applying is refused.
  const std::string odd = R"({"target_mode": "Seat", "target_values": ["1"]})";
  // Modes are compared exactly, so the capital S is enough for a refusal, and that happens before
  // a group path is formed from the mode.
  core::testing::writeFile(ownPath(), odd);
  EXPECT_EQ(saveConfigPreservingSharedProfiles(placedAt("custom", 5, 6, false)).text(),
            "기존 자리 설정의 적용 방식이 올바르지 않습니다: Seat");
  EXPECT_EQ(core::testing::readFile(ownPath()), odd);
}

// A configuration as text, for comparisons that show what differs.
std::string shown(const Config& c) {
  // The load error is part of the text, so two configurations that differ only there still compare
  // unequal. If the encoding fails, its error takes the place of the JSON.
  Result<std::string> text = encodeConfigIndented(c);
  return (text.ok() ? *text : text.error().text()) + "\nload error: " + c.loadError.text();
}

// Saving the switcher's placement never changes which rules apply: the
// configuration in force afterwards differs from the one before only in the
// placement, whatever the layout and wherever the seat's rules lie.
TEST_F(ConfigLoading, PlacementSaveChangesNothingButThePlacementInEveryLayout) {
  // The target is the current machine's name, so the rule matches this PC whether or not the
  // machine is simulated.
  const std::string groupRule = R"({"enabled": true, "target_mode": "seat", "target_values": [")" +
                                core::currentMachineName() + R"("],
      "settings": {"startup_mode": "usb", "switcher_theme": "glass-dock"}})";
  // The seat's file has the same name in the new and in the legacy rule folder; placementTarget
  // relies on that when it joins this name to the legacy folder.
  const std::string ownName = baseName(core::machineOverridePath());
  const std::string ownRule = R"({"enabled": true, "settings": {"startup_mode": "headset"},
      "switcher_placement": {"position": "top-left", "always_top": true}})";
  // One arrangement of program and rule folders. The startup mode tells which rule won: "usb" is
  // the group rule, "headset" the seat's own rule, which goes before the group, and "earset" the
  // rule that has to stay hidden.
  struct Case {
    const char* what;
    const char* exe;          // relative to the test's folder
    bool settingsEnv;         // TONVARI_SETTINGS_DIR names <folder>/Settings
    const char* rules;        // the folder that holds the rules
    bool ownFile;             // the seat's own file is among them
    const char* otherRules;   // a folder with a rule that must stay out of force, or ""
    const char* startupMode;  // what the rules put in force
  };
  // In the second and third rows only the legacy rule folder exists, and a save that created the
  // new one would hide its rules. In the fourth the new folder is already there, so the save
  // belongs in it and the legacy rule stays out of force.
  const Case cases[] = {
      {"settings folder named by the environment", "bin/Tonvari.exe", true, "Settings/MachineOverrides", false, "",
       "usb"},
      {"legacy rules beside a standalone copy", "shop/Tonvari.exe", false, "shop/MachineOverrides", false, "", "usb"},
      {"legacy own seat file beside a standalone copy", "shop/Tonvari.exe", false, "shop/MachineOverrides", true, "",
       "headset"},
      {"new rule folder already hides the legacy one", "shop/Tonvari.exe", false, "shop/Settings/MachineOverrides",
       false, "shop/MachineOverrides", "usb"},
      {"managed layout", "Varno/Tonvari/Tonvari.exe", false, "Varno/Settings/Tonvari/MachineOverrides", true, "",
       "headset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The other layouts follow the executable's folder, which the seat sets
    // only where it answers for the whole machine.
    if (!c.settingsEnv && !sim::simulatesMachine()) continue;
    // Each layout gets an empty folder of its own, so rules written for one cannot be found by the
    // next.
    core::testing::TempDir root;
    core::testing::ScopedEnv env{"TONVARI_SETTINGS_DIR", c.settingsEnv ? root.file("Settings").c_str() : nullptr};
    const std::string exe = root.file(c.exe);
    // The seat and the process arguments get the same path, so they cannot disagree about the
    // executable's folder.
    sim::withSeat([&](sim::Seat& s) { s.executablePath = exe; });
    core::setProcessArguments({exe});
    const std::string rules = root.file(c.rules);
    core::testing::writeFile(joinPath(rules, "GROUP-SEAT-TEST.json"), groupRule);
    if (c.ownFile) core::testing::writeFile(joinPath(rules, ownName), ownRule);
    if (*c.otherRules) {
      // The hidden rule bears the name of the seat's own file, so if its folder were read,
      // "earset" would show up in the startup mode.
      core::testing::writeFile(joinPath(root.file(c.otherRules), ownName),
                               R"({"enabled": true, "settings": {"startup_mode": "earset"}})");
    }

    const Config before = loadConfig();
    ASSERT_FALSE(before.loadError) << before.loadError.text();
    // Without this check a layout that put the wrong rule in force could still pass, since the
    // comparisons below only set before against after.
    ASSERT_EQ(before.StartupMode, c.startupMode);
    // Starts as a copy of what is in force and changes only the four placement fields, so equality
    // after the save means that everything else stayed as it was.
    Config moved = before;
    moved.SwitcherPosition = "custom";
    moved.SwitcherX = 640;
    moved.SwitcherY = 360;
    moved.SwitcherPositionLocked = true;
    ASSERT_FALSE(saveConfigPreservingSharedProfiles(moved));
    EXPECT_EQ(shown(loadConfig()), shown(moved));

    // A second save finds the placement where the first one left it.
    moved.SwitcherX = 10;
    // The first save may have created the seat file, so placementTarget now decides on a changed
    // folder and has to arrive at the same place again.
    ASSERT_FALSE(saveConfigPreservingSharedProfiles(moved));
    EXPECT_EQ(shown(loadConfig()), shown(moved));
  }
  // The arguments outlive the loop, unlike the scoped environment variable, so they are reset by
  // hand for the tests that follow.
  core::setProcessArguments({});
}

TEST_F(ConfigLoading, LocationTextsFollowTheRuleInForce) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  shared("{}");
  rule("GROUP-SEAT-X.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7", "PC-007"]})");
  rule("ip.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.9.9.9"]})");
  rule("pc.json", R"({"enabled": true, "machine_name": "PC-900"})");
  rule("off.json", R"({"target_mode": "resolution", "target_values": ["1920x1080"]})");
  rule("marker.json", R"({"use_shared": true})");
  EXPECT_EQ(configLocationText(),
            "현재 적용: 자리 번호/PC명 조건 · 7, PC-007 · GROUP-SEAT-X.json\r\n"
            "등록: 공용 1 · PC 1 · 자리 1 · IP 1 · 해상도 0");
  EXPECT_THAT(audioStorageDetails(), HasSubstr("자리·위치 읽기: " + rulePath("GROUP-SEAT-X.json") + "\r\n"));

  core::testing::writeFile(ownPath(), R"({"enabled": true, "machine_name": "PC-007"})");
  EXPECT_THAT(configLocationText(), StartsWith("현재 적용: 이 PC 전용 · PC-007 · PC-007.json\r\n"));

  ASSERT_FALSE(saveMachineSharedMarker().error);
  EXPECT_THAT(configLocationText(),
              StartsWith("현재 적용: 매장 공용 설정 · 이 PC는 조건 그룹에서 제외 · PC-007.json\r\n"));
  EXPECT_EQ(audioConfigSource(), "Tonvari.config.json");

  fs::remove_all(pathFromUtf8(rulesDir()));
  EXPECT_THAT(audioStorageDetails(), HasSubstr("자리·위치 읽기: 없음\r\n"));
}

// A configuration carries what its load read of the rule folder: its record
// fields, the location text and the rule in force come from that one reading
// (the same as reading the folder again would give), not from the folder.
TEST_F(ConfigLoading, TheConfigurationCarriesItsReadingOfTheRuleFolder) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rules;  // "@own" is this PC's seat file
  };
  const std::string others[][2] = {
      {"GROUP-IP-A.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.9.9.9"]})"},
      {"pc.json", R"({"enabled": true, "machine_name": "PC-900"})"},
      {"off.json", R"({"target_mode": "resolution", "target_values": ["1920x1080"]})"},
      {"marker.json", R"({"use_shared": true})"},
  };
  const Case cases[] = {
      {"no rule applies", {}},
      {"a seat group applies",
       {{"GROUP-SEAT-X.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7"]})"}}},
      {"the own file applies", {{"@own", R"({"enabled": true, "machine_name": "PC-007"})"}}},
      {"the own file marks shared use",
       {{"@own", R"({"use_shared": true})"},
        {"GROUP-SEAT-X.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7"]})"}}},
      {"the own file holds a placement",
       {{"@own", R"({"switcher_placement": {"position": "top-right"}})"},
        {"GROUP-SEAT-X.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7"]})"}}},
  };
  for (const Case& c : cases) {
    for (bool withCounts : {false, true}) {
      SCOPED_TRACE(format("%s, with counts %t", c.name, withCounts));
      fs::remove_all(pathFromUtf8(settingsDir()));
      shared("{}");
      for (const auto& [name, text] : others) rule(name, text);
      for (const auto& [name, text] : c.rules) {
        if (name == "@own") {
          core::testing::writeFile(ownPath(), text);
        } else {
          rule(name, text);
        }
      }
      const std::string source = audioConfigSource();
      const std::string location = configLocationText();
      const MachineOverrideLookup applied = loadMachineOverride();

      const Config loaded = loadConfig(withCounts);
      ASSERT_FALSE(loaded.loadError) << loaded.loadError.text();
      ASSERT_TRUE(loaded.origin.reading);
      // Counts left out of the reading are read on first use.
      if (!withCounts) {
        EXPECT_EQ(configLocationText(loaded), location);
      }

      fs::remove_all(pathFromUtf8(rulesDir()));
      EXPECT_EQ(audioConfigFields(loaded).find("config_source_observed")->stringValue(), source);
      EXPECT_EQ(configLocationText(loaded), location);
      const MachineOverrideLookup got = appliedRule(loaded);
      EXPECT_EQ(got.found, applied.found);
      EXPECT_EQ(got.path, applied.path);
      EXPECT_EQ(got.rule.Enabled, applied.rule.Enabled);
      // A copy of the configuration (a draft) is still the same configuration.
      Config draft = loaded;
      draft.origin = {};
      EXPECT_EQ(draft, loaded);
    }
  }
  EXPECT_TRUE(readFailures().empty());
}

// With an unreadable rule file the load reports it once; its record fields
// look the rule up again as they always did (one more report, the same
// source), while the texts take the reading: the file reads as no rule and is
// left out of the counts.
TEST_F(ConfigLoading, AnUnreadableRuleFileKeepsTheRecordsOfALoad) {
  shared("{}");
  rule("a.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.9.9.9"]})");
  const std::string bad = rule("b.json", "{");
  const Config loaded = loadConfig(true);
  ASSERT_TRUE(loaded.loadError);
  EXPECT_EQ(readFailures().size(), 1u);
  EXPECT_EQ(audioConfigFields(loaded).find("config_source_observed")->stringValue(), "Tonvari.config.json");
  EXPECT_EQ(readFailures().size(), 2u);
  EXPECT_THAT(configLocationText(loaded), ::testing::EndsWith("등록: 공용 1 · PC 0 · 자리 0 · IP 1 · 해상도 0"));
  const MachineOverrideLookup got = appliedRule(loaded);
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.path, bad);
  EXPECT_EQ(readFailures().size(), 2u);
}

// The settings and rule folders a save creates get exactly 0755, whatever the
// umask of the process.
TEST_F(ConfigLoading, SavesCreateTheirFoldersWithMode0755) {
  if (!core::testing::modeBitsKept(dir_.path())) GTEST_SKIP() << "the file system keeps no permission bits";
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    fs::remove_all(pathFromUtf8(settingsDir()));
    const mode_t old = ::umask(mask);
    Config c = normalizeConfig(defaultConfig());
    Error placed = saveConfigPreservingSharedProfiles(c);
    fs::remove_all(pathFromUtf8(settingsDir()));
    Error shared = atomicWriteAudioSetting(sharedPath(), "{}");
    fs::remove_all(pathFromUtf8(settingsDir()));
    SeatSaveResult seat = saveMachineConfigurationForTargets("seat", {"1"}, c);
    ::umask(old);
    ASSERT_FALSE(placed) << placed.text();
    ASSERT_FALSE(shared) << shared.text();
    ASSERT_FALSE(seat.error) << seat.error.text();
    for (const std::string& dir : {settingsDir(), rulesDir()}) {
      EXPECT_EQ(core::testing::modeBits(dir), 0755u) << dir << " umask " << mask;
    }
  }
}

}  // namespace
}  // namespace tonvari
