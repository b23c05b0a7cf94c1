#pragma once
// The endpoint inventory: one synchronous scan of the active output and input
// endpoints with their names, form factor and USB identity, the marking of
// endpoints that belong to one physical device, and the text normalisation
// every comparison of device names uses.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/classification.h"
#include "audio/defaults_snapshot.h"
#include "audio/device.h"
#include "platform/audio.h"
#include "support/error.h"

namespace tonvari::audio {

// Where a scan spent its time.
struct ScanTimings {
  std::chrono::nanoseconds Enumerate{0};     // the whole scan, observation included
  std::chrono::nanoseconds PropertyRead{0};  // property stores, summed over endpoints
  std::chrono::nanoseconds USBAncestry{0};   // device-tree walks, summed over endpoints
  std::chrono::nanoseconds Classify{0};      // filled by a caller that classifies
};

// The result of the settings window's background device search.
struct DeviceScanResult {
  std::vector<AudioDevice> Devices;
  DeviceMap Auto;
  ScanTimings Timings;
  Error Err;
};

// What enumerateAudioDevicesTimed hands back.
struct TimedScanResult {
  std::vector<AudioDevice> Devices;
  DefaultsSnapshot Defaults;  // read at the end of the scan; empty when it failed
  ScanTimings Timings;
  Error Err;  // only a failure to create the device enumerator
  // The first flow or endpoint that could not be listed (the scan went on
  // without it, so the list may lack devices that are there). Mode switching
  // uses what was listed; the settings window takes it for a failed search.
  Error ListErr;
};

// Called at the end of every successful scan, before the enumerator is
// released, with the devices and the defaults snapshot the scan hands back.
// The diagnostics install theirs at start; none by default.
using ScanObserver = void (*)(const std::vector<AudioDevice>& devices, const DefaultsSnapshot& defaults);
void setScanObserver(ScanObserver observer);

// A full scan: outputs first, then inputs, each in the enumerator's order.
TimedScanResult enumerateAudioDevicesTimed();
// The same, followed by the "scan.sync" line of the diagnostic log.
Result<std::vector<AudioDevice>> enumerateAudioDevices();

// Sets HasPeerInput / HasPeerOutput on endpoints of different flows that share
// a USB device node or a product key. A loopback input is nobody's peer.
void pairPhysicalEndpoints(std::vector<AudioDevice>& devices);

// Name and adapter normalised, with the role words (speaker, headset, mic, ...)
// removed.
std::string deviceProductKey(const AudioDevice& device);

// Lower-cased; letters of any script and decimal digits kept, every run of
// anything else between two kept characters turned into one space.
std::string normalizeDeviceText(std::string_view text);

struct UsbIdentity {
  std::string model;     // VID_xxxx&PID_yyyy or empty
  std::string physical;  // upper-cased instance id of the USB device node or empty
};
// Walks the device tree up from the endpoint's instance (at most 12 nodes).
// The walk ends at a Bluetooth device node, which gives the physical id and no
// model: the radio above it is not the device.
UsbIdentity getUSBIdentity(const std::string& instanceID);
// "VID_xxxx&PID_yyyy" out of a device instance id, upper-cased, or empty.
std::string usbModelFromID(std::string_view deviceID);
// Whether a device instance id names a Bluetooth device node (BTHENUM\...,
// BTHLEDEVICE\...), ignoring case.
bool isBluetoothDeviceNode(std::string_view deviceID);
// The device instance id of a node; empty when it cannot be read.
std::string getDevNodeID(platform::DevNode node);

// One property read. Only VT_LPWSTR counts as text; only VT_UI4 and VT_I4 as
// a number. A failed read counts as missing.
std::string propString(platform::AudioPropertyStore& store, platform::AudioPropertyKey key);
std::optional<uint32_t> propUint32(platform::AudioPropertyStore& store, platform::AudioPropertyKey key);

}  // namespace tonvari::audio
