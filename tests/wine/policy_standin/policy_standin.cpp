// A stand-in for Windows' policy-configuration object, for the Wine tests
// only: an in-process COM server for class {870AF99C-171D-4F9E-AF0D-
// E63DF40C2BC9} with interface {F8679F50-850A-41CF-9C72-430F290290C8}.
//
// Wine has no such class. It takes the default endpoints from four values of
// HKCU\Software\Wine\Drivers\winepulse.drv, each holding a full endpoint id:
// DefaultOutput and DefaultInput (console and multimedia), DefaultVoiceOutput
// and DefaultVoiceInput (communications). Its enumerator reads them on every
// GetDefaultAudioEndpoint and its notification thread watches the key, so
// SetDefaultEndpoint here writes the value of the endpoint's flow and role.
//
// The table holds the three methods of IUnknown, ten methods this object
// does not offer, SetDefaultEndpoint at index 13 and one more method not
// offered. Everything not offered answers E_NOTIMPL.
//
// TONVARI_POLICY_STANDIN=inert in the calling process's environment makes
// SetDefaultEndpoint check its arguments and answer S_OK without changing
// anything, the way a system that ignores the request would.

#include <windows.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <atomic>
#include <cwchar>
#include <new>

namespace {

constexpr GUID kClsidPolicyConfig = {0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
constexpr GUID kIidPolicyConfig = {0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};
constexpr GUID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kClsidMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kIidIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID kIidIMMEndpoint = {0x1BE09788, 0x6894, 0x4089, {0x85, 0x86, 0x9A, 0x2A, 0x6C, 0x26, 0x5A, 0xC5}};

constexpr const wchar_t* kClassKey = L"CLSID\\{870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}";
constexpr const wchar_t* kWineDriverKey = L"Software\\Wine\\Drivers\\winepulse.drv";

HMODULE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

bool inert() {
  wchar_t value[16];
  const DWORD n = GetEnvironmentVariableW(L"TONVARI_POLICY_STANDIN", value, 16);
  return n > 0 && n < 16 && _wcsicmp(value, L"inert") == 0;
}

// The Wine setting behind a flow and role, or null for a role Windows does
// not have.
const wchar_t* wineValueName(EDataFlow flow, int role) {
  const bool voice = role == eCommunications;
  if (role != eConsole && role != eMultimedia && !voice) return nullptr;
  if (flow == eRender) return voice ? L"DefaultVoiceOutput" : L"DefaultOutput";
  if (flow == eCapture) return voice ? L"DefaultVoiceInput" : L"DefaultInput";
  return nullptr;
}

template <typename T>
void release(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// Finds the endpoint through the system's own enumerator: its canonical id
// and its flow. An id the enumerator does not know is an invalid argument.
HRESULT findEndpoint(const wchar_t* id, wchar_t** canonical, EDataFlow* flow) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IMMEndpoint* endpoint = nullptr;
  HRESULT hr = CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIidIMMDeviceEnumerator,
                                reinterpret_cast<void**>(&enumerator));
  if (SUCCEEDED(hr)) {
    hr = enumerator->GetDevice(id, &device);
    if (FAILED(hr) || device == nullptr) hr = E_INVALIDARG;
  }
  if (SUCCEEDED(hr)) hr = device->GetId(canonical);
  if (SUCCEEDED(hr)) hr = device->QueryInterface(kIidIMMEndpoint, reinterpret_cast<void**>(&endpoint));
  if (SUCCEEDED(hr)) hr = endpoint->GetDataFlow(flow);
  if (FAILED(hr) && *canonical != nullptr) {
    CoTaskMemFree(*canonical);
    *canonical = nullptr;
  }
  release(endpoint);
  release(device);
  release(enumerator);
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

HRESULT writeWineDefault(const wchar_t* name, const wchar_t* id) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kWineDriverKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                   nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(id),
                          static_cast<DWORD>((wcslen(id) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// --- the policy-configuration object ------------------------------------------

struct PolicyConfig {
  const void* const* table;
  std::atomic<ULONG> refs;
};

HRESULT STDMETHODCALLTYPE queryInterface(PolicyConfig* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualGUID(iid, kIidIUnknown) || IsEqualGUID(iid, kIidPolicyConfig)) {
    self->refs.fetch_add(1);
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addRef(PolicyConfig* self) { return self->refs.fetch_add(1) + 1; }

ULONG STDMETHODCALLTYPE releaseObject(PolicyConfig* self) {
  const ULONG left = self->refs.fetch_sub(1) - 1;
  if (left == 0) {
    delete self;
    g_objects.fetch_sub(1);
  }
  return left;
}

// Every method this object does not offer. Under the x64 calling convention
// the caller removes its own arguments, so one function serves every slot.
HRESULT STDMETHODCALLTYPE notImplemented(PolicyConfig*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE setDefaultEndpoint(PolicyConfig*, const wchar_t* id, int role) {
  if (id == nullptr || id[0] == L'\0') return E_INVALIDARG;
  if (role != eConsole && role != eMultimedia && role != eCommunications) return E_INVALIDARG;
  wchar_t* canonical = nullptr;
  EDataFlow flow = eAll;
  HRESULT hr = findEndpoint(id, &canonical, &flow);
  if (FAILED(hr)) return hr;
  const wchar_t* name = wineValueName(flow, role);
  if (name == nullptr) {
    hr = E_INVALIDARG;
  } else if (!inert()) {
    hr = writeWineDefault(name, canonical);
  }
  CoTaskMemFree(canonical);
  return hr;
}

constexpr size_t kSetDefaultEndpointSlot = 13;
constexpr size_t kSlots = 15;

struct Table {
  const void* slots[kSlots];
  Table() {
    slots[0] = reinterpret_cast<const void*>(&queryInterface);
    slots[1] = reinterpret_cast<const void*>(&addRef);
    slots[2] = reinterpret_cast<const void*>(&releaseObject);
    for (size_t i = 3; i < kSlots; ++i) slots[i] = reinterpret_cast<const void*>(&notImplemented);
    slots[kSetDefaultEndpointSlot] = reinterpret_cast<const void*>(&setDefaultEndpoint);
  }
};
const Table g_table;

// --- the class factory -----------------------------------------------------------

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, kIidIUnknown) || IsEqualGUID(iid, kIidIClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object: it lives as long as the module.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) PolicyConfig{g_table.slots, {1}};
    if (object == nullptr) return E_OUTOFMEMORY;
    g_objects.fetch_add(1);
    const HRESULT hr = queryInterface(object, iid, out);
    releaseObject(object);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      g_locks.fetch_add(1);
    } else {
      g_locks.fetch_sub(1);
    }
    return S_OK;
  }
};
Factory g_factory;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(clsid, kClsidPolicyConfig)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE; }

// regsvr32: the class under HKEY_CLASSES_ROOT\CLSID, served by this file,
// from any apartment.
HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  HKEY cls = nullptr, server = nullptr;
  LSTATUS s = RegCreateKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, nullptr, 0, KEY_WRITE, nullptr, &cls, nullptr);
  if (s == ERROR_SUCCESS) {
    const wchar_t name[] = L"Tonvari test policy configuration";
    s = RegSetValueExW(cls, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  }
  if (s == ERROR_SUCCESS) {
    s = RegCreateKeyExW(cls, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
  }
  if (s == ERROR_SUCCESS) {
    s = RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>((n + 1) * sizeof(wchar_t)));
  }
  if (s == ERROR_SUCCESS) {
    const wchar_t model[] = L"Both";
    s = RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof model);
  }
  if (server != nullptr) RegCloseKey(server);
  if (cls != nullptr) RegCloseKey(cls);
  return s == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(s);
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const LSTATUS s = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
  return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(s);
}

}  // extern "C"
