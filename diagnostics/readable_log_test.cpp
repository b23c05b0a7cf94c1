/*
 * Checks the readable user log at three levels. The text helpers and ReadableAudioLog are called
 * directly with literal strings and JSON records, so their wording is pinned without touching a
 * file. The fixture tests go through appendReadableAudio or core::audioDiagnosticRecord and
 * compare what lands in Tonvari.log, including its header, date headers, rotation, batching and
 * forked writers. The file-level functions share one memory per process, which remembers roles,
 * device names, running applies and the last date, so the fixture resets it around each test.
 */
#include "diagnostics/readable_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// Several writing processes are forked; the Windows build tests them with
// separate processes under Wine (tests/wine/log_append_test.sh).
#if __has_include(<sys/wait.h>)
#define TONVARI_HAS_FORK 1
#include <sys/wait.h>
#include <unistd.h>
#else
// Without fork and waitpid the concurrent writer test is still listed, but its body becomes a
// skip.
#define TONVARI_HAS_FORK 0
#endif

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "core/diagnostic_log.h"
#include "core/test_support.h"
#include "platform/sim/shell_open_sim.h"
#include "platform/system.h"
#include "support/format.h"

namespace tonvari::diagnostics {
namespace {

using core::testing::LogFixture;
using core::testing::readFile;
using core::testing::writeFile;

// 2026-12-18 00:30:00 in Korea, given in UTC (the zone a PC may run in).
constexpr int64_t kHalfPastMidnight = 1797521400;
// This is 41400 seconds (11.5 hours) after kHalfPastMidnight, so both instants share one Korean
// date and one date header. Adding 86400 moves to 19 December and must produce a new header.
constexpr int64_t kNoon = 1797562800;  // 2026-12-18 12:00:00 in Korea

// The offset is in seconds east of UTC and changes the zone the Time carries, not the instant:
// 32400 is Korea's nine hours, -18000 is five hours behind UTC. The readable log must give the
// same text for either.
Time at(int64_t unixSeconds, int32_t offset = 0) { return Time::fromUnixNanos(unixSeconds * 1000000000, offset); }

// Bad JSON fails the test but still returns a null value. EXPECT is used because ASSERT may not
// appear in a function that returns something.
json::Value parsed(const std::string& text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : json::Value();
}

// Tests that write files need this fixture: the log's memory and the simulated Notepad are global
// to the process, so a remembered role or date from one test would change the lines of the next.
// The plain TEST cases below use a local ReadableAudioLog or the text helpers instead.
class ReadableLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetReadableLogForTesting();
    sim::clearNotepadLaunches();
    sim::failNotepadLaunches(std::nullopt);
  }
  // Runs before log_ is destroyed, and undoes a launch failure that a test has set, so later tests
  // in this process do not inherit it.
  void TearDown() override {
    resetReadableLogForTesting();
    sim::clearNotepadLaunches();
    sim::failNotepadLaunches(std::nullopt);
  }
  // Built from the fixture's folder rather than from audioUserLogPath(), so that the two can be
  // compared as independent answers.
  std::string userLog() const { return log_.dir().file("Tonvari.log"); }

  LogFixture log_;
};

TEST_F(ReadableLogTest, FileHasHeaderDateHeadersAndEntriesWithTheirLineEndings) {
  EXPECT_EQ(audioUserLogPath(), userLog());
  appendReadableAudio("process.start", 0, at(kHalfPastMidnight),
                      parsed(R"({"pid":41,"command":"--settings","product_version":"1.2.7","build":14})"));
  // The offset of 32400 must leave no trace in the text. The signature "auto" gives "자동 판별", the
  // object with "manual" gives "사용자 지정", and a null resolved_input reads as no target with the
  // current input kept. The empty defaults_before becomes "대상 없음" for both directions.
  appendReadableAudio("app.apply.begin", 3, at(kNoon, 32400),
                      parsed(R"({"pid":41,"mode":"headset","trigger":"switcher_button",
                                 "configured_output_signature":"auto",
                                 "configured_input_signature":{"selection":"manual"},
                                 "resolved_output":{"name":"G435"},"resolved_input":null,
                                 "defaults_before":{}})"));
  // This record carries no mode, yet its line says "헤드셋": the mode comes from the begin record
  // remembered for pid 41 and operation 3. The error text is then replaced by the overlap advice.
  appendReadableAudio("app.apply.end", 3, at(kNoon), parsed(R"({"pid":41,"success":false,"error":"같은 출력 장치"})"));
  // Not a listed event: nothing, not even a date header.
  appendReadableAudio("app.default_write", 0, at(kNoon + 86400), parsed(R"({"pid":41})"));
  // The Korean date has changed, so a second date header comes first. Pid 41 is still shown as "설정
  // 창", the role learned from its process.start record, which shows that roles outlive a change of
  // date.
  appendReadableAudio("process.exit", 0, at(kNoon + 86400), parsed(R"({"pid":41})"));

  EXPECT_EQ(readFile(userLog()),
            std::string(kReadableHeader) +
                "\r\n2026년 12월 18일 · 한국 시간\r\n"
                "오전 12:30:00 | 시작 | 설정 창 · 설정 창 실행 · 버전 1.2.7 · 빌드 14\r\n"
                "오후 12:00:00 | 요청 | 설정 창 · 작업 3 · 헤드셋 · 전환 창 버튼\r\n"
                "오후 12:00:00 | 진행 | 설정 창 · 작업 3 · 적용 대상 · 출력: G435 (자동 판별) / 입력: 적용 대상 없음 · "
                "현재 입력 장치 유지 (사용자 지정)\r\n"
                "오후 12:00:00 | 진행 | 설정 창 · 작업 3 · 적용 전 기본 장치 · 출력: 대상 없음 / 입력: 대상 없음\r\n"
                "오후 12:00:00 | 실패 | 설정 창 · 작업 3 · 헤드셋 적용: 모드별 출력 장치 지정이 겹쳐 적용하지 "
                "못했습니다. 장치 설정에서 각 모드의 출력을 확인하세요.\r\n"
                "\r\n2026년 12월 19일 · 한국 시간\r\n"
                "오후 12:00:00 | 완료 | 설정 창 · 프로그램 실행이 종료됨 · 장치·서버 작업의 성공 여부는 각각의 확인 "
                "결과를 따릅니다.\r\n");
  // The header keeps bare LF line ends while date headers and entries end in CRLF. Code that
  // splits the file into lines has to cope with both.
  EXPECT_EQ(std::string(kReadableHeader).find('\r'), std::string::npos);
}

TEST_F(ReadableLogTest, FullFileIsRotatedAndTheNewOneStartsWithHeaderAndDate) {
  // One byte below the limit. The size that counts is the one found before writing, so the first
  // entry still joins this file although it carries it past the limit.
  writeFile(userLog(), std::string(static_cast<size_t>(core::kDiagnosticLogRotateBytes) - 1, 'x'));
  const json::Value exit = parsed(R"({"pid":7})");
  appendReadableAudio("process.exit", 0, at(kNoon), exit);
  EXPECT_FALSE(std::filesystem::exists(userLog() + ".1"));
  // The log has reached 8 MiB now (the entry made it longer): the next write rotates.
  appendReadableAudio("process.exit", 0, at(kNoon), exit);
  ASSERT_TRUE(std::filesystem::exists(userLog() + ".1"));
  const std::string fresh = readFile(userLog());
  // Searching backwards from position 0 makes this a test for a prefix. The date header has to
  // appear again although this process already wrote the same date, because that copy went away
  // with the rotated file.
  EXPECT_EQ(fresh.rfind(std::string(kReadableHeader) + "\r\n2026년 12월 18일 · 한국 시간\r\n오후 12:00:00 | 완료 |", 0),
            0u)
      << fresh;
}

TEST_F(ReadableLogTest, AnEntryAfterATornDateHeaderStartsOnANewLine) {
  // A write that failed on a full disk left the date header in pieces.
  writeFile(userLog(), std::string(kReadableHeader) + "\r\n2026년 12월");
  // The file ends without a line break, so a CRLF is written first to close the torn line. The
  // usual empty line and a complete date header follow. Pid 7 has no remembered role, hence
  // "프로그램".
  appendReadableAudio("process.exit", 0, at(kNoon), parsed(R"({"pid":7})"));
  EXPECT_EQ(readFile(userLog()), std::string(kReadableHeader) +
                                     "\r\n2026년 12월\r\n"
                                     "\r\n2026년 12월 18일 · 한국 시간\r\n"
                                     "오후 12:00:00 | 완료 | 프로그램 · 프로그램 실행이 종료됨 · 장치·서버 작업의 "
                                     "성공 여부는 각각의 확인 결과를 따릅니다.\r\n");
}

// The records of one batch reach both logs when it ends, as they would have
// one by one: header and date lines included.
TEST_F(ReadableLogTest, ABatchWritesItsRecordsWhenItEnds) {
  // Goes through the diagnostic log's entry point, so each call produces a record in both logs.
  auto write = [](int64_t operation, int64_t when) {
    json::Value fields = json::Value::object();
    fields.set("mode", "headset");
    core::audioDiagnosticRecord("app.input_skipped", operation, at(when), fields);
  };
  write(1, kNoon);
  write(2, kNoon + 86400);
  // The unbatched output serves as the reference. Both files and the memory are then cleared so
  // that the batched run starts from the same state and has to write its header and date lines
  // itself.
  const std::string userOneByOne = readFile(userLog());
  std::vector<std::string> recordsOneByOne = core::testing::linesIn(log_.logPath());
  std::filesystem::remove(userLog());
  std::filesystem::remove(log_.logPath());
  resetReadableLogForTesting();
  {
    core::LogBatch outer;
    write(1, kNoon);
    {
      // The end of a nested batch must not write anything. Both logs stay absent until the
      // outermost batch ends, and the records then appear in the order they were made.
      core::LogBatch inner;
      write(2, kNoon + 86400);
    }
    EXPECT_FALSE(std::filesystem::exists(userLog()));
    EXPECT_FALSE(std::filesystem::exists(log_.logPath()));
  }
  // The user log can be compared byte for byte because its clock times come from the Time passed
  // in. The diagnostic records carry their time of writing, so below just their operation numbers
  // are compared.
  EXPECT_EQ(readFile(userLog()), userOneByOne);
  std::vector<std::string> records = core::testing::linesIn(log_.logPath());
  ASSERT_EQ(records.size(), 2u);
  // The same records but for the times they were written.
  for (size_t i = 0; i < 2; i++) {
    // The first 11 characters are the prefix "audio.diag " with its space; the JSON object starts
    // right after it.
    Result<json::Value> a = json::parse(std::string_view(records[i]).substr(11));
    Result<json::Value> b = json::parse(std::string_view(recordsOneByOne[i]).substr(11));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->find("operation")->numberText(), b->find("operation")->numberText());
  }
  // Another thread's record is not held by this thread's batch.
  {
    core::LogBatch batch;
    // The thread is joined while the batch is still open, so a third line at this point proves
    // that the record was written at once. The other two lines are those of the batch above.
    std::thread([] {
      json::Value fields = json::Value::object();
      core::audioDiagnosticRecord("process.exit", 0, at(kNoon + 86400), fields);
    }).join();
    EXPECT_EQ(core::testing::linesIn(log_.logPath()).size(), 3u);
  }
}

// A user log that cannot be written (here a folder stands in its place)
// leaves a record in the diagnostic log, at most one a second, with the
// failed writes it did not report.
TEST_F(ReadableLogTest, AFailedWriteIsRecordedInTheDiagnosticLog) {
  // A folder at the log's path makes opening it for writing fail, without depending on permission
  // bits, which a privileged user would bypass.
  std::filesystem::create_directories(userLog());
  auto failures = [&] {
    std::vector<json::Value> out;
    for (json::Value& r : core::testing::recordsIn(log_.logPath())) {
      if (r.find("event")->stringValue() == "user_log.write.failed") out.push_back(r);
    }
    return out;
  };
  const Time start = platform::now();
  for (int i = 0; i < 50; i++) appendReadableAudio("process.exit", 0, at(kNoon), parsed(R"({"pid":7})"));
  // Whole seconds, rounded down. A loop of 0.4 seconds gives 0 and allows at most two records
  // below: one for the first failure and one to spare for the window's edge and the rounding.
  const int64_t seconds = millisBetween(start, platform::now()) / 1000;
  std::vector<json::Value> records = failures();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].find("path")->stringValue(), userLog());
  EXPECT_FALSE(records[0].find("error")->stringValue().empty());
  // Nothing failed before the first record, so the field is left out rather than written as zero.
  EXPECT_EQ(records[0].find("unreported_failures"), nullptr);
  // One record a second at the most: the first of a window, each later one
  // counting the failures since the one before.
  EXPECT_LE(static_cast<int64_t>(records.size()), seconds + 2);
  // Each record stands for its own failure plus those it counts, so the sum cannot exceed the 50
  // attempts. It may be far smaller: failures after the last record wait for a later one, so a
  // quick loop can end with one record and a sum of 1.
  int64_t counted = static_cast<int64_t>(records.size());
  for (const json::Value& r : records) {
    if (const json::Value* n = r.find("unreported_failures")) counted += std::stoll(n->numberText());
  }
  EXPECT_LE(counted, 50);
  // The user log's own lines stay out of the diagnostic log's failures: a
  // writable log again takes the next entry.
  std::filesystem::remove(userLog());
  // No reset comes before this call: an earlier failure must not switch the user log off for the
  // rest of the process.
  appendReadableAudio("process.exit", 0, at(kNoon), parsed(R"({"pid":7})"));
  EXPECT_NE(readFile(userLog()).find("프로그램 실행이 종료됨"), std::string::npos);
}

TEST_F(ReadableLogTest, MissingLogFolderIsCreatedWithMode0755) {
  if (!core::testing::modeBitsKept(log_.dir().path())) GTEST_SKIP() << "the file system keeps no permission bits";
  const std::string folder = log_.dir().file("new/logs");
  core::setDiagnosticLogPathForTesting(folder + "/Tonvari.diagnostic.log");
  // Under this mask a plain mkdir with 0755 would give 0700. Finding 0755 below therefore proves
  // that the mode is set in spite of the process's umask. The old mask is put back before the
  // checks, so a failure cannot leave it behind.
  const mode_t old = ::umask(077);
  appendReadableAudio("process.exit", 0, at(kNoon), parsed(R"({"pid":7})"));
  ::umask(old);
  core::setDiagnosticLogPathForTesting(log_.logPath());
  // Both levels were absent, so the parent folder needs the mode as well as the innermost one.
  for (const std::string& dir : {log_.dir().file("new"), folder}) {
    EXPECT_EQ(core::testing::modeBits(dir), 0755u) << dir;
  }
  EXPECT_NE(readFile(folder + "/Tonvari.log").find("프로그램 실행이 종료됨"), std::string::npos);
}

// Covers the edges of the dial: hour 0 is shown as 12 in the morning and hour 12 as 12 in the
// afternoon. 15:05:09 becomes "오후 03:05:09" with two digits, and 31 minutes before 00:30 falls on
// the previous day at 11:59 in the evening.
TEST(ReadableClock, TwelveHourDialInKoreaTime) {
  EXPECT_EQ(readableClock(at(kHalfPastMidnight)), "오전 12:30:00");
  EXPECT_EQ(readableClock(at(kHalfPastMidnight, -18000)), "오전 12:30:00");
  EXPECT_EQ(readableClock(at(kNoon)), "오후 12:00:00");
  EXPECT_EQ(readableClock(at(kNoon - 1)), "오전 11:59:59");
  EXPECT_EQ(readableClock(at(kNoon + 3 * 3600 + 5 * 60 + 9)), "오후 03:05:09");
  EXPECT_EQ(readableClock(at(kHalfPastMidnight - 31 * 60)), "오후 11:59:00");
}

TEST(ReadableStatus, TagsGiveStatusWordsAndText) {
  struct Case {
    std::string line, status, text;
  };
  // Several tags hold words of more than one status, so the order of matching matters: "적용 시작" is
  // a request and not a start, "시작 모드 변경" is a recovery and not a detected change, and "볼륨 확인"
  // counts as done. An apply failure also has its text turned into advice, while "설정 읽기 실패" keeps
  // its own. Text without a closed tag at its start falls back to "진행"; an unclosed bracket stays
  // in the text.
  const std::vector<Case> cases = {
      {"[적용 시작 #12] 헤드셋 · 전환 창 버튼", "요청", "헤드셋 · 전환 창 버튼"},
      {"  적용 대상 · 출력: A", "진행", "적용 대상 · 출력: A"},
      {"[설정 읽기 실패] 장치가 없음", "실패", "장치가 없음"},
      {"[적용 실패 #3] 헤드셋 · 장치가 없습니다", "실패",
       "헤드셋 적용: 적용 대상 장치를 확인하지 못했습니다. 연결 상태와 선택한 장치를 확인한 뒤 다시 적용하세요."},
      {"[현재 기본 장치] A", "장치 확인", "A"},
      {"[장치 요약] A", "장치 확인", "A"},
      {"[요청] A", "요청", "A"},
      {"[안내] A", "안내", "A"},
      {"[시작 설정] A", "시작", "A"},
      {"[설정 출처] A", "시작", "A"},
      {"[자동 판별] A", "장치 확인", "A"},
      {"[장치 목록 변경] A", "변경 감지", "A"},
      {"[기본 장치 변경 감지] A", "변경 감지", "A"},
      {"[시작 모드 변경] A", "복구", "A"},
      {"[볼륨 확인 #4] A", "완료", "A"},
      {"[적용 완료 #4] A", "완료", "A"},
      {"[확인 대기] A", "확인 대기", "A"},
      {"[일부 완료] A", "일부 완료", "A"},
      {"[거절] A", "거절", "A"},
      {"[취소] A", "취소", "A"},
      {"[참고] A", "진행", "A"},
      {"[] A", "진행", "A"},
      {"[닫히지 않은 태그 A", "진행", "[닫히지 않은 태그 A"},
      {"앞에 [완료] A", "진행", "앞에 [완료] A"},
  };
  for (const Case& c : cases) {
    const ReadableEntry e = readableStatus(c.line);
    EXPECT_EQ(e.status, c.status) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

TEST(ReadableFailure, PrefixAndAdvice) {
  const std::string overlap =
      "모드별 출력 장치 지정이 겹쳐 적용하지 못했습니다. 장치 설정에서 각 모드의 출력을 확인하세요.";
  const std::string missing =
      "적용 대상 장치를 확인하지 못했습니다. 연결 상태와 선택한 장치를 확인한 뒤 다시 적용하세요.";
  // Stands in for details that staff cannot use: the HRESULT in the table below must not appear in
  // the result.
  const std::string generic =
      "장치 적용 또는 결과 확인에 실패했습니다. 연결 상태와 선택한 장치를 확인하세요. 확인된 상세 이유는 진단 로그에 보존했습니다.";
  const std::string volume = "볼륨 입력값이 허용 범위를 벗어났습니다. 0~100으로 수정하세요.";
  // The volume advice needs both the volume and the range word, and it drops the mode prefix; "볼륨
  // 오류" alone gets the generic text. "없는 볼륨 범위" also contains 없, as "장치 없음" does, so the range
  // case has to win over the absent device case. Labels other than the four modes, such as "장치
  // 설정", add no prefix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"USB 스피커 · 같은 출력 장치", "USB 스피커 적용: " + overlap},
      {"일반 스피커 · 장치 없음", "일반 스피커 적용: " + missing},
      {"USB 스피커 · USB 스피커 모드의 활성 출력 장치를 찾지 못했습니다", "USB 스피커 적용: " + missing},
      {"이어셋 · HRESULT=0x80004005", "이어셋 적용: " + generic},
      {"헤드셋 · 볼륨 오류", "헤드셋 적용: " + generic},
      {"헤드셋 · 볼륨 값이 범위 밖", volume},
      {"output · 없는 볼륨 범위", volume},
      {"장치 설정 · 오류 발생", generic},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(readableFailure(text), want) << text;
}

TEST(ReadableFormatting, ModesDevicesAndStrings) {
  // The empty name is the sole one labelled as device settings. Matching is case-sensitive and an
  // unknown name falls back to the plain speaker, as "HEADSET" shows.
  EXPECT_EQ(readableMode(""), "장치 설정");
  EXPECT_EQ(readableMode("usb"), "USB 스피커");
  EXPECT_EQ(readableMode("earset"), "이어셋");
  EXPECT_EQ(readableMode("headset"), "헤드셋");
  EXPECT_EQ(readableMode("speaker"), "일반 스피커");
  EXPECT_EQ(readableMode("HEADSET"), "일반 스피커");

  const json::Value named = parsed(R"({"name":"G435"})");
  const json::Value unnamed = parsed(R"({"name":""})");
  EXPECT_EQ(readableDevice(&named), "G435");
  EXPECT_EQ(readableDevice(&unnamed), "대상 감지 안 됨");
  EXPECT_EQ(readableDevice(nullptr), "대상 감지 안 됨");

  EXPECT_EQ(readableString(nullptr), "");
  // A default-constructed value is JSON null and must read as empty, not as the word null.
  const json::Value null;
  EXPECT_EQ(readableString(&null), "");
  const json::Value broken("a\r\nb");
  // CR and LF are replaced one for one, so the pair leaves two spaces. This keeps a device name
  // from breaking an entry into two lines.
  EXPECT_EQ(readableString(&broken), "a  b");
  const json::Value longName(std::string(300, 'k'));
  EXPECT_EQ(readableString(&longName), std::string(240, 'k'));
  const json::Value number(1.5);
  EXPECT_EQ(readableString(&number), "1.5");
}

// The lines of single records, each from a fresh memory.
TEST(ReadableLines, OneRecord) {
  struct Case {
    std::string event;
    int64_t operation;
    std::string fields;
    std::vector<std::string> lines;
  };
  // Shared by the pending cases. With 3 servers and 1 confirmed, the tag is "일부 완료" even though
  // the status says pending; with 0 confirmed it stays "확인 대기". A count of 0 or 2.5 is no usable
  // number of servers, so the sentence with the counts is dropped, and the one confirmed server
  // beside 2.5 does not make the result partial.
  const std::string pending =
      "매장 서버 저장 결과가 아직 확정되지 않았습니다. 처음 요청의 결과만 확인하며 새 저장을 중복 전송하지 않습니다.";
  // An empty list means that the record is valid but gives no line. A default.change is silent
  // when it belongs to an operation (4 here), concerns the console role, or has no earlier device.
  // Operation 0 leaves the number out of the tag, while 5 gives "#5". Absent fields take defaults:
  // a process.config without a startup mode reads as device settings with automatic apply off.
  const std::vector<Case> cases = {
      {"process.start",
       0,
       R"({"command":"--preview","product_version":"1.2.7","build":14})",
       {"[시작] 미리보기 실행 · 버전 1.2.7 · 빌드 14"}},
      {"process.start",
       0,
       R"({"command":"switcher","product_version":"1.2.7","build":14})",
       {"[시작] 프로그램 실행 · 버전 1.2.7 · 빌드 14"}},
      {"process.config",
       0,
       R"({"startup_mode":"usb","auto_apply":true,"config_source_observed":"built-in-defaults"})",
       {"[시작 설정] 시작 모드: USB 스피커 · 자동 적용: 사용", "[설정 출처] 프로그램 기본 설정"}},
      {"process.config",
       0,
       R"({"startup_mode":"","auto_apply":false,"config_source_observed":"override:GROUP-RESOLUTION-1920x1080.json"})",
       {"[시작 설정] 시작 모드: 장치 설정 · 자동 적용: 안 함", "[설정 출처] 화면 해상도별 설정"}},
      {"process.config",
       0,
       R"({"config_source_observed":"override:PC-012.json"})",
       {"[시작 설정] 시작 모드: 장치 설정 · 자동 적용: 안 함", "[설정 출처] 자리별 설정"}},
      {"process.config",
       0,
       R"({"config_source_observed":"Tonvari.config.json"})",
       {"[시작 설정] 시작 모드: 장치 설정 · 자동 적용: 안 함", "[설정 출처] 저장된 설정"}},
      {"app.volume",
       5,
       R"({"direction":"output","requested":40,"actual":40,"muted":false,"error":""})",
       {"[볼륨 확인 #5] 출력 · 지정: 40% / 확인된 현재 값: 40% · 음소거 해제"}},
      {"app.volume",
       5,
       R"({"direction":"input","requested":"unchanged","actual":72,"muted":true})",
       {"[볼륨 확인 #5] 마이크 · 지정: 변경 안 함 / 확인된 현재 값: 72% · 음소거 켜짐"}},
      {"app.volume",
       5,
       R"({"direction":"output","error":"장치 볼륨 설정 실패"})",
       {"[볼륨 확인 실패 #5] 출력 · 장치 볼륨 설정 실패"}},
      {"app.input_skipped",
       2,
       R"({"mode":"earset"})",
       {"[안내] 이어셋 · 마이크 자동 감지 대상 없음 · 입력 볼륨·음소거 적용을 건너뛰었습니다. 출력 처리는 계속합니다."}},
      {"program.start.result",
       0,
       R"({"success":false,"requested_mode":"headset","error":"실패함"})",
       {"[시작 자동 적용 실패] 헤드셋 · 실패함"}},
      {"program.start.result",
       0,
       R"({"success":true,"requested_mode":"headset","applied_mode":"speaker"})",
       {"[시작 모드 변경] 헤드셋 대신 일반 스피커 적용"}},
      {"program.start.result", 0, R"({"success":true,"requested_mode":"headset","applied_mode":"headset"})", {}},
      {"inventory.change", 0, R"({"endpoint":"k1","before":"","after":"output:G435"})", {}},
      {"inventory.change",
       0,
       R"({"endpoint":"k1","before":"output:G435","after":""})",
       {"[장치 목록 변경] G435 · 활성 목록에서 사라짐 (물리적 연결·해제 시각은 알 수 없음)"}},
      {"inventory.change",
       0,
       R"({"endpoint":"k1","before":"input:Mic","after":"input:Mic 2"})",
       {"[장치 목록 변경] Mic 2 · 활성 목록에 추가됨 (물리적 연결·해제 시각은 알 수 없음)"}},
      {"default.change", 4, R"({"role":"output/multimedia","before":"k1","after":"k2"})", {}},
      {"default.change", 0, R"({"role":"output/console","before":"k1","after":"k2"})", {}},
      {"default.change", 0, R"({"role":"output/multimedia","before":"","after":"k2"})", {}},
      {"default.notification",
       0,
       R"({"role":"input/multimedia","before":"k1","after":"k2"})",
       {"[기본 장치 변경 감지] 음악·게임 입력: 장치 이름 확인 안 됨 → 장치 이름 확인 안 됨 (변경 원인은 이 알림만으로 "
        "확정할 수 없음)"}},
      {"device.headset_observed",
       0,
       R"({"usb_confirmed":false,"name":"Headset","elapsed_seconds":1.2,"first_inventory":true})",
       {"[장치 확인] 헤드셋 (USB 여부 미확인) 인식 확인 시각 · Headset · 시작 후 1.2초 · 첫 장치 검색에서 이미 확인됨 · "
        "실제 물리 연결 시각은 알 수 없음"}},
      {"device.headset_observed",
       0,
       R"({"usb_confirmed":true,"name":"G435","elapsed_seconds":30,"first_inventory":false})",
       {"[장치 확인] USB 헤드셋 인식 확인 시각 · G435 · 시작 후 30초 · 첫 검색 이후 새로 확인됨 · 실제 물리 연결 시각은 "
        "알 수 없음"}},
      {"startup.guard.begin",
       0,
       R"({"mode":"speaker","seconds":90})",
       {"[안내] 일반 스피커 즉시 적용 후 시작 모드를 보호합니다 · 시작 적용 요청부터 90초 동안만 관찰 · 직접 전환하면 "
        "보호 중단"}},
      {"startup.guard.default_observed",
       0,
       R"({"defaults":{"output/console":"none","output/multimedia":"","output/communications":"none"},"elapsed_seconds":12.5})",
       {"[기본 장치 변경 감지] 보호 중 기본 출력 관측: 대상 없음 · 시작 후 12.5초 · 변경 원인은 확정할 수 없음"}},
      {"startup.guard.restore_request",
       0,
       R"({"mode":"speaker","output":{"name":"Speakers"},"elapsed_seconds":3})",
       {"[요청] 일반 스피커 복원 요청 · 출력: Speakers · 시작 후 3초 · 헤드셋으로 판별된 기본 출력 변경을 확인해 시작 설정 "
        "복원"}},
      {"startup.guard.restore_result",
       0,
       R"({"success":true,"mode":"speaker","elapsed_seconds":4})",
       {"[완료] 일반 스피커 기본 장치 복원 확인 · 시작 후 4초 · 볼륨·음소거 값 유지"}},
      {"startup.guard.restore_result",
       0,
       R"({"success":false})",
       {"[안내] 시작 모드 복원을 확인하지 못했습니다. 같은 상태에 반복 요청하지 않습니다. 직접 전환하거나 자세한 진단 "
        "로그를 확인하세요."}},
      {"store.pending",
       0,
       R"({"status":"failed","first_problem_code":"server_roster_mismatch"})",
       {"[확인 대기] 처음 확인한 사유: 매장 관리 프로그램과 대표 서버의 서버 목록 불일치. 담당자가 서버 등록 정보를 대조해야 합니다. 서버에서 "
        "실패·취소 응답을 받았지만 요청 접수 단계는 미확인입니다. 처음 요청의 결과를 확인하세요. 새 저장은 보내지 않습니다."}},
      {"store.pending",
       0,
       R"({"status":"pending","server_count":3,"confirmed_servers":1})",
       {"[일부 완료] 서버 3대 중 1대 성공 응답 · 나머지 확인 대기. " + pending}},
      {"store.pending",
       0,
       R"({"status":"pending","server_count":3,"confirmed_servers":0,
                              "first_problem_code":"edit_baseline_conflict"})",
       {"[확인 대기] 처음 확인한 사유: 편집 기준과 서버 설정이 달라졌다는 응답. 편집 내용을 보존하고 처음 요청의 결과를 먼저 "
        "확인하세요. 서버 3대 중 0대 성공 응답 · 나머지 확인 대기. " +
        pending}},
      {"store.pending", 0, R"({"status":"partial","server_count":0})", {"[일부 완료] " + pending}},
      {"store.pending",
       0,
       R"({"status":"pending","server_count":2.5,"confirmed_servers":1})",
       {"[확인 대기] " + pending}},
      {"store.confirmed",
       0,
       R"({"status":"nochange"})",
       {"[완료] 서버 설정이 기존 값과 같음이 확인됨 · 추가 저장 없음 · PC 적용 확인은 별도"}},
      {"store.confirmed",
       0,
       R"({"status":"saved","server_count":4})",
       {"[완료] 서버 저장 확인됨 · 서버 4대의 성공 응답을 지금 확인함 · 실제 서버 처리 시각과 PC 적용 확인은 별도"}},
      {"store.rejected",
       0,
       R"({"status":"cancelled"})",
       {"[취소] 매장 관리 프로그램이 서버 미접수를 확인했습니다. 설정 저장 없음 · 편집 내용 유지 · 원인을 확인한 뒤 저장 "
        "버튼으로 다시 요청하세요. 자동 재전송은 하지 않습니다."}},
      {"store.rejected",
       0,
       R"({"status":"rejected"})",
       {"[거절] 매장 관리 프로그램이 서버 미접수를 확인했습니다. 설정 저장 없음 · 편집 내용 유지 · 원인을 확인한 뒤 저장 "
        "버튼으로 다시 요청하세요. 자동 재전송은 하지 않습니다."}},
      {"device.notification", 0, R"({"kind":"added"})", {}},
      {"app.intent", 0, R"({})", {}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so a name learned from one record cannot reach another. That is
    // why the default.notification case shows unknown device names for k1 and k2.
    ReadableAudioLog log;
    EXPECT_EQ(log.lines(c.event, c.operation, parsed(c.fields)), c.lines) << c.event << " " << c.fields;
  }
}

TEST(ReadableLines, ApplyBracketNamesTheModeOfItsOwnProcessAndOperation) {
  ReadableAudioLog log;
  // Running applies are kept by process id and operation number together, since separate processes
  // may use the same operation number.
  log.lines("app.apply.begin", 7, parsed(R"({"pid":10,"mode":"usb","trigger":"program_start"})"));
  // Another process's end of the same operation number knows nothing of it.
  EXPECT_EQ(log.lines("app.apply.end", 7, parsed(R"({"pid":11,"success":false,"error":"x"})")),
            std::vector<std::string>{"[적용 실패 #7] 장치 설정 · x · 상세 원인은 진단 로그에서 확인하세요."});
  // Still finds the USB mode, so the end from pid 11 did not remove the entry of pid 10. An end
  // without a begin shows the label of the empty mode, "장치 설정".
  EXPECT_EQ(log.lines("app.apply.end", 7, parsed(R"({"pid":10,"success":true,"defaults_after":{}})")),
            (std::vector<std::string>{"[적용 완료 #7] USB 스피커 · 처리 성공",
                                      "  적용 후 기본 장치 · 출력: 대상 없음 / 입력: 대상 없음"}));
  EXPECT_EQ(log.runningApplyCount(), 0u);
  // The entry was removed by its end.
  EXPECT_EQ(log.lines("app.apply.end", 7, parsed(R"({"pid":10,"success":false,"error":"x"})"))[0],
            "[적용 실패 #7] 장치 설정 · x · 상세 원인은 진단 로그에서 확인하세요.");
}

TEST(ReadableLines, InventorySummaryNamesDevicesForLaterDefaults) {
  ReadableAudioLog log;
  // The J delimiter is needed because the device name ends in a parenthesis followed by a quote,
  // which would close a plain raw string early.
  const json::Value summary = parsed(R"J({
    "first_observation": true, "active_count": 3, "output_count": 2, "input_count": 1,
    "devices": [
      {"endpoint": "spk", "name": "스피커 (Realtek(R) Audio)", "flow": "output", "usb": false},
      {"endpoint": "hs", "name": "G435", "flow": "output", "usb": true},
      {"endpoint": "mic", "name": "마이크", "flow": "input", "usb": false}
    ],
    "defaults": {"output/console": "spk", "output/multimedia": "spk", "output/communications": "hs",
                 "input/console": "mic", "input/multimedia": "mic", "input/communications": "mic"},
    "speaker": {"output": {"name": "스피커 (Realtek(R) Audio)"}, "input": {"name": "마이크"}},
    "headset": {"output": null, "input": {"name": "마이크"}},
    "usb": {"output": null, "input": null}
  })J");
  // The defaults hold endpoint keys, so the names in "devices" must be remembered before the
  // default lines are made. The three outputs differ (spk, spk, hs) and are listed by role; the
  // three inputs agree on mic and shrink to one name.
  EXPECT_EQ(
      log.lines("inventory.summary", 0, summary),
      (std::vector<std::string>{
          "[장치 요약] 자동 판별 결과 · 일반 스피커: 출력 확인 / 헤드셋: 입력만 확인 / USB 스피커: 출력 미확인",
          "[장치 확인] 실행 후 처음 확인한 장치: 출력 2개 / 마이크·입력 1개 (활성 오디오 장치 3개)",
          "[자동 판별] 일반 스피커: 감지됨 · 출력: 스피커 (Realtek(R) Audio) · 입력: 마이크",
          "[자동 판별] 헤드셋: 입력만 감지됨 · 출력: 대상 감지 안 됨 · 입력: 마이크",
          "[자동 판별] USB 스피커: 대상 감지 안 됨 · 출력: 대상 감지 안 됨 · 입력: 대상 감지 안 됨",
          "[현재 기본 장치] 현재 Windows 기본 출력: 일반용: 스피커 (Realtek(R) Audio) / 음악·게임: 스피커 (Realtek(R) Audio) / 통화: G435",
          "[현재 기본 장치] 현재 Windows 기본 마이크·입력: 마이크",
          "[장치 확인] 소리 출력: 스피커 (Realtek(R) Audio)",
          "[장치 확인] 소리 출력: G435 · USB",
          "[장치 확인] 마이크·입력: 마이크",
          "[참고] 위 결과는 Windows 활성 장치 기준의 자동 판별입니다. 감지 안 됨은 연결되지 않았다는 확정이 아닙니다. 수동 지정과 실제 물리 장치 확인은 별도입니다.",
      }));
  // A later scan without defaults: the plain count line, no default lines.
  const std::vector<std::string> second = log.lines(
      "inventory.summary", 0,
      parsed(R"({"first_observation":false,"active_count":1,"output_count":1,"input_count":0})"));
  // Of the 11 lines above, two default lines and three device lines fall away, which leaves 6. The
  // size is asserted because the next line indexes the vector.
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ(second[1], "[장치 확인] 활성 오디오 장치 1개 (출력 1개 / 입력 0개)");

  // A device added later is named from its inventory change.
  log.lines("inventory.change", 0, parsed(R"({"endpoint":"usb","before":"","after":"output:USB Speaker: Pro"})"));
  // "hs" is still known after a summary that listed no devices, so a summary adds to the names and
  // does not replace them. The new device's change gave no line of its own but was remembered, and
  // its value is split at the first colon, which keeps "USB Speaker: Pro" whole.
  EXPECT_EQ(log.lines("default.change", 0, parsed(R"({"role":"output/multimedia","before":"hs","after":"usb"})")),
            std::vector<std::string>{"[기본 장치 변경 감지] 음악·게임 출력: G435 → USB Speaker: Pro (변경 원인은 이 "
                                     "알림만으로 확정할 수 없음)"});
  // "none" means that no default is set, whereas "gone" is a key that was never introduced; the
  // two have to read differently.
  const json::Value mixed = parsed(
      R"({"input/console":"mic","input/multimedia":"none","input/communications":"gone"})");
  EXPECT_EQ(log.readableDefault(&mixed, "input"), "일반용: 마이크 / 음악·게임: 대상 없음 / 통화: 장치 이름 확인 안 됨");
}

TEST(ReadableLines, MemoryIsEmptiedBeforeGrowingPastItsLimits) {
  ReadableAudioLog log;
  // Fills the name memory exactly to its limit of 256. The next new key empties the whole map and
  // is then stored alone, so the count falls to 1 and older names are lost until they are seen
  // again.
  for (int i = 0; i < 256; i++) {
    const std::string n = std::to_string(i);
    log.lines("inventory.change", 0, parsed(format(R"({"endpoint":"k%s","before":"","after":"output:D%s"})", n, n)));
  }
  EXPECT_EQ(log.deviceNameCount(), 256u);
  log.lines("inventory.change", 0, parsed(R"({"endpoint":"last","before":"","after":"output:Last"})"));
  EXPECT_EQ(log.deviceNameCount(), 1u);

  // The operation number stays 1 throughout, so reaching 64 running applies also shows that the
  // process id is part of the key. The 65th process empties both maps, after which process 0 falls
  // back to the general label.
  for (int i = 0; i < 64; i++) {
    log.lines("process.start", 0, parsed(R"({"pid":)" + std::to_string(i) + R"(,"command":"--settings"})"));
    log.lines("app.apply.begin", 1, parsed(R"({"pid":)" + std::to_string(i) + R"(,"mode":"usb"})"));
  }
  EXPECT_EQ(log.processRoleCount(), 64u);
  EXPECT_EQ(log.runningApplyCount(), 64u);
  EXPECT_EQ(log.processRole("0"), "설정 창");
  log.lines("process.start", 0, parsed(R"({"pid":99,"command":"--preview"})"));
  log.lines("app.apply.begin", 1, parsed(R"({"pid":99,"mode":"usb"})"));
  EXPECT_EQ(log.processRoleCount(), 1u);
  EXPECT_EQ(log.runningApplyCount(), 1u);
  EXPECT_EQ(log.processRole("0"), "프로그램");
  EXPECT_EQ(log.processRole("99"), "미리보기");
}

TEST_F(ReadableLogTest, OpeningWithoutAFileWritesTheHeaderAndNoteBeforeNotepad) {
  ASSERT_TRUE(openAudioUserLog().ok());
  EXPECT_EQ(sim::notepadLaunches(), std::vector<std::string>{userLog()});
  const std::string text = readFile(userLog());
  // A pattern is needed because this entry takes the current time. The header goes in unescaped:
  // its one special character is the full stop, which also matches itself.
  const std::regex shape(
      std::string(kReadableHeader) +
      "\r\n\\d{4}년 \\d{1,2}월 \\d{1,2}일 · 한국 시간\r\n"
      "(오전|오후) \\d\\d:\\d\\d:\\d\\d \\| 안내 \\| 프로그램 · 이 파일은 사용자를 위한 기록입니다. 자세한 "
      "분석 내용은 Tonvari.diagnostic.log에서 확인하세요.\r\n");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;

  // An existing file is opened as it is.
  ASSERT_TRUE(openAudioUserLog().ok());
  // The second opening must add neither a note nor a date header; it just launches Notepad again.
  EXPECT_EQ(readFile(userLog()), text);
  EXPECT_EQ(sim::notepadLaunches().size(), 2u);

  sim::failNotepadLaunches("지정된 파일을 찾을 수 없습니다.");
  // The launch error reaches the caller with its text unchanged, even though the log file itself
  // is in order.
  EXPECT_EQ(openAudioUserLog().text(), "지정된 파일을 찾을 수 없습니다.");
}

TEST_F(ReadableLogTest, RecordsWrittenThroughTheDiagnosticLogReachTheUserLog) {
  json::Value fields = json::Value::object();
  fields.set("mode", "headset");
  core::audioDiagnosticRecord("app.input_skipped", 9, at(kNoon), fields);
  const std::string text = readFile(userLog());
  EXPECT_NE(text.find("오후 12:00:00 | 안내 | 프로그램 · 작업 9 · 헤드셋 · 마이크 자동 감지 대상 없음"),
            std::string::npos)
      << text;
}

// Ten processes append to both logs at once; every line of both stays whole.
TEST_F(ReadableLogTest, ConcurrentProcessesKeepEveryLineWhole) {
#if !TONVARI_HAS_FORK
  GTEST_SKIP() << "forked writers; the Windows build runs separate processes in win32_log_append";
#else
  constexpr int kProcesses = 10;
  // Ten times 2000 gives 20000 entries, enough for the writers to overlap. The logs must stay
  // below the rotation size, or some of the lines would be in another file and the counts below
  // would fail.
  constexpr int kRecords = 2000;
  // The file exists before the children start, so that only one header is written.
  appendReadableAudio("log.open", 0, at(kNoon), parsed(R"({"pid":1})"));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; p++) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A forked child inherits the parent's memory, including the date just written. After the
      // reset each child writes its own date header, which gives the 11 expected below: ten
      // children and the parent.
      resetReadableLogForTesting();
      for (int i = 0; i < kRecords; i++) {
        json::Value fields = json::Value::object();
        fields.set("mode", "headset");
        // Gives each record its own number from 1 (p 0, i 0) to 20000 (p 9, i 1999), so a lost or
        // doubled entry can be told apart.
        core::audioDiagnosticRecord("app.input_skipped", p * kRecords + i + 1, at(kNoon), fields);
      }
      // Ends the child without running the parent's exit handlers, flushing its copied stdio
      // buffers or going on with the rest of the test.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_FALSE(std::filesystem::exists(log_.logPath() + ".1")) << "the test must not rotate";

  // Ends in a carriage return because getline removes just the line feed. The match covers the
  // whole line, so two entries run together do not pass.
  const std::regex entry(
      "오후 12:00:00 \\| 안내 \\| 프로그램 · 작업 (\\d+) · 헤드셋 · 마이크 자동 감지 대상 없음 · 입력 볼륨·음소거 "
      "적용을 건너뛰었습니다. 출력 처리는 계속합니다.\r");
  std::istringstream user(readFile(userLog()));
  std::string line;
  std::vector<bool> seen(kProcesses * kRecords + 1, false);
  int entries = 0, dateHeaders = 0, other = 0;
  std::smatch m;
  for (int n = 0; std::getline(user, line); n++) {
    // The header is exactly three lines long and appears once, since the file existed before the
    // fork.
    if (n < 3) continue;  // the header
    if (std::regex_match(line, m, entry)) {
      const int op = std::stoi(m[1]);
      // The range is checked before the index is used, and the flag catches an entry written
      // twice. Slot 0 of the vector stays unused because the numbers start at 1.
      ASSERT_TRUE(op >= 1 && op <= kProcesses * kRecords && !seen[op]) << line;
      seen[op] = true;
      entries++;
    } else if (line == "2026년 12월 18일 · 한국 시간\r") {
      dateHeaders++;
    } else if (line != "\r" && line.find("이 파일은 사용자를 위한 기록입니다") == std::string::npos) {
      // Empty lines before date headers and the note from log.open are expected; anything else is
      // a torn or mixed line. The loop stops at the sixth to keep the output short.
      other++;
      ADD_FAILURE() << "broken line: " << line;
      if (other > 5) break;
    }
  }
  EXPECT_EQ(entries, kProcesses * kRecords);
  EXPECT_EQ(dateHeaders, kProcesses + 1);  // each process writes its own before its first entry

  int records = 0;
  for (const std::string& l : core::testing::linesIn(log_.logPath())) {
    ASSERT_EQ(l.rfind("audio.diag {", 0), 0u) << l;
    ASSERT_TRUE(json::parse(std::string_view(l).substr(11)).ok()) << l;
    records++;
  }
  // The parent's log.open entry does not count here: appendReadableAudio writes to the user log
  // and leaves no record in the diagnostic log.
  EXPECT_EQ(records, kProcesses * kRecords);
#endif
}

}  // namespace
}  // namespace tonvari::diagnostics
