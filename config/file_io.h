#pragma once
// The file steps of configuration and rule files, over platform/file.h.
//
// A replacing write never touches the target until the new content is
// complete: the bytes go to a new temporary file in the target's folder, which
// is then renamed over the target. A reader sees the old or the new file,
// never a mixture, and a writer killed on the way leaves at most a temporary
// file whose name is the pattern's (never a "*.json" name).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "support/error.h"

namespace tonvari {

// The whole content of a file. A file that does not exist gives an error of
// kind notExist ("open <path>: ..."); a folder or an unreadable file another
// error.
using platform::readWholeFile;

struct ReplaceOptions {
  // Flush the temporary file's bytes to the disk before it is closed.
  bool syncToDisk = false;
  // When the rename cannot replace the target: remove the target (a missing
  // one is fine) and rename once more.
  bool removeTargetAndRetry = false;
};

// Creates the target's folder with missing parents (0755), writes `bytes` to a
// new temporary file in it named from `pattern` (its '*' replaced by a random
// number), closes it and renames it to `target`. Every failure is returned; the
// temporary file is removed on every way out. The first successful write of a
// process into a folder also removes that folder's stale temporary files.
Error replaceFileViaTemp(const std::string& target, std::string_view pattern, std::string_view bytes,
                         ReplaceOptions options = {});

// Temporary files that a write killed on the way left: files of `dir` named
// like the temporary files of the configuration's writes (".placement-<n>",
// ".audio-server-<n>.tmp", "machine-<n>.tmp", "shared-<n>.tmp", n decimal
// digits) and written at least kStaleTemporaryAge ago are removed (a write
// in progress is younger). Returns how many; failures are passed over.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};
int removeStaleTemporaries(const std::string& dir);

// The paths of the entries of `dir` whose names end in ".json" (without regard
// to case), sorted by name in ascending byte order. A missing folder has none;
// a folder that exists but cannot be listed is an error.
Result<std::vector<std::string>> listJsonFiles(const std::string& dir);

}  // namespace tonvari
