#pragma once
// The shared vocabulary of event records: how texts are shortened, endpoints
// disguised, devices and saved choices described, and where the configuration
// in force comes from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/device.h"
#include "config/config.h"
#include "support/error.h"
#include "support/json.h"

namespace tonvari::app {

// CR and LF become spaces; cut to at most 240 code points.
std::string audioShort(std::string_view text);
// "none" for an empty id; else the first 8 bytes of SHA-256(lower-cased id) in hex.
std::string audioEndpointKey(std::string_view endpointID);
// null without a device; else endpoint, name, flow, usb, usb_model, form_factor, peers.
json::Value audioResolvedDevice(const AudioDevice* device);
// "auto" without a saved signature; else a map with selection "manual".
json::Value audioSelectedSignature(const std::optional<DeviceSignature>& signature);
// "built-in-defaults", the shared file's name, or "override:" + the rule's file name.
std::string audioConfigSource();
// config_source_observed, startup_mode, auto_apply.
json::Value audioConfigFields(const Config& config);
// The read error of an existing but unreadable configuration or rule file;
// records "config.read.failed".
Error configReadFailure(const std::string& path, const Error& cause);

// "output" for 0, "input" for 1, "unknown" for any other value.
std::string flowName(int64_t flow);

}  // namespace tonvari::app
