#pragma once
// Devices and saved device choices as values of event records.

#include <optional>

#include "audio/device.h"
#include "config/config.h"
#include "support/json.h"

namespace tonvari::diagnostics {

// null without a device; else endpoint, name, flow, usb, usb_model, form_factor, peers.
json::Value audioResolvedDevice(const AudioDevice* device);
// "auto" without a saved signature; else a map with selection "manual".
json::Value audioSelectedSignature(const std::optional<DeviceSignature>& signature);

}  // namespace tonvari::diagnostics
