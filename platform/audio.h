#pragma once
// Windows Core Audio at the level of its calls: each operation answers with the
// HRESULT the system gave, so that retries, fallbacks, variant-type checks and
// error texts stay in audio/, where native tests reach them.
//
// Objects are owned by std::unique_ptr: destroying one releases the COM
// object it wraps. Callers keep the order of acquisition so that release runs
// in reverse. All objects of one call live on the thread that created them.

#include <cstdint>
#include <memory>
#include <string>

namespace tonvari::platform {

using HResult = int32_t;

inline constexpr HResult kS_OK = 0;
inline constexpr HResult kS_FALSE = 1;
inline constexpr HResult kE_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult kE_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult kE_INVALIDARG = static_cast<HResult>(0x80070057u);
inline constexpr HResult kE_NOTFOUND = static_cast<HResult>(0x80070490u);  // ERROR_NOT_FOUND
inline constexpr HResult kREGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154u);
inline constexpr HResult kRPC_E_CHANGED_MODE = static_cast<HResult>(0x80010106u);

inline bool succeeded(HResult hr) { return hr >= 0; }

// Data flows and device roles as Core Audio numbers them.
inline constexpr int kEDataFlowRender = 0;
inline constexpr int kEDataFlowCapture = 1;
inline constexpr int kERoleConsole = 0;
inline constexpr int kERoleMultimedia = 1;
inline constexpr int kERoleCommunications = 2;

inline constexpr uint32_t kDeviceStateActive = 0x1;
inline constexpr uint32_t kDeviceStateDisabled = 0x2;
inline constexpr uint32_t kDeviceStateNotPresent = 0x4;
inline constexpr uint32_t kDeviceStateUnplugged = 0x8;

// The four endpoint properties the inventory reads.
enum class AudioPropertyKey {
  deviceFriendlyName,           // PKEY_Device_FriendlyName
  deviceInterfaceFriendlyName,  // PKEY_DeviceInterface_FriendlyName
  deviceInstanceId,             // PKEY_Device_InstanceId
  endpointFormFactor,           // PKEY_AudioEndpoint_FormFactor
};

// Variant types of PROPVARIANT that matter here.
inline constexpr uint16_t kVT_EMPTY = 0;
inline constexpr uint16_t kVT_I4 = 3;
inline constexpr uint16_t kVT_UI4 = 19;
inline constexpr uint16_t kVT_LPWSTR = 31;

// A property value copied out of its PROPVARIANT (which is cleared at once).
struct AudioPropertyValue {
  uint16_t vt = kVT_EMPTY;
  std::string text;  // VT_LPWSTR, as UTF-8 (the reader stops at 32768 units)
  uint32_t u32 = 0;  // VT_UI4
  int32_t i32 = 0;   // VT_I4
};

class AudioPropertyStore {
 public:
  virtual ~AudioPropertyStore() = default;
  virtual HResult getValue(AudioPropertyKey key, AudioPropertyValue& out) = 0;
};

// IAudioEndpointVolume.
class AudioEndpointVolume {
 public:
  virtual ~AudioEndpointVolume() = default;
  virtual HResult setMasterVolumeLevelScalar(float level) = 0;
  virtual HResult getMasterVolumeLevelScalar(float& level) = 0;
  virtual HResult setMute(bool mute) = 0;
  virtual HResult getMute(bool& mute) = 0;
};

// IMMDevice.
class AudioEndpoint {
 public:
  virtual ~AudioEndpoint() = default;
  virtual HResult getId(std::string& id) = 0;
  virtual HResult openPropertyStore(std::unique_ptr<AudioPropertyStore>& store) = 0;
  virtual HResult activateEndpointVolume(std::unique_ptr<AudioEndpointVolume>& volume) = 0;
};

// IMMDeviceCollection.
class AudioEndpointCollection {
 public:
  virtual ~AudioEndpointCollection() = default;
  virtual HResult getCount(uint32_t& count) = 0;
  virtual HResult item(uint32_t index, std::unique_ptr<AudioEndpoint>& endpoint) = 0;
};

// IMMNotificationClient, implemented by the program. Called on a system thread:
// implementations only record and hand over.
class AudioNotificationSink {
 public:
  virtual ~AudioNotificationSink() = default;
  virtual void onDeviceStateChanged(const std::string& id, uint32_t state) = 0;
  virtual void onDeviceAdded(const std::string& id) = 0;
  virtual void onDeviceRemoved(const std::string& id) = 0;
  virtual void onDefaultDeviceChanged(int flow, int role, const std::string& id) = 0;
  virtual void onPropertyValueChanged(const std::string& id, const std::string& key) = 0;
};

// IMMDeviceEnumerator.
class AudioDeviceEnumerator {
 public:
  virtual ~AudioDeviceEnumerator() = default;
  // EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE).
  virtual HResult enumActiveEndpoints(int flow, std::unique_ptr<AudioEndpointCollection>& out) = 0;
  // GetDefaultAudioEndpoint(flow, role).
  virtual HResult getDefaultEndpoint(int flow, int role, std::unique_ptr<AudioEndpoint>& out) = 0;
  // GetDevice(id).
  virtual HResult getDevice(const std::string& id, std::unique_ptr<AudioEndpoint>& out) = 0;
  // RegisterEndpointNotificationCallback / UnregisterEndpointNotificationCallback.
  // The sink must outlive its registration.
  virtual HResult registerNotifications(AudioNotificationSink* sink) = 0;
  virtual HResult unregisterNotifications(AudioNotificationSink* sink) = 0;
};

// The policy-configuration object; setDefaultEndpoint is the method at table
// index 13 of interface {F8679F50-850A-41CF-9C72-430F290290C8}.
class AudioPolicyConfig {
 public:
  virtual ~AudioPolicyConfig() = default;
  virtual HResult setDefaultEndpoint(const std::string& id, int role) = 0;
};

// CoInitializeEx(COINIT_APARTMENTTHREADED) / CoUninitialize on this thread.
HResult coInitializeApartment();
void coUninitialize();
// CoCreateInstance(MMDeviceEnumerator, CLSCTX_ALL, IMMDeviceEnumerator).
HResult createDeviceEnumerator(std::unique_ptr<AudioDeviceEnumerator>& out);
// CoCreateInstance({870AF99C-...}, CLSCTX_ALL, {F8679F50-...}).
HResult createPolicyConfig(std::unique_ptr<AudioPolicyConfig>& out);

// The device tree (cfgmgr32, bound at first use). The results are CONFIGRET
// values; 0 is CR_SUCCESS.
using DevNode = uint32_t;
inline constexpr uint32_t kCR_SUCCESS = 0;
uint32_t cmLocateDevNode(const std::string& instanceId, DevNode& node);
uint32_t cmGetParent(DevNode node, DevNode& parent);
// CM_Get_Device_IDW into a buffer of 1024 UTF-16 units.
uint32_t cmGetDeviceId(DevNode node, std::string& id);

}  // namespace tonvari::platform
