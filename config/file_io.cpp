/*
 * Hands replacing writes to the platform layer and lists the JSON files of a folder. Errors of the
 * listing name the operation and the path, and a missing path keeps its own kind so that callers
 * can treat it as absence.
 */
#include "config/file_io.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari {

namespace fs = std::filesystem;

namespace {

Error codeError(std::string_view op, const std::string& path, const std::error_code& ec) {
  const bool missing = ec == std::errc::no_such_file_or_directory;
  return Error(format("%s %s: %s", op, path, ec.message()), missing ? ErrorKind::notExist : ErrorKind::generic);
}

}  // namespace

Error replaceFileViaTemp(const std::string& target, std::string_view pattern, std::string_view bytes,
                         replaceOptions options) {
  platform::ReplaceOptions o;
  o.createFolder = true;
  o.file.syncToDisk = options.syncToDisk;
  o.removeTargetAndRetry = options.removeTargetAndRetry;
  return platform::replaceFile(target, pattern, bytes, o);
}

Result<std::vector<std::string>> listJsonFiles(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(pathFromUtf8(dir), ec);
  if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
  if (ec) return codeError("open", dir, ec);
  std::vector<std::string> names;
  // On an error increment makes the iterator equal to the end, so the loop stops, and the check
  // after it tells a failed listing from a finished one.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = pathToUtf8(it->path().filename());
    // The size test keeps the start of substr from wrapping: "json" has 4 bytes and is passed
    // over, ".json" itself is kept.
    if (name.size() >= 5 && equalFold(std::string_view(name).substr(name.size() - 5), ".json")) {
      names.push_back(std::move(name));
    }
  }
  if (ec) return codeError("readdir", dir, ec);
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
