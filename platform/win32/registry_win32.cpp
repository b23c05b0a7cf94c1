// The current user's Run key over advapi32, bound by name at first use.

// <windows.h> first.
#include "platform/win32/win32.h"

#include <string>

#include "platform/registry.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

using win32::SystemFunction;
using win32::toWide;

namespace {

using RegOpenKeyExFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using RegCreateKeyExFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, const LPSECURITY_ATTRIBUTES,
                                          PHKEY, LPDWORD);
using RegQueryValueExFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using RegDeleteValueFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR);
using RegSetValueExFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
using RegCloseKeyFn = LSTATUS(WINAPI*)(HKEY);

// Deleting a value needs KEY_SET_VALUE as well, so these two rights cover the three operations of
// RunKey.
constexpr REGSAM kRunKeyAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

// A bind failure with code 0 must not be passed on as it is, because 0 is ERROR_SUCCESS and the
// caller would take the call as done.
int32_t bindStatus(DWORD code) { return code == 0 ? ERROR_PROC_NOT_FOUND : static_cast<int32_t>(code); }

// Owns one open key and closes it on destruction; copying is deleted because two owners would
// close the same handle twice. Each method binds its function once, in a static, and returns the
// registry status unchanged.
class RunKey final : public RegistryKey {
 public:
  explicit RunKey(HKEY key) : key_(key) {}
  RunKey(const RunKey&) = delete;
  RunKey& operator=(const RunKey&) = delete;
  ~RunKey() override {
    static const SystemFunction<RegCloseKeyFn> close(L"advapi32.dll", "RegCloseKey");
    if (close) close(key_);
  }

  // A value larger than maxBytes still returns ERROR_SUCCESS, with its type and full size but no
  // data. With a limit of 100, a value of 300 bytes gives size 300 and empty data, so the caller
  // must compare the size before using the data.
  int32_t queryValue(const std::string& name, uint32_t maxBytes, RegistryValue& out) override {
    out = RegistryValue{};
    static const SystemFunction<RegQueryValueExFn> query(L"advapi32.dll", "RegQueryValueExW");
    if (!query) return bindStatus(query.bindErrorCode());
    const std::wstring wname = toWide(name);
    // The size first; the value may grow between the two calls, so the read
    // is repeated a few times when the system says there is more.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      LSTATUS st = query(key_, wname.c_str(), nullptr, &type, nullptr, &size);
      if (st != ERROR_SUCCESS) return st;
      out.type = type;
      out.size = size;
      out.data.clear();
      if (size > maxBytes || size == 0) return ERROR_SUCCESS;
      std::string data(size, '\0');
      DWORD got = size;
      st = query(key_, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
      // The value grew after its size was asked for. The next round asks again rather than
      // trusting the old size.
      if (st == ERROR_MORE_DATA) continue;
      if (st != ERROR_SUCCESS) return st;
      // The value may also have shrunk, so the buffer is cut to the bytes actually delivered. They
      // are kept raw: string types hold UTF-16 here, with a terminator if one was stored.
      data.resize(got);
      out.type = type;
      out.size = got;
      out.data = std::move(data);
      return ERROR_SUCCESS;
    }
    // Reached when the value outgrew its buffer in all four rounds; out then holds the last type
    // and size seen, without data.
    return ERROR_MORE_DATA;
  }

  int32_t deleteValue(const std::string& name) override {
    static const SystemFunction<RegDeleteValueFn> del(L"advapi32.dll", "RegDeleteValueW");
    if (!del) return bindStatus(del.bindErrorCode());
    return del(key_, toWide(name).c_str());
  }

  int32_t setValue(const std::string& name, uint32_t type, const std::string& data) override {
    static const SystemFunction<RegSetValueExFn> set(L"advapi32.dll", "RegSetValueExW");
    if (!set) return bindStatus(set.bindErrorCode());
    // The bytes are stored as given, so for a string type the caller supplies UTF-16 including its
    // terminator.
    return set(key_, toWide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
               static_cast<DWORD>(data.size()));
  }

 private:
  HKEY key_;
};

}  // namespace

// Opens the key only if it exists; otherwise the status is returned and out stays null, having
// been emptied first so that no earlier key survives a failure.
int32_t openCurrentUserRunKey(std::unique_ptr<RegistryKey>& out) {
  out.reset();
  static const SystemFunction<RegOpenKeyExFn> open(L"advapi32.dll", "RegOpenKeyExW");
  if (!open) return bindStatus(open.bindErrorCode());
  HKEY key = nullptr;
  const LSTATUS st = open(HKEY_CURRENT_USER, toWide(kRunKeyPath).c_str(), 0, kRunKeyAccess, &key);
  if (st == ERROR_SUCCESS) out = std::make_unique<RunKey>(key);
  return st;
}

// Opens the key if it is there and creates it if not. The disposition argument is null, so the
// caller is not told which happened.
int32_t createCurrentUserRunKey(std::unique_ptr<RegistryKey>& out) {
  out.reset();
  static const SystemFunction<RegCreateKeyExFn> create(L"advapi32.dll", "RegCreateKeyExW");
  if (!create) return bindStatus(create.bindErrorCode());
  HKEY key = nullptr;
  const LSTATUS st = create(HKEY_CURRENT_USER, toWide(kRunKeyPath).c_str(), 0, nullptr, 0, kRunKeyAccess, nullptr, &key,
                            nullptr);
  if (st == ERROR_SUCCESS) out = std::make_unique<RunKey>(key);
  return st;
}

// Works on the returned status because registry functions report failure that way, not through
// GetLastError.
std::string registryErrorText(int32_t code) { return win32::systemErrorText(static_cast<DWORD>(code)); }

}  // namespace tonvari::platform
