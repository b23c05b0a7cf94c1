// Process and machine services over kernel32, shell32 and bcrypt.

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <winsock2.h>
#include <bcrypt.h>
#include <iphlpapi.h>
#include <shlobj.h>
#include <ws2ipdef.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system.h"
#include "support/format.h"

#include <utility>
#include "platform/win32/win32_support.h"
#include "support/sha256.h"

namespace tonvari::platform {

using win32::fromWide;
using win32::lastSystemError;
using win32::ScopedHandle;
using win32::SystemFunction;
using win32::systemError;
using win32::systemErrorText;
using win32::toWide;

namespace {

// FILETIME ticks (100 ns since 1601-01-01 UTC) at 1970-01-01 UTC.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

int64_t ticksOf(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME fileTimeOf(int64_t ticks) {
  const auto u = static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

// Calls `get(buffer, size)` of the usual kind: returns the length without the
// terminator, or the size needed (terminator included) when the buffer is too
// small, or 0 on failure.
template <class Get>
Result<std::wstring> growingBufferCall(Get get) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = get(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return lastSystemError();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n);
  }
}

Result<std::string> knownFolder(const KNOWNFOLDERID& id) {
  using GetPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using FreeMem = void(WINAPI*)(LPVOID);
  static const SystemFunction<GetPath> shGetKnownFolderPath(L"shell32.dll", "SHGetKnownFolderPath");
  static const SystemFunction<FreeMem> coTaskMemFree(L"ole32.dll", "CoTaskMemFree");
  if (!shGetKnownFolderPath) return shGetKnownFolderPath.bindError();
  if (!coTaskMemFree) return coTaskMemFree.bindError();
  PWSTR path = nullptr;
  const HRESULT hr = shGetKnownFolderPath(id, 0, nullptr, &path);
  std::string result = fromWide(path);
  coTaskMemFree(path);  // also on failure, as the function's contract asks
  if (FAILED(hr)) return systemError(static_cast<DWORD>(hr));
  if (result.empty()) return Error("the known folder has no path");
  return result;
}

}  // namespace

Result<std::string> executablePath() {
  // GetModuleFileNameW truncates silently and returns the buffer size when the
  // buffer is too small; grow it up to the longest path Windows has.
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return lastSystemError();
    if (n < buf.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buf.resize(n);
      return fromWide(buf);
    }
    if (buf.size() >= 32768) return systemError(ERROR_INSUFFICIENT_BUFFER);
    buf.resize(buf.size() * 2);
  }
}

uint32_t processId() { return GetCurrentProcessId(); }

size_t usableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    size_t n = 0;
    for (; process != 0; process &= process - 1) n++;
    return n;
  }
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return std::max<size_t>(1, info.dwNumberOfProcessors);
}

Result<uint32_t> processSessionId() {
  static const SystemFunction<decltype(&::ProcessIdToSessionId)> processIdToSessionId(L"kernel32.dll",
                                                                                      "ProcessIdToSessionId");
  if (!processIdToSessionId) return processIdToSessionId.bindError();
  DWORD session = 0;
  if (!processIdToSessionId(GetCurrentProcessId(), &session)) return lastSystemError();
  return static_cast<uint32_t>(session);
}

Error setEnv(std::string_view name, const std::optional<std::string>& value) {
  const std::wstring wname = toWide(name);
  const std::wstring wvalue = value ? toWide(*value) : std::wstring();
  if (!SetEnvironmentVariableW(wname.c_str(), value ? wvalue.c_str() : nullptr)) return lastSystemError();
  return Error();
}

std::optional<std::string> getEnv(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wname = toWide(name);
  std::wstring buf(256, L'\0');
  for (;;) {
    // A set but empty variable returns 0 too; only ERROR_ENVVAR_NOT_FOUND
    // means that it is not set.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) {
      buf.resize(n);
      return fromWide(buf);
    }
    buf.resize(n);
  }
}

Result<std::string> roamingAppDataDir() { return knownFolder(FOLDERID_RoamingAppData); }

Result<std::string> userCacheDir() { return knownFolder(FOLDERID_LocalAppData); }

std::string tempDir() {
  auto r = growingBufferCall([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
  if (!r.ok()) return std::string();
  std::wstring& p = r.value();
  // "C:\" keeps its separator; any other path loses the trailing one.
  const bool driveRoot = p.size() == 3 && p[1] == L':' && p[2] == L'\\';
  if (!driveRoot && !p.empty() && p.back() == L'\\') p.pop_back();
  return fromWide(p);
}

Result<std::string> currentDir() {
  auto r = growingBufferCall([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
  if (!r.ok()) return r.error();
  return fromWide(r.value());
}

Result<std::string> hostName() {
  // As Go's os.Hostname: the physical DNS host name, which names this PC
  // uniquely also inside a cluster.
  std::wstring buf(64, L'\0');
  for (;;) {
    DWORD n = static_cast<DWORD>(buf.size());
    if (GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &n)) {
      buf.resize(n);
      return fromWide(buf);
    }
    const DWORD err = GetLastError();
    if (err != ERROR_MORE_DATA || n <= buf.size()) {
      return Error("ComputerNameEx: " + win32::systemErrorText(err));
    }
    buf.resize(n);
  }
}

Time now() {
  using PreciseTime = void(WINAPI*)(LPFILETIME);
  static const SystemFunction<PreciseTime> preciseTime(L"kernel32.dll", "GetSystemTimePreciseAsFileTime");
  FILETIME ft{};
  if (preciseTime) {
    preciseTime(&ft);
  } else {
    GetSystemTimeAsFileTime(&ft);
  }
  Time t;
  t.unixNanos = (ticksOf(ft) - kUnixEpochTicks) * 100;
  const int64_t seconds = t.unixNanos / 1000000000 - (t.unixNanos % 1000000000 < 0 ? 1 : 0);
  t.offsetSeconds = localOffsetSeconds(seconds);

  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter{};
  if (frequency > 0 && QueryPerformanceCounter(&counter)) {
    const int64_t c = counter.QuadPart;
    t.hasMono = true;
    t.monoNanos = (c / frequency) * 1000000000 + (c % frequency) * 1000000000 / frequency;
  }
  return t;
}

namespace {

// The zone's rules for one year, as GetTimeZoneInformationForYear gives them.
// Every time stamp asks for them, and under Wine each answer costs about
// 90 us (the registry is read again), so the last answer is kept for a
// minute: a change of the PC's time zone shows within that.
bool zoneRulesForYear(USHORT year, TIME_ZONE_INFORMATION& out) {
  constexpr ULONGLONG kKeepMs = 60 * 1000;
  static std::mutex mu;
  static bool have = false;
  static USHORT haveYear = 0;
  static ULONGLONG fetchedAt = 0;
  static TIME_ZONE_INFORMATION rules{};
  const ULONGLONG nowMs = GetTickCount64();
  std::lock_guard<std::mutex> lock(mu);
  if (!have || haveYear != year || nowMs - fetchedAt >= kKeepMs) {
    TIME_ZONE_INFORMATION fresh{};
    if (!GetTimeZoneInformationForYear(year, nullptr, &fresh)) return false;
    rules = fresh;
    have = true;
    haveYear = year;
    fetchedAt = nowMs;
  }
  out = rules;
  return true;
}

}  // namespace

int32_t localOffsetSeconds(int64_t unixSeconds) {
  // The local wall time of that instant, by the zone's rules for its year,
  // minus the instant itself.
  constexpr int64_t kMaxSeconds = (INT64_MAX - kUnixEpochTicks) / 10000000;
  if (unixSeconds >= -kUnixEpochTicks / 10000000 && unixSeconds <= kMaxSeconds) {
    const FILETIME utcFt = fileTimeOf(unixSeconds * 10000000 + kUnixEpochTicks);
    SYSTEMTIME utc{}, local{};
    if (FileTimeToSystemTime(&utcFt, &utc)) {
      // The zone's rules for that year (dynamic daylight saving included),
      // applied to that instant.
      TIME_ZONE_INFORMATION tzi{};
      bool converted = false;
      if (zoneRulesForYear(utc.wYear, tzi)) {
        converted = SystemTimeToTzSpecificLocalTime(&tzi, &utc, &local) != FALSE;
      }
      if (!converted) converted = SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
      FILETIME localFt{};
      if (converted && SystemTimeToFileTime(&local, &localFt)) {
        return static_cast<int32_t>((ticksOf(localFt) - ticksOf(utcFt)) / 10000000);
      }
    }
  }
  // Outside what the conversion covers: the zone's standard offset.
  TIME_ZONE_INFORMATION tzi{};
  if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return 0;
  return static_cast<int32_t>(-tzi.Bias * 60);
}

void returnFreedMemory() {}

void sleepMillis(int64_t millis) {
  while (millis > 0) {
    const int64_t step = millis < static_cast<int64_t>(INFINITE - 1) ? millis : INFINITE - 1;
    Sleep(static_cast<DWORD>(step));
    millis -= step;
  }
}

std::array<uint8_t, 32> sha256(std::string_view data) {
  using OpenAlg = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
  using CreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
  using HashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
  using FinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
  using DestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);
  static const SystemFunction<OpenAlg> openAlg(L"bcrypt.dll", "BCryptOpenAlgorithmProvider");
  static const SystemFunction<CreateHash> createHash(L"bcrypt.dll", "BCryptCreateHash");
  static const SystemFunction<HashData> hashData(L"bcrypt.dll", "BCryptHashData");
  static const SystemFunction<FinishHash> finishHash(L"bcrypt.dll", "BCryptFinishHash");
  static const SystemFunction<DestroyHash> destroyHash(L"bcrypt.dll", "BCryptDestroyHash");
  // The provider is opened once and kept for the life of the process; hash
  // objects of one provider may be used from several threads at once.
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!openAlg || openAlg(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return BCRYPT_ALG_HANDLE(nullptr);
    return h;
  }();

  // Should the system's digest service fail, the portable digest answers: a
  // digest names files and endpoints, so it must never be silently wrong.
  std::array<uint8_t, 32> digest{};
  if (alg == nullptr || !createHash || !hashData || !finishHash || !destroyHash) return portableSha256(data);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (createHash(alg, &hash, nullptr, 0, nullptr, 0, 0) < 0) return portableSha256(data);
  bool ok = true;
  auto* p = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
  size_t left = data.size();
  while (ok && left > 0) {
    const ULONG chunk = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
    ok = hashData(hash, p, chunk, 0) >= 0;
    p += chunk;
    left -= chunk;
  }
  if (ok) ok = finishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  destroyHash(hash);
  if (!ok) return portableSha256(data);
  return digest;
}

Error randomBytes(uint8_t* out, size_t size) {
  using GenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
  static const SystemFunction<GenRandom> genRandom(L"bcrypt.dll", "BCryptGenRandom");
  if (!genRandom) return genRandom.bindError();
  while (size > 0) {
    const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    const NTSTATUS st = genRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (st < 0) return Error(format("random bytes: BCryptGenRandom failed (0x%08x)", static_cast<uint32_t>(st)));
    out += chunk;
    size -= chunk;
  }
  return Error();
}

Result<ChildProcess> startProcess(const std::string& path, const std::vector<std::string>& args,
                                  const std::string& workDir) {
  const std::wstring wpath = toWide(path);
  std::wstring commandLine = win32::buildCommandLine(path, args);
  const std::wstring wdir = toWide(workDir);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CREATE_NO_WINDOW keeps a console program from opening a console window;
  // a GUI program is not affected by it.
  if (!CreateProcessW(wpath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      wdir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
    return lastSystemError();
  }
  CloseHandle(pi.hThread);
  return ChildProcess(reinterpret_cast<uintptr_t>(pi.hProcess), pi.dwProcessId);
}

Result<uint32_t> ChildProcess::wait() {
  ScopedHandle process(reinterpret_cast<HANDLE>(std::exchange(handle_, 0)));
  if (!process.valid()) return systemError(ERROR_INVALID_HANDLE);
  if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) return lastSystemError();
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return lastSystemError();
  return static_cast<uint32_t>(code);
}

void ChildProcess::release() {
  if (const uintptr_t h = std::exchange(handle_, 0)) CloseHandle(reinterpret_cast<HANDLE>(h));
}

Error appendFileOnce(const std::string& path, std::string_view data) {
  // FILE_APPEND_DATA makes every write land at the end of the file, also when
  // another process appends at the same time; Windows keeps each such write
  // whole. Wine does not, so the write also holds an exclusive lock on one
  // byte far past any real end of file, which every appender of the program
  // takes: it costs nothing on Windows and serialises the appends under Wine.
  // FILE_READ_DATA is there because LockFileEx needs read or write access;
  // FILE_WRITE_DATA stays out so that writes keep appending.
  ScopedHandle file(CreateFileW(toWide(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return lastSystemError();
  if (data.size() > 0xFFFFFFFFu) return systemError(ERROR_INVALID_PARAMETER);
  OVERLAPPED lockAt{};
  lockAt.Offset = 0xFFFFFFFEu;
  lockAt.OffsetHigh = 0x7FFFFFFFu;
  const bool locked = LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt) != 0;
  DWORD written = 0;
  const bool ok = WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != 0;
  const DWORD writeError = ok ? 0 : GetLastError();
  if (locked) UnlockFileEx(file.get(), 0, 1, 0, &lockAt);
  if (!ok) return systemError(writeError);
  if (written != data.size()) return Error("short write");
  return Error();
}

Error appendLogText(const std::string& path, std::string_view text, std::string_view textWhenEmpty) {
  // Opened and locked as appendFileOnce; the read access also serves the
  // look at the last byte.
  ScopedHandle file(CreateFileW(toWide(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    const bool busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    return Error(systemErrorText(code), busy ? ErrorKind::busy : ErrorKind::generic);
  }
  if (text.size() > 0xFFFFFFF0u || textWhenEmpty.size() > 0xFFFFFFF0u) return systemError(ERROR_INVALID_PARAMETER);
  OVERLAPPED lockAt{};
  lockAt.Offset = 0xFFFFFFFEu;
  lockAt.OffsetHigh = 0x7FFFFFFFu;
  const bool locked = LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt) != 0;
  std::string_view out = text;
  std::string joined;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.get(), &size)) {
    if (size.QuadPart == 0 && !textWhenEmpty.empty()) out = textWhenEmpty;
    char last = '\n';
    DWORD got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    if (size.QuadPart > 0 && ReadFile(file.get(), &last, 1, &got, &at) && got == 1 && last != '\n') {
      joined.assign(last == '\r' ? "\n" : "\r\n");
      joined.append(text);
      out = joined;
    }
  }
  DWORD written = 0;
  const bool ok = WriteFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr) != 0;
  const DWORD writeError = ok ? 0 : GetLastError();
  if (locked) UnlockFileEx(file.get(), 0, 1, 0, &lockAt);
  if (!ok) return systemError(writeError);
  if (written != out.size()) return Error("short write");
  return Error();
}

void writeStandardOutput(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    const DWORD chunk = text.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace tonvari::platform

namespace tonvari::platform {

namespace {

std::string ipv4Text(const uint8_t* b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// The usual text of an IPv6 address: hexadecimal groups, the longest run of
// two or more zero groups written "::", a mapped IPv4 address as ::ffff:a.b.c.d.
std::string ipv6Text(const uint8_t* b) {
  static const uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b, mappedPrefix, 12) == 0) return "::ffff:" + ipv4Text(b + 12);
  uint16_t g[8];
  for (int i = 0; i < 8; i++) g[i] = static_cast<uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      i++;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) j++;
    if (j - i > bestLen && j - i >= 2) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string out;
  char buf[8];
  for (int i = 0; i < 8; i++) {
    if (i == bestStart) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", g[i]);
    out += buf;
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> interfaceAddresses() {
  static const win32::SystemFunction<decltype(&::GetAdaptersAddresses)> getAdaptersAddresses(L"iphlpapi.dll",
                                                                                             "GetAdaptersAddresses");
  if (!getAdaptersAddresses) return getAdaptersAddresses.bindError();
  ULONG size = 16 * 1024;
  std::vector<uint8_t> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; attempt++) {
    buf.assign(size, 0);
    rc = getAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc == ERROR_NO_DATA) return std::vector<std::string>{};
  if (rc != NO_ERROR) return win32::systemError(rc);
  std::vector<std::string> out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a != nullptr; a = a->Next) {
    for (IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      const SOCKADDR* sa = u->Address.lpSockaddr;
      if (sa == nullptr) continue;
      if (sa->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const SOCKADDR_IN*>(sa);
        out.push_back(ipv4Text(reinterpret_cast<const uint8_t*>(&in->sin_addr)));
      } else if (sa->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const SOCKADDR_IN6*>(sa);
        out.push_back(ipv6Text(reinterpret_cast<const uint8_t*>(&in6->sin6_addr)));
      }
    }
  }
  return out;
}

Result<std::pair<int32_t, int32_t>> primaryScreenSize() {
  const int w = ::GetSystemMetrics(SM_CXSCREEN);
  const int h = ::GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0 || h <= 0) return Error("GetSystemMetrics: no primary screen");
  return std::make_pair(static_cast<int32_t>(w), static_cast<int32_t>(h));
}

Result<ScreenRect> primaryWorkArea() {
  RECT r{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return win32::lastSystemError();
  return ScreenRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace tonvari::platform
