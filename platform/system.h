#pragma once
// Process and machine services: own executable, session, environment, known
// folders, host name, clock, digests and child processes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.h"
#include "support/time.h"

namespace tonvari::platform {

// Full path of the running executable (UTF-8).
Result<std::string> executablePath();
// The process id of this process.
uint32_t processId();
// How many processors this process may run on (its affinity), at least 1.
size_t usableProcessors();
// The Remote Desktop session of this process (ProcessIdToSessionId of
// GetCurrentProcessId). The error's text is the system's text for the failure.
Result<uint32_t> processSessionId();

// An environment variable; nullopt when it is not set.
std::optional<std::string> getEnv(std::string_view name);
// Sets an environment variable of this process, or removes it (nullopt).
Error setEnv(std::string_view name, const std::optional<std::string>& value);

// The roaming application-data folder (the user configuration folder).
Result<std::string> roamingAppDataDir();
// The local application-data cache folder (the user cache folder).
Result<std::string> userCacheDir();
// The system temporary folder.
std::string tempDir();
// The current directory.
Result<std::string> currentDir();
// The host name this PC reports.
Result<std::string> hostName();

// The wall clock with the local zone offset and a monotonic reading.
Time now();
// The local zone's offset from UTC at the given instant, in seconds east.
int32_t localOffsetSeconds(int64_t unixSeconds);
void sleepMillis(int64_t millis);
// Hands memory the process has freed back to the system where the allocator
// keeps it otherwise: glibc's per-thread arenas keep what short-lived helper
// threads freed (malloc_trim). Nothing to do on Windows, whose heap decommits
// large free blocks itself.
void returnFreedMemory();

std::array<uint8_t, 32> sha256(std::string_view data);
// `size` bytes from the system's cryptographic random source (OpenSSL's
// RAND_bytes; BCryptGenRandom on Windows). A source that fails is an error:
// nothing falls back to a weaker generator.
Error randomBytes(uint8_t* out, size_t size);

// A started child process. The owner is moved, never copied; it releases the
// process handle when it goes (the child runs on: it is not waited for).
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& o) noexcept : handle_(o.handle_), pid_(o.pid_) { o.handle_ = 0, o.pid_ = 0; }
  ChildProcess& operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
      release();
      handle_ = o.handle_, pid_ = o.pid_;
      o.handle_ = 0, o.pid_ = 0;
    }
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { release(); }

  explicit operator bool() const { return pid_ != 0; }
  uint32_t pid() const { return pid_; }
  // Waits for the child to end and releases its handle; its exit code.
  Result<uint32_t> wait();

 private:
  friend Result<ChildProcess> startProcess(const std::string&, const std::vector<std::string>&, const std::string&);
  ChildProcess(uintptr_t handle, uint32_t pid) : handle_(handle), pid_(pid) {}
  void release();  // of each backend

  uintptr_t handle_ = 0;
  uint32_t pid_ = 0;
};
// Starts `path` with `args` (not including the program itself) in `workDir`,
// without a console and without waiting. Only a failure to start is an error.
Result<ChildProcess> startProcess(const std::string& path, const std::vector<std::string>& args,
                                  const std::string& workDir);

// The unicast addresses of every network interface as text: IPv4 in dotted
// decimal, IPv6 in its usual hexadecimal form (an IPv4-mapped one as
// "::ffff:a.b.c.d"). The program filters them; an error means the interface
// list could not be read.
Result<std::vector<std::string>> interfaceAddresses();

struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The primary screen's size in pixels (GetSystemMetrics SM_CXSCREEN, SM_CYSCREEN).
Result<std::pair<int32_t, int32_t>> primaryScreenSize();
// The primary work area (SystemParametersInfoW SPI_GETWORKAREA).
Result<ScreenRect> primaryWorkArea();

// Opens `path` for appending (created with permission bits 0644 when missing;
// other processes may read, write, rename and delete it meanwhile), writes
// `data` with one write call and closes it.
Error appendFileOnce(const std::string& path, std::string_view data);

// Appends whole lines to a log file that several processes share: opens
// `path` as appendFileOnce does and writes, with one write call, `text`, or
// `textWhenEmpty` when that is given and the file is empty. A file that holds
// bytes but does not end in a line feed (the piece of a line whose write
// failed) first gets a line end: "\r\n", or "\n" after a lone "\r". The look
// at the end and the write hold a lock every appender takes (Windows: the
// byte lock of appendFileOnce; elsewhere flock on the file). A file that another process holds open in a way that
// refuses this open is an error of kind busy.
Error appendLogText(const std::string& path, std::string_view text, std::string_view textWhenEmpty = {});

// Writes `text` to the process's standard output as it is (the GUI executable
// writes to the handle it inherited; nothing happens when there is none).
void writeStandardOutput(std::string_view text);

}  // namespace tonvari::platform
