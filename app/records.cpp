/*
 * Shapes values for event records: texts become one short line, endpoint ids a hash prefix, and
 * devices, saved signatures and the configuration JSON. The device and signature builders share
 * audioShort and flowName, so both describe a flow or a model in the same words. configReadFailure
 * also writes its record itself; the others hand their value to the caller.
 */
#include "app/records.h"

#include "app/diagnostic_log.h"
#include "app/storage.h"
#include "config/machine_override.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::app {

std::string audioShort(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // The limit counts code points, not bytes, so the cut cannot split a multi-byte UTF-8 character.
  return std::string(firstRunes(s, 240));
}

std::string audioEndpointKey(std::string_view endpointID) {
  if (endpointID.empty()) return "none";
  // Lower-casing first gives ids that differ only in letter case the same key.
  const std::array<uint8_t, 32> digest = platform::sha256(toLower(endpointID));
  std::string out;
  // Two digits per byte keep leading zeros (0x0a gives "0a"), so the key is 16 characters long.
  for (int i = 0; i < 8; i++) out += format("%02x", digest[i]);
  return out;
}

std::string flowName(int64_t flow) {
  if (flow == 0) return "output";
  if (flow == 1) return "input";
  return "unknown";
}

json::Value audioResolvedDevice(const AudioDevice* device) {
  if (device == nullptr) return json::Value();
  json::Value v = json::Value::object();
  v.set("endpoint", audioEndpointKey(device->ID));
  v.set("name", audioShort(device->Name));
  v.set("flow", flowName(device->Flow));
  v.set("usb", device->IsUSB);
  v.set("usb_model", audioShort(device->USBModel));
  v.set("form_factor", device->FormFactor);
  v.set("peer_input", device->HasPeerInput);
  v.set("peer_output", device->HasPeerOutput);
  return v;
}

json::Value audioSelectedSignature(const std::optional<DeviceSignature>& signature) {
  // A plain string here but an object below: a reader of the record has to accept both shapes.
  if (!signature) return json::Value("auto");
  json::Value v = json::Value::object();
  v.set("selection", "manual");
  v.set("name_hint", audioShort(signature->NameHint));
  v.set("flow", flowName(signature->Flow));
  v.set("usb", signature->IsUSB);
  v.set("usb_model", audioShort(signature->USBModel));
  return v;
}

std::string audioConfigSource() {
  // A matching enabled seat rule is in force over the shared file (or none).
  const machineOverrideLookup found = loadMachineOverride();
  // A rule that is found but disabled falls through to the shared file.
  if (found.found && found.rule.Enabled) return audioShort("override:" + baseName(found.path));
  const std::string source = sharedConfigSource();
  return audioShort(source.empty() ? "built-in-defaults" : baseName(source));
}

json::Value audioConfigFields(const Config& config) {
  json::Value v = json::Value::object();
  // Looked up at the time of this call, not taken from the config argument.
  v.set("config_source_observed", audioConfigSource());
  v.set("startup_mode", config.StartupMode);
  bool autoApply = false;
  // A set ApplyOnStart wins over AutoStart even when it is false; a configuration with a load
  // error reports false whatever the two hold.
  if (!config.loadError) autoApply = config.ApplyOnStart ? *config.ApplyOnStart : config.AutoStart;
  v.set("auto_apply", autoApply);
  return v;
}

Error configReadFailure(const std::string& path, const Error& cause) {
  // %w keeps the cause wrapped, so callers can still test for it with wraps().
  Error err = errorf("오디오 설정을 읽지 못했습니다. 원본을 보존하고 설정 파일을 확인하세요: %w", cause);
  json::Value fields = json::Value::object();
  fields.set("path", path);
  fields.set("error", err.text());
  audioDiagnosticRecord("config.read.failed", 0, platform::now(), fields);
  return err;
}

}  // namespace tonvari::app
