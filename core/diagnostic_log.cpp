#include "core/diagnostic_log.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

#include "core/process.h"
#include "core/storage.h"
#include "platform/file.h"
#include "platform/instance.h"
#include "platform/system.h"
#include "support/paths.h"
#include "support/sha256.h"
#include "support/utf.h"

namespace tonvari::core {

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

RecordLimiter& processLimiter() {
  static RecordLimiter limiter;
  return limiter;
}

// How long a step refused because another process has the file open is
// tried again, and how long a rotation waits for another process's.
constexpr int kBusyAttempts = 25;
constexpr int64_t kBusyPauseMillis = 20;
constexpr int64_t kRotationWaitMillis = 2000;
// After a rotation that failed all its attempts, the lines of the next ten
// seconds try once each instead of waiting again.
constexpr int64_t kRotationQuietNanos = 10'000'000'000;

std::atomic<int64_t>& rotationQuietUntil() {
  static std::atomic<int64_t> until{0};
  return until;
}

int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One name for one log in every process and session: the digest of its
// lower-cased path.
std::string rotationMutexName(std::string_view scope, const std::string& path) {
  const std::array<uint8_t, 32> digest = portableSha256(toLower(path));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(scope);
  name += "Tonvari.log_rotation.";
  for (size_t i = 0; i < 8; i++) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name + ".v1";
}

// The rotation mutex of `path`: the session-wide one when the machine-wide
// one cannot be opened (another account's, say). Nothing when neither can
// be had; the size is checked again all the same.
platform::HeldNamedMutex holdRotationMutex(const std::string& path) {
  for (std::string_view scope : {"Global\\", "Local\\"}) {
    Result<platform::HeldNamedMutex> held = platform::holdNamedMutex(rotationMutexName(scope, path),
                                                                     kRotationWaitMillis);
    if (held.ok()) return std::move(*held);
    if (held.error().is(ErrorKind::timedOut)) break;
  }
  return platform::HeldNamedMutex();
}

// A missing file is fine; any other failure is reported.
Error removeIfPresent(const std::string& p) {
  Error e = platform::removePath(p);
  return e.is(ErrorKind::notExist) ? Error() : e;
}

// The steps of one rotation, with the size read again.
Error rotateOnce(const std::string& path) {
  Result<platform::FileStatus> log = platform::fileStatus(path);
  if (!log.ok()) return log.error();
  if (!log->exists || log->size < static_cast<uint64_t>(kDiagnosticLogRotateBytes)) return Error();
  const std::string one = path + ".1";
  const std::string two = path + ".2";
  Result<platform::FileStatus> older = platform::fileStatus(one);
  if (!older.ok()) return older.error();
  // Without a .1, a .2 is the history a killed rotation had moved there.
  if (older->exists) {
    if (Error e = removeIfPresent(two)) return e;
    if (Error e = platform::renameReplacing(one, two); e && !e.is(ErrorKind::notExist)) return e;
  }
  return platform::renameReplacing(path, one);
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
  processLimiter() = RecordLimiter();
}

Error rotateAudioDiagnosticLog(const std::string& path) {
  Result<platform::FileStatus> st = platform::fileStatus(path);
  if (!st.ok()) return st.error();
  if (!st->exists || st->size < static_cast<uint64_t>(kDiagnosticLogRotateBytes)) return Error();
  platform::HeldNamedMutex held = holdRotationMutex(path);
  const int attempts = steadyNanos() < rotationQuietUntil().load() ? 1 : kBusyAttempts;
  Error e;
  for (int attempt = 0; attempt < attempts; attempt++) {
    if (attempt > 0) platform::sleepMillis(kBusyPauseMillis);
    e = rotateOnce(path);
    if (!e || !e.is(ErrorKind::busy)) break;
  }
  if (e) rotationQuietUntil().store(steadyNanos() + kRotationQuietNanos);
  return e;
}

Error appendLogLines(const std::string& path, std::string_view text, std::string_view textWhenEmpty) {
  if (Error e = rotateAudioDiagnosticLog(path)) return e;
  Error e = platform::appendLogText(path, text, textWhenEmpty);
  // The folder is created when the log cannot be opened without it, which
  // spares every other line a status query of its own.
  if (e && !e.is(ErrorKind::busy) && !platform::createFolders(dirName(path))) {
    e = platform::appendLogText(path, text, textWhenEmpty);
  }
  for (int attempt = 1; e.is(ErrorKind::busy) && attempt < kBusyAttempts; attempt++) {
    platform::sleepMillis(kBusyPauseMillis);
    e = platform::appendLogText(path, text, textWhenEmpty);
  }
  return e;
}

namespace {

constexpr size_t kBatchFlushBytes = 1 << 20;

struct ThreadBatch {
  int depth = 0;
  std::string lines;  // diagnostic lines kept for the log
};

// The batch of this thread while one lives, made by the outermost LogBatch
// and deleted when it ends: the thread-local value itself is a plain pointer,
// so that a thread's end runs no destructor of ours.
thread_local ThreadBatch* currentBatch = nullptr;

std::atomic<LogBatchFlusher> currentBatchFlusher{nullptr};

void writeDiagnosticLines(std::string_view lines) {
  const std::string path = currentDiagnosticLogPath();
  std::lock_guard<std::mutex> lock(logLock());
  // A diagnostic log that cannot be written has nowhere to say so.
  (void)appendLogLines(path, lines);
}

}  // namespace

LogBatch::LogBatch() {
  if (currentBatch == nullptr) currentBatch = new ThreadBatch;
  currentBatch->depth++;
}

LogBatch::~LogBatch() {
  if (--currentBatch->depth > 0) return;
  std::unique_ptr<ThreadBatch> batch(std::exchange(currentBatch, nullptr));
  if (!batch->lines.empty()) writeDiagnosticLines(batch->lines);
  if (const LogBatchFlusher flush = currentBatchFlusher.load()) flush();
}

bool logBatchActive() { return currentBatch != nullptr; }

void setLogBatchFlusher(LogBatchFlusher flusher) { currentBatchFlusher.store(flusher); }

void appendDiagnosticText(std::string_view text) {
  const Time t = platform::now();
  std::string line = format("%s pid=%d run=%s ", rfc3339Nano(t), platform::processId(), runID());
  line.append(text);
  line.append("\r\n");
  if (ThreadBatch* batch = currentBatch) {
    batch->lines.append(line);
    if (batch->lines.size() >= kBatchFlushBytes) {
      writeDiagnosticLines(batch->lines);
      batch->lines.clear();
    }
    return;
  }
  writeDiagnosticLines(line);
}

bool recordExemptFromLimit(std::string_view name) {
  return name.starts_with("app.") || name.starts_with("process.") || name.starts_with("store.") ||
         name.starts_with("startup.guard.") || name == "device.headset_observed" || name == "inventory.summary" ||
         name == "notification.overflow" || name == "config.read.failed";
}

std::optional<int64_t> RecordLimiter::admit(std::string_view name, const Time& now) {
  constexpr int64_t kWindow = 1000000000;
  if (!started_ || now.unixNanos - windowStart_ >= kWindow || now.unixNanos < windowStart_) {
    started_ = true;
    windowStart_ = now.unixNanos;
    written_ = 0;
  }
  if (written_ >= perSecond_ && !recordExemptFromLimit(name)) {
    dropped_++;
    return std::nullopt;
  }
  written_++;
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
std::atomic<RecordObserver> currentRecordObserver{nullptr};
}  // namespace

void setRecordObserver(RecordObserver observer) { currentRecordObserver.store(observer); }

void audioDiagnosticRecord(std::string_view name, int64_t operation, const Time& at, json::Value& fields) {
  std::optional<int64_t> suppressed;
  {
    std::lock_guard<std::mutex> lock(diagnosticLock());
    suppressed = processLimiter().admit(name, platform::now());
  }
  if (!suppressed) return;
  addRecordFields(name, operation, at, suppressed, fields);
  appendDiagnosticLog("audio.diag %s", json::writeCompact(fields));
  if (const RecordObserver observe = currentRecordObserver.load()) observe(name, operation, at, fields);
}

}  // namespace tonvari::core
