#include "config/file_io.h"

#include <algorithm>

#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari {

Error replaceFileViaTemp(const std::string& target, std::string_view pattern, std::string_view bytes,
                         replaceOptions options) {
  platform::ReplaceOptions o;
  o.createFolder = true;
  o.file.syncToDisk = options.syncToDisk;
  o.removeTargetAndRetry = options.removeTargetAndRetry;
  return platform::replaceFile(target, pattern, bytes, o);
}

Result<std::vector<std::string>> listJsonFiles(const std::string& dir) {
  Result<std::vector<std::string>> entries = platform::folderEntryNames(dir);
  if (!entries.ok()) {
    if (entries.error().is(ErrorKind::notExist)) return std::vector<std::string>{};
    return entries.error();
  }
  std::vector<std::string> names;
  for (std::string& name : *entries) {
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
