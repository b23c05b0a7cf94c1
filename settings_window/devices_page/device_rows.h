#pragma once
// The device combos of page 0 as plain values: the rows of one combo filled
// from a scan, which row is preselected from a saved signature, and how the
// chosen rows become devices, a mode's mapping and saved signatures again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/classification.h"
#include "audio/device.h"
#include "config/config.h"

namespace tonvari::settings_window {

// The devices of the last successful scan and their automatic mapping.
struct DeviceSnapshot {
  std::vector<AudioDevice> devices;
  audio::DeviceMap automatic;
};

// The controls of one mode card.
struct ModeCard {
  std::string_view mode;
  int outputCombo = 0;
  int inputCombo = 0;
  int applyButton = 0;
};
inline constexpr ModeCard kModeCards[3] = {
    {"speaker", 110, 111, 201},
    {"headset", 120, 121, 202},
    {"usb", 130, 131, 203},
};
// The card of a mode; any mode other than "headset" and "usb" is the speaker's.
const ModeCard& modeCard(std::string_view mode);
// The card whose apply button is `id`, or null.
const ModeCard* cardOfApplyButton(int id);
// Whether `id` is one of the six device combos.
bool isDeviceCombo(int id);

// The automatic output or input of a mode (same rule as modeCard).
const std::optional<AudioDevice>& automaticDevice(const audio::DeviceMap& map, std::string_view mode, int flow);

// The row index stored for the automatic row, and for the row of a saved
// device that is not connected.
inline constexpr int kAutomaticRow = -1;
inline constexpr int kSavedAbsentRow = -2;
// The text of that row; the saved name follows after " · " when there is one.
inline constexpr std::string_view kSavedAbsentText = "저장된 장치 (연결 안 됨)";
std::string savedAbsentRowText(const DeviceSignature& saved);

// A device's name in a combo: Name, then " [" USBModel "]", or " [USB]" for a
// USB device without a model.
std::string deviceDisplayName(const AudioDevice& device);
// The automatic row's text.
std::string automaticRowText(const AudioDevice* automatic, std::string_view mode);

// One filled combo: the row texts, the snapshot index behind each row (row 0
// is the automatic row, kAutomaticRow) and the preselected row.
struct ComboFill {
  std::vector<std::string> texts;
  std::vector<int> rows;
  int selected = 0;
};
// The automatic row, then every device of `flow` in list order. A device is
// preselected only when `saved` resolves to it and it matches the saved
// identity; a saved signature that no connected device answers gets a row of
// its own (kSavedAbsentRow) right after the automatic row, preselected, so
// that the choice stays what it was; without a saved signature the automatic
// row is preselected.
ComboFill fillDeviceCombo(const DeviceSnapshot& snapshot, int flow, const AudioDevice* automatic,
                          const DeviceSignature* saved, std::string_view mode);

// The device behind `row` of a combo with these rows: none for the automatic
// row, for a row outside the list and for an index outside the snapshot.
std::optional<AudioDevice> deviceForRow(const DeviceSnapshot& snapshot, const std::vector<int>& rows, int row);

// The device a combo stands for: the chosen device, or on row 0 (and on the
// row of a saved device that is not connected) the mode's automatic device.
std::optional<AudioDevice> chosenOrAutomatic(const DeviceSnapshot& snapshot, const std::vector<int>& rows, int row,
                                             std::string_view mode, int flow);

// The signature a combo saves: none on row 0 (the automatic choice saves
// nothing) or without a device; else the device's signature for the mode.
std::optional<DeviceSignature> signatureForRow(const DeviceSnapshot& snapshot, const std::vector<int>& rows, int row,
                                               std::string_view mode);

}  // namespace tonvari::settings_window
