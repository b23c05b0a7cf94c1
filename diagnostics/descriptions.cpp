/*
 * Builds the JSON values that describe a device or a saved choice in event records. The endpoint
 * id enters only as its hashed key, and names and USB models pass through audioShort, which keeps
 * them short and free of line breaks.
 */
#include "diagnostics/descriptions.h"

#include "core/records.h"

namespace tonvari::diagnostics {

using core::audioEndpointKey;
using core::audioShort;
using core::flowName;

json::Value audioResolvedDevice(const AudioDevice* device) {
  if (device == nullptr) return json::Value();
  json::Value v = json::Value::object();
  v.set("endpoint", audioEndpointKey(device->ID));
  v.set("name", audioShort(device->Name));
  v.set("flow", flowName(device->Flow));
  v.set("usb", device->IsUSB);
  v.set("usb_model", audioShort(device->USBModel));
  // Kept as the plain number, unlike the flow, which becomes a word.
  v.set("form_factor", device->FormFactor);
  v.set("peer_input", device->HasPeerInput);
  v.set("peer_output", device->HasPeerOutput);
  return v;
}

json::Value audioSelectedSignature(const std::optional<DeviceSignature>& signature) {
  if (!signature) return json::Value("auto");
  json::Value v = json::Value::object();
  v.set("selection", "manual");
  v.set("name_hint", audioShort(signature->NameHint));
  v.set("flow", flowName(signature->Flow));
  v.set("usb", signature->IsUSB);
  v.set("usb_model", audioShort(signature->USBModel));
  return v;
}

}  // namespace tonvari::diagnostics
