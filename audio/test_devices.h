/*
 * Builds AudioDevice values for tests. `input` reuses `output` and then changes the flow, and the
 * two `with` helpers take a device by value and return the altered copy, so calls can be nested.
 */
#pragma once
// Endpoint records for the audio tests.

#include <string>

#include "audio/device.h"

namespace tonvari::audio::testing {

inline AudioDevice output(std::string id, std::string name, std::string iface, uint32_t formFactor, bool usb = false) {
  AudioDevice d;
  d.ID = std::move(id);
  d.Name = std::move(name);
  d.InterfaceName = std::move(iface);
  d.Flow = kFlowOutput;
  d.FormFactor = formFactor;
  d.IsUSB = usb;
  return d;
}

inline AudioDevice input(std::string id, std::string name, std::string iface, uint32_t formFactor, bool usb = false) {
  AudioDevice d = output(std::move(id), std::move(name), std::move(iface), formFactor, usb);
  d.Flow = kFlowInput;
  return d;
}

inline AudioDevice withModel(AudioDevice d, std::string model) {
  d.USBModel = std::move(model);
  return d;
}

// Marks a peer of the opposite flow, so the device's own flow has to be set before this is called.
inline AudioDevice withPeer(AudioDevice d) {
  (d.Flow == kFlowOutput ? d.HasPeerInput : d.HasPeerOutput) = true;
  return d;
}

}  // namespace tonvari::audio::testing
