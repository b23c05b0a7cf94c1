// Named mutexes of the simulated seat: process-local, with the same
// "already existed" answer as CreateMutexW.
#include "platform/instance.h"
#include "platform/sim/seat.h"

#include <utility>

namespace tonvari::platform {

Result<NamedMutex> createNamedMutex(std::string_view name) {
  return sim::withSeat([&](sim::Seat& s) -> Result<NamedMutex> {
    logCall(s, "CreateMutex " + std::string(name));
    for (const std::string& refused : s.refusedMutexNames) {
      if (refused == name) return Error("Access is denied.");
    }
    const uintptr_t h = s.nextHandle++;
    int& refs = s.mutexRefs[std::string(name)];
    const bool existed = refs > 0;
    refs++;
    s.mutexHandles[h] = std::string(name);
    return NamedMutex{h, existed};
  });
}

void NamedMutex::close() {
  const uintptr_t handle = std::exchange(handle_, 0);
  if (handle == 0) return;
  sim::withSeat([&](sim::Seat& s) {
    auto it = s.mutexHandles.find(handle);
    if (it == s.mutexHandles.end()) return;
    logCall(s, "CloseHandle " + it->second);
    if (--s.mutexRefs[it->second] <= 0) s.mutexRefs.erase(it->second);
    s.mutexHandles.erase(it);
  });
}

}  // namespace tonvari::platform

// Held mutexes are real across the processes of this machine: an exclusive
// lock (flock) on a file named after the mutex in the temporary folder. The
// system drops the lock of a process that ends, as Windows abandons the
// mutex of a killed owner (its file stays until the next holder lets go).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tonvari::platform {

namespace {

std::string lockFileFor(std::string_view name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  path += "/tonvari-mutex-";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      path += static_cast<char>(c);
    } else {
      path += '%';
      path += kHex[c >> 4];
      path += kHex[c & 15];
    }
  }
  return path;
}

// The lock file of each held descriptor.
std::mutex& heldPathsLock() {
  static std::mutex mu;
  return mu;
}
std::map<int, std::string>& heldPaths() {
  static std::map<int, std::string> paths;
  return paths;
}

}  // namespace

// The holder removes the lock file before it lets go, so that none stay
// behind; a waiter that then gets the lock of the removed file sees that the
// name now leads elsewhere (or nowhere) and starts again.
Result<HeldNamedMutex> holdNamedMutex(std::string_view name, int64_t timeoutMillis) {
  const std::string path = lockFileFor(name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error(std::string("open ") + path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat held {
      }, named{};
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        std::lock_guard<std::mutex> lock(heldPathsLock());
        heldPaths()[fd] = path;
        return HeldNamedMutex(fd + 1);
      }
      ::close(fd);
      continue;
    }
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK && err != EINTR) return Error(std::string("lock ") + path + ": " + std::strerror(err));
    if (timeoutMillis >= 0 && std::chrono::steady_clock::now() >= deadline) {
      return Error("wait " + std::string(name) + ": timed out", ErrorKind::timedOut);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void HeldNamedMutex::release() {
  const intptr_t handle = std::exchange(handle_, 0);
  if (handle == 0) return;
  const int fd = static_cast<int>(handle - 1);
  // The file is removed while the lock is held, and the lock goes with the descriptor.
  std::string path;
  {
    std::lock_guard<std::mutex> lock(heldPathsLock());
    auto it = heldPaths().find(fd);
    if (it != heldPaths().end()) {
      path = std::move(it->second);
      heldPaths().erase(it);
    }
  }
  if (!path.empty()) ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace tonvari::platform
