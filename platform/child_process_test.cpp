#include "platform/child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include "platform/win32/win32.h"
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "platform/file.h"
#include "platform/system.h"
#include "support/paths.h"

namespace tonvari::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string echoChild() {
  Result<std::string> self = executablePath();
  EXPECT_TRUE(self.ok());
#ifdef _WIN32
  return joinPath(dirName(self.valueOr("")), "echo_child.exe");
#else
  return joinPath(dirName(self.valueOr("")), "echo_child");
#endif
}

PipedChild startEcho(std::vector<std::string> args = {}, std::string workDir = "") {
  Result<PipedChild> child = PipedChild::start({echoChild(), std::move(args), std::move(workDir)});
  EXPECT_TRUE(child.ok()) << child.error().text();
  return child.ok() ? std::move(child).value() : PipedChild();
}

std::string ask(PipedChild& child, const std::string& line) {
  EXPECT_FALSE(child.writeLine(line));
  Result<std::string> reply = child.readLine(20000);
  EXPECT_TRUE(reply.ok()) << reply.error().text();
  return reply.valueOr("");
}

TEST(PipedChild, SpeaksInLinesWithItsArgumentsAndFolderAndEndsWithItsCode) {
  const std::string folder = joinPath(tempDir(), "tonvari-child-자리-" + randomDigits());
  ASSERT_FALSE(createFolders(folder));
  {
    PipedChild child = startEcho({"--editor-session", "한글 인자", "a\"b"}, folder);
    ASSERT_TRUE(child);
    EXPECT_NE(child.pid(), 0u);
    EXPECT_EQ(ask(child, "안녕 {\"status\":\"ready\"}"), "안녕 {\"status\":\"ready\"}");
    EXPECT_EQ(ask(child, "args"), "--editor-session|한글 인자|a\"b");
    EXPECT_EQ(fs::equivalent(pathFromUtf8(ask(child, "cwd")), pathFromUtf8(folder)), true);
    EXPECT_EQ(ask(child, ""), "");
    ASSERT_FALSE(child.writeLine("exit 5"));
    Result<uint32_t> code = child.wait();
    ASSERT_TRUE(code.ok()) << code.error().text();
    EXPECT_EQ(*code, 5u);
  }
  std::error_code ec;
  fs::remove_all(pathFromUtf8(folder), ec);
}

TEST(PipedChild, ATimedOutReadLosesNothing) {
  PipedChild child = startEcho();
  Result<std::string> none = child.readLine(50);
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(none.error().is(ErrorKind::timedOut)) << none.error().text();

  // Half a line arrives, the time runs out, the rest comes later: the
  // halves join.
  ASSERT_FALSE(child.writeLine("halves {\"status\":\"saved\"}"));
  Result<std::string> half = child.readLine(100);
  ASSERT_FALSE(half.ok());
  EXPECT_TRUE(half.error().is(ErrorKind::timedOut));
  ASSERT_FALSE(child.writeLine("go"));
  Result<std::string> whole = child.readLine(-1);
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(*whole, "{\"status\":\"saved\"}");

  // Lines written together come one by one.
  ASSERT_FALSE(child.writeLine("one\ntwo"));
  EXPECT_EQ(child.readLine(20000).valueOr("?"), "one");
  EXPECT_EQ(child.readLine(20000).valueOr("?"), "two");
}

TEST(PipedChild, EndOfOutputAndOversizedLinesAreErrorsOfTheirOwn) {
  PipedChild child = startEcho();
  EXPECT_EQ(ask(child, "big 100000").size(), 100000u);
  ASSERT_FALSE(child.writeLine("big 100000"));
  Result<std::string> atLimit = child.readLine(20000, 100001);  // the newline counts
  ASSERT_TRUE(atLimit.ok()) << atLimit.error().text();
  ASSERT_FALSE(child.writeLine("big 100000"));
  Result<std::string> over = child.readLine(20000, 100000);
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.error().is(ErrorKind::tooLarge)) << over.error().text();

  // Standard error goes nowhere: a megabyte of it never blocks the child.
  EXPECT_EQ(ask(child, "noise 1000000"), "noise done");

  // A last line without its newline is not a line.
  ASSERT_FALSE(child.writeLine("partial {\"status\":"));
  Result<std::string> end = child.readLine(20000);
  ASSERT_FALSE(end.ok());
  EXPECT_TRUE(end.error().is(ErrorKind::endOfStream)) << end.error().text();
  Result<uint32_t> code = child.wait();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0u);

  // Writing to a child that has gone is an error, not the end of this process.
  Error late;
  for (int i = 0; i < 100 && !late; i++) late = child.writeLine(std::string(4096, 'z'));
  EXPECT_TRUE(late);
}

// An inheritable pipe's writing end that the child held would keep the pipe
// open after this process closes its own.
TEST(PipedChild, InheritsOnlyItsStandardHandles) {
#ifdef _WIN32
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  PipedChild child = startEcho();
  EXPECT_EQ(ask(child, "ready"), "ready");
  CloseHandle(writeEnd);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE)) << "the child holds the pipe";
  CloseHandle(readEnd);
#else
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // no close-on-exec
  PipedChild child = startEcho();
  EXPECT_EQ(ask(child, "ready"), "ready");
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 0), 1) << "the child holds the pipe";
  EXPECT_NE(p.revents & POLLHUP, 0);
  ::close(fds[0]);
#endif
}

TEST(PipedChild, KilledMovedAndDroppedChildren) {
  PipedChild child = startEcho();
  PipedChild moved = std::move(child);
  EXPECT_FALSE(child);  // NOLINT: the moved-from owner holds nothing
  EXPECT_TRUE(child.writeLine("x"));
  ASSERT_TRUE(moved);
  ASSERT_FALSE(moved.kill());
  Result<uint32_t> code = moved.wait();
  ASSERT_TRUE(code.ok());
  EXPECT_NE(*code, 0u);

  // An owner dropped with its child running ends it without hanging.
  { PipedChild running = startEcho(); }

  // A child that sees the end of its input ends on its own.
  PipedChild closing = startEcho();
  closing.closePipes();
  Result<uint32_t> closed = closing.wait();
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, 0u);
}

// A read or a write blocked on a child that neither answers nor reads ends
// when another thread interrupts it; nothing is closed under the blocked call.
TEST(PipedChild, InterruptEndsABlockedReadAndABlockedWrite) {
  PipedChild child = startEcho();
  ASSERT_FALSE(child.writeLine("hang"));
  Result<std::string> read = std::string();
  std::atomic<int> ended{0};
  std::thread reader([&] {
    read = child.readLine(-1);
    ended++;
  });
  Error written;
  std::thread writer([&] {
    const std::string block(1 << 20, 'w');
    for (int i = 0; i < 64 && !written; i++) written = child.writeLine(block);
    ended++;
  });
  // The write fills the pipe and blocks; interrupt until both have ended.
  for (int i = 0; i < 400 && ended.load() < 2; i++) {
    child.interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  reader.join();
  writer.join();
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().is(ErrorKind::cancelled)) << read.error().text();
  ASSERT_TRUE(written);
  EXPECT_TRUE(written.is(ErrorKind::cancelled)) << written.text();
  EXPECT_TRUE(child.writeLine("x").is(ErrorKind::cancelled));
}

TEST(PipedChild, FailureToStartNamesTheProgram) {
  const std::string missing = joinPath(tempDir(), "tonvari-no-such-engine-" + randomDigits());
  Result<PipedChild> child = PipedChild::start({missing, {}, ""});
  ASSERT_FALSE(child.ok());
  EXPECT_THAT(child.error().text(), HasSubstr(missing));

  Result<PipedChild> relative = PipedChild::start({baseName(echoChild()), {}, dirName(echoChild())});
  ASSERT_FALSE(relative.ok());
  EXPECT_THAT(relative.error().text(), HasSubstr("not an absolute path"));

  Result<PipedChild> badDir = PipedChild::start(
      {echoChild(), {}, joinPath(tempDir(), "tonvari-no-such-folder-" + randomDigits())});
  if (badDir.ok()) {
    // posix_spawn reports a failed chdir as the child's exit, not as an error.
    Result<uint32_t> code = badDir->wait();
    ASSERT_TRUE(code.ok());
    EXPECT_NE(*code, 0u);
  }
}

}  // namespace
}  // namespace tonvari::platform
