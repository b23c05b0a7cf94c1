// The file procedures built on the single calls of each backend.
#include "platform/file.h"

#include <atomic>
#include <chrono>
#include <random>
#include <vector>

#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"

namespace tonvari::platform {

namespace {

// Each step can be undone: x ^ (x >> k) loses no bits, and multiplying by an odd constant is
// invertible modulo 2^64. Different inputs therefore give different results.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t seedOnce() {
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 1;
  seed ^= static_cast<uint64_t>(processId()) << 40;
  try {
    std::random_device rd;
    seed ^= (static_cast<uint64_t>(rd()) << 32) | rd();
  } catch (...) {
    // the clocks, the process id and the counter still differ
  }
  return seed;
}

}  // namespace

// The counter makes every call of this process differ (mix is a bijection);
// the seed makes processes differ.
std::string randomDigits() {
  // Initialised once, on the first call, even when several threads arrive together.
  static const uint64_t seed = seedOnce();
  static std::atomic<uint64_t> counter{0};
  // fetch_add gives each caller its own count, and relaxed order is enough because no other data
  // depends on it. The odd multiplier keeps the sums distinct until the counter wraps.
  const uint64_t n = mix(seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1, std::memory_order_relaxed) + 1));
  return std::to_string(n);
}

Error createFolders(const std::string& path, uint32_t mode) {
  // The missing folders, innermost first.
  std::vector<std::string> missing;
  // Climbs until something exists. With only "a" present, "a/b/c" collects "a/b/c" and then "a/b",
  // and the reversed loop below makes "a/b" first. A file in the way is found here, before any
  // folder is made. An empty path succeeds without doing anything.
  for (std::string cur = path; !cur.empty();) {
    Result<FileStatus> st = fileStatus(cur);
    if (!st.ok()) return st.error();
    if (st->exists) {
      if (!st->folder) return Error(format("mkdir %s: not a folder", cur));
      break;
    }
    missing.push_back(cur);
    const std::string parent = dirName(cur);
    // A root is its own parent, so without this check the climb would never end.
    if (parent == cur) break;
    cur = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Error made = makeFolder(*it, mode);
    if (!made) continue;
    if (made.is(ErrorKind::alreadyExists)) {
      // Another process may have made it meanwhile.
      Result<FileStatus> st = fileStatus(*it);
      if (st.ok() && st->folder) continue;
    }
    return made;
  }
  return Error();
}

Error replaceFile(const std::string& target, std::string_view pattern, std::string_view bytes,
                  const ReplaceOptions& options) {
  std::string dir = dirName(target);
  if (options.createFolder && !dir.empty()) {
    if (Error e = createFolders(dir)) return e;
  }
  if (dir.empty()) dir = ".";

  // "cfg*.tmp" gives the prefix "cfg" and the suffix ".tmp"; in "a*b*c" only the second star is
  // replaced, leaving the prefix "a*b".
  const size_t star = pattern.rfind('*');
  const std::string_view prefix = star == std::string_view::npos ? pattern : pattern.substr(0, star);
  const std::string_view suffix = star == std::string_view::npos ? std::string_view() : pattern.substr(star + 1);
  std::string temp;
  for (int attempt = 0;; attempt++) {
    if (attempt == 10000) return Error(format("createtemp %s: too many attempts", joinPath(dir, pattern)));
    temp = joinPath(dir, std::string(prefix) + randomDigits() + std::string(suffix));
    Error written = writeNewFile(temp, bytes, options.file);
    if (!written) break;
    // Only a taken name is worth another number; any other failure would meet the next name as
    // well.
    if (!written.is(ErrorKind::alreadyExists)) return written;
  }

  Error renamed = renameReplacing(temp, target);
  // With the defaults this makes up to 11 renames with 200 ms of pauses in all. An error other
  // than busy ends the loop at once.
  for (int retry = 0; renamed.is(ErrorKind::busy) && retry < options.busyRetries; retry++) {
    sleepMillis(options.busyPauseMillis);
    renamed = renameReplacing(temp, target);
  }
  // Reached after any failed rename, not just a busy one that ran out of retries.
  if (renamed && options.removeTargetAndRetry) {
    Error removed = removePath(target);
    if (removed && !removed.is(ErrorKind::notExist)) {
      (void)removePath(temp);
      return removed;
    }
    renamed = renameReplacing(temp, target);
  }
  // The result of the clean-up is ignored so that the caller gets the error of the rename.
  if (renamed) (void)removePath(temp);
  return renamed;
}

}  // namespace tonvari::platform
