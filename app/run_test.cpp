/*
 * Runs the process entry point inside the test against a simulated seat and checks what it leaves
 * behind: its return code, its diagnostic log and its standard output. A test sets up a log
 * fixture, shapes the seat or the environment where it needs to, calls runAudioMain and reads the
 * log back in two views. recordsIn gives the JSON records, while linesIn also gives the plain text
 * lines between them, so the two counts can differ. The last test checks the agent's result line
 * directly, without running the process.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari::app {
namespace {

using core::testing::LogFixture;
using core::testing::linesIn;
using core::testing::recordsIn;

// Keeps the log's order, so a comparison also pins the sequence of events. The lookup is
// dereferenced unchecked: each record passed in must have an "event" field.
std::vector<std::string> eventsOf(const std::vector<json::Value>& records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const json::Value& r : records) out.push_back(r.find("event")->stringValue());
  return out;
}

// Returns the first match as a pointer into `records`, or null if there is none; the vector must
// outlive the pointer.
const json::Value* recordNamed(const std::vector<json::Value>& records, const std::string& name) {
  for (const json::Value& r : records) {
    if (r.find("event")->stringValue() == name) return &r;
  }
  return nullptr;
}

TEST(RunAudioMain, NonInteractiveSessionSkipsWindowRoles) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("session");
  // The empty string stands for a start without arguments: it is not pushed, so runAudioMain gets
  // an empty list.
  for (const char* arg : {"", "--settings", "--earset"}) {
    // A new fixture for each argument, as the line count below holds for one run only.
    LogFixture f;
    sim::withSeat([](sim::Seat& s) { s.session = 0; });
    std::vector<std::string> args;
    if (*arg) args.push_back(arg);
    EXPECT_EQ(runAudioMain(args), 0);
    const std::vector<json::Value> records = recordsIn(f.logPath());
    EXPECT_EQ(eventsOf(records), (std::vector<std::string>{"process.start", "process.exit"})) << arg;
    const std::vector<std::string> lines = linesIn(f.logPath());
    // Three lines but two records: the middle line is plain text, which recordsIn leaves out. The
    // assertion also guards lines[1].
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "instance.gui skipped_noninteractive session=0 error=\"\"");
    EXPECT_EQ(records[1].find("exit_code")->numberText(), "0");
    EXPECT_EQ(records[1].find("shutdown")->stringValue(), "normal_return_only_crash_or_kill_has_no_exit_record");
  }
}

TEST(RunAudioMain, SessionErrorIsRecordedAndSkipsTheWindow) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("session");
  LogFixture f;
  // The line break inside the error tests both forms of the log, which must each keep the message
  // on one line.
  sim::withSeat([](sim::Seat& s) { s.sessionError = "Access is denied.\r\nmore"; });
  EXPECT_EQ(runAudioMain({"--switcher"}), 0);
  const std::vector<json::Value> records = recordsIn(f.logPath());
  const json::Value* start = recordNamed(records, "process.start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->find("session")->numberText(), "0");
  // In the JSON record CR and LF each become a space, hence two spaces before "more". The plain
  // line below keeps them as visible \r\n escapes instead.
  EXPECT_EQ(start->find("session_error")->stringValue(), "실행 세션 확인 실패: Access is denied.  more");
  EXPECT_EQ(linesIn(f.logPath())[1],
            "instance.gui skipped_noninteractive session=0 error=\"실행 세션 확인 실패: Access is "
            "denied.\\r\\nmore\"");
}

TEST(RunAudioMain, StartRecordCarriesTheProductAndPaths) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  LogFixture f;
  sim::withSeat([](sim::Seat& s) {
    s.session = 3;
    s.executablePath = "/opt/shop/Tonvari.exe";
  });
  core::testing::ScopedEnv env("TONVARI_SETTINGS_DIR", "/srv/tonvari");
  // Upper case and a surplus argument: the record must show the command in lower case and without
  // "extra".
  EXPECT_EQ(runAudioMain({"--STARTUP", "extra"}), 0);
  const std::vector<json::Value> records = recordsIn(f.logPath());
  EXPECT_EQ(eventsOf(records), (std::vector<std::string>{"process.start", "process.config", "process.exit"}));
  const json::Value& start = records[0];
  EXPECT_EQ(start.find("command")->stringValue(), "--startup");
  EXPECT_EQ(start.find("product_version")->stringValue(), "1.2.7");
  EXPECT_EQ(start.find("build")->numberText(), "14");
  EXPECT_EQ(start.find("session")->numberText(), "3");
  EXPECT_EQ(start.find("session_error")->stringValue(), "");
  EXPECT_EQ(start.find("executable")->stringValue(), "/opt/shop/Tonvari.exe");
  // The log path follows the executable's folder, the previous log's path the settings folder from
  // the environment, so the two differ here.
  EXPECT_EQ(start.find("log_path")->stringValue(), "/opt/shop/Tonvari.diagnostic.log");
  EXPECT_EQ(start.find("previous_log_path_preserved")->stringValue(), "/srv/tonvari/Tonvari.diagnostic.log");
  const json::Value& config = records[1];
  EXPECT_EQ(config.find("config_source_observed")->stringValue(), "built-in-defaults");
  EXPECT_EQ(config.find("startup_mode")->stringValue(), "speaker");
  EXPECT_TRUE(config.find("auto_apply")->boolValue());
}

// Session 0 stops the window roles but not a mode command: the configuration is loaded, the apply
// is tried, and its failure becomes both the return value and the logged exit code.
TEST(RunAudioMain, SilentApplyRunsInSessionZeroAndReportsFailure) {
  LogFixture f;
  sim::withSeat([](sim::Seat& s) { s.session = 0; });
  // The seat has no endpoints at all, so the speaker mode has no output.
  EXPECT_EQ(runAudioMain({"--Speaker", "--headset"}), 1);
  const std::vector<json::Value> records = recordsIn(f.logPath());
  const std::vector<std::string> events = eventsOf(records);
  // Only the first two events and the last are pinned, so the apply may log records of its own in
  // between.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "process.start");
  EXPECT_EQ(events[1], "process.config");
  EXPECT_EQ(events.back(), "process.exit");
  EXPECT_EQ(records.back().find("exit_code")->numberText(), "1");
  bool sawFailure = false;
  for (const std::string& line : linesIn(f.logPath())) {
    // rfind with position 0 is a starts-with test, so the error's wording stays open. mode=speaker
    // shows that the first argument decides and "--headset" does not.
    if (line.rfind("silent.apply failed source=command mode=speaker error=", 0) == 0) sawFailure = true;
  }
  EXPECT_TRUE(sawFailure);
}

TEST(RunAudioMain, AgentApplyPrintsExactlyOneJsonLine) {
  LogFixture f;
  ::testing::internal::CaptureStdout();
  const int code = runAudioMain({"--apply-current"});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  // The match covers the whole output, so a second line or a missing final newline fails. The keys
  // come in alphabetical order, the error is not empty, and a failure carries no "message" key.
  const std::regex line(
      R"re(^\{"applied_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)","error":"[^"\n]+","mode":"speaker","status":"failed"\}\n$)re");
  EXPECT_TRUE(std::regex_match(out, line)) << out;
}

// The rule check reads and prints; the process makes no shortcut, loads no
// configuration of its own and writes only its start and exit records.
TEST(RunAudioMain, ExplainRulesTouchesNothing) {
  LogFixture f;
  core::testing::TempDir dir;
  core::testing::ScopedEnv env("TONVARI_SETTINGS_DIR", dir.file("Settings").c_str());
  ::testing::internal::CaptureStdout();
  const int code = runAudioMain({"--Explain-Rules", "--json"});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  // Exactly two lines, the store's before the seat's; "kind" opens the first object but may stand
  // further inside the second.
  const std::regex lines(R"re(^\{"kind":"store",[^\n]*\}\n\{[^\n]*"kind":"seat",[^\n]*\}\n$)re");
  EXPECT_TRUE(std::regex_match(out, lines)) << out;
  EXPECT_EQ(eventsOf(recordsIn(f.logPath())), (std::vector<std::string>{"process.start", "process.exit"}));
  // Two lines for two records, so no plain text line was logged either.
  EXPECT_EQ(linesIn(f.logPath()).size(), 2u);
}

TEST(AgentResultLine, KeysSortedAndHtmlCharactersEscaped) {
  EXPECT_EQ(agentResultLine("2026-12-18T19:00:00+09:00", "headset", "<헤드셋> & 완료", "", true),
            "{\"applied_at\":\"2026-12-18T19:00:00+09:00\",\"message\":\"\\u003c헤드셋\\u003e \\u0026 완료\","
            "\"mode\":\"headset\",\"status\":\"applied\"}");
  EXPECT_EQ(agentResultLine("2026-12-18T10:00:00Z", "speaker", "", "실패", false),
            "{\"applied_at\":\"2026-12-18T10:00:00Z\",\"error\":\"실패\",\"mode\":\"speaker\",\"status\":\"failed\"}");
}

}  // namespace
}  // namespace tonvari::app
