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

// An endpoint of a USB product as a scan reports it: Windows names it
// "<role> (<product>)", the adapter is the product, and model and physical id
// come from the composite node of `vid`:`pid` (as in usb.ids: "046d", "082d").
inline AudioDevice usbEndpoint(int flow, const std::string& role, const std::string& product, const std::string& vid,
                               const std::string& pid, uint32_t formFactor) {
  std::string model = "VID_" + vid + "&PID_" + pid;
  for (char& c : model) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::string name = role + " (" + product + ")";
  AudioDevice d = output(name + (flow == kFlowOutput ? " out" : " in"), name, product, formFactor, true);
  d.Flow = flow;
  d.USBModel = model;
  d.USBPhysical = "USB\\" + model + "\\5&1F2E3D4C&0&1";
  return d;
}

// Marks a peer of the opposite flow, so the device's own flow has to be set before this is called.
inline AudioDevice withPeer(AudioDevice d) {
  (d.Flow == kFlowOutput ? d.HasPeerInput : d.HasPeerOutput) = true;
  return d;
}

}  // namespace tonvari::audio::testing
