#pragma once
// Files and folders: whole-file reads with a size limit, writes that replace a
// file through a temporary file and a rename, folders created with their
// permission bits, and status queries that tell a missing file apart by the
// system's own error code.
//
// Paths are UTF-8. Error texts read like "open <path>: <the system's text>";
// the few failures callers tell apart carry a kind: notExist (nothing at the
// path), alreadyExists, busy (Windows: another process holds the file open),
// tooLarge.
//
// The steps marked "one call" are single system calls (open-write-close counts
// as one); createFolders and replaceFile are built on them in file.cpp, the
// same for every system.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace tonvari::platform {

inline constexpr uint64_t kNoSizeLimit = std::numeric_limits<uint64_t>::max();

// The longest path the file calls take, in the system's units (UTF-16 units
// on Windows, where the program's calls are bound by MAX_PATH less its
// terminating zero; bytes elsewhere, PATH_MAX less the zero).
#if defined(_WIN32)
inline constexpr size_t kMaxPathLength = 259;
#else
inline constexpr size_t kMaxPathLength = 4095;
#endif

// The whole content of a file. Nothing at the path gives an error of kind
// notExist ("open <path>: ..."); a folder or an unreadable file another error;
// a file larger than `maxBytes` an error of kind tooLarge that names its size:
// "read <path>: 20000000 bytes, more than the limit of 16777216". Other
// processes may write, rename or delete the file while it is read.
Result<std::string> readWholeFile(const std::string& path, uint64_t maxBytes = kNoSizeLimit);

struct FileStatus {
  bool exists = false;
  bool folder = false;
  uint64_t size = 0;  // of a file
};
// What is at `path` (one call). Nothing there (the system says "no such file"
// or "no such path") is a status with `exists` false, not an error; any other
// failure of the query is an error.
Result<FileStatus> fileStatus(const std::string& path);

// The names of the entries of a folder ("." and ".." left out), in the order
// the system lists them. Nothing at the path gives an error of kind notExist
// ("open <path>: ..."); a file there, or a failed listing, another error.
Result<std::vector<std::string>> folderEntryNames(const std::string& path);

// Creates one folder (one call). An existing entry of that name gives an error
// of kind alreadyExists. Where the file system keeps permission bits the new
// folder gets exactly `mode`, whatever the process's umask; on Windows the
// folder inherits its parent's access list.
Error makeFolder(const std::string& path, uint32_t mode);

// Creates `path` and its missing parents, outermost first; each created folder
// gets `mode` as makeFolder gives it. An existing folder is fine (also one
// that another process creates meanwhile); a file in the way is an error.
Error createFolders(const std::string& path, uint32_t mode = 0755);

struct NewFileOptions {
  uint32_t mode = 0644;     // exact permission bits where the file system keeps them
  bool syncToDisk = false;  // flush the bytes to the disk before closing
};
// Creates a new file (failing with alreadyExists when the name is taken),
// writes `bytes`, optionally flushes them, and closes it (one call). On a
// failure after the file was created it is removed again.
Error writeNewFile(const std::string& path, std::string_view bytes, const NewFileOptions& options = {});

// Renames `from` to `to`, replacing a file at `to` (one call). On Windows a
// target another process holds open gives an error of kind busy.
Error renameReplacing(const std::string& from, const std::string& to);

// Removes a file or an empty folder (one call). Nothing there is an error of
// kind notExist; on Windows a file another process holds open without
// letting it be deleted is an error of kind busy.
Error removePath(const std::string& path);

// A random decimal number (up to twenty digits) for unique names: different in
// every call, thread and process.
std::string randomDigits();

struct ReplaceOptions {
  NewFileOptions file;
  // Create the target's folder with missing parents (0755) first.
  bool createFolder = false;
  // When the rename cannot replace the target: remove the target (a missing
  // one is fine; any other failure is returned) and rename once more.
  bool removeTargetAndRetry = false;
  // A rename refused because another process holds the target open (busy) is
  // tried again this many times, `busyPauseMillis` apart.
  int busyRetries = 10;
  int64_t busyPauseMillis = 20;
};

// Replaces the whole content of `target`: writes `bytes` to a new temporary
// file in the target's folder, named from `pattern` with its last '*' replaced
// by randomDigits() (a pattern without '*' gets the digits at its end), and
// renames it over the target. A reader sees the old or the new file, never a
// mixture. Every failure is returned; the temporary file is removed on every
// way out.
Error replaceFile(const std::string& target, std::string_view pattern, std::string_view bytes,
                  const ReplaceOptions& options = {});

}  // namespace tonvari::platform
