#pragma once
// The diagnostic log shared by every process of the program, and its event
// records ("audio.diag {json}") with their per-second rate limit.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/format.h"
#include "support/json.h"
#include "support/time.h"

namespace tonvari::core {

inline constexpr int64_t kDiagnosticLogRotateBytes = 8388608;  // 8 MiB
inline constexpr int kRecordsPerSecond = 64;

// Writes one line "<time> pid=<pid> run=<run> <text>\r\n" to the log. Never fails
// visibly: a line that cannot be written is lost.
void appendDiagnosticText(std::string_view text);

template <class... A>
void appendDiagnosticLog(std::string_view fmt, const A&... args) {
  appendDiagnosticText(format(fmt, args...));
}

// Rotates the log at `path` when it has reached 8 MiB: .1 becomes .2, the log
// .1. Processes rotate one at a time (a named mutex of the log's path), and
// the size is read again once the mutex is held, so that a log another
// process has just rotated is not rotated twice. A step refused because
// another process has a file open is tried again for up to half a second.
// When there is no .1 (a rotation killed after moving .1 to .2), the .2 is
// kept and the log becomes .1: the rotation is completed, nothing deleted.
Error rotateAudioDiagnosticLog(const std::string& path);

// Appends `text`, whole lines each ending in CR LF, to one of the program's
// logs at `path` (or `textWhenEmpty`, when given, to an empty or new log):
// rotation first, then one append, which starts on a new line when the log
// ends in the piece of a line that failed. An append refused because another
// process holds the log is tried again for up to half a second. A failure
// loses this text alone and is returned.
Error appendLogLines(const std::string& path, std::string_view text, std::string_view textWhenEmpty = {});

// While a LogBatch lives on a thread, the lines and records that thread
// writes are kept and written when the outermost batch ends: one append per
// log for one step's records instead of one per record. Other threads write
// as before. A batch that grows past 1 MiB is written at once.
class LogBatch {
 public:
  LogBatch();
  ~LogBatch();
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;
};
// Whether a LogBatch lives on the calling thread.
bool logBatchActive();
// Called on the thread whose outermost batch ends, after its diagnostic lines
// were written (the readable user log writes its kept entries here).
using LogBatchFlusher = void (*)();
void setLogBatchFlusher(LogBatchFlusher flusher);

// The per-second record budget. Exempt kinds always pass and still count.
class RecordLimiter {
 public:
  // `perSecond` records a second (kRecordsPerSecond for the records of the
  // log; a kind of its own may be held to fewer).
  explicit RecordLimiter(int64_t perSecond = kRecordsPerSecond) : perSecond_(perSecond) {}
  // nullopt: dropped. Otherwise the number of records dropped since the last
  // one admitted (now reset to 0).
  std::optional<int64_t> admit(std::string_view name, const Time& now);

 private:
  int64_t perSecond_;
  bool started_ = false;
  int64_t windowStart_ = 0;  // unix nanoseconds
  int64_t written_ = 0;
  int64_t dropped_ = 0;
};

bool recordExemptFromLimit(std::string_view name);

// The diagnostic lock: guards the record limiter and the observation state of
// the inventory and notification observers. Held for short steps only.
std::mutex& diagnosticLock();

// Called with every record that passed the rate limit, after its line was
// written (the readable user log installs itself here at start); none by default.
using RecordObserver = void (*)(std::string_view name, int64_t operation, const Time& at, const json::Value& fields);
void setRecordObserver(RecordObserver observer);

// Applies the rate limit, adds the standard fields to `fields` (changed in
// place), writes the "audio.diag" line and hands the record to the record observer.
void audioDiagnosticRecord(std::string_view name, int64_t operation, const Time& at, json::Value& fields);

// The record's standard fields added to `fields` (without the rate limit).
void addRecordFields(std::string_view name, int64_t operation, const Time& at, std::optional<int64_t> suppressed,
                     json::Value& fields);

// Tests point the log elsewhere; empty restores the path beside the executable.
void setDiagnosticLogPathForTesting(std::string path);
std::string currentDiagnosticLogPath();
// Resets the process-wide limiter (tests).
void resetRecordLimiterForTesting();

}  // namespace tonvari::core
