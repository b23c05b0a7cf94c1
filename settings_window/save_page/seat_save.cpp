/*
 * Builds the configuration that a save writes and stores it as this seat's own rule. A draft
 * starts from draftBase, takes the control values on top in draftConfigFromControls, and goes to
 * currentSeatSave. The two placement functions adjust a loaded configuration in place, so that the
 * switcher stays where this seat has it while the other settings remain the loaded ones.
 */
#include "settings_window/save_page/seat_save.h"

#include "config/loading.h"
#include "config/seat_saving.h"
#include "modes/startup_guard.h"
#include "support/paths.h"

namespace tonvari::settings_window {

namespace {

// A combo without a selection arrives as -1, so the range is checked before the table is indexed.
template <size_t N>
std::string keyOfRow(const std::array<ConfigOption, N>& table, int row, std::string_view fallback) {
  if (row < 0 || row >= static_cast<int>(N)) return std::string(fallback);
  return std::string(table[row].key);
}

}  // namespace

Config draftBase(const std::optional<Config>& loadedRule) { return loadedRule ? *loadedRule : loadConfig(); }

Result<Config> draftConfigFromControls(const Config& base, const DraftControls& c) {
  Config config = base;
  config.Volume = cloneVolumeSettings(c.volume);
  // Headset wins when both boxes are set; neither means speaker.
  config.StartupMode = c.startHeadset ? "headset" : c.startUsb ? "usb" : "speaker";
  Result<int64_t> guard = modes::parseStartupModeGuard(c.guardSeconds);
  // Leaves before the device combos are asked to write anything; `base` is untouched, since only
  // the copy was edited.
  if (!guard.ok()) return guard.error();
  config.StartupModeGuardSeconds = *guard;
  config.ApplyOnStart = c.applyOnStart;
  config.SwitcherAlwaysTop = c.alwaysTop;
  config.DisableSwitcherClose = c.disableClose;
  config.SwitcherPositionLocked = c.positionLocked;
  config.SwitcherPosition = keyOfRow(::tonvari::positionOptions, c.positionRow, "top-center");
  // Must follow the row lookup, because a dragged position overrides the picked row. Without one,
  // the X and Y of `base` stay.
  if (c.dragged) {
    config.SwitcherPosition = "custom";
    config.SwitcherX = c.dragged->x;
    config.SwitcherY = c.dragged->y;
  }
  config.SwitcherSize = keyOfRow(::tonvari::sizeOptions, c.sizeRow, "small");
  config.SwitcherTheme = keyOfRow(::tonvari::themeOptions, c.themeRow, ::tonvari::themeOptions[0].key);
  config.ShowEarsetButton = isOptionKey(::tonvari::themeOptions, config.SwitcherTheme) && c.showEarset;
  config.UserSpeakerMode = c.userSpeakerRow == 1 ? "speaker" : c.userSpeakerRow == 2 ? "usb" : "auto";
  // The combos write straight into the draft, over the profiles copied from `base`.
  if (c.profiles != nullptr) c.profiles->saveProfiles(config);
  return config;
}

void takeSwitcherPlacement(Config& base, const Config& saved) {
  base.SwitcherPosition = saved.SwitcherPosition;
  base.SwitcherX = saved.SwitcherX;
  base.SwitcherY = saved.SwitcherY;
  base.SwitcherPositionLocked = saved.SwitcherPositionLocked;
  base.SwitcherAlwaysTop = saved.SwitcherAlwaysTop;
  base.DisableSwitcherClose = saved.DisableSwitcherClose;
}

void keepSeatPlacement(Config& loaded, const Config& inForce, const std::optional<SwitcherPlacement>& own) {
  if (inForce.loadError) return;
  loaded.SwitcherPosition = inForce.SwitcherPosition;
  loaded.SwitcherX = inForce.SwitcherX;
  loaded.SwitcherY = inForce.SwitcherY;
  loaded.SwitcherPositionLocked = inForce.SwitcherPositionLocked;
  if (own && isOptionKey(::tonvari::positionOptions, own->Position)) {
    // An option the seat's placement leaves unset keeps the loaded configuration's value.
    if (own->AlwaysTop) loaded.SwitcherAlwaysTop = *own->AlwaysTop;
    if (own->DisableClose) loaded.DisableSwitcherClose = *own->DisableClose;
  }
}

SeatSaveOutcome currentSeatSave(const Config& config) {
  SeatSaveResult r = saveMachineConfigurationForTargets("current", {}, config);
  // On failure the text stays empty, so callers should test `error` first.
  if (r.error) return {"", r.error};
  return {"이 PC에 저장 완료 · " + baseName(r.path) + " · 서버 전송/장치 적용 없음", Error()};
}

}  // namespace tonvari::settings_window
