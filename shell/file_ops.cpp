/*
 * Builds errors that name the operation and path, and replaces files through a temporary
 * neighbour.
 */
#include "shell/file_ops.h"

#include "support/format.h"
#include "support/paths.h"

namespace tonvari::shell {

Error fileError(const char* op, const std::string& path, const std::error_code& ec) {
  // Comparing with std::errc also matches system codes equivalent to it.
  const ErrorKind kind = ec == std::errc::no_such_file_or_directory ? ErrorKind::notExist : ErrorKind::generic;
  return Error(format("%s %s: %s", op, path, ec.message()), kind);
}

Error writeFileReplacing(const std::string& path, std::string_view bytes, uint32_t mode) {
  platform::ReplaceOptions options;
  options.file.mode = mode;
  // "/a/run.txt" gives the pattern ".run.txt.tmp-*".
  return platform::replaceFile(path, "." + baseName(path) + ".tmp-*", bytes, options);
}

}  // namespace tonvari::shell
