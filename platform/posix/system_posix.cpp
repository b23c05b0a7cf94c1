// The Linux side of platform/system.h: the real equivalents of the Windows
// services (executable path, environment, XDG folders, clock, processes).
#include <fcntl.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/posix/posix_system.h"
#include "platform/system.h"

// Answers the program's questions about its machine and process with direct POSIX, Linux and
// OpenSSL calls. Failures come back as the text of the system's error code, while absent settings
// often fall back to a default. Folder lookups go through the environment reader, so they follow
// changes made by the setter, and a spawned child inherits the same environment. Both file
// appenders open with O_APPEND and make one write, retried only when a signal interrupts it, but
// the log variant first locks the file and looks at its last byte.
extern char** environ;

namespace tonvari::platform {

namespace {
Error errnoError(int e) { return Error(std::strerror(e)); }

// An empty HOME counts as unset, so a caller never joins a subfolder onto an empty string and gets
// a path at the root.
Result<std::string> homeDir() {
  std::optional<std::string> home = getEnv("HOME");
  if (!home || home->empty()) return Error("$HOME is not defined");
  return *home;
}

// An XDG base folder: the variable when it holds an absolute path, else
// $HOME + fallback (as Go's os.UserConfigDir / os.UserCacheDir do).
Result<std::string> xdgDir(const char* variable, const char* fallback) {
  std::optional<std::string> v = getEnv(variable);
  if (v && !v->empty()) {
    // A relative value is an error and does not fall back to $HOME. With XDG_CACHE_HOME=cache the
    // call fails; with it unset and HOME=/home/u the result is /home/u/.cache.
    if ((*v)[0] != '/') return Error(std::string("path in $") + variable + " is relative");
    return *v;
  }
  Result<std::string> home = homeDir();
  if (!home.ok()) return Error(std::string("neither $") + variable + " nor $HOME are defined");
  return *home + fallback;
}
}  // namespace

namespace posix {
Result<std::string> realHostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so the last zero stays as terminator even if the
  // name fills the rest.
  if (gethostname(buf, sizeof buf - 1) != 0) return errnoError(errno);
  return std::string(buf);
}
}  // namespace posix

Result<std::string> posix::realExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return errnoError(errno);
  // readlink writes no terminator; its returned length is the only mark of where the path ends.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

// Counts the processors this process may run on, not those installed: pinned to 2 of 8, it gives
// 2. If the affinity call fails, the hardware count is used, which may be 0 when unknown, hence
// the floor of 1 on both paths.
size_t usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Keeps an unset variable (nullopt) apart from an empty one. The value is copied because a later
// setenv may change or move the text behind the pointer.
std::optional<std::string> getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// A value replaces any existing one; nullopt removes the variable, which differs from setting it
// to an empty string.
Error setEnv(std::string_view name, const std::optional<std::string>& value) {
  const std::string n(name);
  const int rc = value ? ::setenv(n.c_str(), value->c_str(), 1) : ::unsetenv(n.c_str());
  if (rc != 0) return Error(std::strerror(errno));
  return Error();
}

Result<std::string> roamingAppDataDir() { return xdgDir("XDG_CONFIG_HOME", "/.config"); }

Result<std::string> userCacheDir() { return xdgDir("XDG_CACHE_HOME", "/.cache"); }

std::string tempDir() {
  std::optional<std::string> t = getEnv("TMPDIR");
  return t && !t->empty() ? *t : "/tmp";
}

Result<std::string> currentDir() {
  std::string buf(PATH_MAX, '\0');
  if (getcwd(buf.data(), buf.size()) == nullptr) return errnoError(errno);
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// Seconds east of UTC in force at the given moment, so daylight saving counts: UTC+1 gives 3600,
// and 7200 while its summer time applies. A time that can't be converted gives 0.
int32_t localOffsetSeconds(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

// Reads two clocks: the wall clock gives the date but can be set back, the monotonic one is for
// measuring intervals. Seconds are widened to 64 bits before scaling, so 5 s and 20 ns become
// 5000000020.
Time now() {
  struct timespec wall {
  }, mono{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  Time t;
  t.unixNanos = static_cast<int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec;
  t.offsetSeconds = localOffsetSeconds(wall.tv_sec);
  t.hasMono = true;
  t.monoNanos = static_cast<int64_t>(mono.tv_sec) * 1000000000 + mono.tv_nsec;
  return t;
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

void sleepMillis(int64_t millis) {
  if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

std::array<uint8_t, 32> sha256(std::string_view data) {
  std::array<uint8_t, 32> out{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
  return out;
}

Error randomBytes(uint8_t* out, size_t size) {
  // Nothing is asked for, so `out` is not touched. Above INT_MAX the size would not fit
  // RAND_bytes' int parameter and is refused before the cast.
  if (size == 0) return Error();
  if (size > static_cast<size_t>(std::numeric_limits<int>::max()) || RAND_bytes(out, static_cast<int>(size)) != 1) {
    return Error("random bytes: the system's random source failed");
  }
  return Error();
}

Result<ChildProcess> startProcess(const std::string& path, const std::vector<std::string>& args,
                                  const std::string& workDir) {
  std::vector<std::string> argv_s;
  argv_s.push_back(path);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_s.size() + 1);
  // These pointers lead into the strings of `argv_s`, so that vector must be complete before this
  // loop and stay alive until the spawn returns. `args` excludes the program name, which is
  // already first.
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code instead of setting errno, so `rc` is what gets reported.
  if (rc != 0) return errnoError(rc);
  return ChildProcess(static_cast<uintptr_t>(pid), static_cast<uint32_t>(pid));
}

Result<uint32_t> ChildProcess::wait() {
  if (handle_ == 0) return Error("wait: no child");
  // Cleared before waiting, so a second call gets "no child" instead of waiting on a pid that the
  // system may have reused.
  handle_ = 0;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(pid_), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return errnoError(errno);
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  // A child killed by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
  return static_cast<uint32_t>(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

// A child that is not waited for stays a zombie until this process ends, as
// the detached children of a short-lived process may.
void ChildProcess::release() { handle_ = 0; }

// Continues after partial writes until all text is out. An error other than an interruption drops
// the rest silently.
void writeStandardOutput(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace tonvari::platform

namespace tonvari::platform {

// A partial write is reported, not continued: a second write could land after another appender's
// data and split the text.
Error appendFileOnce(const std::string& path, std::string_view data) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errnoError(errno);
  Error err;
  ssize_t n;
  do {
    n = ::write(fd, data.data(), data.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) err = errnoError(errno);
  else if (static_cast<size_t>(n) != data.size()) err = Error("short write");
  ::close(fd);
  return err;
}

Error appendLogText(const std::string& path, std::string_view text, std::string_view textWhenEmpty) {
  int fd;
  do {
    // Read access is needed for the look at the last byte; O_APPEND still puts the write at the
    // end. Closing the descriptor also gives up the lock.
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errnoError(errno);
  // Every appender of the program holds the file's lock from its look at the
  // end to its write: a write of another process in progress would show a
  // size that ends inside its line.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string_view out = text;
  std::string joined;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    // For an empty file `textWhenEmpty` replaces `text` and is not put before it, so it must hold
    // everything to be written.
    if (st.st_size == 0 && !textWhenEmpty.empty()) out = textWhenEmpty;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      // Completes an unfinished last line first. After "abc" the text is preceded by "\r\n"; after
      // "abc\r" only "\n" is missing. Both parts are joined so that they still go out in one
      // write.
      joined.assign(last == '\r' ? "\n" : "\r\n");
      joined.append(text);
      out = joined;
    }
  }
  Error err;
  ssize_t n;
  do {
    n = ::write(fd, out.data(), out.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) err = errnoError(errno);
  else if (static_cast<size_t>(n) != out.size()) err = Error("short write");
  ::close(fd);
  return err;
}

}  // namespace tonvari::platform

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace tonvari::platform::posix {

Result<std::vector<std::string>> realInterfaceAddresses() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return errnoError(errno);
  std::vector<std::string> out;
  for (struct ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface may have no address at all, and its family can't be read then. One with several
    // addresses appears once for each, so the result can hold more entries than there are
    // interfaces.
    if (a->ifa_addr == nullptr) continue;
    char buf[INET6_ADDRSTRLEN] = {};
    if (a->ifa_addr->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(a->ifa_addr)->sin_addr, buf, sizeof buf);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<struct sockaddr_in6*>(a->ifa_addr)->sin6_addr, buf, sizeof buf);
    } else {
      continue;
    }
    out.emplace_back(buf);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace tonvari::platform::posix
