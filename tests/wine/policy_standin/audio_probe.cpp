// audio_probe: what Wine's own Core Audio reports, for the policy tests,
// independent of the program's code. Output is UTF-8, one item a line.
//   audio_probe list            flow, id and friendly name of every active endpoint
//   audio_probe defaults        the default endpoint id of each flow and role
//   audio_probe watch DIR       registers for endpoint notifications, creates
//                               DIR\registered, appends every default change to
//                               DIR\notifications ("output/console ID") and
//                               ends when DIR\stop appears (or after 60 s)
//   audio_probe wine-save FILE  the four default-device values of Wine's
//                               winepulse.drv key, written to FILE
//   audio_probe wine-restore FILE  puts them back as FILE holds them (a value
//                               absent then is deleted)

#include <windows.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <propidl.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each run carries out one command and reports through stdout, files and the exit code. wmain runs
// the two registry commands before COM is initialised; the others share one enumerator that wmain
// creates, lends out and releases. wineSave writes name=value lines which wineRestore parses, so
// their formats must stay in step. watch registers a Watcher, whose callback appends to a file
// while the main thread polls for the stop file.
constexpr GUID kClsidMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kIidIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID kIidIMMNotificationClient = {
    0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
constexpr GUID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr PROPERTYKEY kKeyFriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
constexpr const wchar_t* kWineDriverKey = L"Software\\Wine\\Drivers\\winepulse.drv";
// Saving and restoring both loop over this table, so a name in the saved file that is not listed
// here is ignored on restore.
constexpr const wchar_t* kWineValues[] = {L"DefaultOutput", L"DefaultVoiceOutput", L"DefaultInput",
                                          L"DefaultVoiceInput"};

// Null and empty input both give an empty string, so callers can pass an id that was never filled
// in.
std::string utf8(const wchar_t* w) {
  if (w == nullptr || *w == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the count includes the terminator: "AB" gives n = 3 and a string of size 2. The
  // second call then writes its third byte over the string's own terminating zero.
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  return w;
}

const char* flowName(EDataFlow flow) { return flow == eRender ? "output" : flow == eCapture ? "input" : "other"; }
const char* roleName(ERole role) {
  return role == eConsole          ? "console"
         : role == eMultimedia     ? "multimedia"
         : role == eCommunications ? "communications"
                                   : "other";
}

// Returns 1, the exit code for a failed call, so that callers can report and leave in one
// statement.
int failed(const char* what, HRESULT hr) {
  std::fprintf(stderr, "%s failed (HRESULT=0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return 1;
}

// The caller owns the returned reference. Null means that the error has already been printed.
IMMDeviceEnumerator* createEnumerator() {
  IMMDeviceEnumerator* e = nullptr;
  const HRESULT hr = CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIidIMMDeviceEnumerator,
                                      reinterpret_cast<void**>(&e));
  if (FAILED(hr)) {
    failed("CoCreateInstance(MMDeviceEnumerator)", hr);
    return nullptr;
  }
  return e;
}

int list(IMMDeviceEnumerator* e) {
  for (EDataFlow flow : {eRender, eCapture}) {
    IMMDeviceCollection* c = nullptr;
    HRESULT hr = e->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &c);
    if (FAILED(hr)) return failed("EnumAudioEndpoints", hr);
    UINT count = 0;
    c->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
      IMMDevice* d = nullptr;
      // An endpoint that cannot be fetched is skipped, and the rest are still listed.
      if (FAILED(c->Item(i, &d))) continue;
      wchar_t* id = nullptr;
      d->GetId(&id);
      std::string name;
      IPropertyStore* store = nullptr;
      if (SUCCEEDED(d->OpenPropertyStore(STGM_READ, &store))) {
        PROPVARIANT v;
        PropVariantInit(&v);
        // A store can answer successfully with an empty variant when the property is missing, so
        // the type is checked before the pointer is read. The text is copied here because
        // PropVariantClear frees it.
        if (SUCCEEDED(store->GetValue(kKeyFriendlyName, &v)) && v.vt == VT_LPWSTR) name = utf8(v.pwszVal);
        PropVariantClear(&v);
        store->Release();
      }
      std::printf("%s\t%s\t%s\n", flowName(flow), utf8(id).c_str(), name.c_str());
      CoTaskMemFree(id);
      d->Release();
    }
    c->Release();
  }
  return 0;
}

// Prints six lines, two flows by three roles. A pair without a default endpoint keeps its line
// with an empty id.
int defaults(IMMDeviceEnumerator* e) {
  for (EDataFlow flow : {eRender, eCapture}) {
    for (ERole role : {eConsole, eMultimedia, eCommunications}) {
      IMMDevice* d = nullptr;
      std::string id;
      if (SUCCEEDED(e->GetDefaultAudioEndpoint(flow, role, &d)) && d != nullptr) {
        wchar_t* w = nullptr;
        if (SUCCEEDED(d->GetId(&w))) id = utf8(w);
        CoTaskMemFree(w);
        d->Release();
      }
      std::printf("%s/%s\t%s\n", flowName(flow), roleName(role), id.c_str());
    }
  }
  return 0;
}

class Watcher final : public IMMNotificationClient {
 public:
  explicit Watcher(std::wstring path) : path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, kIidIUnknown) || IsEqualGUID(iid, kIidIMMNotificationClient)) {
      *out = static_cast<IMMNotificationClient*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only reported back to COM; reaching zero destroys nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the stack of main
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override {
    // Keeps the lines whole if notifications arrive on more than one thread. Opening and closing
    // the file for each change also flushes every line at once, so it can be read while the watch
    // is still running.
    std::lock_guard<std::mutex> lock(mu_);
    FILE* f = _wfopen(path_.c_str(), L"ab");
    if (f != nullptr) {
      std::fprintf(f, "%s/%s %s\n", flowName(flow), roleName(role), utf8(id).c_str());
      std::fclose(f);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  std::wstring path_;
  std::atomic<ULONG> refs_{1};
  std::mutex mu_;
};

// True for a directory as well as a file.
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int watch(IMMDeviceEnumerator* e, const std::wstring& dir) {
  Watcher watcher(dir + L"\\notifications");
  HRESULT hr = e->RegisterEndpointNotificationCallback(&watcher);
  if (FAILED(hr)) return failed("RegisterEndpointNotificationCallback", hr);
  // Created only after registration has succeeded, so whoever waits for this file knows that later
  // default changes are being watched.
  FILE* f = _wfopen((dir + L"\\registered").c_str(), L"wb");
  if (f != nullptr) std::fclose(f);
  // 6000 rounds of at least 10 ms make the limit of about 60 seconds.
  for (int i = 0; i < 6000 && !exists(dir + L"\\stop"); ++i) Sleep(10);
  // Must come before the return, because the enumerator holds a pointer to the watcher on this
  // stack frame.
  e->UnregisterEndpointNotificationCallback(&watcher);
  return 0;
}

int wineSave(const std::wstring& file) {
  HKEY key = nullptr;
  // A missing key is not an error: the saved file stays empty, and restoring from it deletes all
  // four values.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kWineDriverKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) key = nullptr;
  FILE* f = _wfopen(file.c_str(), L"wb");
  if (f == nullptr) return failed("open", E_FAIL);
  for (const wchar_t* name : kWineValues) {
    wchar_t value[512];
    // Holds back one character for the terminator: 1024 - 2 = 1022 bytes, so the highest index
    // written below is 511.
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (key != nullptr &&
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      // Registry strings need not be stored with a terminator. The size is in bytes, hence the
      // division.
      value[size / sizeof(wchar_t)] = 0;
      std::fprintf(f, "%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
  }
  std::fclose(f);
  if (key != nullptr) RegCloseKey(key);
  return 0;
}

int wineRestore(const std::wstring& file) {
  FILE* f = _wfopen(file.c_str(), L"rb");
  if (f == nullptr) return failed("open", E_FAIL);
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // Splits at the first equals sign, so "DefaultInput=a=b" yields the value "a=b". Lines without
    // one are ignored.
    const size_t eq = s.find('=');
    if (eq != std::string::npos) saved.emplace_back(wide(s.substr(0, eq)), wide(s.substr(eq + 1)));
  }
  std::fclose(f);
  HKEY key = nullptr;
  LSTATUS s = RegCreateKeyExW(HKEY_CURRENT_USER, kWineDriverKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (s != ERROR_SUCCESS) return failed("RegCreateKeyExW", HRESULT_FROM_WIN32(s));
  // One failing value does not stop the others from being restored, but it makes the exit code 1.
  int code = 0;
  for (const wchar_t* name : kWineValues) {
    const std::wstring* value = nullptr;
    for (const auto& [n, v] : saved) {
      // If a name occurs twice, the last line wins. The pointer stays valid because the vector no
      // longer changes.
      if (n == name) value = &v;
    }
    if (value != nullptr) {
      // The size is in bytes and includes the terminator: three characters make (3 + 1) * 2 = 8. A
      // value saved as empty is written back empty, not deleted.
      s = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                         static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
    } else {
      s = RegDeleteValueW(key, name);
      // A value that is already absent is in the wanted state.
      if (s == ERROR_FILE_NOT_FOUND) s = ERROR_SUCCESS;
    }
    if (s != ERROR_SUCCESS) code = failed("restoring a value", HRESULT_FROM_WIN32(s));
  }
  RegCloseKey(key);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: audio_probe list|defaults|watch DIR|wine-save FILE|wine-restore FILE\n");
    return 2;
  }
  const std::wstring command = argv[1];
  if (command == L"wine-save" && argc == 3) return wineSave(argv[2]);
  if (command == L"wine-restore" && argc == 3) return wineRestore(argv[2]);
  // The watching thread only sleeps and pumps no messages, which a single-threaded apartment would
  // need to receive calls from other threads.
  const bool multithreaded = command == L"watch";
  HRESULT hr = CoInitializeEx(nullptr, multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return failed("CoInitializeEx", hr);
  IMMDeviceEnumerator* e = createEnumerator();
  if (e == nullptr) return 1;
  // Stays 2 for an unknown command or a wrong argument count, apart from the 1 of a failed call.
  int code = 2;
  if (command == L"list") code = list(e);
  else if (command == L"defaults") code = defaults(e);
  else if (command == L"watch" && argc == 3) code = watch(e, argv[2]);
  else std::fprintf(stderr, "unknown command\n");
  // The enumerator has to be released while COM is still initialised.
  e->Release();
  CoUninitialize();
  std::fflush(stdout);
  return code;
}
