#pragma once
// Values of the current user's Run key, HKEY_CURRENT_USER +
// "Software\Microsoft\Windows\CurrentVersion\Run", at the level of the
// advapi32 calls. Results are the system's error codes (0 is ERROR_SUCCESS),
// so that what counts as "missing" and what the program says about a failure
// stay in shell/.

#include <cstdint>
#include <memory>
#include <string>

namespace tonvari::platform {

inline constexpr int32_t kERROR_SUCCESS = 0;
inline constexpr int32_t kERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t kERROR_ACCESS_DENIED = 5;
inline constexpr int32_t kERROR_MORE_DATA = 234;

inline constexpr uint32_t kREG_NONE = 0;
inline constexpr uint32_t kREG_SZ = 1;
inline constexpr uint32_t kREG_EXPAND_SZ = 2;
inline constexpr uint32_t kREG_BINARY = 3;
inline constexpr uint32_t kREG_DWORD = 4;
inline constexpr uint32_t kREG_MULTI_SZ = 7;

inline constexpr const char* kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// One value as RegQueryValueExW reported it.
struct RegistryValue {
  uint32_t type = kREG_NONE;
  uint32_t size = 0;  // the value's size in bytes, as the system gave it
  std::string data;   // the raw bytes; empty when the value is larger than asked for
};

// An open key; destroying it closes the key (RegCloseKey).
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // RegQueryValueExW: the type and size, and the bytes when the size is at
  // most `maxBytes`.
  virtual int32_t queryValue(const std::string& name, uint32_t maxBytes, RegistryValue& out) = 0;
  // RegDeleteValueW.
  virtual int32_t deleteValue(const std::string& name) = 0;
  // RegSetValueExW with `data` as the raw bytes (a string value: UTF-16LE
  // with its terminator).
  virtual int32_t setValue(const std::string& name, uint32_t type, const std::string& data) = 0;
};

// RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE).
int32_t openCurrentUserRunKey(std::unique_ptr<RegistryKey>& out);
// RegCreateKeyExW of the same key with the same access (tests that need the
// key to exist).
int32_t createCurrentUserRunKey(std::unique_ptr<RegistryKey>& out);

// The system's text for a registry result ("Access is denied.").
std::string registryErrorText(int32_t code);

}  // namespace tonvari::platform
