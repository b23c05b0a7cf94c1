// The draft a save writes, from the controls and from a loaded rule.
#include "settings_window/save_page/seat_save.h"

#include <gtest/gtest.h>

namespace tonvari::settings_window {
namespace {

// Device combos that picked a headset microphone.
struct HeadsetCombo final : DeviceProfileWriter {
  // Touches the headset input alone, so a test can tell this write from the profiles that came
  // with the base.
  void saveProfiles(Config& cfg) override {
    cfg.Profiles["headset"].Input = DeviceSignature{1, 0, true, "G435", "", ""};
  }
};

TEST(DraftConfig, GuardSecondsField) {
  const std::string guardError = "시작 모드 보호 시간은 0~120초의 정수로 입력하세요. 0초는 보호하지 않습니다.";
  // 0 and 120 are the inclusive ends, with -1 and 121 just outside them. An empty field counts as
  // 0, and blanks around a number are ignored.
  const struct {
    std::string text;
    std::optional<int64_t> want;  // nullopt: the guard error
  } cases[] = {
      {"", 0}, {"0", 0}, {"120", 120}, {" 7 ", 7}, {"121", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt}};
  for (const auto& c : cases) {
    DraftControls controls;
    controls.guardSeconds = c.text;
    // The other controls stay at their defaults, so a failure can only come from the guard text.
    Result<Config> got = draftConfigFromControls(defaultConfig(), controls);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.text;
      EXPECT_EQ(got->StartupModeGuardSeconds, *c.want) << c.text;
    } else {
      EXPECT_EQ(got.error().text(), guardError) << c.text;
    }
  }
}

TEST(DraftConfig, ControlsReplaceWhatTheWindowEditsAndNothingElse) {
  Config base = defaultConfig();
  // These values have no control behind them, so they must come out of the draft unchanged.
  base.StartupHeadsetWaitSeconds = 45;
  base.AutoStart = false;
  base.ShowSwitcher = false;
  base.Profiles["earset"].Output = DeviceSignature{0, 1, false, "", "Speakers", ""};
  // Row 4 below picks a named position without a drag, so the base's X has to survive.
  base.SwitcherX = 11;

  DraftControls c;
  VolumeSettings volume;
  volume.Modes["speaker"].Output = 40;
  c.volume = volume;
  c.startUsb = true;
  c.guardSeconds = "30";
  c.applyOnStart = true;
  c.alwaysTop = true;
  c.positionLocked = true;
  c.showEarset = true;
  // Rows count from zero: position 4 is "bottom-center", size 3 is "large" and theme 5 is
  // "launcher-gold".
  c.positionRow = 4;
  c.sizeRow = 3;
  c.themeRow = 5;
  c.userSpeakerRow = 2;
  HeadsetCombo combos;
  c.profiles = &combos;
  Result<Config> got = draftConfigFromControls(base, c);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->Volume, volume);
  EXPECT_EQ(got->StartupMode, "usb");
  EXPECT_EQ(got->StartupModeGuardSeconds, 30);
  EXPECT_EQ(got->ApplyOnStart, std::optional<bool>(true));
  EXPECT_TRUE(got->SwitcherAlwaysTop && got->SwitcherPositionLocked && !got->DisableSwitcherClose);
  EXPECT_EQ(got->SwitcherPosition, "bottom-center");
  EXPECT_EQ(got->SwitcherSize, "large");
  EXPECT_EQ(got->SwitcherTheme, "launcher-gold");
  EXPECT_TRUE(got->ShowEarsetButton);
  EXPECT_EQ(got->UserSpeakerMode, "usb");
  // Shows that the combos' writer ran on the draft that is returned.
  EXPECT_TRUE(got->Profiles.at("headset").Input);
  // Fields without a control keep the base's.
  EXPECT_EQ(got->StartupHeadsetWaitSeconds, 45);
  EXPECT_FALSE(got->AutoStart || got->ShowSwitcher);
  EXPECT_TRUE(got->Profiles.at("earset").Output);
  EXPECT_EQ(got->SwitcherX, 11);

  // Rows outside the tables fall back; a dragged preview position wins.
  DraftControls none;
  // Both start boxes are set to show that headset takes precedence over usb.
  none.startHeadset = true;
  none.startUsb = true;
  none.showEarset = true;
  none.dragged = DraggedPosition{300, 400};
  got = draftConfigFromControls(base, none);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->StartupMode, "headset");
  EXPECT_EQ(got->SwitcherPosition, "custom");
  EXPECT_EQ(got->SwitcherX, 300);
  EXPECT_EQ(got->SwitcherY, 400);
  EXPECT_EQ(got->SwitcherSize, "small");
  EXPECT_EQ(got->SwitcherTheme, "glass-dock");
  EXPECT_EQ(got->UserSpeakerMode, "auto");
  // With the drag gone the row counts again; 9 lies past the end of the table, so the fallback
  // "top-center" is used.
  none.dragged.reset();
  none.positionRow = 9;
  EXPECT_EQ(draftConfigFromControls(base, none)->SwitcherPosition, "top-center");
}

TEST(DraftConfig, SavedConfigurationGivesALoadedRuleOnlyItsPlacement) {
  // The two configurations differ in startup mode and headset wait as well as in placement, so
  // copying the whole of `saved` would fail the first two checks.
  Config loaded = defaultConfig();
  loaded.StartupMode = "headset";
  loaded.StartupHeadsetWaitSeconds = 20;
  Config saved = defaultConfig();
  saved.StartupMode = "usb";
  saved.StartupHeadsetWaitSeconds = 90;
  saved.SwitcherPosition = "custom";
  saved.SwitcherX = 120;
  saved.SwitcherY = 130;
  saved.SwitcherPositionLocked = true;
  takeSwitcherPlacement(loaded, saved);
  EXPECT_EQ(loaded.StartupMode, "headset");
  EXPECT_EQ(loaded.StartupHeadsetWaitSeconds, 20);
  EXPECT_EQ(loaded.SwitcherPosition, "custom");
  EXPECT_EQ(loaded.SwitcherX, 120);
  EXPECT_EQ(loaded.SwitcherY, 130);
  EXPECT_TRUE(loaded.SwitcherPositionLocked);
}

}  // namespace
}  // namespace tonvari::settings_window
