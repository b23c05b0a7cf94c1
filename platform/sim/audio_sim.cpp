// Core Audio and the device tree of the simulated seat, with the answers
// Windows gives: S_FALSE for a nested CoInitializeEx, E_NOTFOUND for a missing
// default or device, E_INVALIDARG for an out-of-range level or index, S_FALSE
// for a mute that does not change. Any call can be made to fail by a fault of
// the seat; a default can be reported late.
//
// Every function logs its call, looks for a fault and sleeps as the seat's
// "slow_ms" says (outside the seat lock), then does its work under the lock.
// Objects count themselves alive in the seat and log their release. Sinks are
// called outside the seat lock.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/audio.h"
#include "platform/sim/seat.h"
#include "support/utf.h"

namespace tonvari::platform {

namespace {

using sim::Seat;
using sim::SimEndpoint;

constexpr HResult kCO_E_NOTINITIALIZED = static_cast<HResult>(0x800401F0u);
constexpr HResult kAUDCLNT_E_DEVICE_INVALIDATED = static_cast<HResult>(0x88890004u);
constexpr uint32_t kCR_INVALID_DEVNODE = 0x05;
constexpr uint32_t kCR_NO_SUCH_DEVNODE = 0x0D;
constexpr uint32_t kCR_BUFFER_SMALL = 0x1A;

// COM on this thread, for the seat of `generation` (a replaced seat starts
// every thread afresh, so one test's leftovers do not reach the next).
struct ThreadApartment {
  uint64_t generation = 0;
  int count = 0;           // successful CoInitializeEx not yet uninitialised
  bool otherMode = false;  // an injected RPC_E_CHANGED_MODE: COM usable, nothing to undo
};
thread_local ThreadApartment tApartment;

ThreadApartment& apartmentUnlocked() {
  const uint64_t g = sim::seatGenerationUnlocked();
  if (tApartment.generation != g) tApartment = ThreadApartment{g, 0, false};
  return tApartment;
}

// Held while sinks are called and while one is unregistered, so that a sink
// is never called after its unregistration returned. Recursive: a sink may
// unregister itself from its callback.
std::recursive_mutex& deliveryMutex() {
  static std::recursive_mutex mu;
  return mu;
}

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalAsciiFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

// Logs the call, consumes a matching fault and returns its code; sleeps as
// configured, outside the lock. `subject` is the endpoint id (or device
// instance id) the call is about.
std::optional<uint32_t> enter(const std::string& call, const std::string& subject, std::string logText,
                              bool foldSubject = false) {
  uint32_t sleepMs = 0;
  std::optional<uint32_t> fault = sim::withSeat([&](Seat& s) -> std::optional<uint32_t> {
    logCall(s, std::move(logText));
    if (auto it = s.slowMs.find(call); it != s.slowMs.end()) sleepMs = it->second;
    for (sim::SimFault& f : s.faults) {
      if (f.call != call) continue;
      if (!f.endpoint.empty() && !(foldSubject ? equalAsciiFold(f.endpoint, subject) : f.endpoint == subject)) {
        continue;
      }
      if (f.count && f.used >= *f.count) continue;
      f.used++;
      return f.result;
    }
    return std::nullopt;
  });
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  return fault;
}

std::optional<HResult> enterHr(const std::string& call, const std::string& subject, std::string logText) {
  std::optional<uint32_t> f = enter(call, subject, std::move(logText));
  if (!f) return std::nullopt;
  return static_cast<HResult>(*f);
}

SimEndpoint* findEndpoint(Seat& s, const std::string& id) {
  for (SimEndpoint& e : s.endpoints) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

std::string floatText(float f) {
  char buf[32];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}

// Counts the object alive in the seat and logs its release.
class Counted {
 protected:
  explicit Counted(std::string releaseText) : releaseText_(std::move(releaseText)) {
    sim::withSeat([](Seat& s) { s.liveAudioObjects++; });
  }
  ~Counted() {
    sim::withSeat([&](Seat& s) {
      s.liveAudioObjects--;
      logCall(s, releaseText_);
    });
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  std::string releaseText_;
};

// ---- property store ----

AudioPropertyValue stringProperty(const std::optional<std::string>& value, uint16_t vt) {
  AudioPropertyValue out;
  if (!value || vt == kVT_EMPTY) return out;
  out.vt = vt;
  if (vt == kVT_LPWSTR) out.text = *value;
  return out;
}

AudioPropertyValue numberProperty(const std::optional<uint32_t>& value, uint16_t vt) {
  AudioPropertyValue out;
  if (!value || vt == kVT_EMPTY) return out;
  out.vt = vt;
  if (vt == kVT_LPWSTR) out.text = std::to_string(*value);
  if (vt == kVT_UI4 || vt == sim::kVT_UI2) out.u32 = vt == sim::kVT_UI2 ? (*value & 0xFFFF) : *value;
  if (vt == kVT_I4) out.i32 = static_cast<int32_t>(*value);
  return out;
}

const char* keyName(AudioPropertyKey key) {
  switch (key) {
    case AudioPropertyKey::deviceFriendlyName: return "PKEY_Device_FriendlyName";
    case AudioPropertyKey::deviceInterfaceFriendlyName: return "PKEY_DeviceInterface_FriendlyName";
    case AudioPropertyKey::deviceInstanceId: return "PKEY_Device_InstanceId";
    case AudioPropertyKey::endpointFormFactor: return "PKEY_AudioEndpoint_FormFactor";
  }
  return "?";
}

// The values as they were when the store was opened.
class SimPropertyStore final : public AudioPropertyStore, Counted {
 public:
  explicit SimPropertyStore(const SimEndpoint& e)
      : Counted("Release IPropertyStore " + e.id),
        id_(e.id),
        name_(stringProperty(e.name, e.nameVt)),
        interfaceName_(stringProperty(e.interfaceName, e.interfaceNameVt)),
        instanceId_(stringProperty(e.instanceId, e.instanceIdVt)),
        formFactor_(numberProperty(e.formFactor, e.formFactorVt)) {}

  HResult getValue(AudioPropertyKey key, AudioPropertyValue& out) override {
    out = AudioPropertyValue{};
    if (auto hr = enterHr("GetValue", id_, "GetValue " + id_ + " " + keyName(key))) return *hr;
    switch (key) {
      case AudioPropertyKey::deviceFriendlyName: out = name_; break;
      case AudioPropertyKey::deviceInterfaceFriendlyName: out = interfaceName_; break;
      case AudioPropertyKey::deviceInstanceId: out = instanceId_; break;
      case AudioPropertyKey::endpointFormFactor: out = formFactor_; break;
    }
    return kS_OK;
  }

 private:
  std::string id_;
  AudioPropertyValue name_, interfaceName_, instanceId_, formFactor_;
};

// ---- endpoint volume ----

class SimEndpointVolume final : public AudioEndpointVolume, Counted {
 public:
  explicit SimEndpointVolume(std::string id) : Counted("Release IAudioEndpointVolume " + id), id_(std::move(id)) {}

  HResult setMasterVolumeLevelScalar(float level) override {
    if (auto hr = enterHr("SetMasterVolumeLevelScalar", id_,
                          "SetMasterVolumeLevelScalar " + id_ + " " + floatText(level))) {
      return *hr;
    }
    if (!(level >= 0.0f && level <= 1.0f)) return kE_INVALIDARG;
    return sim::withSeat([&](Seat& s) -> HResult {
      SimEndpoint* e = liveEndpoint(s);
      if (e == nullptr) return kAUDCLNT_E_DEVICE_INVALIDATED;
      if (e->volume != level) {
        e->volume = level;
        sim::persistSeatUnlocked(s);
      }
      return kS_OK;
    });
  }

  HResult getMasterVolumeLevelScalar(float& level) override {
    if (auto hr = enterHr("GetMasterVolumeLevelScalar", id_, "GetMasterVolumeLevelScalar " + id_)) return *hr;
    return sim::withSeat([&](Seat& s) -> HResult {
      SimEndpoint* e = liveEndpoint(s);
      if (e == nullptr) return kAUDCLNT_E_DEVICE_INVALIDATED;
      level = e->volume;
      return kS_OK;
    });
  }

  HResult setMute(bool mute) override {
    if (auto hr = enterHr("SetMute", id_, "SetMute " + id_ + (mute ? " 1" : " 0"))) return *hr;
    return sim::withSeat([&](Seat& s) -> HResult {
      SimEndpoint* e = liveEndpoint(s);
      if (e == nullptr) return kAUDCLNT_E_DEVICE_INVALIDATED;
      if (e->muted == mute) return kS_FALSE;
      e->muted = mute;
      sim::persistSeatUnlocked(s);
      return kS_OK;
    });
  }

  HResult getMute(bool& mute) override {
    if (auto hr = enterHr("GetMute", id_, "GetMute " + id_)) return *hr;
    return sim::withSeat([&](Seat& s) -> HResult {
      SimEndpoint* e = liveEndpoint(s);
      if (e == nullptr) return kAUDCLNT_E_DEVICE_INVALIDATED;
      mute = e->muted;
      return kS_OK;
    });
  }

 private:
  // The endpoint, while it is still there and active.
  SimEndpoint* liveEndpoint(Seat& s) {
    SimEndpoint* e = findEndpoint(s, id_);
    return e != nullptr && e->state == kDeviceStateActive ? e : nullptr;
  }
  std::string id_;
};

// ---- endpoint ----

class SimDevice final : public AudioEndpoint, Counted {
 public:
  explicit SimDevice(std::string id) : Counted("Release IMMDevice " + id), id_(std::move(id)) {}

  HResult getId(std::string& id) override {
    if (auto hr = enterHr("GetId", id_, "GetId " + id_)) return *hr;
    id = id_;
    return kS_OK;
  }

  HResult openPropertyStore(std::unique_ptr<AudioPropertyStore>& store) override {
    if (auto hr = enterHr("OpenPropertyStore", id_, "OpenPropertyStore " + id_)) return *hr;
    std::optional<SimEndpoint> e;
    const HResult hr = sim::withSeat([&](Seat& s) -> HResult {
      SimEndpoint* found = findEndpoint(s, id_);
      if (found == nullptr) return kE_NOTFOUND;
      if (!found->propertyStore) return kE_FAIL;
      e = *found;
      return kS_OK;
    });
    if (!succeeded(hr)) return hr;
    store = std::make_unique<SimPropertyStore>(*e);
    return kS_OK;
  }

  HResult activateEndpointVolume(std::unique_ptr<AudioEndpointVolume>& volume) override {
    if (auto hr = enterHr("Activate", id_, "Activate " + id_)) return *hr;
    const bool active = sim::withSeat([&](Seat& s) {
      SimEndpoint* e = findEndpoint(s, id_);
      return e != nullptr && e->state == kDeviceStateActive;
    });
    if (!active) return kAUDCLNT_E_DEVICE_INVALIDATED;
    volume = std::make_unique<SimEndpointVolume>(id_);
    return kS_OK;
  }

 private:
  std::string id_;
};

// ---- collection: the active endpoints of one flow when it was made ----

class SimCollection final : public AudioEndpointCollection, Counted {
 public:
  SimCollection(int flow, std::vector<std::string> ids)
      : Counted("Release IMMDeviceCollection " + std::to_string(flow)), flow_(flow), ids_(std::move(ids)) {}

  HResult getCount(uint32_t& count) override {
    if (auto hr = enterHr("GetCount", "", "GetCount " + std::to_string(flow_))) return *hr;
    count = static_cast<uint32_t>(ids_.size());
    return kS_OK;
  }

  HResult item(uint32_t index, std::unique_ptr<AudioEndpoint>& endpoint) override {
    const std::string subject = index < ids_.size() ? ids_[index] : "";
    if (auto hr = enterHr("Item", subject, "Item " + std::to_string(flow_) + " " + std::to_string(index))) return *hr;
    if (index >= ids_.size()) return kE_INVALIDARG;
    endpoint = std::make_unique<SimDevice>(ids_[index]);
    return kS_OK;
  }

 private:
  int flow_;
  std::vector<std::string> ids_;
};

// ---- enumerator ----

// The id GetDefaultAudioEndpoint reports now for `key`; consumes one late
// read when `consume`.
std::string reportedDefault(Seat& s, const std::string& key, bool consume) {
  if (auto late = s.lateDefaultState.find(key); late != s.lateDefaultState.end() && late->second.readsLeft > 0) {
    std::string id = late->second.reported;
    if (consume && --late->second.readsLeft == 0) s.lateDefaultState.erase(late);
    return id;
  }
  auto it = s.defaults.find(key);
  return it == s.defaults.end() ? std::string() : it->second;
}

class SimEnumerator final : public AudioDeviceEnumerator, Counted {
 public:
  SimEnumerator() : Counted("Release IMMDeviceEnumerator") {}
  ~SimEnumerator() override {
    std::lock_guard<std::recursive_mutex> delivery(deliveryMutex());
    sim::withSeat([&](Seat& s) {
      std::erase_if(s.notificationSinks, [&](const Seat::Registration& r) { return r.enumerator == this; });
    });
  }

  HResult enumActiveEndpoints(int flow, std::unique_ptr<AudioEndpointCollection>& out) override {
    if (auto hr = enterHr("EnumAudioEndpoints", "", "EnumAudioEndpoints " + std::to_string(flow))) return *hr;
    if (flow != kEDataFlowRender && flow != kEDataFlowCapture) return kE_INVALIDARG;
    std::vector<std::string> ids = sim::withSeat([&](Seat& s) {
      std::vector<std::string> active;
      for (const SimEndpoint& e : s.endpoints) {
        if (e.flow == flow && e.state == kDeviceStateActive) active.push_back(e.id);
      }
      return active;
    });
    out = std::make_unique<SimCollection>(flow, std::move(ids));
    return kS_OK;
  }

  HResult getDefaultEndpoint(int flow, int role, std::unique_ptr<AudioEndpoint>& out) override {
    const std::string key = sim::defaultKey(flow, role);
    const std::string subject = sim::withSeat(
        [&](Seat& s) { return key.empty() ? "" : reportedDefault(s, key, false); });
    if (auto hr = enterHr("GetDefaultAudioEndpoint", subject,
                          "GetDefaultAudioEndpoint " + std::to_string(flow) + " " + std::to_string(role))) {
      return *hr;
    }
    if (key.empty()) return kE_INVALIDARG;
    std::string id;
    const HResult hr = sim::withSeat([&](Seat& s) -> HResult {
      id = reportedDefault(s, key, true);
      const SimEndpoint* e = id.empty() ? nullptr : findEndpoint(s, id);
      return e != nullptr && e->state == kDeviceStateActive ? kS_OK : kE_NOTFOUND;
    });
    if (!succeeded(hr)) return hr;
    out = std::make_unique<SimDevice>(id);
    return kS_OK;
  }

  HResult getDevice(const std::string& id, std::unique_ptr<AudioEndpoint>& out) override {
    if (auto hr = enterHr("GetDevice", id, "GetDevice " + id)) return *hr;
    // Like Windows, a device of any state is found.
    const bool known = sim::withSeat([&](Seat& s) { return findEndpoint(s, id) != nullptr; });
    if (!known) return kE_NOTFOUND;
    out = std::make_unique<SimDevice>(id);
    return kS_OK;
  }

  HResult registerNotifications(AudioNotificationSink* sink) override {
    if (auto hr = enterHr("RegisterEndpointNotificationCallback", "", "RegisterEndpointNotificationCallback")) {
      return *hr;
    }
    if (sink == nullptr) return kE_POINTER;
    sim::withSeat([&](Seat& s) { s.notificationSinks.push_back({sink, this}); });
    return kS_OK;
  }

  HResult unregisterNotifications(AudioNotificationSink* sink) override {
    if (auto hr = enterHr("UnregisterEndpointNotificationCallback", "", "UnregisterEndpointNotificationCallback")) {
      return *hr;
    }
    if (sink == nullptr) return kE_POINTER;
    std::lock_guard<std::recursive_mutex> delivery(deliveryMutex());
    return sim::withSeat([&](Seat& s) -> HResult {
      auto it = std::find_if(s.notificationSinks.begin(), s.notificationSinks.end(),
                             [&](const Seat::Registration& r) { return r.sink == sink && r.enumerator == this; });
      if (it == s.notificationSinks.end()) return kE_NOTFOUND;
      s.notificationSinks.erase(it);
      return kS_OK;
    });
  }
};

// ---- policy configuration ----

class SimPolicyConfig final : public AudioPolicyConfig, Counted {
 public:
  SimPolicyConfig() : Counted("Release PolicyConfig") {}

  HResult setDefaultEndpoint(const std::string& id, int role) override {
    if (auto hr = enterHr("SetDefaultEndpoint", id, "SetDefaultEndpoint " + id + " " + std::to_string(role))) {
      return *hr;
    }
    int flow = 0;
    bool changed = false;
    const HResult hr = sim::withSeat([&](Seat& s) -> HResult {
      const SimEndpoint* e = findEndpoint(s, id);
      // An unknown or inactive endpoint, or a role out of range, is an invalid argument.
      if (e == nullptr || e->state != kDeviceStateActive || role < kERoleConsole || role > kERoleCommunications) {
        return kE_INVALIDARG;
      }
      flow = e->flow;
      const std::string key = sim::defaultKey(flow, role);
      std::string& current = s.defaults[key];
      if (current == id) return kS_OK;
      if (s.lateDefaults > 0) {
        s.lateDefaultState[key] = sim::LateDefault{reportedDefault(s, key, false), s.lateDefaults};
      }
      current = id;
      changed = true;
      sim::persistSeatUnlocked(s);
      return kS_OK;
    });
    if (changed) sim::raiseDefaultDeviceChanged(flow, role, id);
    return hr;
  }
};

// Calls `f` on each registered sink, outside the seat lock.
template <class F>
void deliver(F&& f) {
  std::lock_guard<std::recursive_mutex> delivery(deliveryMutex());
  std::vector<AudioNotificationSink*> sinks = sim::withSeat([](Seat& s) {
    std::vector<AudioNotificationSink*> out;
    for (const Seat::Registration& r : s.notificationSinks) out.push_back(r.sink);
    return out;
  });
  for (AudioNotificationSink* sink : sinks) f(*sink);
}

// ---- device tree ----

std::string asciiLower(std::string_view id) {
  std::string key(id);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The nodes of the tree: the keys as written, then the parents that are no
// key, each once without regard to ASCII case. A node's handle is its index
// plus one. Built once per version of the tree.
struct DevNodeIndex {
  uint64_t version = 0;
  bool built = false;
  std::vector<std::string> nodes;
  std::unordered_map<std::string, DevNode> handles;  // ASCII-lower-cased id -> handle
  // Handle -> the parent's handle (the first key, in key order, that names
  // the node), or 0 when no key names it; index 0 is unused.
  std::vector<DevNode> parents;
};

// The index of the seat's tree. Hold the seat lock: the one index is shared.
const DevNodeIndex& devNodeIndex(const Seat& s) {
  static DevNodeIndex index;
  if (index.built && index.version == s.deviceTree.version()) return index;
  index = DevNodeIndex{};
  index.version = s.deviceTree.version();
  index.built = true;
  auto add = [&](const std::string& id) {
    if (index.handles.emplace(asciiLower(id), static_cast<DevNode>(index.nodes.size() + 1)).second) {
      index.nodes.push_back(id);
    }
  };
  for (const auto& [child, parent] : s.deviceTree) add(child);
  for (const auto& [child, parent] : s.deviceTree) add(parent);
  index.parents.assign(index.nodes.size() + 1, 0);
  for (const auto& [child, up] : s.deviceTree) {
    DevNode& parent = index.parents[index.handles.at(asciiLower(child))];
    if (parent == 0) parent = index.handles.at(asciiLower(up));
  }
  return index;
}

DevNode handleOf(const DevNodeIndex& index, std::string_view id) {
  auto it = index.handles.find(asciiLower(id));
  return it == index.handles.end() ? 0 : it->second;
}

std::string nodeName(DevNode node) {
  return sim::withSeat([&](Seat& s) {
    const std::vector<std::string>& nodes = devNodeIndex(s).nodes;
    return node >= 1 && node <= nodes.size() ? nodes[node - 1] : std::string();
  });
}

std::string nodeLabel(DevNode node, const std::string& name) {
  return name.empty() ? "#" + std::to_string(node) : name;
}

}  // namespace

HResult coInitializeApartment() {
  std::optional<uint32_t> fault = enter("CoInitializeEx", "", "CoInitializeEx");
  return sim::withSeat([&](Seat& s) -> HResult {
    ThreadApartment& a = apartmentUnlocked();
    if (fault) {
      if (static_cast<HResult>(*fault) == kRPC_E_CHANGED_MODE) a.otherMode = true;
      return static_cast<HResult>(*fault);
    }
    a.count++;
    s.comInitializations++;
    return a.count == 1 ? kS_OK : kS_FALSE;
  });
}

void coUninitialize() {
  sim::withSeat([](Seat& s) {
    logCall(s, "CoUninitialize");
    ThreadApartment& a = apartmentUnlocked();
    if (a.count > 0) {
      a.count--;
      s.comInitializations--;
    }
  });
}

namespace {

// CoCreateInstance on a thread without COM fails as on Windows.
std::optional<HResult> enterCreate(const std::string& call) {
  if (auto hr = enterHr(call, "", call)) return hr;
  const bool ready = sim::withSeat([](Seat&) {
    const ThreadApartment& a = apartmentUnlocked();
    return a.count > 0 || a.otherMode;
  });
  if (!ready) return kCO_E_NOTINITIALIZED;
  return std::nullopt;
}

}  // namespace

HResult createDeviceEnumerator(std::unique_ptr<AudioDeviceEnumerator>& out) {
  if (auto hr = enterCreate("CoCreateInstance(MMDeviceEnumerator)")) return *hr;
  out = std::make_unique<SimEnumerator>();
  return kS_OK;
}

HResult createPolicyConfig(std::unique_ptr<AudioPolicyConfig>& out) {
  if (auto hr = enterCreate("CoCreateInstance(PolicyConfig)")) return *hr;
  out = std::make_unique<SimPolicyConfig>();
  return kS_OK;
}

uint32_t cmLocateDevNode(const std::string& instanceId, DevNode& node) {
  node = 0;
  if (auto f = enter("CM_Locate_DevNodeW", instanceId, "CM_Locate_DevNodeW " + instanceId, true)) return *f;
  return sim::withSeat([&](Seat& s) -> uint32_t {
    // As on Windows, an empty id names the root of the tree.
    const DevNode h = handleOf(devNodeIndex(s), instanceId.empty() ? std::string_view("HTREE\\ROOT\\0") : instanceId);
    if (h == 0) return kCR_NO_SUCH_DEVNODE;
    node = h;
    return kCR_SUCCESS;
  });
}

uint32_t cmGetParent(DevNode node, DevNode& parent) {
  parent = 0;
  const std::string name = nodeName(node);
  if (auto f = enter("CM_Get_Parent", name, "CM_Get_Parent " + nodeLabel(node, name), true)) return *f;
  if (name.empty()) return kCR_INVALID_DEVNODE;
  return sim::withSeat([&](Seat& s) -> uint32_t {
    const DevNodeIndex& index = devNodeIndex(s);
    const DevNode self = handleOf(index, name);
    if (self == 0 || index.parents[self] == 0) return kCR_NO_SUCH_DEVNODE;
    parent = index.parents[self];
    return kCR_SUCCESS;
  });
}

uint32_t cmGetDeviceId(DevNode node, std::string& id) {
  id.clear();
  const std::string name = nodeName(node);
  if (auto f = enter("CM_Get_Device_IDW", name, "CM_Get_Device_IDW " + nodeLabel(node, name), true)) return *f;
  if (name.empty()) return kCR_INVALID_DEVNODE;
  if (utf8ToUtf16(name).size() >= 1024) return kCR_BUFFER_SMALL;  // no room for the terminating zero
  id = name;
  return kCR_SUCCESS;
}

}  // namespace tonvari::platform

namespace tonvari::sim {

void raiseDeviceAdded(const std::string& id) {
  platform::deliver([&](platform::AudioNotificationSink& s) { s.onDeviceAdded(id); });
}

void raiseDeviceRemoved(const std::string& id) {
  platform::deliver([&](platform::AudioNotificationSink& s) { s.onDeviceRemoved(id); });
}

void raiseDeviceStateChanged(const std::string& id, uint32_t state) {
  platform::deliver([&](platform::AudioNotificationSink& s) { s.onDeviceStateChanged(id, state); });
}

void raiseDefaultDeviceChanged(int flow, int role, const std::string& id) {
  platform::deliver([&](platform::AudioNotificationSink& s) { s.onDefaultDeviceChanged(flow, role, id); });
}

void raisePropertyValueChanged(const std::string& id, const std::string& key) {
  platform::deliver([&](platform::AudioNotificationSink& s) { s.onPropertyValueChanged(id, key); });
}

}  // namespace tonvari::sim
