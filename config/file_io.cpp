/*
 * Writes configuration files through platform::replaceFile and lists a folder's JSON files. After
 * a successful write, the target's folder is cleaned once per process of temporary files that
 * killed writes left there. The set of cleaned folders is the only state kept between calls, and a
 * mutex guards it. Cleaning goes by name, file type and age together, so a new temporary pattern
 * has to be added to kTemporaryPatterns as well, or its leftovers stay.
 */
#include "config/file_io.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari {

namespace fs = std::filesystem;

namespace {

// The temporary files of the configuration's writes: a pattern's '*' stands
// for the decimal digits of platform::randomDigits.
constexpr std::string_view kTemporaryPatterns[] = {".placement-*", ".audio-server-*.tmp", "machine-*.tmp",
                                                   "shared-*.tmp"};

bool isTemporaryName(std::string_view name) {
  for (std::string_view pattern : kTemporaryPatterns) {
    const size_t star = pattern.find('*');
    const std::string_view prefix = pattern.substr(0, star), suffix = pattern.substr(star + 1);
    // The strict size test demands at least one digit: "machine-.tmp" is exactly prefix plus
    // suffix, 8 + 4 bytes, and does not match.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() <= 20 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

// Folders this process has cleaned already: one listing per folder and
// process, however many files a save (or a store install) writes there.
bool firstCleaningOf(const std::string& dir) {
  static std::mutex mu;
  static std::set<std::string> cleaned;
  std::lock_guard<std::mutex> lock(mu);
  // insert reports true only for a new entry, so one caller per folder wins even among threads.
  // Lower case makes spellings that differ only in case count as one folder.
  return cleaned.insert(toLower(dir)).second;
}

}  // namespace

int removeStaleTemporaries(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(pathFromUtf8(dir), ec);
  if (ec) return 0;
  const auto now = fs::file_time_type::clock::now();
  int removed = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (!isTemporaryName(pathToUtf8(it->path().filename()))) continue;
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const fs::file_time_type written = it->last_write_time(entryError);
    // A write time in the future gives a negative age, so such a file stays.
    if (entryError || now - written < kStaleTemporaryAge) continue;
    if (fs::remove(it->path(), entryError)) removed++;
  }
  return removed;
}

Error replaceFileViaTemp(const std::string& target, std::string_view pattern, std::string_view bytes,
                         ReplaceOptions options) {
  platform::ReplaceOptions o;
  o.createFolder = true;
  o.file.syncToDisk = options.syncToDisk;
  o.removeTargetAndRetry = options.removeTargetAndRetry;
  Error e = platform::replaceFile(target, pattern, bytes, o);
  // The error is tested first, so a failed write does not use up the folder's one cleaning. The
  // count is dropped because the write has already succeeded.
  if (!e && firstCleaningOf(dirName(target))) (void)removeStaleTemporaries(dirName(target));
  return e;
}

Result<std::vector<std::string>> listJsonFiles(const std::string& dir) {
  Result<std::vector<std::string>> entries = platform::folderEntryNames(dir);
  if (!entries.ok()) {
    if (entries.error().is(ErrorKind::notExist)) return std::vector<std::string>{};
    return entries.error();
  }
  std::vector<std::string> names;
  for (std::string& name : *entries) {
    // Only the name counts: a folder called "x.json" is listed too.
    if (name.size() >= 5 && equalFold(std::string_view(name).substr(name.size() - 5), ".json")) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  // joinPath(dir, "") ends where joinPath(dir, n) puts a plain name: one
  // path conversion for the folder instead of one per file.
  const std::string prefix = joinPath(dir, "");
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& n : names) paths.push_back(prefix + n);
  return paths;
}

}  // namespace tonvari
