// Core Audio (ole32, mmdevapi) and the device tree (cfgmgr32) for the audio
// seam. Every system function is bound by name at first use, so a missing one
// fails only the call that needs it.

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <cfgmgr32.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include "platform/win32/audio_win32.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>

#include "platform/audio.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

using win32::ComPtr;
using win32::SystemFunction;

namespace {

// Wraps Core Audio's COM objects in the plain C++ interfaces of the audio seam. The device
// enumerator yields collections and endpoints, and an endpoint opens its property store and volume
// control; each wrapper owns its own COM pointer. System result codes are passed on as they came,
// and failed reads leave null, zero or empty results. Device changes travel the other way, from a
// system thread through NotificationClient to the sink. COM must be initialised on the calling
// thread before the create functions are used.
static_assert(CLSCTX_ALL == 23);

// The ids are spelt out here: the program links no uuid library, and some of
// them are in no header.
constexpr GUID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kClsidMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kIidIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID kIidIMMNotificationClient = {
    0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
constexpr GUID kIidIAudioEndpointVolume = {
    0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
constexpr GUID kClsidPolicyConfig = {0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
constexpr GUID kIidPolicyConfig = {0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

constexpr PROPERTYKEY kKeyDeviceFriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
constexpr PROPERTYKEY kKeyDeviceInterfaceFriendlyName = {
    {0x026E516E, 0xB814, 0x414B, {0x83, 0xCD, 0x85, 0x6D, 0x6F, 0xEF, 0x48, 0x22}}, 2};
constexpr PROPERTYKEY kKeyDeviceInstanceId = {
    {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};
// The key of Mmdeviceapi.h, {1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E},0.
constexpr PROPERTYKEY kKeyEndpointFormFactor = {
    {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 0};

// What the cfgmgr32 functions below return when their entry point could not be bound, so callers
// have only one kind of code to test.
constexpr uint32_t kCR_FAILURE = 0x13;

// HRESULT_FROM_WIN32 turns 0 into S_OK, which would make a failed binding look like success, so 0
// becomes kE_FAIL. Other codes are wrapped: 127 (0x7F, procedure not found) gives 0x8007007F.
HResult fromBindError(DWORD code) { return code == 0 ? kE_FAIL : static_cast<HResult>(HRESULT_FROM_WIN32(code)); }

// --- ole32, bound by name -------------------------------------------------

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
using CoTaskMemFreeFn = void(WINAPI*)(LPVOID);
using PropVariantClearFn = HRESULT(WINAPI*)(PROPVARIANT*);

// The function-local static is constructed on the first call, which the language makes
// thread-safe; later calls share the same binding.
const SystemFunction<CoCreateInstanceFn>& coCreateInstanceFn() {
  static const SystemFunction<CoCreateInstanceFn> fn(L"ole32.dll", "CoCreateInstance");
  return fn;
}

void coTaskMemFree(void* p) {
  static const SystemFunction<CoTaskMemFreeFn> fn(L"ole32.dll", "CoTaskMemFree");
  if (p != nullptr && fn) fn(p);
}

HResult coCreate(const GUID& clsid, const GUID& iid, void** out) {
  *out = nullptr;
  // The output is already null here, so a caller may test its pointer even when the binding fails
  // and no system call is made.
  const auto& create = coCreateInstanceFn();
  if (!create) return fromBindError(create.bindErrorCode());
  return create(clsid, nullptr, CLSCTX_ALL, iid, out);
}

// A string the system allocated with CoTaskMemAlloc: copied, then freed.
std::string takeTaskString(LPWSTR s) {
  // The copy must come before the free. A null pointer passes through both steps and gives an
  // empty string, so callers need not test for it.
  std::string text = win32::readWideBounded(s, win32::kMaxTextUnits);
  coTaskMemFree(s);
  return text;
}

// Owns a PROPVARIANT; clears it on every way out.
class ScopedPropVariant {
 public:
  ScopedPropVariant() = default;
  ScopedPropVariant(const ScopedPropVariant&) = delete;
  ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;
  ~ScopedPropVariant() { clear(); }

  // The variant to fill, cleared first.
  PROPVARIANT* receive() {
    clear();
    return &v_;
  }
  const PROPVARIANT& get() const { return v_; }

 private:
  void clear() {
    static const SystemFunction<PropVariantClearFn> propVariantClear(L"ole32.dll", "PropVariantClear");
    // VT_EMPTY owns nothing, so a variant that was never filled skips the call. The reset below
    // leaves VT_EMPTY again, which keeps the destructor from freeing the same contents twice.
    if (v_.vt != VT_EMPTY && propVariantClear) propVariantClear(&v_);
    v_ = PROPVARIANT{};
  }

  PROPVARIANT v_{};
};

// Returns a reference to a namespace-level constant, so it stays valid after the call and can be
// handed straight to GetValue.
const PROPERTYKEY& keyOf(AudioPropertyKey key) {
  switch (key) {
    case AudioPropertyKey::deviceFriendlyName: return kKeyDeviceFriendlyName;
    case AudioPropertyKey::deviceInterfaceFriendlyName: return kKeyDeviceInterfaceFriendlyName;
    case AudioPropertyKey::deviceInstanceId: return kKeyDeviceInstanceId;
    // Leaves the switch for the return below. A value outside the enumeration would end there too,
    // so every path returns a reference.
    case AudioPropertyKey::endpointFormFactor: break;
  }
  return kKeyEndpointFormFactor;
}

// --- wrappers ---------------------------------------------------------------

class PropertyStore final : public AudioPropertyStore {
 public:
  explicit PropertyStore(ComPtr<IPropertyStore> store) : store_(std::move(store)) {}

  HResult getValue(AudioPropertyKey key, AudioPropertyValue& out) override {
    // Reset first, so a failed read does not leave the value of an earlier one. On success the
    // text is copied out before the scoped variant's destructor frees the system's string.
    out = AudioPropertyValue{};
    ScopedPropVariant value;
    const HRESULT hr = store_->GetValue(keyOf(key), value.receive());
    if (SUCCEEDED(hr)) win32::copyPropertyValue(value.get(), out);
    return hr;
  }

 private:
  ComPtr<IPropertyStore> store_;
};

class EndpointVolume final : public AudioEndpointVolume {
 public:
  explicit EndpointVolume(ComPtr<IAudioEndpointVolume> volume) : volume_(std::move(volume)) {}

  HResult setMasterVolumeLevelScalar(float level) override {
    // The null argument is the event context: volume-change callbacks then get no id that tells
    // who made the change.
    return volume_->SetMasterVolumeLevelScalar(level, nullptr);
  }
  HResult getMasterVolumeLevelScalar(float& level) override {
    float value = 0;
    const HRESULT hr = volume_->GetMasterVolumeLevelScalar(&value);
    // A failed read also gives 0.0, so the level alone cannot tell silence from an error; the
    // result code must be tested.
    level = SUCCEEDED(hr) ? value : 0.0f;
    return hr;
  }
  HResult setMute(bool mute) override { return volume_->SetMute(mute ? TRUE : FALSE, nullptr); }
  HResult getMute(bool& mute) override {
    BOOL value = FALSE;
    const HRESULT hr = volume_->GetMute(&value);
    // BOOL is an integer, so it is compared with FALSE: any nonzero value counts as muted. A
    // failed read reports not muted.
    mute = SUCCEEDED(hr) && value != FALSE;
    return hr;
  }

 private:
  ComPtr<IAudioEndpointVolume> volume_;
};

class Endpoint final : public AudioEndpoint {
 public:
  explicit Endpoint(ComPtr<IMMDevice> device) : device_(std::move(device)) {}

  HResult getId(std::string& id) override {
    LPWSTR raw = nullptr;
    const HRESULT hr = device_->GetId(&raw);
    id = takeTaskString(raw);  // freed also when the call failed but gave one
    if (FAILED(hr)) id.clear();
    return hr;
  }

  HResult openPropertyStore(std::unique_ptr<AudioPropertyStore>& store) override {
    store.reset();
    ComPtr<IPropertyStore> p;
    const HRESULT hr = device_->OpenPropertyStore(STGM_READ, p.put());
    // A success code without a pointer leaves the store null, so callers must test the pointer as
    // well as the result. The volume control below and the enumerator's collection follow the same
    // rule.
    if (SUCCEEDED(hr) && p) store = std::make_unique<PropertyStore>(std::move(p));
    return hr;
  }

  HResult activateEndpointVolume(std::unique_ptr<AudioEndpointVolume>& volume) override {
    volume.reset();
    ComPtr<IAudioEndpointVolume> p;
    const HRESULT hr = device_->Activate(kIidIAudioEndpointVolume, CLSCTX_ALL, nullptr, p.putVoid());
    if (SUCCEEDED(hr) && p) volume = std::make_unique<EndpointVolume>(std::move(p));
    return hr;
  }

 private:
  ComPtr<IMMDevice> device_;
};

// Null in, null out: a call that succeeded without giving a device yields a null endpoint, not a
// wrapper that would fail at its first use.
std::unique_ptr<AudioEndpoint> endpointOf(ComPtr<IMMDevice> device) {
  if (!device) return nullptr;
  return std::make_unique<Endpoint>(std::move(device));
}

class EndpointCollection final : public AudioEndpointCollection {
 public:
  explicit EndpointCollection(ComPtr<IMMDeviceCollection> collection) : collection_(std::move(collection)) {}

  HResult getCount(uint32_t& count) override {
    UINT n = 0;
    const HRESULT hr = collection_->GetCount(&n);
    count = SUCCEEDED(hr) ? n : 0;
    return hr;
  }

  HResult item(uint32_t index, std::unique_ptr<AudioEndpoint>& endpoint) override {
    ComPtr<IMMDevice> device;
    // The index is passed on unchecked; the system refuses one outside 0 to count minus 1. With
    // three endpoints the last is index 2.
    const HRESULT hr = collection_->Item(index, device.put());
    endpoint = SUCCEEDED(hr) ? endpointOf(std::move(device)) : nullptr;
    return hr;
  }

 private:
  ComPtr<IMMDeviceCollection> collection_;
};

// Owns the system's enumerator and the notification clients registered through it. Sinks are
// borrowed: one must stay alive until it is unregistered or this object is destroyed, because its
// client calls it through a raw pointer. The map has no lock, so registering and unregistering
// must not run at the same time.
class DeviceEnumerator final : public AudioDeviceEnumerator {
 public:
  explicit DeviceEnumerator(ComPtr<IMMDeviceEnumerator> enumerator) : enumerator_(std::move(enumerator)) {}

  // A sink still registered is unregistered first, so the system never calls
  // a client whose enumerator is gone.
  ~DeviceEnumerator() override {
    for (auto& [sink, client] : clients_) enumerator_->UnregisterEndpointNotificationCallback(client.get());
    clients_.clear();
  }

  HResult enumActiveEndpoints(int flow, std::unique_ptr<AudioEndpointCollection>& out) override {
    out.reset();
    ComPtr<IMMDeviceCollection> c;
    // The flow is cast as it is, so callers use the numbers of EDataFlow: 0 for render, 1 for
    // capture, 2 for both. Disabled and unplugged endpoints are left out by the state mask.
    const HRESULT hr = enumerator_->EnumAudioEndpoints(static_cast<EDataFlow>(flow), DEVICE_STATE_ACTIVE, c.put());
    if (SUCCEEDED(hr) && c) out = std::make_unique<EndpointCollection>(std::move(c));
    return hr;
  }

  HResult getDefaultEndpoint(int flow, int role, std::unique_ptr<AudioEndpoint>& out) override {
    ComPtr<IMMDevice> device;
    // The role takes the numbers of ERole: 0 console, 1 multimedia, 2 communications. Each role
    // can have a different default device, and when there is none the failure is returned with a
    // null endpoint.
    const HRESULT hr = enumerator_->GetDefaultAudioEndpoint(static_cast<EDataFlow>(flow), static_cast<ERole>(role),
                                                            device.put());
    out = SUCCEEDED(hr) ? endpointOf(std::move(device)) : nullptr;
    return hr;
  }

  HResult getDevice(const std::string& id, std::unique_ptr<AudioEndpoint>& out) override {
    ComPtr<IMMDevice> device;
    const std::wstring wide = win32::toWide(id);
    const HRESULT hr = enumerator_->GetDevice(wide.c_str(), device.put());
    out = SUCCEEDED(hr) ? endpointOf(std::move(device)) : nullptr;
    return hr;
  }

  HResult registerNotifications(AudioNotificationSink* sink) override {
    if (sink == nullptr) return kE_POINTER;
    // One client per sink: the map is how unregistration finds it.
    if (clients_.count(sink) != 0) return kE_INVALIDARG;
    // The client starts with one reference, which this pointer takes over. If registration fails,
    // leaving the function releases it; if it succeeds, the reference moves into the map.
    ComPtr<IMMNotificationClient> client(win32::createNotificationClient(sink));
    const HRESULT hr = enumerator_->RegisterEndpointNotificationCallback(client.get());
    if (SUCCEEDED(hr)) clients_.emplace(sink, std::move(client));
    return hr;
  }

  HResult unregisterNotifications(AudioNotificationSink* sink) override {
    const auto it = clients_.find(sink);
    // A sink that was never registered, or was already unregistered, is answered here without a
    // system call.
    if (it == clients_.end()) return kE_NOTFOUND;
    const HRESULT hr = enumerator_->UnregisterEndpointNotificationCallback(it->second.get());
    // Kept when the system refused, so that it is never released while
    // still registered.
    if (SUCCEEDED(hr)) clients_.erase(it);
    return hr;
  }

 private:
  ComPtr<IMMDeviceEnumerator> enumerator_;
  // Keyed by the address of the sink, which is compared and not dereferenced. Each entry keeps its
  // client alive while the system may still call it.
  std::map<AudioNotificationSink*, ComPtr<IMMNotificationClient>> clients_;
};

// --- notifications ----------------------------------------------------------

// Called on a thread of the system. Nothing may be thrown back into it.
class NotificationClient final : public IMMNotificationClient {
 public:
  // Keeps the pointer without owning it; the destructor does not touch the sink.
  explicit NotificationClient(AudioNotificationSink* sink) : sink_(sink) {}
  NotificationClient(const NotificationClient&) = delete;
  NotificationClient& operator=(const NotificationClient&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, kIidIUnknown) || IsEqualGUID(iid, kIidIMMNotificationClient)) {
      *out = static_cast<IMMNotificationClient*>(this);
      // COM requires that a pointer handed out carries a reference of its own, which the receiver
      // releases.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    // fetch_sub returns the count before the change, so the last owner sees 1 and gets n = 0. The
    // local copy is what is returned, because refs_ is gone once the object is deleted.
    const ULONG n = refs_.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
    // The id is converted inside the lambda, so a failed allocation is caught by forward as well,
    // and the sink gets its own copy of text that belongs to the system.
    return forward([&] { sink_->onDeviceStateChanged(text(id), state); });
  }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override {
    return forward([&] { sink_->onDeviceAdded(text(id)); });
  }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override {
    return forward([&] { sink_->onDeviceRemoved(text(id)); });
  }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override {
    // The id is null when no default device is left for this flow and role; the sink then gets an
    // empty string.
    return forward([&] { sink_->onDefaultDeviceChanged(static_cast<int>(flow), static_cast<int>(role), text(id)); });
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override {
    return forward([&] { sink_->onPropertyValueChanged(text(id), win32::propertyKeyText(key)); });
  }

 private:
  // Private, so that Release is the way the object ends: a delete from outside or an instance on
  // the stack does not compile.
  ~NotificationClient() = default;

  static std::string text(LPCWSTR id) { return win32::readWideBounded(id, win32::kMaxTextUnits); }

  // Runs one sink call behind a barrier that stops every C++ exception, including one thrown by
  // the sink itself. The system is told S_OK either way.
  template <class F>
  static HRESULT forward(F&& call) {
    try {
      call();
    } catch (...) {
      // Out of memory while copying: the notification is lost, the system's
      // thread is not.
    }
    return S_OK;
  }

  // Atomic because threads of the system and of the program may take and drop references at the
  // same time. It starts at 1 for the creator.
  std::atomic<ULONG> refs_{1};
  AudioNotificationSink* sink_;
};

// --- policy configuration ---------------------------------------------------

// The policy-configuration interface {F8679F50-850A-41CF-9C72-430F290290C8}
// is in no header. Its table holds the three methods of IUnknown, ten more,
// and SetDefaultEndpoint (device id, role) at index 13. The call goes through
// the table itself: a C++ declaration of the interface with placeholder
// methods has no implementation in the program, so the compiler may take its
// calls for calls of pure virtual functions.
constexpr size_t kSetDefaultEndpointSlot = 13;
using SetDefaultEndpointFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown* self, LPCWSTR deviceId, ERole role);

// Holds the object as a plain IUnknown, although it must be the policy-configuration interface:
// the slot call relies on that table layout and nothing here can check it.
class PolicyConfig final : public AudioPolicyConfig {
 public:
  explicit PolicyConfig(ComPtr<IUnknown> config) : config_(std::move(config)) {}

  HResult setDefaultEndpoint(const std::string& id, int role) override {
    const std::wstring wide = win32::toWide(id);
    // A COM object begins with a pointer to its method table, so one dereference of the object
    // pointer gives the table. Indexes start at 0: IUnknown takes 0 to 2, the next ten methods 3
    // to 12, and SetDefaultEndpoint is 13.
    void* const* table = *reinterpret_cast<void* const* const*>(config_.get());
    const auto fn = reinterpret_cast<SetDefaultEndpointFn>(table[kSetDefaultEndpointSlot]);
    // The object is passed explicitly as the first argument, since a call through a plain function
    // pointer supplies no implicit this.
    return fn(config_.get(), wide.c_str(), static_cast<ERole>(role));
  }

 private:
  ComPtr<IUnknown> config_;
};

// --- cfgmgr32 ---------------------------------------------------------------

using LocateDevNodeFn = decltype(&::CM_Locate_DevNodeW);
using GetParentFn = decltype(&::CM_Get_Parent);
using GetDeviceIdFn = decltype(&::CM_Get_Device_IDW);

}  // namespace

// --- the pieces tests reach ---------------------------------------------------

namespace win32 {

// Reads up to the first null character or maxUnits, whichever comes first, so unterminated text is
// cut and not overrun; with maxUnits 4, abcdef gives abcd. Null gives an empty string. The bound
// counts wchar_t units, not bytes, and must not exceed the buffer when a terminator may be
// missing.
std::string readWideBounded(const wchar_t* text, size_t maxUnits) {
  if (text == nullptr) return std::string();
  return fromWide(std::wstring_view(text, wcsnlen(text, maxUnits)));
}

void copyPropertyValue(const PROPVARIANT& value, AudioPropertyValue& out) {
  out = AudioPropertyValue{};
  // The type is recorded even when the switch copies no value, so a reader must look at vt before
  // trusting a field. A VT_UI4 holding 3 gives vt 19 and u32 3; an unsupported type gives its vt
  // and default fields.
  out.vt = value.vt;
  switch (value.vt) {
    case VT_LPWSTR: out.text = readWideBounded(value.pwszVal, kMaxTextUnits); break;
    case VT_UI4: out.u32 = value.ulVal; break;
    case VT_I4: out.i32 = value.lVal; break;
    default: break;
  }
}

std::string propertyKeyText(const PROPERTYKEY& key) {
  const GUID& g = key.fmtid;
  char buf[80];
  // Writes the GUID in upper-case hexadecimal and the property number in decimal; the device
  // friendly name becomes {A45C254E-DF1C-4EFD-8020-67D146A850E0},14. The longest result is 38
  // characters of GUID, a comma, ten digits and the terminator, 50 in all, which fits the 80 of
  // buf.
  std::snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X},%lu",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7], static_cast<unsigned long>(key.pid));
  return buf;
}

// The new object carries one reference that belongs to the caller, who must release it or hand it
// to an owning pointer.
IMMNotificationClient* createNotificationClient(AudioNotificationSink* sink) { return new NotificationClient(sink); }

// Takes over the caller's reference, so the caller must not release the object afterwards. Null
// gives a null wrapper.
std::unique_ptr<AudioPolicyConfig> wrapPolicyConfig(IUnknown* object) {
  if (object == nullptr) return nullptr;
  return std::make_unique<PolicyConfig>(ComPtr<IUnknown>(object));
}

}  // namespace win32

// --- the seam -----------------------------------------------------------------

HResult coInitializeApartment() {
  static const SystemFunction<CoInitializeExFn> fn(L"ole32.dll", "CoInitializeEx");
  if (!fn) return fromBindError(fn.bindErrorCode());
  // S_FALSE, for a thread already initialised in this mode, is a success too and needs its own
  // coUninitialize. A thread already in the multithreaded mode gets a failure, which must not be
  // balanced.
  return fn(nullptr, COINIT_APARTMENTTHREADED);
}

// Call it once for each successful coInitializeApartment, on the same thread, after the audio
// objects created there are gone.
void coUninitialize() {
  static const SystemFunction<CoUninitializeFn> fn(L"ole32.dll", "CoUninitialize");
  if (fn) fn();
}

HResult createDeviceEnumerator(std::unique_ptr<AudioDeviceEnumerator>& out) {
  out.reset();
  ComPtr<IMMDeviceEnumerator> e;
  const HResult hr = coCreate(kClsidMMDeviceEnumerator, kIidIMMDeviceEnumerator, e.putVoid());
  // Both conditions count: with a success code but no interface, out stays null.
  if (succeeded(hr) && e) out = std::make_unique<DeviceEnumerator>(std::move(e));
  return hr;
}

HResult createPolicyConfig(std::unique_ptr<AudioPolicyConfig>& out) {
  out.reset();
  void* p = nullptr;
  const HResult hr = coCreate(kClsidPolicyConfig, kIidPolicyConfig, &p);
  // The interface pointer is adopted as soon as there is one, also when the
  // result was a failure, so that it is released.
  std::unique_ptr<AudioPolicyConfig> config = win32::wrapPolicyConfig(static_cast<IUnknown*>(p));
  // After a failure config keeps whatever pointer came back and releases it on return, while out
  // stays null.
  if (succeeded(hr)) out = std::move(config);
  return hr;
}

uint32_t cmLocateDevNode(const std::string& instanceId, DevNode& node) {
  static const SystemFunction<LocateDevNodeFn> fn(L"cfgmgr32.dll", "CM_Locate_DevNodeW");
  node = 0;
  if (!fn) return kCR_FAILURE;
  // Not const, because the function takes a writable string pointer and data() must give one.
  std::wstring wide = win32::toWide(instanceId);
  DEVINST found = 0;
  // The normal flag finds only devices that are present in the tree now; the id of an unplugged
  // one fails and leaves node at 0.
  const CONFIGRET cr = fn(&found, wide.data(), CM_LOCATE_DEVNODE_NORMAL);
  if (cr == CR_SUCCESS) node = found;
  return cr;
}

// Goes one step up the device tree. The node is passed by value, so a caller climbing the tree may
// give the same variable for both arguments: clearing parent does not disturb the lookup. After a
// failure that variable is 0.
uint32_t cmGetParent(DevNode node, DevNode& parent) {
  static const SystemFunction<GetParentFn> fn(L"cfgmgr32.dll", "CM_Get_Parent");
  parent = 0;
  if (!fn) return kCR_FAILURE;
  DEVINST found = 0;
  const CONFIGRET cr = fn(&found, node, 0);
  if (cr == CR_SUCCESS) parent = found;
  return cr;
}

uint32_t cmGetDeviceId(DevNode node, std::string& id) {
  static const SystemFunction<GetDeviceIdFn> fn(L"cfgmgr32.dll", "CM_Get_Device_IDW");
  id.clear();
  if (!fn) return kCR_FAILURE;
  wchar_t buf[1024] = {};
  // The length is counted in characters, not bytes: std::size gives 1024, where sizeof would claim
  // 2048 and let the call write past the end.
  const CONFIGRET cr = fn(node, buf, static_cast<ULONG>(std::size(buf)), 0);
  // A name that fills the buffer comes without its terminator.
  if (cr == CR_SUCCESS) id = win32::readWideBounded(buf, std::size(buf));
  return cr;
}

}  // namespace tonvari::platform
