/*
 * Turns diagnostic event records into short Korean lines and appends them to the user's log.
 * appendReadableAudio finds a handler by event name, gets tagged lines from it, lets
 * readableStatus turn the tag into a status word, and writes the result at once or keeps it while
 * a log batch is active on the thread. One ReadableAudioLog for the process remembers device
 * names, process roles, running applies and the last date under memoryLock, with fileLock taken
 * inside it. Failed writes go to the diagnostic log after both locks are released.
 */
#include "diagnostics/readable_log.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "core/diagnostic_log.h"
#include "core/storage.h"
#include "platform/file.h"
#include "platform/shell_open.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari::diagnostics {

namespace fs = std::filesystem;

namespace {

// These limits are tested with "greater than" before an insertion, so a map grows to one more than
// the number: with 255, the 256th name still fits and the next limited insertion clears the map
// first.
constexpr size_t kMaxDeviceNames = 255;
constexpr size_t kMaxProcessRoles = 63;
constexpr size_t kMaxRunningApplies = 63;

const char* const kUnknownDeviceName = "장치 이름 확인 안 됨";

// Guards the memory and, around the file lock, the whole of one append.
std::mutex& memoryLock() {
  static std::mutex mu;
  return mu;
}

// Taken by writeUserEntries, whose callers already hold memoryLock. Keep that order, since taking
// the two the other way round could deadlock.
std::mutex& fileLock() {
  static std::mutex mu;
  return mu;
}

// The memory shared by all threads; hold memoryLock while using the reference.
ReadableAudioLog& processLog() {
  static ReadableAudioLog log;
  return log;
}

const json::Value* field(const json::Value& fields, std::string_view key) {
  // A record whose fields are not an object reads as one with no members, so the handlers need no
  // check of their own.
  return fields.isObject() ? fields.find(key) : nullptr;
}

// A value that is there: a missing member and null are both "absent".
bool present(const json::Value* v) { return v != nullptr && !v->isNull(); }

// Strict on purpose of type: a missing member, the string "true" and the number 1 all count as
// false.
bool isTrue(const json::Value* v) { return v != nullptr && v->isBool() && v->boolValue(); }

// The value's default text form, as %v prints it.
std::string valueText(const json::Value* v) {
  // Missing and null both print as "<nil>" here, while readableString turns both into an empty
  // string.
  if (v == nullptr) return "<nil>";
  switch (v->type()) {
    case json::Type::null: return "<nil>";
    case json::Type::boolean: return v->boolValue() ? "true" : "false";
    case json::Type::number: return v->numberText();
    case json::Type::string: return v->stringValue();
    case json::Type::array: {
      std::string out = "[";
      for (size_t i = 0; i < v->items().size(); i++) {
        if (i > 0) out += " ";
        // Items are joined by single spaces without quotes, so the array 1, "a", null becomes "[1
        // a <nil>]".
        out += valueText(&v->items()[i]);
      }
      return out + "]";
    }
    case json::Type::object: {
      // Keys in sorted order, the last of duplicates winning.
      std::map<std::string, const json::Value*> sorted;
      for (const json::Member& m : v->members()) sorted[m.first] = &m.second;
      // An object with b = 2 and a = 1 becomes "map[a:1 b:2]", whatever order its members came in.
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, item] : sorted) {
        if (!first) out += " ";
        first = false;
        out += k + ":" + valueText(item);
      }
      return out + "]";
    }
  }
  return "";
}

// For text that is tested or shown inside a line: empty when absent, without line breaks and at
// most 240 characters long.
std::string fieldText(const json::Value& fields, std::string_view key) { return readableString(field(fields, key)); }

// For numbers and versions put into a sentence: an absent field shows up as "<nil>" instead of
// leaving a gap.
std::string fieldValue(const json::Value& fields, std::string_view key) { return valueText(field(fields, key)); }

std::string modeOf(const json::Value& fields, std::string_view key) { return readableMode(fieldText(fields, key)); }

// An integer field above 0, or nullopt.
std::optional<int64_t> positiveInteger(const json::Value* v) {
  // Zero, negative numbers, non-integers and integers that do not fit in 64 bits all give nullopt,
  // so callers can treat the result as a usable count.
  if (v == nullptr || !v->isNumber() || !v->isIntegerLiteral()) return std::nullopt;
  Result<int64_t> n = v->asInt64();
  if (!n.ok() || *n <= 0) return std::nullopt;
  return *n;
}

// An unknown or missing command falls back to the general name for the program.
std::string roleLabel(std::string_view command) {
  if (command == "--preview") return "미리보기";
  if (command == "--startup" || command == "--switcher") return "전환 창";
  if (command == "--settings") return "설정 창";
  return "프로그램";
}

std::string triggerText(std::string_view trigger) {
  if (trigger == "program_start") return "프로그램 시작 자동 적용";
  if (trigger == "settings_apply_button") return "설정 창 적용 버튼";
  if (trigger == "switcher_button") return "전환 창 버튼";
  if (trigger == "user_switch") return "사용자 모드 전환";
  if (trigger == "agent_apply_current") return "현재 설정 적용";
  if (trigger == "command_mode") return "명령행 전환";
  if (trigger == "manual_or_agent") return "직접 적용 또는 관리 요청";
  return "적용 요청";
}

std::string selectionText(const json::Value* signature) {
  // Two forms are recognised: the string "auto" and an object whose "selection" is "manual".
  // Anything else is reported as unconfirmed rather than guessed.
  if (signature == nullptr) return "선택 방식 미확인";
  if (signature->isString() && signature->stringValue() == "auto") return "자동 판별";
  if (signature->isObject()) {
    const json::Value* selection = signature->find("selection");
    if (selection != nullptr && selection->isString() && selection->stringValue() == "manual") {
      return "사용자 지정";
    }
  }
  return "선택 방식 미확인";
}

std::string configSourceText(std::string_view source) {
  if (source == "built-in-defaults") return "프로그램 기본 설정";
  // Must be tested before the plain "override:" prefix, which would match this source as well.
  if (source.starts_with("override:GROUP-RESOLUTION")) return "화면 해상도별 설정";
  if (source.starts_with("override:")) return "자리별 설정";
  return "저장된 설정";
}

// Builds one line from a status word, an optional reason and an optional server count. A failed or
// cancelled status returns early with its own sentence, without a count.
std::string storePendingLine(const json::Value& fields) {
  const std::string problem = fieldText(fields, "first_problem_code");
  std::string reason;
  if (problem == "server_roster_mismatch") {
    reason =
        "처음 확인한 사유: 매장 관리 프로그램과 대표 서버의 서버 목록 불일치. 담당자가 서버 등록 정보를 대조해야 합니다. ";
  } else if (problem == "edit_baseline_conflict") {
    reason =
        "처음 확인한 사유: 편집 기준과 서버 설정이 달라졌다는 응답. 편집 내용을 보존하고 처음 요청의 결과를 먼저 확인하세요. ";
  }
  const std::string status = fieldText(fields, "status");
  if (status == "failed" || status == "cancelled") {
    return "[확인 대기] " + reason +
           "서버에서 실패·취소 응답을 받았지만 요청 접수 단계는 미확인입니다. 처음 요청의 결과를 확인하세요. 새 저장은 보내지 않습니다.";
  }
  std::string word = status == "partial" ? "일부 완료" : "확인 대기";
  std::string count;
  // The count appears when server_count is above 0. With 3 servers and 1 confirmed the line says 1
  // of 3 and the word becomes "일부 완료". With 0 confirmed, positiveInteger gives nullopt and the
  // word stays as the status set it.
  if (std::optional<int64_t> servers = positiveInteger(field(fields, "server_count"))) {
    count = format("서버 %d대 중 %v대 성공 응답 · 나머지 확인 대기. ", *servers,
                   fieldValue(fields, "confirmed_servers"));
    std::optional<int64_t> confirmed = positiveInteger(field(fields, "confirmed_servers"));
    if (confirmed && *confirmed < *servers) word = "일부 완료";
  }
  return "[" + word + "] " + reason + count +
         "매장 서버 저장 결과가 아직 확정되지 않았습니다. 처음 요청의 결과만 확인하며 새 저장을 중복 전송하지 않습니다.";
}

// A volume record's direction as the failure texts name it.
std::string directionLabel(const json::Value& fields) {
  // A direction other than the two known ones is shown as it stands.
  const std::string direction = fieldValue(fields, "direction");
  if (direction == "output") return "출력";
  if (direction == "input") return "마이크";
  return direction;
}

std::string volumeLine(const json::Value& fields, int64_t operation) {
  const std::string error = fieldText(fields, "error");
  // A non-empty error decides the form of the line; the volume and mute values are then left out.
  if (!error.empty()) {
    return format("[볼륨 확인 실패 #%d] %s · %s", operation, directionLabel(fields), error);
  }
  const json::Value* requested = field(fields, "requested");
  // The requested value is either the text "unchanged", shown in words, or a number: 35 becomes
  // "35%".
  const std::string wanted = readableString(requested) == "unchanged" ? std::string("변경 안 함")
                                                                      : valueText(requested) + "%";
  return format("[볼륨 확인 #%d] %s · 지정: %s / 확인된 현재 값: %v%% · %s", operation, directionLabel(fields), wanted,
                fieldValue(fields, "actual"), isTrue(field(fields, "muted")) ? "음소거 켜짐" : "음소거 해제");
}

// The device map of one mode's automatic choice: "output" and "input".
struct ModeChoice {
  std::string label;
  // Points into the record's fields and is valid as long as they are. Null means the record has no
  // such member; a JSON null is also possible, so readers test with present().
  const json::Value* output = nullptr;
  const json::Value* input = nullptr;
};

// Yields an entry for each of the three modes in this fixed order, even when the record lacks a
// mode's map, so that the summary still names the mode as not detected.
std::vector<ModeChoice> modeChoices(const json::Value& fields) {
  std::vector<ModeChoice> out;
  for (const char* mode : {"speaker", "headset", "usb"}) {
    ModeChoice c{readableMode(mode)};
    if (const json::Value* m = field(fields, mode); m != nullptr && m->isObject()) {
      c.output = m->find("output");
      c.input = m->find("input");
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

// --- formatting --------------------------------------------------------------

std::string readableString(const json::Value* value) {
  if (!present(value)) return "";
  std::string s = valueText(value);
  for (char& c : s) {
    // A line break inside a value would split one log entry into two, so each such character
    // becomes a space; a CR LF pair becomes two spaces.
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::string(firstRunes(s, 240));
}

std::string readableMode(std::string_view mode) {
  // An empty mode is a case of its own, used when a record names no mode. Other unlisted names,
  // "speaker" among them, read as the ordinary speaker.
  if (mode.empty()) return "장치 설정";
  if (mode == "usb") return "USB 스피커";
  if (mode == "earset") return "이어셋";
  if (mode == "headset") return "헤드셋";
  return "일반 스피커";
}

// A null pointer, a value that is not an object and a device without a name all give the same "not
// detected" text.
std::string readableDevice(const json::Value* device) {
  if (device != nullptr && device->isObject()) {
    std::string name = readableString(device->find("name"));
    if (!name.empty()) return name;
  }
  return "대상 감지 안 됨";
}

std::string readableClock(const Time& at) {
  const CivilTime c = civilAt(at, kKoreaOffsetSeconds);
  // Hour 0 becomes 12 in the morning half and hour 12 stays 12 in the afternoon half: 00:05:09
  // reads "오전 12:05:09" and 13:00:00 reads "오후 01:00:00".
  const int hour = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return format("%s %02d:%02d:%02d", c.hour < 12 ? "오전" : "오후", hour, c.minute, c.second);
}

// Splits "[tag #number] text" and maps the tag to the status column. "[적용 시작 #7] 헤드셋" has the tag
// "적용 시작" and becomes status "요청" with the text "헤드셋". The tags written by the handlers and the
// tests here must be changed together.
ReadableEntry readableStatus(std::string_view raw) {
  const std::string_view line = trimSpace(raw);
  std::string tag;
  std::string text(line);
  if (line.starts_with("[")) {
    // Without a closing bracket the whole line stays text and the tag stays empty.
    if (size_t close = line.find(']'); close != std::string_view::npos) {
      std::string_view inside = line.substr(1, close - 1);
      // The number is cut off because the tags below are compared without it; appendReadableLocked
      // puts the operation back in front of the text.
      if (size_t hash = inside.find(" #"); hash != std::string_view::npos) inside = inside.substr(0, hash);
      tag = std::string(inside);
      text = std::string(trimSpace(line.substr(close + 1)));
    }
  }
  // Must come before the general failure test: this tag also contains "실패", but its text is
  // already written for the user and must not be replaced by readableFailure.
  if (tag == "설정 읽기 실패") return {"실패", text};
  if (contains(tag, "실패")) return {"실패", readableFailure(text)};
  if (tag == "현재 기본 장치" || tag == "장치 요약") return {"장치 확인", text};
  if (tag == "요청" || tag == "안내") return {tag, text};
  static const std::map<std::string, std::string, std::less<>> kStatus = {
      {"시작", "시작"},
      {"시작 설정", "시작"},
      {"설정 출처", "시작"},
      {"자동 판별", "장치 확인"},
      {"장치 확인", "장치 확인"},
      {"장치 목록 변경", "변경 감지"},
      {"기본 장치 변경 감지", "변경 감지"},
      {"시작 모드 변경", "복구"},
      {"적용 시작", "요청"},
      {"볼륨 확인", "완료"},
      {"적용 완료", "완료"},
      {"완료", "완료"},
      {"확인 대기", "확인 대기"},
      {"일부 완료", "일부 완료"},
      {"거절", "거절"},
      {"취소", "취소"},
  };
  // Tags are matched whole. One that is not in the table, such as "참고", and a line without a tag,
  // such as the indented detail lines of an apply, get the status "진행".
  if (auto it = kStatus.find(tag); it != kStatus.end()) return {it->second, text};
  return {"진행", text};
}

// Picks one of four fixed sentences by words found in the text, the first match winning; the
// original text is not shown. "헤드셋 · 장치를 찾지 못함" starts with a mode label and contains "장치" and "찾지
// 못", so it becomes "헤드셋 적용: " and the sentence about the missing target device.
std::string readableFailure(std::string_view text) {
  std::string prefix;
  // These are names that readableMode produces, looked for at the very start, so a failure line
  // must put the mode first to keep it.
  for (const char* label : {"일반 스피커", "헤드셋", "USB 스피커", "이어셋"}) {
    if (text.starts_with(label)) {
      prefix = std::string(label) + " 적용: ";
      break;
    }
  }
  // Tested before the missing-device case, so that a text matching both is explained as
  // overlapping outputs.
  if (contains(text, "같은 출력")) {
    return prefix + "모드별 출력 장치 지정이 겹쳐 적용하지 못했습니다. 장치 설정에서 각 모드의 출력을 확인하세요.";
  }
  if (contains(text, "장치") && (contains(text, "없") || contains(text, "찾지 못"))) {
    return prefix + "적용 대상 장치를 확인하지 못했습니다. 연결 상태와 선택한 장치를 확인한 뒤 다시 적용하세요.";
  }
  // The test is negated: a text with both "볼륨" and "범위" passes on to the last return, which
  // carries no mode prefix, and everything else gets the general sentence.
  if (!contains(text, "볼륨") || !contains(text, "범위")) {
    return prefix +
           "장치 적용 또는 결과 확인에 실패했습니다. 연결 상태와 선택한 장치를 확인하세요. 확인된 상세 이유는 진단 로그에 보존했습니다.";
  }
  return "볼륨 입력값이 허용 범위를 벗어났습니다. 0~100으로 수정하세요.";
}

// --- memory and lines ----------------------------------------------------------

std::string ReadableAudioLog::deviceName(const std::string& key) const {
  auto it = deviceNames_.find(key);
  // A key that was never remembered, or was lost when the map was cleared, gives the placeholder
  // name.
  return it == deviceNames_.end() ? kUnknownDeviceName : it->second;
}

void ReadableAudioLog::rememberDevice(const std::string& key, const std::string& name, bool limited) {
  // The whole map is dropped instead of single entries; names return as later records mention
  // them. The summary passes false, because a clear in the middle of its device list would lose
  // names that its next lines need.
  if (limited && deviceNames_.size() > kMaxDeviceNames) deviceNames_.clear();
  deviceNames_[key] = name;
}

std::string ReadableAudioLog::processRole(const std::string& pid) const {
  // The key is the pid as text, as process.start stored it. An unknown pid reads as the general
  // program name.
  auto it = processRoles_.find(pid);
  return it == processRoles_.end() ? "프로그램" : it->second;
}

std::string ReadableAudioLog::readableDefault(const json::Value* defaults, std::string_view flow) const {
  std::string names[3];
  const char* const roles[] = {"console", "multimedia", "communications"};
  for (int i = 0; i < 3; i++) {
    const json::Value* v = nullptr;
    // The keys have the form "output/console". When defaults is missing or not an object, the
    // three names are all "대상 없음" and collapse into one.
    if (defaults != nullptr && defaults->isObject()) v = defaults->find(std::string(flow) + "/" + roles[i]);
    const std::string key = readableString(v);
    names[i] = key.empty() || key == "none" ? "대상 없음" : deviceName(key);
  }
  // Names are compared, not keys, so different endpoints that share a name are also shown as one.
  if (names[0] == names[1] && names[1] == names[2]) return names[0];
  return "일반용: " + names[0] + " / 음악·게임: " + names[1] + " / 통화: " + names[2];
}

// Writes, in this order, the mode overview, the device counts, a line per mode, the current
// defaults, a line per device and a closing note.
void ReadableAudioLog::linesOfSummary(const json::Value& fields, std::vector<std::string>& out) {
  const std::vector<ModeChoice> choices = modeChoices(fields);
  std::string summary = "[장치 요약] 자동 판별 결과 · ";
  for (size_t i = 0; i < choices.size(); i++) {
    if (i > 0) summary += " / ";
    // An output decides first; an input alone is reported as such, and neither means that the
    // output is unconfirmed.
    const char* state = present(choices[i].output)  ? "출력 확인"
                        : present(choices[i].input) ? "입력만 확인"
                                                    : "출력 미확인";
    summary += choices[i].label + ": " + state;
  }
  out.push_back(summary);

  if (isTrue(field(fields, "first_observation"))) {
    out.push_back(format("[장치 확인] 실행 후 처음 확인한 장치: 출력 %v개 / 마이크·입력 %v개 (활성 오디오 장치 %v개)",
                         fieldValue(fields, "output_count"), fieldValue(fields, "input_count"),
                         fieldValue(fields, "active_count")));
  } else {
    out.push_back(format("[장치 확인] 활성 오디오 장치 %v개 (출력 %v개 / 입력 %v개)",
                         fieldValue(fields, "active_count"), fieldValue(fields, "output_count"),
                         fieldValue(fields, "input_count")));
  }

  for (const ModeChoice& c : choices) {
    const char* found = present(c.output) ? "감지됨" : present(c.input) ? "입력만 감지됨" : "대상 감지 안 됨";
    out.push_back("[자동 판별] " + c.label + ": " + found + " · 출력: " + readableDevice(c.output) +
                  " · 입력: " + readableDevice(c.input));
  }

  std::vector<const json::Value*> devices;
  if (const json::Value* list = field(fields, "devices"); list != nullptr && list->isArray()) {
    for (const json::Value& d : list->items()) {
      // Entries that are not objects are skipped here, so the loops below can call find on the
      // rest. The pointers refer into fields.
      if (d.isObject()) devices.push_back(&d);
    }
  }
  const json::Value* defaults = field(fields, "defaults");
  if (present(defaults)) {
    // Names must be stored before the two lines below, since readableDefault looks up endpoint
    // keys in the memory; otherwise a first summary would show placeholders for devices it lists
    // itself.
    for (const json::Value* d : devices) rememberDevice(readableString(d->find("endpoint")), readableDevice(d), false);
    out.push_back("[현재 기본 장치] 현재 Windows 기본 출력: " + readableDefault(defaults, "output"));
    out.push_back("[현재 기본 장치] 현재 Windows 기본 마이크·입력: " + readableDefault(defaults, "input"));
  }
  for (const json::Value* d : devices) {
    const std::string name = readableDevice(d);
    // Stored here as well, for a record without defaults, where the block above is skipped.
    rememberDevice(readableString(d->find("endpoint")), name, false);
    const json::Value* flow = d->find("flow");
    // A missing or different flow is shown as a sound output.
    const bool input = flow != nullptr && flow->isString() && flow->stringValue() == "input";
    out.push_back("[장치 확인] " + std::string(input ? "마이크·입력" : "소리 출력") + ": " + name +
                  (isTrue(d->find("usb")) ? " · USB" : ""));
  }
  out.push_back(
      "[참고] 위 결과는 Windows 활성 장치 기준의 자동 판별입니다. 감지 안 됨은 연결되지 않았다는 확정이 아닙니다. 수동 지정과 실제 물리 장치 확인은 별도입니다.");
}

// One handler per event name. Each turns the record's fields into readable
// lines and keeps what later lines need to know (process roles, running
// applies, device names) in the log's memory.
const std::map<std::string_view, ReadableAudioLog::Handler>& ReadableAudioLog::handlers() {
  using Lines = std::vector<std::string>;
  // Built once, on first use. Handlers receive the log by reference and change its memory, so they
  // run under memoryLock. A new event needs an entry here, and its tag should be known to
  // readableStatus or it is shown as "진행".
  static const std::map<std::string_view, Handler> table = {
      {"log.open",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back(
             "[안내] 이 파일은 사용자를 위한 기록입니다. 자세한 분석 내용은 Tonvari.diagnostic.log에서 확인하세요.");
       }},
      {"process.start",
       [](ReadableAudioLog& log, int64_t, const json::Value& fields, Lines& out) {
         const std::string label = roleLabel(fieldText(fields, "command"));
         // Cleared before the insertion, so the process that is starting now keeps its role.
         if (log.processRoles_.size() > kMaxProcessRoles) log.processRoles_.clear();
         log.processRoles_[fieldText(fields, "pid")] = label;
         out.push_back(format("[시작] %s 실행 · 버전 %v · 빌드 %v", label, fieldValue(fields, "product_version"),
                              fieldValue(fields, "build")));
       }},
      {"process.exit",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back("[완료] 프로그램 실행이 종료됨 · 장치·서버 작업의 성공 여부는 각각의 확인 결과를 따릅니다.");
       }},
      {"process.config",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         out.push_back("[시작 설정] 시작 모드: " + modeOf(fields, "startup_mode") +
                       " · 자동 적용: " + (isTrue(field(fields, "auto_apply")) ? "사용" : "안 함"));
         out.push_back("[설정 출처] " + configSourceText(fieldText(fields, "config_source_observed")));
       }},
      {"config.read.failed",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back(
             "[설정 읽기 실패] 설정 파일 형식이나 접근 권한을 확인하세요. 설정 파일은 바꾸지 않았고 자동 적용과 설정 덮어쓰기를 중단했습니다. 자세한 원인은 진단 로그에서 확인하세요.");
       }},
      {"app.apply.begin",
       [](ReadableAudioLog& log, int64_t operation, const json::Value& fields, Lines& out) {
         const std::string mode = modeOf(fields, "mode");
         if (log.runningApplies_.size() > kMaxRunningApplies) log.runningApplies_.clear();
         // The key joins pid and operation, for example "4120/7". app.apply.end builds the same
         // key to find the mode, because its record is not asked for one.
         log.runningApplies_[fieldText(fields, "pid") + "/" + std::to_string(operation)] = mode;
         out.push_back(format("[적용 시작 #%d] %s · %s", operation, mode, triggerText(fieldText(fields, "trigger"))));
         // An absent or null input is an expected case with its own wording, which says that the
         // current input device stays. A missing output falls to the general "not detected" text
         // of readableDevice.
         const json::Value* input = field(fields, "resolved_input");
         out.push_back("  적용 대상 · 출력: " + readableDevice(field(fields, "resolved_output")) + " (" +
                       selectionText(field(fields, "configured_output_signature")) + ") / 입력: " +
                       (present(input) ? readableDevice(input) : std::string("적용 대상 없음 · 현재 입력 장치 유지")) +
                       " (" + selectionText(field(fields, "configured_input_signature")) + ")");
         const json::Value* before = field(fields, "defaults_before");
         out.push_back("  적용 전 기본 장치 · 출력: " + log.readableDefault(before, "output") +
                       " / 입력: " + log.readableDefault(before, "input"));
       }},
      {"app.apply.end",
       [](ReadableAudioLog& log, int64_t operation, const json::Value& fields, Lines& out) {
         // Used when no begin is remembered for this key, for instance after the map was cleared.
         std::string mode = "장치 설정";
         const std::string key = fieldText(fields, "pid") + "/" + std::to_string(operation);
         if (auto it = log.runningApplies_.find(key); it != log.runningApplies_.end()) {
           // Copied before the erase, which destroys the stored text. Erasing leaves just the
           // applies that have not ended in the map.
           mode = it->second;
           log.runningApplies_.erase(it);
         }
         if (isTrue(field(fields, "success"))) {
           out.push_back(format("[적용 완료 #%d] %s · 처리 성공", operation, mode));
           const json::Value* after = field(fields, "defaults_after");
           out.push_back("  적용 후 기본 장치 · 출력: " + log.readableDefault(after, "output") +
                         " / 입력: " + log.readableDefault(after, "input"));
         } else {
           // The tag contains "실패", so readableStatus hands this text to readableFailure, which
           // reads the mode from its start and picks a sentence by the words of the error.
           out.push_back(format("[적용 실패 #%d] %s · %s · 상세 원인은 진단 로그에서 확인하세요.", operation, mode,
                                fieldText(fields, "error")));
         }
       }},
      {"app.input_skipped",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         out.push_back(
             "[안내] " + modeOf(fields, "mode") +
             " · 마이크 자동 감지 대상 없음 · 입력 볼륨·음소거 적용을 건너뛰었습니다. 출력 처리는 계속합니다.");
       }},
      {"app.volume", [](ReadableAudioLog&, int64_t operation, const json::Value& fields,
                        Lines& out) { out.push_back(volumeLine(fields, operation)); }},
      {"program.start.result",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         const std::string requested = fieldText(fields, "requested_mode");
         const std::string applied = fieldText(fields, "applied_mode");
         // Success in the requested mode writes no line here; a failure or a different applied
         // mode does.
         if (!isTrue(field(fields, "success"))) {
           out.push_back("[시작 자동 적용 실패] " + readableMode(requested) + " · " + fieldText(fields, "error"));
         } else if (applied != requested) {
           out.push_back("[시작 모드 변경] " + readableMode(requested) + " 대신 " + readableMode(applied) + " 적용");
         }
       }},
      {"inventory.summary",
       [](ReadableAudioLog& log, int64_t, const json::Value& fields, Lines& out) { log.linesOfSummary(fields, out); }},
      {"inventory.change",
       [](ReadableAudioLog& log, int64_t, const json::Value& fields, Lines& out) {
         const std::string before = fieldText(fields, "before");
         const std::string after = fieldText(fields, "after");
         // The entry has the form "flow:name", and the name starts after the first colon, so
         // further colons stay part of it. It is remembered before any return, so that later
         // default-change lines can show the name.
         if (size_t colon = after.find(':'); !after.empty() && colon != std::string::npos) {
           log.rememberDevice(fieldText(fields, "endpoint"), after.substr(colon + 1), true);
         }
         if (before.empty()) return;
         // An endpoint that left the inventory has an empty "after", so its text comes from
         // "before". The flow prefix is then cut: "output:A" loses 7 characters and shows "A".
         std::string_view shown = after.empty() ? before : after;
         if (shown.starts_with("output:")) shown.remove_prefix(7);
         if (shown.starts_with("input:")) shown.remove_prefix(6);
         out.push_back("[장치 목록 변경] " + std::string(shown) + " · " +
                       (after.empty() ? "활성 목록에서 사라짐" : "활성 목록에 추가됨") +
                       " (물리적 연결·해제 시각은 알 수 없음)");
       }},
      {"default.change", &ReadableAudioLog::linesOfDefaultChange},
      {"default.notification", &ReadableAudioLog::linesOfDefaultChange},
      {"device.headset_observed",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         out.push_back(format(
             "[장치 확인] %s 인식 확인 시각 · %s · 시작 후 %v초 · %s · 실제 물리 연결 시각은 알 수 없음",
             isTrue(field(fields, "usb_confirmed")) ? "USB 헤드셋" : "헤드셋 (USB 여부 미확인)",
             fieldText(fields, "name"), fieldValue(fields, "elapsed_seconds"),
             isTrue(field(fields, "first_inventory")) ? "첫 장치 검색에서 이미 확인됨" : "첫 검색 이후 새로 확인됨"));
       }},
      {"startup.guard.begin",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         out.push_back(format(
             "[안내] %s 즉시 적용 후 시작 모드를 보호합니다 · 시작 적용 요청부터 %v초 동안만 관찰 · 직접 전환하면 보호 중단",
             modeOf(fields, "mode"), fieldValue(fields, "seconds")));
       }},
      {"startup.guard.error",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back(
             "[안내] 장치 확인 오류로 시작 모드 보호를 중단했습니다. 현재 장치 유지 · 자세한 원인은 진단 로그에서 확인하세요.");
       }},
      {"startup.guard.default_observed",
       [](ReadableAudioLog& log, int64_t, const json::Value& fields, Lines& out) {
         out.push_back(
             format("[기본 장치 변경 감지] 보호 중 기본 출력 관측: %s · 시작 후 %v초 · 변경 원인은 확정할 수 없음",
                    log.readableDefault(field(fields, "defaults"), "output"), fieldValue(fields, "elapsed_seconds")));
       }},
      {"startup.guard.restore_request",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         out.push_back(format(
             "[요청] %s 복원 요청 · 출력: %s · 시작 후 %v초 · 헤드셋으로 판별된 기본 출력 변경을 확인해 시작 설정 복원",
             modeOf(fields, "mode"), readableDevice(field(fields, "output")), fieldValue(fields, "elapsed_seconds")));
       }},
      {"startup.guard.restore_result",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         if (isTrue(field(fields, "success"))) {
           out.push_back(format("[완료] %s 기본 장치 복원 확인 · 시작 후 %v초 · 볼륨·음소거 값 유지",
                                modeOf(fields, "mode"), fieldValue(fields, "elapsed_seconds")));
         } else {
           out.push_back(
               "[안내] 시작 모드 복원을 확인하지 못했습니다. 같은 상태에 반복 요청하지 않습니다. 직접 전환하거나 자세한 진단 로그를 확인하세요.");
         }
       }},
      {"startup.guard.expired",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back("[완료] 시작 모드 보호 시간이 끝났습니다. 이후에는 기본 장치를 강제로 복원하지 않습니다.");
       }},
      {"startup.guard.cancelled",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back(
             "[취소] 직접 전환·설정 변경 또는 종료 요청으로 시작 모드 보호를 중단했습니다. 이후 자동 복원 없음.");
       }},
      {"store.pending", [](ReadableAudioLog&, int64_t, const json::Value& fields,
                           Lines& out) { out.push_back(storePendingLine(fields)); }},
      {"store.confirmed",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         // An unchanged setting is told apart because nothing was saved in that case.
         if (fieldText(fields, "status") == "nochange") {
           out.push_back("[완료] 서버 설정이 기존 값과 같음이 확인됨 · 추가 저장 없음 · PC 적용 확인은 별도");
         } else {
           out.push_back(format(
               "[완료] 서버 저장 확인됨 · 서버 %v대의 성공 응답을 지금 확인함 · 실제 서버 처리 시각과 PC 적용 확인은 별도",
               fieldValue(fields, "server_count")));
         }
       }},
      {"store.rejected",
       [](ReadableAudioLog&, int64_t, const json::Value& fields, Lines& out) {
         out.push_back(
             "[" + std::string(fieldText(fields, "status") == "cancelled" ? "취소" : "거절") +
             "] 매장 관리 프로그램이 서버 미접수를 확인했습니다. 설정 저장 없음 · 편집 내용 유지 · 원인을 확인한 뒤 저장 버튼으로 다시 요청하세요. 자동 재전송은 하지 않습니다.");
       }},
      {"store.reply_id_mismatch",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back(
             "[확인 대기] 저장 응답의 요청 번호가 처음 요청과 달라 결과를 확정하지 않았습니다. 편집 내용과 처음 요청 번호를 유지합니다.");
       }},
      {"store.original_result_unconfirmed",
       [](ReadableAudioLog&, int64_t, const json::Value&, Lines& out) {
         out.push_back(
             "[확인 대기] 응답 요청 번호는 일치하지만 처음 요청의 저장 결과는 미확인입니다. 최신 상태 조회만으로 미접수나 저장 실패를 단정하지 않습니다.");
       }},
  };
  return table;
}

void ReadableAudioLog::linesOfDefaultChange(ReadableAudioLog& log, int64_t operation, const json::Value& fields,
                                            std::vector<std::string>& out) {
  // The program's own switches (an operation number) are told by their apply lines.
  const std::string role = fieldText(fields, "role");
  const std::string before = fieldText(fields, "before");
  // Changes during an apply are skipped, as are first readings, which have no "before". Of the
  // three roles only multimedia is told, so a switch that moves all of them gives one line for its
  // flow instead of three.
  if (operation != 0 || !role.ends_with("/multimedia") || before.empty()) return;
  out.push_back("[기본 장치 변경 감지] 음악·게임 " + std::string(role.starts_with("input/") ? "입력" : "출력") + ": " +
                log.deviceName(before) + " → " + log.deviceName(fieldText(fields, "after")) +
                " (변경 원인은 이 알림만으로 확정할 수 없음)");
}

std::vector<std::string> ReadableAudioLog::lines(std::string_view event, int64_t operation, const json::Value& fields) {
  std::vector<std::string> out;
  // An event without a handler gives an empty list, which the caller takes as nothing to write.
  // Some handlers also leave it empty.
  if (auto it = handlers().find(event); it != handlers().end()) it->second(*this, operation, fields, out);
  return out;
}

// --- the file -----------------------------------------------------------------

std::string audioUserLogPath() { return joinPath(dirName(core::currentDiagnosticLogPath()), core::kUserLogName); }

namespace {

// One record's entries, kept for the file.
struct UserEntries {
  int64_t date = 0;  // yyyymmdd in the fixed zone
  // The calendar day behind date, kept so that a date line can be composed later, when a batch is
  // written.
  CivilTime day;
  std::string text;
};

std::string dateLine(const CivilTime& day) {
  // The leading line break leaves a blank line between two days.
  return format("\r\n%d년 %d월 %d일 · 한국 시간\r\n", day.year, day.month, day.day);
}

// Entries kept by the LogBatch of this thread, made for its first entry and
// deleted when they are written: the thread-local value is a plain pointer,
// so that a thread's end runs no destructor of ours.
struct KeptUserEntries {
  std::vector<UserEntries> entries;
  // The sum of the text sizes in entries, compared with the batch limit; it goes back to 0
  // whenever entries is emptied.
  size_t bytes = 0;
};
// Owned by the thread that made it, so the flush has to run on that same thread to write and free
// the entries.
thread_local KeptUserEntries* keptOfThread = nullptr;

// A write of the user log that failed, for the diagnostic log once the
// user log's locks are released.
struct FailedWrite {
  std::string path;
  Error error;
};

// Writes entries in one append, with a date line wherever the date differs
// from the one before; a new or empty file starts with the header. Hold
// memoryLock. A failed write loses these entries and is returned.
std::optional<FailedWrite> writeUserEntries(ReadableAudioLog& log, const std::vector<UserEntries>& entries) {
  if (entries.empty()) return std::nullopt;
  // The first entry's date line is left out of tail, because whether it is needed depends on the
  // state of the file. Date lines between later entries are added in the loop.
  std::string tail = entries[0].text;
  for (size_t i = 1; i < entries.size(); i++) {
    if (entries[i].date != entries[i - 1].date) tail += dateLine(entries[i].day);
    tail += entries[i].text;
  }
  const std::string first = dateLine(entries[0].day);
  // An empty file has no date line yet, so this text includes one even when lastDate already
  // equals the first entry's date.
  const std::string whenEmpty = std::string(kReadableHeader) + first + tail;
  // With lastDate 20240309 and entries dated 20240309 and 20240310, the text is the first entry, a
  // date line for the 10th and the second entry.
  const std::string text = entries[0].date != log.lastDate ? first + tail : tail;

  const std::string path = audioUserLogPath();
  std::lock_guard<std::mutex> file(fileLock());
  Error e = core::appendLogLines(path, text, whenEmpty);
  log.lastDate = entries.back().date;
  if (e) return FailedWrite{path, std::move(e)};
  return std::nullopt;
}

// The failed writes of the user log are recorded in the diagnostic log as
// its records are limited: one a second at the most, the next one counting
// the failures left unrecorded. A disk that refuses every write so leaves a
// trace without filling the diagnostic log.
void recordFailedWrite(const std::optional<FailedWrite>& failed) {
  // Call this without memoryLock: the record below reaches appendReadableAudio through the record
  // observer, which takes that non-recursive mutex and would deadlock.
  if (!failed) return;
  static std::mutex mu;
  static core::RecordLimiter limiter(1);
  // Nullopt means that this failure is not recorded now. A value means that it is, and counts the
  // failures left out since the last record, 0 if there were none.
  std::optional<int64_t> unreported;
  {
    std::lock_guard<std::mutex> lock(mu);
    unreported = limiter.admit("user_log.write.failed", platform::now());
  }
  if (!unreported) return;
  json::Value fields = json::Value::object();
  fields.set("path", failed->path);
  fields.set("error", failed->error.text());
  if (*unreported > 0) fields.set("unreported_failures", *unreported);
  // The record has no line of the user log, so that it cannot fail again.
  core::audioDiagnosticRecord("user_log.write.failed", 0, platform::now(), fields);
}

// appendReadableAudio under memoryLock.
std::optional<FailedWrite> appendReadableLocked(std::string_view name, int64_t operation, const Time& at,
                                                const json::Value& fields) {
  // Held from the handler to the append, so the remembered names and the last date cannot change
  // between composing a text and writing it.
  std::lock_guard<std::mutex> memory(memoryLock());
  ReadableAudioLog& log = processLog();
  // Runs the handler for its effect on the memory too: it may store a device name and still return
  // no lines.
  const std::vector<std::string> lines = log.lines(name, operation, fields);
  if (lines.empty()) return std::nullopt;
  // Looked up after the handler has run, so that the line of process.start already carries the
  // role it has just stored.
  const std::string role = log.processRole(readableString(fields.isObject() ? fields.find("pid") : nullptr));

  UserEntries entries;
  entries.day = civilAt(at, kKoreaOffsetSeconds);
  // The date as one comparable number: 9 March 2024 gives 20240000 + 300 + 9 = 20240309.
  entries.date = static_cast<int64_t>(entries.day.year) * 10000 + entries.day.month * 100 + entries.day.day;
  const std::string clock = readableClock(at);
  for (const std::string& line : lines) {
    ReadableEntry entry = readableStatus(line);
    // Restores the number that readableStatus cut from the tag and adds it to untagged detail
    // lines as well. For operation 7, "[적용 시작 #7] 헤드셋" ends up as "요청 | 프로그램 · 작업 7 · 헤드셋" after
    // the clock.
    if (operation != 0) entry.text = format("작업 %d · %s", operation, entry.text);
    entries.text += format("%s | %s | %s · %s\r\n", clock, entry.status, role, entry.text);
  }
  if (core::logBatchActive()) {
    if (keptOfThread == nullptr) keptOfThread = new KeptUserEntries;
    keptOfThread->bytes += entries.text.size();
    keptOfThread->entries.push_back(std::move(entries));
    // Below 1 MiB the entries wait for the flush. From that size on they are written early, so a
    // long batch cannot grow without bound, and the emptied holder serves the rest of the batch.
    if (keptOfThread->bytes < (size_t{1} << 20)) return std::nullopt;
    std::optional<FailedWrite> failed = writeUserEntries(log, keptOfThread->entries);
    keptOfThread->entries.clear();
    keptOfThread->bytes = 0;
    return failed;
  }
  return writeUserEntries(log, {std::move(entries)});
}

}  // namespace

void flushReadableAudioBatch() {
  // Takes ownership and clears the thread's pointer first, so that a record made during this flush
  // starts a new holder instead of touching this one. The old holder is freed on return.
  std::unique_ptr<KeptUserEntries> kept(std::exchange(keptOfThread, nullptr));
  if (!kept) return;
  std::optional<FailedWrite> failed;
  {
    std::lock_guard<std::mutex> memory(memoryLock());
    failed = writeUserEntries(processLog(), kept->entries);
  }
  // Placed after the block so that memoryLock is free again when the failure is recorded.
  recordFailedWrite(failed);
}

void appendReadableAudio(std::string_view name, int64_t operation, const Time& at, const json::Value& fields) {
  // The inner call has released its locks by the time its result is passed on, so a failure record
  // can come back through this function.
  recordFailedWrite(appendReadableLocked(name, operation, at, fields));
}

Error openAudioUserLog() {
  const std::string path = audioUserLogPath();
  std::error_code ec;
  const bool exists = fs::exists(pathFromUtf8(path), ec);
  if (ec) return Error(ec.message());
  // With no file yet, a log.open record is sent through the normal path to create it with the
  // header and a short notice before Notepad is started. If the existence check itself fails, its
  // error has already been returned.
  if (!exists) {
    json::Value fields = json::Value::object();
    fields.set("pid", platform::processId());
    appendReadableAudio("log.open", 0, platform::now(), fields);
  }
  return platform::openWithNotepad(path);
}

void resetReadableLogForTesting() {
  std::lock_guard<std::mutex> memory(memoryLock());
  // Replaces the remembered names, roles and applies, and the last date. Entries that a thread's
  // batch still keeps are not touched.
  processLog() = ReadableAudioLog();
}

}  // namespace tonvari::diagnostics
