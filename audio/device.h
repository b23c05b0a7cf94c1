#pragma once
// One active audio endpoint as a scan reports it.

#include <cstdint>
#include <string>

namespace tonvari {

inline constexpr int kFlowOutput = 0;  // render
inline constexpr int kFlowInput = 1;   // capture

struct AudioDevice {
  std::string ID;             // endpoint id as the enumerator reports it
  std::string Name;           // endpoint friendly name
  std::string InterfaceName;  // friendly name of the audio adapter
  std::string InstanceID;     // device instance path of the endpoint
  int Flow = kFlowOutput;
  uint32_t FormFactor = 10;  // 10 = unknown form factor
  bool IsUSB = false;
  std::string USBModel;        // VID_xxxx&PID_yyyy, upper case, or empty
  std::string USBPhysical;     // instance id of the USB device node, or empty
  bool HasPeerInput = false;   // an output whose physical device also has an active input
  bool HasPeerOutput = false;  // an input whose physical device also has an active output
};

}  // namespace tonvari
