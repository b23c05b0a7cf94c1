/*
 * Gives tests a scratch folder, file helpers, log readers and guards that put process-wide state
 * back when they end. The log readers build on each other: readFile loads the text, logLinesOf
 * strips the prefix, and recordsIn parses the JSON of the marked lines.
 */
#include "core/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/diagnostic_log.h"
#include "core/test_log_lines.h"
#include "platform/sim/seat.h"
#include "platform/system.h"
#include "support/paths.h"

namespace tonvari::core::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / ("tonvari-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(p);
  path_ = pathToUtf8(p);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload does not throw when a file cannot be removed, so a file still in use
  // cannot end the test run from this destructor.
  fs::remove_all(pathFromUtf8(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
  return pathToUtf8(pathFromUtf8(path_) / pathFromUtf8(name));
}

std::string readFile(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  std::ostringstream ss;
  // A missing file and an empty one both give an empty string.
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(pathFromUtf8(path).parent_path());
  std::ofstream out(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> linesIn(const std::string& logPath) { return logLinesOf(readFile(logPath)); }

unsigned modeBits(const std::string& path) {
  std::error_code ec;
  // When the status cannot be read the permissions are unknown, which the mask turns into 07777,
  // not 0.
  return static_cast<unsigned>(fs::status(pathFromUtf8(path), ec).permissions() & fs::perms::mask);
}

bool modeBitsKept(const std::string& dir) {
  const std::string probe = joinPath(dir, ".mode-probe");
  writeFile(probe, "");
  std::error_code ec;
  fs::permissions(pathFromUtf8(probe), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  const bool kept = !ec && modeBits(probe) == 0600;
  fs::remove(pathFromUtf8(probe), ec);
  return kept;
}

std::vector<json::Value> recordsIn(const std::string& logPath) {
  std::vector<json::Value> out;
  for (const std::string& line : linesIn(logPath)) {
    constexpr std::string_view kMarker = "audio.diag ";
    if (line.rfind(kMarker, 0) != 0) continue;
    Result<json::Value> v = json::parse(std::string_view(line).substr(kMarker.size()));
    // Lines that do not parse are left out, so the result can be shorter than the number of marked
    // lines.
    if (v.ok()) out.push_back(std::move(v).value());
  }
  return out;
}

// log_ is built from dir_, so dir_ must stay declared first.
LogFixture::LogFixture() : log_(dir_.file("Tonvari.diagnostic.log")) {
  sim::resetSeat();
  setDiagnosticLogPathForTesting(log_);
  resetRecordLimiterForTesting();
}

LogFixture::~LogFixture() {
  setDiagnosticLogPathForTesting("");
  resetRecordLimiterForTesting();
  sim::resetSeat();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (std::optional<std::string> v = platform::getEnv(name)) {
    // had_ keeps an unset variable apart from an empty one, so the destructor can unset it again.
    had_ = true;
    old_ = *v;
  }
  (void)platform::setEnv(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv::~ScopedEnv() { (void)platform::setEnv(name_, had_ ? std::optional<std::string>(old_) : std::nullopt); }

}  // namespace tonvari::core::testing
