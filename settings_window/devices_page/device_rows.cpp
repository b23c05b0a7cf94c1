/*
 * Fills one combo from a device snapshot and turns a chosen row back into a device or a signature.
 * The filling step builds the texts and a parallel table of integers, where each integer is a
 * snapshot index or a negative marker for a row without a device of its own. The reading functions
 * take that table along with the snapshot, so the two must come from the same scan for a row to
 * mean what its text says. Nothing here touches a control or keeps state between calls.
 */
#include "settings_window/devices_page/device_rows.h"

#include "audio/signatures.h"
#include "support/utf.h"

namespace tonvari::settings_window {

const ModeCard& modeCard(std::string_view mode) {
  // The positions are those of kModeCards, so reordering that table means changing these indices
  // too.
  if (mode == "headset") return kModeCards[1];
  if (mode == "usb") return kModeCards[2];
  return kModeCards[0];
}

const ModeCard* cardOfApplyButton(int id) {
  for (const ModeCard& c : kModeCards) {
    if (c.applyButton == id) return &c;
  }
  return nullptr;
}

bool isDeviceCombo(int id) {
  for (const ModeCard& c : kModeCards) {
    if (c.outputCombo == id || c.inputCombo == id) return true;
  }
  return false;
}

const std::optional<AudioDevice>& automaticDevice(const audio::DeviceMap& map, std::string_view mode, int flow) {
  // A reference into `map` is returned, so the map must outlive its use.
  const audio::ModeMapping& m = mode == "headset" ? map.Headset : mode == "usb" ? map.USB : map.Speaker;
  return flow == kFlowInput ? m.Input : m.Output;
}

std::string deviceDisplayName(const AudioDevice& device) {
  if (!device.USBModel.empty()) return device.Name + " [" + device.USBModel + "]";
  if (device.IsUSB) return device.Name + " [USB]";
  return device.Name;
}

std::string automaticRowText(const AudioDevice* automatic, std::string_view mode) {
  if (automatic != nullptr) return "자동 판별 → " + deviceDisplayName(*automatic);
  if (mode == "headset") return "자동 판별 → 헤드셋 미연결";
  return "자동 판별 → 감지되지 않음";
}

std::string savedAbsentRowText(const DeviceSignature& saved) {
  // The first hint that is not blank wins: a NameHint of " realtek " gives "… · realtek", and a
  // blank one falls through to InterfaceHint, then USBModel.
  for (const std::string* name : {&saved.NameHint, &saved.InterfaceHint, &saved.USBModel}) {
    const std::string trimmed(trimSpace(*name));
    if (!trimmed.empty()) return std::string(kSavedAbsentText) + " · " + trimmed;
  }
  return std::string(kSavedAbsentText);
}

ComboFill fillDeviceCombo(const DeviceSnapshot& snapshot, int flow, const AudioDevice* automatic,
                          const DeviceSignature* saved, std::string_view mode) {
  ComboFill fill;
  fill.texts.push_back(automaticRowText(automatic, mode));
  fill.rows.push_back(kAutomaticRow);
  std::optional<AudioDevice> resolved;
  bool identity = false;
  if (saved != nullptr) {
    resolved = audio::resolveSignature(snapshot.devices, saved, mode, flow);
    // Resolving alone is not enough: it can settle on a device that merely has the same form
    // factor, so the identity is checked separately.
    identity = resolved && audio::signatureIdentityMatches(&*resolved, saved);
    if (!identity) {
      fill.texts.push_back(savedAbsentRowText(*saved));
      fill.rows.push_back(kSavedAbsentRow);
      // The absent row was just added second, behind the automatic one.
      fill.selected = 1;
    }
  }
  for (size_t i = 0; i < snapshot.devices.size(); ++i) {
    const AudioDevice& d = snapshot.devices[i];
    if (d.Flow != flow) continue;
    // Read before the push, the size is the row this device is about to get.
    if (identity && resolved->ID == d.ID) fill.selected = static_cast<int>(fill.rows.size());
    fill.texts.push_back(deviceDisplayName(d));
    // The index counts the devices of both flows: with inputs at 4 and 5 the table is -1, 4, 5.
    fill.rows.push_back(static_cast<int>(i));
  }
  return fill;
}

std::optional<AudioDevice> deviceForRow(const DeviceSnapshot& snapshot, const std::vector<int>& rows, int row) {
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return std::nullopt;
  const int index = rows[static_cast<size_t>(row)];
  // Both negative markers end here, as does an index left over from a longer list.
  if (index < 0 || static_cast<size_t>(index) >= snapshot.devices.size()) return std::nullopt;
  return snapshot.devices[static_cast<size_t>(index)];
}

std::optional<AudioDevice> chosenOrAutomatic(const DeviceSnapshot& snapshot, const std::vector<int>& rows, int row,
                                             std::string_view mode, int flow) {
  const bool savedAbsent = row >= 0 && static_cast<size_t>(row) < rows.size() && rows[row] == kSavedAbsentRow;
  // A row outside the table, such as -1, yields no device rather than the automatic one.
  if (row != 0 && !savedAbsent) return deviceForRow(snapshot, rows, row);
  return automaticDevice(snapshot.automatic, mode, flow);
}

std::optional<DeviceSignature> signatureForRow(const DeviceSnapshot& snapshot, const std::vector<int>& rows, int row,
                                               std::string_view mode) {
  if (row == 0) return std::nullopt;
  std::optional<AudioDevice> d = deviceForRow(snapshot, rows, row);
  if (!d) return std::nullopt;
  return audio::signatureFromDevice(mode, *d);
}

}  // namespace tonvari::settings_window
