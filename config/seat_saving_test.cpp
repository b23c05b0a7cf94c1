/*
 * Saves rule files through saveMachineConfigurationForTargets and saveMachineSharedMarker, then
 * looks at the disk: the path returned, the decoded fields or exact bytes, and the names left in
 * the rules folder. Several cases go on to loadConfig, which ties what was written to what the
 * program later applies. The seat's own file is put in place, or left missing, before a save,
 * because a save to that file first reads the placement it holds. withStartup builds the
 * configuration to save and ruleNames lists the outcome.
 */
#include "config/seat_saving.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/loading.h"
#include "config/seat_rules_fixture.h"

namespace tonvari {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using SeatSaving = testing::SeatRulesTest;

// Sorted because directory iteration has no fixed order. With the error code overload a missing
// folder gives an empty list instead of an exception.
std::vector<std::string> ruleNames(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pathFromUtf8(dir), ec)) out.push_back(pathToUtf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

// The "usb" profile gets an output device so that a test can see profiles, and not just settings,
// reach the rule file.
Config withStartup(const std::string& mode) {
  Config c = normalizeConfig(defaultConfig());
  c.StartupMode = mode;
  c.Profiles["usb"].Output = DeviceSignature{0, 1, true, "VID_1", "USB", ""};
  return c;
}

TEST_F(SeatSaving, CurrentModeWritesTheOwnSeatFile) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  // The mode is trimmed and lower-cased before it is compared, so " Current " selects the own
  // file. The values play no part in this mode, which is why the target fields are expected empty
  // below.
  const SeatSaveResult r = saveMachineConfigurationForTargets(" Current ", {"ignored"}, withStartup("usb"));
  ASSERT_FALSE(r.error) << r.error.text();
  EXPECT_EQ(r.path, ownPath());
  Result<MachineOverride> saved = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->Version, 1);
  EXPECT_TRUE(saved->Enabled);
  EXPECT_EQ(saved->MachineName, "PC-007");
  EXPECT_EQ(saved->LocalIPs, std::vector<std::string>{"10.0.0.7"});
  EXPECT_TRUE(saved->TargetMode.empty());
  EXPECT_TRUE(saved->TargetValues.empty());
  EXPECT_EQ(saved->Profiles->at("usb").Output->USBModel, "VID_1");
  EXPECT_EQ(saved->Settings->StartupMode, "usb");
  EXPECT_EQ(loadConfig().StartupMode, "usb");
  // The exact list also shows that no machine-*.tmp file stays behind after the replacement.
  EXPECT_THAT(ruleNames(rulesDir()), ElementsAre("PC-007.json"));
}

TEST_F(SeatSaving, GroupRulesGetTheirOwnFilesAndLeaveTheSeatFileAlone) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  core::testing::writeFile(ownPath(), R"({"switcher_placement": {"position": "top-left"}})");
  const std::string own = core::testing::readFile(ownPath());

  // The values are trimmed and the repeated "1" is dropped, so {" 1", "2", "1"} names the same
  // group as {"1", "2"}. The third save below relies on this to hit the same file.
  const SeatSaveResult a = saveMachineConfigurationForTargets("SEAT", {" 1", "2", "1"}, withStartup("headset"));
  ASSERT_FALSE(a.error);
  EXPECT_EQ(a.path, rulePath("GROUP-SEAT-D065E325847F.json"));
  Result<MachineOverride> saved = readMachineOverrideFile(a.path);
  EXPECT_EQ(saved->TargetMode, "seat");
  EXPECT_EQ(saved->TargetValues, (std::vector<std::string>{"1", "2"}));

  const SeatSaveResult b = saveMachineConfigurationForTargets("seat", {"2", "1"}, withStartup("usb"));
  ASSERT_FALSE(b.error);
  // The order of the values counts: "2", "1" is a different group file from "1", "2".
  EXPECT_NE(a.path, b.path);
  // The same group again replaces its file.
  ASSERT_FALSE(saveMachineConfigurationForTargets("seat", {"1", "2"}, withStartup("usb")).error);
  EXPECT_EQ(readMachineOverrideFile(a.path)->Settings->StartupMode, "usb");
  EXPECT_THAT(ruleNames(rulesDir()),
              ElementsAre("GROUP-SEAT-236C2184EBD0.json", "GROUP-SEAT-D065E325847F.json", "PC-007.json"));
  // Compared byte for byte: a group save returns before ownSeatPlacementFor is reached and must
  // not rewrite the own file, not even with equal content.
  EXPECT_EQ(core::testing::readFile(ownPath()), own);
}

// The mode is checked before the number of values, so "group" with one good value gets the message
// about the mode. Blank values are dropped first, so {" ", ""} counts as no target at all.
TEST_F(SeatSaving, RefusalsWriteNothing) {
  const struct {
    std::string mode;
    std::vector<std::string> values;
    std::string error;
  } cases[] = {
      {"seat", {}, "적용 대상을 1개 이상 100개 이하로 입력하세요"},
      {"ip", {" ", ""}, "적용 대상을 1개 이상 100개 이하로 입력하세요"},
      {"group", {"1"}, "지원하지 않는 자리 적용 방식입니다"},
  };
  for (const auto& c : cases) {
    const SeatSaveResult r = saveMachineConfigurationForTargets(c.mode, c.values, withStartup("usb"));
    EXPECT_EQ(r.error.text(), c.error) << c.mode;
  }
  std::vector<std::string> many;
  many.reserve(101);
  // 101 different values, one over the limit. They have to differ, since repeated ones would be
  // merged and could bring the count back to 100.
  for (int i = 0; i < 101; i++) many.push_back(std::to_string(i));
  EXPECT_EQ(saveMachineConfigurationForTargets("seat", many, withStartup("usb")).error.text(),
            "적용 대상을 1개 이상 100개 이하로 입력하세요");
  Config broken = withStartup("usb");
  broken.loadError = Error("damaged");
  // A configuration that failed to load is refused before the mode is looked at, and its own error
  // is handed back unchanged.
  EXPECT_EQ(saveMachineConfigurationForTargets("current", {}, broken).error, broken.loadError);
  // Even the rules folder must not have been created by the refused saves.
  EXPECT_FALSE(fs::exists(pathFromUtf8(rulesDir())));
}

TEST_F(SeatSaving, SharedMarkerKeepsThePlacementAndTakesPrecedence) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  rule("g.json",
       R"({"enabled": true, "target_mode": "seat", "target_values": ["7"], "settings": {"startup_mode": "usb"}})");
  core::testing::writeFile(ownPath(), R"({"enabled": true, "settings": {"startup_mode": "headset"},
      "switcher_placement": {"position": "top-center", "x": 9, "y": 8, "locked": true}})");
  const SeatSaveResult r = saveMachineSharedMarker();
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.path, ownPath());
  // The whole text is compared, so a change in key order, indentation or omitted fields shows up
  // here. The empty "profiles" object comes from rule.Profiles.emplace(), and there is no
  // "settings" key because the marker never sets any.
  EXPECT_EQ(core::testing::readFile(ownPath()),
            "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"machine_name\": \"PC-007\",\n"
            "  \"local_ips\": [\n    \"10.0.0.7\"\n  ],\n  \"profiles\": {},\n"
            "  \"switcher_placement\": {\n    \"position\": \"top-center\",\n    \"x\": 9,\n    \"y\": 8,\n"
            "    \"locked\": true\n  },\n  \"use_shared\": true\n}");
  const Config c = loadConfig();
  EXPECT_EQ(c.StartupMode, "speaker");  // neither the group rule nor the old seat settings
  // The placement in the marker still applies although the seat's former settings are gone.
  EXPECT_EQ(c.SwitcherPosition, "top-center");

  // Without an earlier file: a marker without placement.
  fs::remove(pathFromUtf8(ownPath()));
  ASSERT_FALSE(saveMachineSharedMarker().error);
  EXPECT_FALSE(readMachineOverrideFile(ownPath())->Placement);
}

TEST_F(SeatSaving, TheOwnSeatFileKeepsItsPlacementMovedToTheSavedOne) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  // The file is a disabled rule: the placement is kept whatever "enabled" says. It sets always_top
  // but has no close flag, which gives the two optional flags different outcomes below.
  core::testing::writeFile(ownPath(), R"({"enabled": false, "switcher_placement":
      {"position": "custom", "x": 300, "y": 40, "locked": true, "always_top": false}})");
  Config c = withStartup("headset");
  c.SwitcherPosition = "custom";
  c.SwitcherX = 310;
  c.SwitcherY = 45;
  c.SwitcherPositionLocked = true;
  c.SwitcherAlwaysTop = true;
  c.DisableSwitcherClose = true;
  ASSERT_FALSE(saveMachineConfigurationForTargets("current", {}, c).error);
  Result<MachineOverride> saved = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(saved.ok() && saved->Placement);
  EXPECT_EQ(saved->Placement->Position, "custom");
  // The position comes from the configuration being saved (310, 45), not from the old file (300,
  // 40). The file decides whether a placement is kept, the configuration where it is.
  EXPECT_EQ(saved->Placement->X, 310);
  EXPECT_EQ(saved->Placement->Y, 45);
  EXPECT_TRUE(saved->Placement->Locked);
  EXPECT_EQ(saved->Placement->AlwaysTop, std::optional<bool>(true));  // set before, so it follows the save
  EXPECT_FALSE(saved->Placement->DisableClose);                       // never set: left to the settings
  // A release to the shared configuration still finds this seat's corner.
  ASSERT_FALSE(saveMachineSharedMarker().error);
  // The marker copies the placement from the file as it stands, so the 310 written by the save
  // above survives the release.
  const Config shared = loadConfig();
  EXPECT_EQ(shared.SwitcherX, 310);
  EXPECT_TRUE(shared.SwitcherPositionLocked);

  // A seat file that cannot be read is not replaced.
  core::testing::writeFile(ownPath(), "{\"switcher_placement\": ");
  // The JSON is cut off, so reading it gives an error, and the save returns that error before it
  // writes.
  EXPECT_TRUE(saveMachineConfigurationForTargets("current", {}, c).error);
  EXPECT_EQ(core::testing::readFile(ownPath()), "{\"switcher_placement\": ");
}

TEST_F(SeatSaving, SharedMarkerLeavesAnUnreadableSeatFileAlone) {
  core::testing::writeFile(ownPath(), "{\"switcher_placement\": ");
  const SeatSaveResult r = saveMachineSharedMarker();
  ASSERT_TRUE(r.error);
  // The path is filled in on failure too, so a caller can name the file concerned.
  EXPECT_EQ(r.path, ownPath());
  EXPECT_EQ(core::testing::readFile(ownPath()), "{\"switcher_placement\": ");
  // The failed read must be reported exactly once.
  EXPECT_EQ(readFailures().size(), 1u);
}

}  // namespace
}  // namespace tonvari
