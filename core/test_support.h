#pragma once
// Helpers for tests of the process frame: a temporary folder, the log pointed
// into it, and a fresh simulated seat.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/seat.h"
#include "support/json.h"

// Skips the current test where the simulated seat answers only for the audio
// (the Windows build's test variants run over real Windows): the test sets
// up the machine fact or service `what` on the seat, which real Windows does
// not take from it.
#define TONVARI_SKIP_UNLESS_SIMULATED_MACHINE(what)       \
  if (!::tonvari::sim::simulatesMachine())                \
  GTEST_SKIP() << "needs the simulated seat's " << (what) \
               << "; this build simulates only the seat's audio, over real Windows"

namespace tonvari::core::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
// The permission bits of a file or folder (std::filesystem's view of them).
unsigned modeBits(const std::string& path);
// Whether files in `dir` keep the permission bits they are given: POSIX file
// systems do; Windows keeps access lists instead, and a mode test has nothing
// to check there.
bool modeBitsKept(const std::string& dir);
// The "audio.diag" records of a log, parsed, in file order.
std::vector<json::Value> recordsIn(const std::string& logPath);
// The lines of a log without their prefix ("<time> pid=.. run=.. ").
std::vector<std::string> linesIn(const std::string& logPath);

// Points the diagnostic log into a new temporary folder and resets the seat
// and the record limiter; restores both when it ends.
class LogFixture {
 public:
  LogFixture();
  ~LogFixture();
  const std::string& logPath() const { return log_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string log_;
};

// Sets (or unsets, with nullptr) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace tonvari::core::testing
