// The single file calls of platform/file.h over POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file.h"
#include "support/format.h"

namespace tonvari::platform {

namespace {

// Only the conditions that callers branch on get their own kind; the rest, such as EISDIR or
// EACCES, are told apart by text alone.
ErrorKind kindOf(int err) {
  switch (err) {
    case ENOENT: return ErrorKind::notExist;
    case EEXIST: return ErrorKind::alreadyExists;
    default: return ErrorKind::generic;
  }
}

Error errnoError(std::string_view op, std::string_view path, int err) {
  return Error(format("%s %s: %s", op, path, std::generic_category().message(err)), kindOf(err));
}

}  // namespace

Result<std::string> readWholeFile(const std::string& path, uint64_t maxBytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errnoError("open", path, errno);
  auto tooLarge = [&](uint64_t n) {
    return Error(format("read %s: %d bytes, more than the limit of %d", path, n, maxBytes), ErrorKind::tooLarge);
  };
  // A file that fits one buffer is read without asking for its size (a
  // folder fails its read with EISDIR); a bigger one is refused by its size
  // before the rest is read.
  std::string out;
  char buf[65536];
  bool sized = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return errnoError("read", path, err);
    }
    if (!sized && static_cast<size_t>(n) == sizeof buf) {
      sized = true;
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return errnoError("stat", path, err);
      }
      const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
      if (size > maxBytes) {
        ::close(fd);
        return tooLarge(size);
      }
      out.reserve(static_cast<size_t>(size));
    }
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > maxBytes) {  // beyond the limit (or the file grew while it was read)
      ::close(fd);
      return tooLarge(out.size());
    }
  }
  ::close(fd);
  return out;
}

Result<std::vector<std::string>> folderEntryNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errnoError("open", path, errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return errnoError("readdir", path, err);
  return names;
}

// stat follows symbolic links: a link to a folder counts as a folder, and a dangling link as
// missing.
Result<FileStatus> fileStatus(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing component anywhere in the path (ENOTDIR: a file where a
    // folder was expected) means nothing is at the path.
    if (errno == ENOENT || errno == ENOTDIR) return FileStatus{};
    return errnoError("stat", path, errno);
  }
  FileStatus out;
  out.exists = true;
  out.folder = S_ISDIR(st.st_mode);
  out.size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return out;
}

Error makeFolder(const std::string& path, uint32_t mode) {
  // An existing folder returns here with alreadyExists, before chmod, and so keeps its mode.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return errnoError("mkdir", path, errno);
  // mkdir's bits pass through the umask; the folder gets exactly `mode`.
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return errnoError("chmod", path, errno);
  return Error();
}

// `first` keeps the earliest failure; later steps are skipped once it is set, except close, which
// must run on every path.
Error writeNewFile(const std::string& path, std::string_view bytes, const NewFileOptions& options) {
  int fd;
  do {
    // O_EXCL makes an existing path fail with EEXIST. That returns before the unlink below, so
    // another's file is never removed.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(options.mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errnoError("open", path, errno);
  Error first;
  // The umask filters open's mode bits; fchmod sets them exactly.
  if (::fchmod(fd, static_cast<mode_t>(options.mode)) != 0) first = errnoError("chmod", path, errno);
  while (!first && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      first = errnoError("write", path, errno);
      break;
    }
    // write may take only part: if 60 of 100 bytes go out, the next round offers the remaining 40.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (!first && options.syncToDisk && ::fsync(fd) != 0) first = errnoError("sync", path, errno);
  if (::close(fd) != 0 && !first) first = errnoError("close", path, errno);
  // This call created the file, so removing it discards only its own partial output.
  if (first) ::unlink(path.c_str());
  return first;
}

// POSIX rename replaces an existing file in one step, but fails when the two paths are on
// different filesystems.
Error renameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    return Error(format("rename %s %s: %s", from, to, std::generic_category().message(err)), kindOf(err));
  }
  return Error();
}

Error removePath(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return Error();
  int err = errno;
  if (err == EISDIR || err == EPERM) {  // Linux says EISDIR, POSIX allows EPERM for a folder
    if (::rmdir(path.c_str()) == 0) return Error();
    // ENOTDIR means the path is no folder, so unlink's error is the true one. Otherwise rmdir's is
    // kept, such as ENOTEMPTY for a folder with content.
    if (errno != ENOTDIR) err = errno;
  }
  return errnoError("remove", path, err);
}

}  // namespace tonvari::platform
