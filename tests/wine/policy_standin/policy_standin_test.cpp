// The policy-configuration stand-in loaded straight from its file (no
// registration), against Wine's Core Audio over the sandbox's PulseAudio
// (tests/wine/pulse_seat.pa). Wine's default-device values are saved before
// each test and put back after it.

#include <windows.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <propidl.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each test gets a policy object from the DLL's own class factory and calls it through raw vtable
// slots, because its interface is held only as IUnknown. The effect is then read back in two
// independent ways: the registry values under Wine's driver key, and the default endpoints
// reported by the device enumerator. Tests name devices by friendly name, and a map built during
// setup turns those names into endpoint ids. Setup runs in a fixed order: COM first, then the
// registry snapshot, then the DLL and its object, and last the enumerator and the map that depends
// on it.
constexpr GUID kClsidPolicyConfig = {0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
constexpr GUID kIidPolicyConfig = {0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};
constexpr GUID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kClsidMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kIidIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr PROPERTYKEY kKeyFriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
constexpr const wchar_t* kWineDriverKey = L"Software\\Wine\\Drivers\\winepulse.drv";
// The list that saving, restoring and comparing all run over. A value left out of it would neither
// be put back nor be noticed when it changes.
const std::vector<std::wstring> kWineValues = {L"DefaultOutput", L"DefaultVoiceOutput", L"DefaultInput",
                                               L"DefaultVoiceInput"};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
using SetDefaultEndpointFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, const wchar_t*, int);
using OtherMethodFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, const wchar_t*, void*, void*, void*);

// Gives nullopt for a value that is missing, is not a string or does not fit the buffer, so an
// absent value stays distinct from an empty one.
std::optional<std::wstring> readWineValue(const std::wstring& name) {
  wchar_t value[512];
  // The size is in bytes and holds back one character: with 2-byte wchar_t, 1024 - 2 = 1022.
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kWineDriverKey, name.c_str(), RRF_RT_REG_SZ, &type, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

// The inverse of readWineValue: nullopt deletes the value, so one that did not exist before a test
// is absent again afterwards. A failed assertion returns from this function only, and the loop in
// TearDown goes on to the next name.
void putWineValue(const std::wstring& name, const std::optional<std::wstring>& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWineDriverKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value) {
    // The registry counts bytes including the terminator, so a three-character string is written
    // as (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, name.c_str());
  }
  RegCloseKey(key);
}

class PolicyStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_FALSE passes too: it means COM was already initialized on this thread, and that call still
    // needs its own CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Taken before the DLL is loaded, so the snapshot cannot contain anything it wrote.
    for (const std::wstring& name : kWineValues) saved_[name] = readWineValue(name);
    module_ = LoadLibraryW(L"tonvari_policy_standin.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    ASSERT_NE(getClassObject_, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject_(kClsidPolicyConfig, kIidIClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // config_ now owns one reference of its own and does not need the factory to stay alive.
    ASSERT_EQ(factory->CreateInstance(nullptr, kIidPolicyConfig, reinterpret_cast<void**>(&config_)), S_OK);
    factory->Release();
    ASSERT_EQ(CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIidIMMDeviceEnumerator,
                               reinterpret_cast<void**>(&enumerator_)),
              S_OK);
    ids_ = listIds();
  }
  // googletest runs this even after a fatal failure in SetUp, hence the null checks. The
  // interfaces are released before CoUninitialize because COM pointers must not be used after it.
  void TearDown() override {
    if (config_ != nullptr) config_->Release();
    if (enumerator_ != nullptr) enumerator_->Release();
    for (const auto& [name, value] : saved_) putWineValue(name, value);
    // A null value removes the variable, so the inert mode does not carry over to the next test in
    // this process.
    SetEnvironmentVariableW(L"TONVARI_POLICY_STANDIN", nullptr);
    CoUninitialize();
  }

  // A COM object begins with a pointer to its method table. Slots 0 to 2 belong to IUnknown, and
  // the interface's own methods start at 3. Neither config_ nor the index is checked here.
  void* slot(size_t index) const { return (*reinterpret_cast<void* const* const*>(config_))[index]; }
  HRESULT setDefault(const wchar_t* id, int role) {
    // Called through a plain function pointer, the method needs its object passed explicitly as
    // the first argument.
    return reinterpret_cast<SetDefaultEndpointFn>(slot(13))(config_, id, role);
  }

  // Friendly name -> endpoint id of every active endpoint.
  std::map<std::wstring, std::wstring> listIds() {
    // An endpoint whose id or name cannot be read is left out. If two share a name the later one
    // wins, and capture endpoints come after render ones.
    std::map<std::wstring, std::wstring> out;
    for (EDataFlow flow : {eRender, eCapture}) {
      IMMDeviceCollection* c = nullptr;
      if (FAILED(enumerator_->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &c))) continue;
      UINT count = 0;
      c->GetCount(&count);
      for (UINT i = 0; i < count; ++i) {
        IMMDevice* d = nullptr;
        if (FAILED(c->Item(i, &d))) continue;
        // Starts null so that the CoTaskMemFree below is harmless when GetId fails.
        wchar_t* id = nullptr;
        IPropertyStore* store = nullptr;
        if (SUCCEEDED(d->GetId(&id)) && SUCCEEDED(d->OpenPropertyStore(STGM_READ, &store))) {
          PROPVARIANT v;
          PropVariantInit(&v);
          // The map copies both strings, so the property value and the id can be freed right
          // after.
          if (SUCCEEDED(store->GetValue(kKeyFriendlyName, &v)) && v.vt == VT_LPWSTR) out[v.pwszVal] = id;
          PropVariantClear(&v);
          store->Release();
        }
        CoTaskMemFree(id);
        d->Release();
      }
      c->Release();
    }
    return out;
  }
  // Returns an empty string when there is no default endpoint or its id cannot be read.
  std::wstring defaultId(EDataFlow flow, ERole role) {
    IMMDevice* d = nullptr;
    std::wstring id;
    if (SUCCEEDED(enumerator_->GetDefaultAudioEndpoint(flow, role, &d)) && d != nullptr) {
      wchar_t* w = nullptr;
      if (SUCCEEDED(d->GetId(&w))) id = w;
      CoTaskMemFree(w);
      d->Release();
    }
    return id;
  }
  // Absent values get an entry too, as nullopt, so comparing two snapshots also catches a value
  // being created or deleted.
  std::map<std::wstring, std::optional<std::wstring>> wineValues() {
    std::map<std::wstring, std::optional<std::wstring>> out;
    for (const std::wstring& name : kWineValues) out[name] = readWineValue(name);
    return out;
  }
  // An unknown name fails the test without ending it and yields an empty string. That string is
  // static because the function returns a reference.
  const std::wstring& id(const wchar_t* name) {
    static const std::wstring none;
    auto it = ids_.find(name);
    EXPECT_NE(it, ids_.end()) << "no endpoint named " << testing::PrintToString(std::wstring(name));
    return it == ids_.end() ? none : it->second;
  }

  HMODULE module_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  // A test that releases this itself must also set it to null, or TearDown releases it a second
  // time.
  IUnknown* config_ = nullptr;
  IMMDeviceEnumerator* enumerator_ = nullptr;
  std::map<std::wstring, std::wstring> ids_;
  std::map<std::wstring, std::optional<std::wstring>> saved_;
};

// These names are looked up exactly, so they must match the endpoints' friendly names character
// for character.
constexpr const wchar_t* kSpeakers = L"Speakers (Realtek(R) Audio)";
constexpr const wchar_t* kHeadset = L"헤드셋 (G435 Wireless Gaming Headset)";
constexpr const wchar_t* kMicrophone = L"마이크 (Realtek(R) Audio)";
constexpr const wchar_t* kHeadsetMic = L"헤드셋 마이크 (G435 Wireless Gaming Headset)";

// Each role of each flow lands in its own Wine value, as the full endpoint id,
// and Wine's enumerator in this process answers it at once. Console and
// multimedia share a value; communications has its own.
TEST_F(PolicyStandIn, EachRoleBecomesWinesDefaultOfTheEndpointsFlow) {
  struct Case {
    const wchar_t* endpoint;
    EDataFlow flow;
    int role;
    const wchar_t* value;
  };
  // The rows build on each other, with no reset between them. DefaultOutput holds the headset
  // after the first row and the speakers after the second, while the third writes only
  // DefaultVoiceOutput. That is why the checks after the loop expect speakers for console and the
  // headset for communications.
  const Case cases[] = {
      {kHeadset, eRender, eConsole, L"DefaultOutput"},
      {kSpeakers, eRender, eMultimedia, L"DefaultOutput"},
      {kHeadset, eRender, eCommunications, L"DefaultVoiceOutput"},
      {kHeadsetMic, eCapture, eConsole, L"DefaultInput"},
      {kMicrophone, eCapture, eMultimedia, L"DefaultInput"},
      {kHeadsetMic, eCapture, eCommunications, L"DefaultVoiceInput"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.endpoint)) + " role " + std::to_string(c.role));
    const std::wstring& endpoint = id(c.endpoint);
    auto before = wineValues();
    ASSERT_EQ(setDefault(endpoint.c_str(), c.role), S_OK);
    auto after = wineValues();
    EXPECT_EQ(after[c.value], endpoint);
    // Nothing else moved.
    after.erase(c.value);
    before.erase(c.value);
    EXPECT_EQ(after, before);
    EXPECT_EQ(defaultId(c.flow, static_cast<ERole>(c.role)), endpoint);
  }
  // The communications values override the shared ones for that role only.
  EXPECT_EQ(defaultId(eRender, eConsole), id(kSpeakers));
  EXPECT_EQ(defaultId(eRender, eCommunications), id(kHeadset));
  EXPECT_EQ(defaultId(eCapture, eConsole), id(kMicrophone));
  EXPECT_EQ(defaultId(eCapture, eCommunications), id(kHeadsetMic));
}

TEST_F(PolicyStandIn, RefusesWhatWineDoesNotKnowAndWritesNothing) {
  const std::wstring headset = id(kHeadset);
  std::wstring lower = headset;
  for (wchar_t& ch : lower) ch = towlower(ch);
  const auto before = wineValues();
  struct Case {
    const wchar_t* id;
    int role;
  };
  // Each row has a single reason to be refused: the bad ids come with a valid role, and the last
  // two rows pair a real id with a role just outside 0 to 2.
  const Case cases[] = {
      {L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", eConsole},
      {L"headset", eConsole},     // the PulseAudio device name is no endpoint id
      {lower.c_str(), eConsole},  // Wine's ids are compared exactly
      {L"", eMultimedia},
      {nullptr, eMultimedia},
      {headset.c_str(), 3},
      {headset.c_str(), -1},
  };
  for (const Case& c : cases) {
    // A std::wstring must not be built from a null pointer, so the null row is traced under a
    // substitute text.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.id ? c.id : L"(null)")) + " role " + std::to_string(c.role));
    EXPECT_EQ(setDefault(c.id, c.role), E_INVALIDARG);
  }
  EXPECT_EQ(wineValues(), before);
}

TEST_F(PolicyStandIn, InertVariantAnswersSuccessAndChangesNothing) {
  // Set after SetUp has created config_, so the mode has to take effect on an object that already
  // exists.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TONVARI_POLICY_STANDIN", L"inert"));
  const auto before = wineValues();
  const std::wstring current = defaultId(eRender, eConsole);
  // Picks an endpoint that is not the current default, since asking for the current one could not
  // show that nothing changed.
  const std::wstring other = current == id(kHeadset) ? id(kSpeakers) : id(kHeadset);
  for (int role : {eConsole, eMultimedia, eCommunications}) EXPECT_EQ(setDefault(other.c_str(), role), S_OK);
  EXPECT_EQ(wineValues(), before);
  EXPECT_EQ(defaultId(eRender, eConsole), current);
  // It still refuses an unknown id.
  EXPECT_EQ(setDefault(L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", eConsole), E_INVALIDARG);
}

TEST_F(PolicyStandIn, EveryOtherMethodIsNotImplemented) {
  const std::wstring headset = id(kHeadset);
  // Covers the interface's own slots, 3 to 14, except 13, which setDefault uses.
  for (size_t index = 3; index <= 14; ++index) {
    if (index == 13) continue;
    SCOPED_TRACE(index);
    const auto fn = reinterpret_cast<OtherMethodFn>(slot(index));
    // One five-argument signature serves every slot. This relies on the caller cleaning up the
    // stack, as on x64; with 32-bit stdcall each method pops its own argument count.
    EXPECT_EQ(fn(config_, headset.c_str(), nullptr, nullptr, nullptr), E_NOTIMPL);
  }
}

TEST_F(PolicyStandIn, ServesOnlyItsClassAndInterface) {
  // A non-null start value, so the null check below proves that the failing call cleared the
  // pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject_(kClsidMMDeviceEnumerator, kIidIClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(kClsidPolicyConfig, kIidIClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IUnknown* outer = config_;
  out = reinterpret_cast<void*>(1);
  // Aggregation requires asking for IUnknown, so the outer object is the only ground for refusal
  // here.
  EXPECT_EQ(factory->CreateInstance(outer, kIidIUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, kIidIMMDeviceEnumerator, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, kIidIUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  void* policy = nullptr;
  // Success adds a reference, making two on this object; the refused query below adds none. The
  // two Release calls further down therefore return 1 and then 0.
  EXPECT_EQ(unknown->QueryInterface(kIidPolicyConfig, &policy), S_OK);
  EXPECT_EQ(policy, unknown);
  EXPECT_EQ(unknown->QueryInterface(kIidIMMDeviceEnumerator, &out), E_NOINTERFACE);
  factory->Release();
  const auto canUnload = reinterpret_cast<CanUnloadFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);  // objects alive
  EXPECT_EQ(static_cast<IUnknown*>(policy)->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
  // The object from SetUp also keeps the DLL in use, so it has to go before DllCanUnloadNow can
  // answer S_OK.
  config_->Release();
  config_ = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
