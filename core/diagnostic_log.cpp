/*
 * Appends timestamped lines to a log that rotates by size, and turns events into JSON records
 * written to it. An event passes the rate limiter, gains its standard fields, becomes a line and
 * then reaches the observer. Limiter, path and file have separate locks, and the code here
 * releases each before taking another, so no lock order has to be kept among them.
 */
#include "core/diagnostic_log.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/process.h"
#include "core/storage.h"
#include "platform/file.h"
#include "platform/system.h"
#include "support/paths.h"

namespace tonvari::core {

namespace fs = std::filesystem;

namespace {

std::mutex& logLock() {
  static std::mutex mu;
  return mu;
}

std::mutex& pathMutex() {
  static std::mutex mu;
  return mu;
}

std::string& pathOverride() {
  static std::string p;
  return p;
}

recordLimiter& processLimiter() {
  static recordLimiter limiter;
  return limiter;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether nothing exists at `p`. Asked of the file's status rather than read
// from the error of a remove or rename: mingw-w64's library reports a missing
// source of a rename as an I/O error.
bool missing(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// A missing file is fine; any other failure is reported.
Error removeIfPresent(const fs::path& p) {
  if (missing(p)) return Error();
  std::error_code ec;
  fs::remove(p, ec);
  if (ec && !missing(p)) return Error(ec.message());
  return Error();
}

Error renameIfPresent(const fs::path& from, const fs::path& to) {
  if (missing(from)) return Error();
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec && !missing(from)) return Error(ec.message());
  return Error();
}

}  // namespace

std::mutex& diagnosticLock() {
  static std::mutex mu;
  return mu;
}

void setDiagnosticLogPathForTesting(std::string path) {
  std::lock_guard<std::mutex> lock(pathMutex());
  pathOverride() = std::move(path);
}

std::string currentDiagnosticLogPath() {
  {
    std::lock_guard<std::mutex> lock(pathMutex());
    if (!pathOverride().empty()) return pathOverride();
  }
  // The executable does not move while the process runs.
  static const std::string path = diagnosticLogPath();
  return path;
}

void resetRecordLimiterForTesting() {
  std::lock_guard<std::mutex> lock(diagnosticLock());
  processLimiter() = recordLimiter();
}

Error rotateAudioDiagnosticLog(const std::string& path) {
  const fs::path log = pathFromUtf8(path);
  std::error_code ec;
  const uintmax_t size = fs::file_size(log, ec);
  if (ec) {
    if (missing(log)) return Error();
    return Error(ec.message());
  }
  // A log of 8388607 bytes stays and one of 8388608 rotates. The size is taken before the append,
  // so the last line may carry a file past the limit.
  if (size < static_cast<uintmax_t>(kDiagnosticLogRotateBytes)) return Error();
  const fs::path one = pathFromUtf8(path + ".1");
  const fs::path two = pathFromUtf8(path + ".2");
  // Works from the oldest file back, so each step frees the name the next one needs. A failure in
  // the first two steps stops the chain before the log itself is moved.
  if (Error e = removeIfPresent(two)) return e;
  if (Error e = renameIfPresent(one, two)) return e;
  fs::rename(log, one, ec);
  if (ec) return Error(ec.message());
  return Error();
}

void appendDiagnosticText(std::string_view text) {
  const Time t = platform::now();
  std::string line = format("%s pid=%d run=%s ", rfc3339Nano(t), platform::processId(), runID());
  line.append(text);
  line.append("\r\n");
  const std::string path = currentDiagnosticLogPath();

  std::lock_guard<std::mutex> lock(logLock());
  // If rotation reports an error the line is dropped, which keeps a log that cannot be moved from
  // growing on.
  if (rotateAudioDiagnosticLog(path)) return;
  if (platform::appendFileOnce(path, line)) {
    // The folder is created when the log cannot be opened without it, which
    // spares every other line a status query of its own.
    if (!platform::createFolders(dirName(path))) (void)platform::appendFileOnce(path, line);
  }
}

bool recordExemptFromLimit(std::string_view name) {
  return startsWith(name, "app.") || startsWith(name, "process.") || startsWith(name, "store.") ||
         startsWith(name, "startup.guard.") || name == "device.headset_observed" || name == "inventory.summary" ||
         name == "notification.overflow" || name == "config.read.failed";
}

std::optional<int64_t> recordLimiter::admit(std::string_view name, const Time& now) {
  constexpr int64_t kWindow = 1000000000;
  // The window is fixed, not sliding: it starts at the first record after the previous one ended.
  // A clock set back also starts a new one; otherwise records would count against the old window
  // until the clock caught up.
  if (!started_ || now.unixNanos - windowStart_ >= kWindow || now.unixNanos < windowStart_) {
    started_ = true;
    windowStart_ = now.unixNanos;
    written_ = 0;
  }
  if (written_ >= kRecordsPerSecond && !recordExemptFromLimit(name)) {
    dropped_++;
    return std::nullopt;
  }
  written_++;
  // Drops carry over between windows: after 64 written and 10 dropped, the next admitted record
  // returns 10 and, with no further drops, the one after it 0.
  const int64_t dropped = dropped_;
  dropped_ = 0;
  return dropped;
}

void addRecordFields(std::string_view name, int64_t operation, const Time& at, std::optional<int64_t> suppressed,
                     json::Value& fields) {
  if (!fields.isObject()) fields = json::Value::object();
  fields.set("event", std::string(name));
  fields.set("pid", platform::processId());
  fields.set("run", runID());
  fields.set("operation", operation);
  fields.set("observed_at", rfc3339Nano(at));
  fields.set("observed_at_display", koreaDisplayMillis(at));
  int64_t millis = millisBetween(processStart(), at);
  if (millis < 0) millis = 0;
  // Cuts to tenths without rounding: 1299 ms gives 12 and is stored as 1.2, while 2049 ms gives 20
  // and is stored as the integer 2.
  const int64_t tenths = millis / 100;
  if (tenths % 10 == 0) {
    fields.set("elapsed_seconds", tenths / 10);
  } else {
    fields.set("elapsed_seconds", static_cast<double>(tenths) / 10.0);
  }
  if (suppressed && *suppressed > 0) fields.set("suppressed_records", *suppressed);
}

namespace {
std::atomic<recordObserver> currentRecordObserver{nullptr};
}  // namespace

void setRecordObserver(recordObserver observer) { currentRecordObserver.store(observer); }

void audioDiagnosticRecord(std::string_view name, int64_t operation, const Time& at, json::Value& fields) {
  std::optional<int64_t> suppressed;
  {
    std::lock_guard<std::mutex> lock(diagnosticLock());
    // The limiter runs on the current time, not on `at`, so a record reported late counts in the
    // second in which it is written.
    suppressed = processLimiter().admit(name, platform::now());
  }
  if (!suppressed) return;
  addRecordFields(name, operation, at, suppressed, fields);
  appendDiagnosticLog("audio.diag %s", json::writeCompact(fields));
  // Loads the pointer once, so the test and the call see the same observer even if another thread
  // replaces it. The limiter's lock is already released, so an observer may take diagnosticLock()
  // itself.
  if (const recordObserver observe = currentRecordObserver.load()) observe(name, operation, at, fields);
}

}  // namespace tonvari::core
