/*
 * Exercises the diagnostic log from the single line up to whole event records: prefix and line
 * ends, rotation by size, recovery from a torn line or a half-done rotation, and the per-second
 * limit with its count of dropped records. A LogFixture supplies the log path, and the text
 * written is read back through readFile, linesIn or recordsIn. The limiter, the record observer
 * and the process identity are shared by the whole process, so cases that change them reset or
 * restore them. Cases that touch only RecordLimiter pass in their own times and need no waiting.
 */
#include "core/diagnostic_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// The writers of the cross-process cases are forked; the Windows build runs
// separate processes under Wine (tests/wine/log_append_test.sh).
#if __has_include(<sys/wait.h>)
#define TONVARI_HAS_FORK 1
#include <sys/wait.h>
#include <unistd.h>
#else
#define TONVARI_HAS_FORK 0
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "core/process.h"
#include "core/test_support.h"
#include "platform/system.h"
#include "support/paths.h"

namespace tonvari::core {
namespace {

namespace fs = std::filesystem;
using testing::LogFixture;
using testing::readFile;
using testing::recordsIn;
using testing::writeFile;

TEST(DiagnosticLog, LineHasPrefixAndCrLf) {
  LogFixture f;
  appendDiagnosticLog("instance.focus existing_window_not_found class=%q", "TonvariDockV1");
  const std::string text = readFile(f.logPath());
  // regex_match has to cover the whole file, so this also shows that a new log holds one line and
  // nothing else. %q puts the class name in quotes.
  const std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d) pid=\d+ run=\d+-\d+ )"
                        R"(instance\.focus existing_window_not_found class="TonvariDockV1"\r\n$)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_NE(text.find(" run=" + runID() + " "), std::string::npos);
}

TEST(DiagnosticLog, RotatesAtEightMebibytes) {
  // One byte on either side of the decision: 8388607 bytes stay, 8388608 rotate.
  for (const int64_t size : {kDiagnosticLogRotateBytes - 1, kDiagnosticLogRotateBytes}) {
    LogFixture f;
    writeFile(f.logPath(), std::string(static_cast<size_t>(size), 'x'));
    writeFile(f.logPath() + ".1", "one");
    appendDiagnosticLog("test.line n=%d", 1);
    const bool rotated = size >= kDiagnosticLogRotateBytes;
    EXPECT_EQ(fs::exists(f.logPath() + ".2"), rotated) << size;
    if (rotated) {
      EXPECT_EQ(readFile(f.logPath() + ".2"), "one");
      EXPECT_EQ(fs::file_size(f.logPath() + ".1"), static_cast<uintmax_t>(size));
      EXPECT_LT(fs::file_size(f.logPath()), 200u);  // the line went into a new log
    } else {
      // The size is checked before the append and not after it. A log of 8388607 bytes therefore
      // grows past the limit with this line and is rotated by the next one.
      EXPECT_GT(fs::file_size(f.logPath()), static_cast<uintmax_t>(size));
      EXPECT_EQ(readFile(f.logPath() + ".1"), "one");
    }
  }
}

TEST(DiagnosticLog, ARotationKilledHalfWayIsCompletedWithoutLosingHistory) {
  // Killed after .1 became .2 and before the log became .1: the next line
  // finishes the rotation and keeps the .2.
  LogFixture f;
  // With no .1 present, rotateOnce skips the step that removes .2 and moves .1 onto it, and
  // renames just the log. Removing .2 regardless would delete the history that the killed rotation
  // had already moved.
  writeFile(f.logPath(), std::string(static_cast<size_t>(kDiagnosticLogRotateBytes), 'x'));
  writeFile(f.logPath() + ".2", "older");
  appendDiagnosticLog("process.start n=%d", 1);
  EXPECT_EQ(readFile(f.logPath() + ".2"), "older");
  EXPECT_EQ(fs::file_size(f.logPath() + ".1"), static_cast<uintmax_t>(kDiagnosticLogRotateBytes));
  EXPECT_NE(readFile(f.logPath()).find("process.start n=1\r\n"), std::string::npos);
  // The next rotation is a whole one again: the oldest goes.
  writeFile(f.logPath(), std::string(static_cast<size_t>(kDiagnosticLogRotateBytes), 'y'));
  // An Error converts to true when something failed, so EXPECT_FALSE means success. This time .1
  // exists: "older" is removed, the x file moves to .2 and the y file to .1.
  EXPECT_FALSE(rotateAudioDiagnosticLog(f.logPath()));
  EXPECT_EQ(readFile(f.logPath() + ".2").substr(0, 1), "x");
  EXPECT_EQ(readFile(f.logPath() + ".1").substr(0, 1), "y");
  // Rotation only renames. The log appears again with the next append.
  EXPECT_FALSE(fs::exists(f.logPath()));
  EXPECT_FALSE(rotateAudioDiagnosticLog(f.logPath()));  // no log: nothing to do
}

TEST(DiagnosticLog, ALineAfterATornOneStartsOnANewLine) {
  // What a failed write leaves: a piece of a record without its line end.
  struct Case {
    // The end of the log as the failed write left it.
    const char* tail;
    // The same end once the next append has repaired it. A missing line end is added in full, a
    // lone CR gets just its LF, and a complete line gets nothing. For the second case an added CR
    // LF would give "{}\r\r\n", in which this text is not found.
    const char* joint;
  } cases[] = {
      {"pid=1 run=1-1 audio.diag {\"event\":\"app.vol", "app.vol\r\n"},
      {"pid=1 run=1-1 audio.diag {}\r", "{}\r\n"},
      {"pid=1 run=1-1 audio.diag {}\r\n", "{}\r\n"},
  };
  for (const Case& c : cases) {
    LogFixture f;
    writeFile(f.logPath(), c.tail);
    appendDiagnosticLog("process.start n=%d", 1);
    const std::string text = readFile(f.logPath());
    const size_t joint = text.find(c.joint);
    ASSERT_NE(joint, std::string::npos) << text;
    // Whatever follows the joint must be exactly the new line, so an extra blank line would fail
    // the match.
    const std::string next = text.substr(joint + std::string_view(c.joint).size());
    EXPECT_TRUE(std::regex_match(next, std::regex(R"(\d{4}-\S+ pid=\d+ run=\S+ process\.start n=1\r\n)"))) << text;
  }
}

// Processes that cross the size limit together rotate once: the .1 of
// before becomes .2, and no line is lost.
TEST(DiagnosticLog, ProcessesCrossingTheLimitTogetherRotateOnceAndLoseNothing) {
#if !TONVARI_HAS_FORK
  GTEST_SKIP() << "forked writers; the Windows build runs separate processes in win32_log_rotate_race";
#else
  // 14 writers with 30 lines each make 420 lines, far too few bytes to fill a second log of 8 MiB.
  // Any second rotation is therefore a mistake of the writers and not a result of the volume.
  constexpr int kProcesses = 14;
  constexpr int kLines = 30;
  // The race depends on timing, so one pass proves little; it is repeated with a fresh log.
  for (int trial = 0; trial < 8; trial++) {
    LogFixture f;
    // The log starts 3000 bytes short of the limit (3002 less, plus the CR LF). The limit is thus
    // crossed early in the run, while many writers are still appending.
    writeFile(f.logPath(), std::string(static_cast<size_t>(kDiagnosticLogRotateBytes) - 3002, 'x') + "\r\n");
    writeFile(f.logPath() + ".1", "history\r\n");
    // The start signal: the children spin until this file exists, so that they begin to append
    // together and not in the order they were forked.
    const std::string go = f.dir().file("go");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; p++) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        while (!fs::exists(go)) ::usleep(200);
        for (int i = 0; i < kLines; i++) appendDiagnosticLog("test.line p=%d i=%d", p, i);
        // _exit ends the child without running destructors or exit handlers. A normal return would
        // carry on with the test in the child and tear down the fixture the other writers still
        // use.
        _exit(0);
      }
      children.push_back(child);
    }
    writeFile(go, "");
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A second rotation would have moved the first one's .1 here and lost "history".
    ASSERT_EQ(readFile(f.logPath() + ".2"), "history\r\n") << "trial " << trial;
    const std::string one = readFile(f.logPath() + ".1");
    ASSERT_EQ(one.substr(0, 1), "x") << "trial " << trial;
    std::set<std::string> seen;
    // Lines written before the rotation are in .1 and later ones in the new log, so both are
    // searched.
    for (const std::string& file : {f.logPath() + ".1", f.logPath()}) {
      for (const std::string& line : testing::linesIn(file)) {
        if (line.rfind("test.line", 0) == 0) {
          // Each line carries its own p and i, so a failed insert means that a line was written
          // twice.
          ASSERT_TRUE(seen.insert(line).second) << line;
        }
      }
    }
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProcesses * kLines)) << "trial " << trial;
  }
#endif
}

// Windows refuses to rename a file another process holds open without
// letting it be deleted (a reader opened with _wfopen): the rotation waits
// for it instead of giving the line up.
TEST(DiagnosticLog, ARotationWaitsForAReaderThatHoldsTheLog) {
#if !defined(_WIN32)
  GTEST_SKIP() << "this system renames files that others hold open";
#else
  LogFixture f;
  writeFile(f.logPath(), std::string(static_cast<size_t>(kDiagnosticLogRotateBytes), 'x'));
  FILE* reader = _wfopen(pathFromUtf8(f.logPath()).wstring().c_str(), L"rb");
  ASSERT_NE(reader, nullptr);
  // Holds back the countdown of the reader thread until the append is about to start. Without it a
  // slow start of this thread could let the reader close first, and nothing would be refused.
  std::atomic<bool> appending{false};
  std::thread holder([&] {
    while (!appending.load()) std::this_thread::yield();
    // 60 ms outlasts the first tries, which are 20 ms apart, but stays far below the 25 tries a
    // rotation makes. A rotation that failed in this process within the last ten seconds would
    // leave a single try and break this case.
    platform::sleepMillis(60);
    std::fclose(reader);
  });
  appending.store(true);
  appendDiagnosticLog("test.line n=%d", 1);
  holder.join();
  std::error_code ec;
  // With the error code, file_size of a missing .1 returns the largest value instead of throwing,
  // so the comparison simply fails.
  EXPECT_EQ(fs::file_size(pathFromUtf8(f.logPath() + ".1"), ec), static_cast<uintmax_t>(kDiagnosticLogRotateBytes));
  EXPECT_NE(readFile(f.logPath()).find("test.line n=1\r\n"), std::string::npos);
#endif
}

TEST(DiagnosticLog, MissingFolderIsCreatedWithMode0755) {
  LogFixture f;
  if (!testing::modeBitsKept(f.dir().path())) GTEST_SKIP() << "the file system keeps no permission bits";
  const std::string folder = f.dir().file("new/logs");
  setDiagnosticLogPathForTesting(folder + "/Tonvari.diagnostic.log");
  // Under this umask a plain folder creation would end up as 0700. Expecting 0755 shows that the
  // mode does not depend on the umask of whoever starts the program.
  const mode_t old = ::umask(077);
  appendDiagnosticLog("test.line n=%d", 1);
  ::umask(old);
  setDiagnosticLogPathForTesting(f.logPath());
  // Both levels were missing and both were created by the one append, so each has its mode
  // checked.
  for (const std::string& dir : {f.dir().file("new"), folder}) {
    EXPECT_EQ(testing::modeBits(dir), 0755u) << dir;
  }
  EXPECT_NE(readFile(folder + "/Tonvari.diagnostic.log").find("test.line n=1\r\n"), std::string::npos);
}

TEST(DiagnosticLog, UnwritableLogLosesOnlyItsLine) {
  LogFixture f;
  fs::create_directories(f.logPath());  // the log's name is taken by a folder
  appendDiagnosticLog("test.line n=%d", 1);
  json::Value fields = json::Value::object();
  // A name exempt from the limit, so the record is sure to get past the limiter and reach the
  // failing write.
  audioDiagnosticRecord("process.start", 0, platform::now(), fields);
  EXPECT_TRUE(fs::is_directory(f.logPath()));
}

TEST(RecordLimiter, SixtyFourPerSecondThenCountsDrops) {
  RecordLimiter limiter;
  const Time t0 = Time::fromUnixNanos(1'800'000'000'000'000'000, 0);
  auto at = [&](int64_t ms) { return Time::fromUnixNanos(t0.unixNanos + ms * 1'000'000, 0); };
  int written = 0;
  // 100 records 5 ms apart end at 495 ms, inside one window: 64 pass and 36 are dropped.
  for (int i = 0; i < 100; i++) {
    if (limiter.admit("device.notification", at(i * 5))) written++;
  }
  EXPECT_EQ(written, 64);
  // Exempt kinds pass in the same full window and report the drops so far.
  for (const char* name : {"store.pending", "app.volume", "config.read.failed", "process.exit", "startup.guard.begin",
                           "device.headset_observed", "inventory.summary", "notification.overflow"}) {
    std::optional<int64_t> got = limiter.admit(name, at(600));
    ASSERT_TRUE(got) << name;
    // The first exempt record carries the 36 drops and sets the count back to 0, so the ones after
    // it report 0.
    EXPECT_EQ(*got, std::string_view(name) == "store.pending" ? 36 : 0) << name;
  }
  // Near misses of the exempt names: "device.headset_observed" must match in full, and the prefix
  // "app." includes its dot. Both are dropped, which makes the 2 reported by the next window.
  EXPECT_FALSE(limiter.admit("device.headset_observedx", at(700)));
  EXPECT_FALSE(limiter.admit("apps.x", at(700)));
  // A new window at one second after the window's start.
  std::optional<int64_t> next = limiter.admit("default.change", at(1000));
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 2);
  // A clock that goes back starts a new window too.
  for (int i = 0; i < 63; i++) ASSERT_TRUE(limiter.admit("x", at(1001)));
  // default.change at 1000 ms and the 63 records at 1001 ms fill the new window, so this one is
  // the 65th.
  EXPECT_FALSE(limiter.admit("x", at(1002)));
  // 10 ms lies before the window's start at 1000 ms. Without the check for a clock set back,
  // records would be dropped until the old time was reached again.
  EXPECT_TRUE(limiter.admit("x", at(10)));
}

TEST(RecordLimiter, ABudgetOfItsOwnCountsWhatItHeldBack) {
  RecordLimiter limiter(1);
  const Time t0 = Time::fromUnixNanos(1'800'000'000'000'000'000, 0);
  auto at = [&](int64_t ms) { return Time::fromUnixNanos(t0.unixNanos + ms * 1'000'000, 0); };
  // Compared with 0 and not just tested for a value: admitted with nothing dropped is 0, whereas a
  // dropped record gives nullopt.
  EXPECT_EQ(limiter.admit("user_log.write.failed", at(0)), 0);
  EXPECT_FALSE(limiter.admit("user_log.write.failed", at(1)));
  EXPECT_FALSE(limiter.admit("user_log.write.failed", at(999)));
  EXPECT_EQ(limiter.admit("user_log.write.failed", at(1000)), 2);
}

// Writes `count` records named `name` (the first with operation `firstOperation`)
// and reports whether they all fell into one second of the rate limit. On a
// heavily loaded machine (Wine under parallel tests) they may not; the callers
// then try again with a fresh log.
bool burstWithinOneSecond(LogFixture& f, int count, int64_t firstOperation = 0) {
  std::error_code ec;
  // A retry must not count the lines of the attempt before it. The error code covers the first
  // attempt, when there is no log yet.
  fs::remove(pathFromUtf8(f.logPath()), ec);
  // Makes the first record of the burst open a new window with a full budget and no earlier drops.
  resetRecordLimiterForTesting();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; i++) {
    json::Value fields = json::Value::object();
    fields.set("n", i);
    audioDiagnosticRecord("device.notification", i == 0 ? firstOperation : 0, platform::now(), fields);
  }
  // 900 ms rather than a full second leaves a margin, because the limiter reads platform::now()
  // while this measurement uses the steady clock.
  return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900);
}

TEST(EventRecord, HundredRecordsInOneSecondWriteSixtyFourAndReportTheRest) {
  LogFixture f;
  bool within = false;
  for (int attempt = 0; attempt < 5 && !within; attempt++) within = burstWithinOneSecond(f, 100);
  ASSERT_TRUE(within) << "100 records never fitted into one second";
  json::Value last = json::Value::object();
  // The window opened with the first record of the burst, so after another full second it is over
  // and the next record reports the drops.
  platform::sleepMillis(1000);
  audioDiagnosticRecord("device.notification", 0, platform::now(), last);
  const std::vector<json::Value> records = recordsIn(f.logPath());
  ASSERT_EQ(records.size(), 65u);
  EXPECT_EQ(records[0].find("suppressed_records"), nullptr);
  ASSERT_NE(records[64].find("suppressed_records"), nullptr);
  // 100 records less the 64 written. A record with nothing to report leaves the field out instead
  // of writing 0, as the first one shows.
  EXPECT_EQ(records[64].find("suppressed_records")->numberText(), "36");
}

// What the record observer was handed.
struct ObservedRecord {
  std::string name;
  int64_t operation = 0;
  std::string fields;
};
// At namespace scope because RecordObserver is a plain function pointer, which cannot carry state
// of its own.
std::vector<ObservedRecord> observedRecords;
void observeRecord(std::string_view name, int64_t operation, const Time&, const json::Value& fields) {
  observedRecords.push_back({std::string(name), operation, json::writeCompact(fields)});
}

TEST(EventRecord, TheObserverGetsEveryAdmittedRecordAsWritten) {
  LogFixture f;
  setRecordObserver(&observeRecord);
  bool within = false;
  for (int attempt = 0; attempt < 5 && !within; attempt++) {
    // Cleared along with the log that burstWithinOneSecond removes, so that both hold the same
    // attempt.
    observedRecords.clear();
    within = burstWithinOneSecond(f, 70, 5);
  }
  // Removed before the assertion: a failed ASSERT leaves the test at once and would keep the
  // observer installed for later ones.
  setRecordObserver(nullptr);
  ASSERT_TRUE(within) << "70 records never fitted into one second";
  json::Value after = json::Value::object();
  // An exempt name is written even if the budget is still used up. It adds the 65th line to the
  // log but no 65th observed record.
  audioDiagnosticRecord("process.exit", 0, platform::now(), after);

  // The 64 admitted ones, each with the fields of its line; none of the
  // dropped ones, and nothing once the observer is removed.
  const std::vector<std::string> lines = testing::linesIn(f.logPath());
  ASSERT_EQ(lines.size(), 65u);
  ASSERT_EQ(observedRecords.size(), 64u);
  EXPECT_EQ(observedRecords[0].name, "device.notification");
  EXPECT_EQ(observedRecords[0].operation, 5);
  for (size_t i = 0; i < observedRecords.size(); i++) {
    // audioDiagnosticRecord completes the fields in place before it writes them and passes the
    // same object on, so the two texts must be identical.
    EXPECT_EQ("audio.diag " + observedRecords[i].fields, lines[i]) << i;
  }
}

TEST(EventRecord, StandardFieldsAndSerialisation) {
  LogFixture f;
  // 10:00:00.000 at UTC start, a record at 10:00:01.299.
  const int64_t start = 1'797'588'000'000'000'000;  // 2026-12-18T10:00:00Z
  // Fixes the process start, from which both elapsed_seconds and the run value are derived.
  initProcessIdentityAt(Time::fromUnixNanos(start, 0));
  json::Value fields = json::Value::object();
  fields.set("zeta", "<a & b>\u2028");
  fields.set("event", "caller value is replaced");
  json::Value nested = json::Value::object();
  nested.set("b", 1);
  nested.set("a", true);
  fields.set("alpha", nested);
  audioDiagnosticRecord("app.intent", 7, Time::fromUnixNanos(start + 1'299'000'000, 0), fields);
  // Restored before the checks, so that a failed one cannot leave the fixed start behind.
  initProcessIdentity();

  const std::vector<std::string> lines = testing::linesIn(f.logPath());
  ASSERT_EQ(lines.size(), 1u);
  const std::string pid = std::to_string(platform::processId());
  // Keys come out sorted, in the nested object too, although zeta was set first. The characters <,
  // >, & and U+2028 are escaped, and the display time is nine hours ahead of the UTC one.
  EXPECT_EQ(lines[0],
            "audio.diag {\"alpha\":{\"a\":true,\"b\":1},\"elapsed_seconds\":1.2,\"event\":\"app.intent\","
            "\"observed_at\":\"2026-12-18T10:00:01.299Z\","
            "\"observed_at_display\":\"2026-12-18 19:00:01.299 +09:00\",\"operation\":7,\"pid\":" +
                pid + ",\"run\":\"" + pid + "-" + std::to_string(start) +
                "\",\"zeta\":\"\\u003ca \\u0026 b\\u003e\\u2028\"}");
}

TEST(EventRecord, ElapsedSecondsTruncatesToTenthsAndClampsAtZero) {
  const int64_t start = 1'797'588'000'000'000'000;
  initProcessIdentityAt(Time::fromUnixNanos(start, 32400));
  const struct {
    int64_t offsetMillis;
    const char* want;
  } cases[] = {{1299, "1.2"}, {999, "0.9"}, {2000, "2"}, {99, "0"}, {-5000, "0"}, {61'050, "61"}};
  for (const auto& c : cases) {
    json::Value fields = json::Value::object();
    addRecordFields("x", 0, Time::fromUnixNanos(start + c.offsetMillis * 1'000'000, 32400), std::nullopt, fields);
    EXPECT_EQ(json::writeCompact(*fields.find("elapsed_seconds")), c.want) << c.offsetMillis;
    EXPECT_EQ(fields.find("suppressed_records"), nullptr);
  }
  json::Value fields = json::Value::object();
  // A count of 0 must leave suppressed_records out just as nullopt does.
  addRecordFields("x", 0, Time::fromUnixNanos(start, 32400), 0, fields);
  // observed_at keeps the offset of the time it is given (32400 seconds, +09:00) and has no
  // fraction on a whole second.
  EXPECT_EQ(fields.find("observed_at")->stringValue(), "2026-12-18T19:00:00+09:00");
  EXPECT_EQ(fields.find("suppressed_records"), nullptr);
  initProcessIdentity();
}

}  // namespace
}  // namespace tonvari::core
