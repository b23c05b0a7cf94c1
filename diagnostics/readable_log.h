#pragma once
// The readable Korean user log "Tonvari.log" beside the diagnostic log: every
// event record that is written is turned into zero or more plain lines for
// shop staff, each with a clock time, a status word and the writing process's
// role. Best effort: failures never reach the operation that recorded.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/json.h"
#include "support/time.h"

namespace tonvari::diagnostics {

inline constexpr const char* kReadableHeader =
    "Tonvari 사용 기록 · 자세히 보기: Tonvari.diagnostic.log\n"
    "읽는 순서: 장치 요약 → 현재 기본 장치 → 적용 결과. 같은 작업 번호는 한 번의 전환 기록입니다.\n"
    "확인 대기: 결과가 아직 확인되지 않음 / 일부 완료: 일부 서버만 저장 확인 / 완료: 해당 줄에 적힌 작업만 확인\n";

// Called for every event record that passed the rate limit. No result.
void appendReadableAudio(std::string_view name, int64_t operation, const Time& at, const json::Value& fields);
// Writes the entries that this thread's ending LogBatch kept (core's batch
// flusher).
void flushReadableAudioBatch();

// The file: the diagnostic log's folder joined with "Tonvari.log".
std::string audioUserLogPath();

// Opens the user log in Notepad, writing its header and explanatory line first
// when the file does not exist yet. Notepad is not waited for.
[[nodiscard]] Error openAudioUserLog();

struct ReadableEntry {
  std::string status;
  std::string text;
};
// Splits a line into its status word and text ("[tag #n] text").
ReadableEntry readableStatus(std::string_view line);
// The text of a failure line, rewritten into advice.
std::string readableFailure(std::string_view text);
// "오전 12:30:00": the 12-hour clock in Korea time.
std::string readableClock(const Time& at);
// The label of a mode name ("" -> "장치 설정", "headset" -> "헤드셋", ...).
std::string readableMode(std::string_view mode);
// The "name" of a device description, or "대상 감지 안 됨".
std::string readableDevice(const json::Value* device);
// A field's value as short text: empty when missing, CR/LF as spaces, at most
// 240 characters.
std::string readableString(const json::Value* value);

// The memory of one process that lets later lines name devices and modes.
class ReadableAudioLog {
 public:
  // The readable lines of one record, possibly none; updates the memory.
  std::vector<std::string> lines(std::string_view event, int64_t operation, const json::Value& fields);
  // The three defaults of `flow` ("output" or "input") as names.
  std::string readableDefault(const json::Value* defaults, std::string_view flow) const;
  // The role label remembered for a process id text; "프로그램" when none.
  std::string processRole(const std::string& pid) const;

  size_t deviceNameCount() const { return deviceNames_.size(); }
  size_t processRoleCount() const { return processRoles_.size(); }
  size_t runningApplyCount() const { return runningApplies_.size(); }

  // The date (year, month, day in Korea time) of the last date header; 0 when none.
  int64_t lastDate = 0;

 private:
  std::string deviceName(const std::string& key) const;
  void rememberDevice(const std::string& key, const std::string& name, bool limited);
  void linesOfSummary(const json::Value& fields, std::vector<std::string>& out);

  // Adds the readable lines of one record of its event to `out`.
  using Handler = void (*)(ReadableAudioLog& log, int64_t operation, const json::Value& fields,
                           std::vector<std::string>& out);
  static const std::map<std::string_view, Handler>& handlers();
  static void linesOfDefaultChange(ReadableAudioLog& log, int64_t operation, const json::Value& fields,
                                   std::vector<std::string>& out);

  std::map<std::string, std::string> deviceNames_;
  std::map<std::string, std::string> processRoles_;
  std::map<std::string, std::string> runningApplies_;
};

// Forgets the process's memory (tests).
void resetReadableLogForTesting();

}  // namespace tonvari::diagnostics
