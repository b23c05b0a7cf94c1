// The single file calls of platform/file.h over the wide Win32 functions.
#include "platform/file.h"

#include <filesystem>
#include <system_error>

#include "platform/win32/win32_support.h"
#include "support/format.h"
#include "support/paths.h"

namespace tonvari::platform {

using win32::ScopedHandle;
using win32::systemErrorText;
using win32::toWide;

namespace {

// Codes without a case of their own come out as generic, so callers can tell only a missing path
// and an existing target apart from the rest.
ErrorKind kindOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorKind::notExist;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ErrorKind::alreadyExists;
    default: return ErrorKind::generic;
  }
}

Error codeError(std::string_view op, std::string_view path, DWORD code) {
  return Error(format("%s %s: %s", op, path, systemErrorText(code)), kindOf(code));
}

// Takes the thread's last error before any text is formatted, so it must directly follow the
// failed call; where another Win32 call comes between, the code is saved first and goes to
// codeError.
Error lastError(std::string_view op, std::string_view path) { return codeError(op, path, GetLastError()); }

}  // namespace

// The size limit is checked twice: on the size reported at opening, before memory is reserved, and
// on the bytes really read. A file of exactly maxBytes is accepted.
Result<std::string> readWholeFile(const std::string& path, uint64_t maxBytes) {
  // Every sharing mode, so that writers may replace or remove the file while
  // it is read.
  ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    // Saved first, because the attribute lookup below may overwrite the last error.
    const DWORD code = GetLastError();
    // A folder opens without FILE_FLAG_BACKUP_SEMANTICS only as "access denied".
    const DWORD attrs = GetFileAttributesW(toWide(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Error(format("read %s: is a folder", path));
    }
    return codeError("open", path, code);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return lastError("stat", path);
  auto tooLarge = [&](uint64_t n) {
    return Error(format("read %s: %d bytes, more than the limit of %d", path, n, maxBytes), ErrorKind::tooLarge);
  };
  const uint64_t expected = size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
  if (expected > maxBytes) return tooLarge(expected);
  std::string out;
  out.reserve(static_cast<size_t>(expected));
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return lastError("read", path);
    if (n == 0) break;
    out.append(buf, n);
    // Checked after each block, so a growing file exceeds the limit by at most one buffer of 65536
    // bytes before the read is given up.
    if (out.size() > maxBytes) return tooLarge(out.size());  // the file grew while it was read
  }
  return out;
}

// Returns bare names, without the folder's path, in the order the iterator gives them. An error
// midway discards the names already gathered.
Result<std::vector<std::string>> folderEntryNames(const std::string& path) {
  std::error_code ec;
  std::filesystem::directory_iterator it(pathFromUtf8(path), ec);
  // Captures ec by reference, so one lambda reports whichever step failed last.
  auto failed = [&](std::string_view op) {
    const bool missing = ec == std::errc::no_such_file_or_directory;
    return Error(format("%s %s: %s", op, path, ec.message()), missing ? ErrorKind::notExist : ErrorKind::generic);
  };
  if (ec) return failed("open");
  std::vector<std::string> names;
  // A failed increment sets ec and makes the iterator equal to the end, so the loop stops and the
  // check after it tells an error from a finished listing.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(pathToUtf8(it->path().filename()));
  if (ec) return failed("readdir");
  return names;
}

// A missing path is a successful answer with a default FileStatus; other failures are errors.
Result<FileStatus> fileStatus(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileStatus{};
    return codeError("stat", path, code);
  }
  FileStatus out;
  out.exists = true;
  out.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301. A
  // folder keeps the default size.
  if (!out.folder) out.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return out;
}

Error makeFolder(const std::string& path, uint32_t) {
  // Windows keeps no mode bits: the folder inherits its parent's access list.
  if (!CreateDirectoryW(toWide(path).c_str(), nullptr)) return lastError("mkdir", path);
  return Error();
}

// CREATE_NEW refuses an existing path, and that return comes before the deletion below, so a file
// that was already there is left alone. Once the file is created, the first error is kept and the
// partial file is removed.
Error writeNewFile(const std::string& path, std::string_view bytes, const NewFileOptions& options) {
  const std::wstring wide = toWide(path);
  ScopedHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return lastError("open", path);
  Error first;
  while (!first && !bytes.empty()) {
    // WriteFile takes a 32-bit count, so long data goes in pieces of at most 1 GiB: 2.5 GiB needs
    // at least three writes.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      first = lastError("write", path);
    } else if (written == 0) {
      // Without this error a write that succeeds with no progress would loop for ever.
      first = Error(format("write %s: nothing was written", path));
    }
    bytes.remove_prefix(written);
  }
  if (!first && options.syncToDisk && !FlushFileBuffers(file.get())) first = lastError("sync", path);
  // Closed by hand, since ScopedHandle's destructor could not report a failure. It must also
  // precede the deletion: the file was opened without sharing, so it cannot be deleted while this
  // handle is open.
  if (!CloseHandle(file.release()) && !first) first = lastError("close", path);
  if (first) DeleteFileW(wide.c_str());
  return first;
}

// Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume; that fails.
Error renameReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return Error();
  const DWORD code = GetLastError();
  // A target that another process has open without delete sharing refuses to
  // be replaced with "access denied" (5) or a sharing violation (32); such a
  // reader is usually done in a moment.
  const bool busy = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
  return Error(format("rename %s %s: %s", from, to, systemErrorText(code)), busy ? ErrorKind::busy : kindOf(code));
}

// Windows removes files and folders by different calls, so the attributes choose. An unreadable
// path is treated as a file, and DeleteFileW then supplies the error, such as notExist for a
// missing one. RemoveDirectoryW takes only an empty folder.
Error removePath(const std::string& path) {
  const std::wstring wide = toWide(path);
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  const bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) return Error();
  const DWORD code = GetLastError();
  // Unlike in renameReplacing, access denied does not count as busy here.
  const bool busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
  return Error(format("remove %s: %s", path, systemErrorText(code)), busy ? ErrorKind::busy : kindOf(code));
}

}  // namespace tonvari::platform
