#include "config/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari {

namespace fs = std::filesystem;

namespace {

// The C runtime's descriptor calls; on Windows the wide forms, so that Korean
// folder names survive.
#ifdef _WIN32
int openRead(const fs::path& p) { return ::_wopen(p.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int openNew(const fs::path& p) {
  return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
long readSome(int fd, char* buf, size_t n) { return ::_read(fd, buf, static_cast<unsigned>(n)); }
long writeSome(int fd, const char* buf, size_t n) {
  return ::_write(fd, buf, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
int syncFile(int fd) { return ::_commit(fd); }
int closeFile(int fd) { return ::_close(fd); }
#else
int openRead(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC); }
int openNew(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }
long readSome(int fd, char* buf, size_t n) { return ::read(fd, buf, n); }
long writeSome(int fd, const char* buf, size_t n) { return ::write(fd, buf, n); }
int syncFile(int fd) { return ::fsync(fd); }
int closeFile(int fd) { return ::close(fd); }
#endif

Error errnoError(std::string_view op, const std::string& path, int err) {
  const std::string text =
      format("%s %s: %s", op, path, std::generic_category().message(err));
  return Error(text, err == ENOENT ? ErrorKind::notExist : ErrorKind::generic);
}

Error codeError(std::string_view op, const std::string& path, const std::error_code& ec) {
  const bool missing = ec == std::errc::no_such_file_or_directory;
  return Error(format("%s %s: %s", op, path, ec.message()),
               missing ? ErrorKind::notExist : ErrorKind::generic);
}

// A random decimal number for temporary names, different in every process and thread.
std::string randomNumber() {
  thread_local std::mt19937_64 engine = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(),
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seq);
  }();
  return std::to_string(static_cast<uint32_t>(engine()));
}

// Creates a new file from `pattern` in `dir`; its descriptor and path.
Result<std::pair<int, std::string>> createTemp(const std::string& dir, std::string_view pattern) {
  const size_t star = pattern.rfind('*');
  const std::string prefix(star == std::string_view::npos ? pattern : pattern.substr(0, star));
  const std::string suffix(star == std::string_view::npos ? std::string_view() : pattern.substr(star + 1));
  for (int attempt = 0; attempt < 10000; attempt++) {
    const std::string path = joinPath(dir, std::string(prefix).append(randomNumber()).append(suffix));
    const int fd = openNew(pathFromUtf8(path));
    if (fd >= 0) return std::make_pair(fd, path);
    if (errno != EEXIST) return errnoError("open", path, errno);
  }
  return Error(format("createtemp %s: too many attempts", joinPath(dir, std::string(pattern))));
}

Error writeAll(int fd, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = writeSome(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void removeQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(pathFromUtf8(path), ignored);
}

Error renameOnto(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(pathFromUtf8(from), pathFromUtf8(to), ec);
  if (!ec) return {};
  return Error(format("rename %s %s: %s", from, to, ec.message()));
}

}  // namespace

Result<std::string> readWholeFile(const std::string& path) {
  const int fd = openRead(pathFromUtf8(path));
  if (fd < 0) return errnoError("open", path, errno);
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    const long n = readSome(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      closeFile(fd);
      return errnoError("read", path, err);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  closeFile(fd);
  return out;
}

Error fileStatus(const std::string& path) {
  std::error_code ec;
  (void)fs::status(pathFromUtf8(path), ec);
  if (!ec) return {};
  return codeError("stat", path, ec);
}

Error replaceFileViaTemp(const std::string& target, std::string_view pattern,
                         std::string_view bytes, replaceOptions options) {
  const std::string dir = dirName(target);
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(pathFromUtf8(dir), ec);
    if (ec) return codeError("mkdir", dir, ec);
  }
  Result<std::pair<int, std::string>> temp = createTemp(dir.empty() ? "." : dir, pattern);
  if (!temp.ok()) return temp.error();
  const auto [fd, tempPath] = *temp;

  Error first = writeAll(fd, tempPath, bytes);
  if (!first && options.syncToDisk && syncFile(fd) != 0) first = errnoError("sync", tempPath, errno);
  if (closeFile(fd) != 0 && !first) first = errnoError("close", tempPath, errno);
  if (first) {
    removeQuietly(tempPath);
    return first;
  }

  Error renamed = renameOnto(tempPath, target);
  if (renamed && options.removeTargetAndRetry) {
    std::error_code ec;
    fs::remove(pathFromUtf8(target), ec);  // a missing target is no error
    if (ec) {
      removeQuietly(tempPath);
      return codeError("remove", target, ec);
    }
    renamed = renameOnto(tempPath, target);
  }
  if (renamed) removeQuietly(tempPath);
  return renamed;
}

Result<std::vector<std::string>> listJsonFiles(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(pathFromUtf8(dir), ec);
  if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
  if (ec) return codeError("open", dir, ec);
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = pathToUtf8(it->path().filename());
    if (name.size() >= 5 && equalFold(std::string_view(name).substr(name.size() - 5), ".json")) {
      names.push_back(std::move(name));
    }
  }
  if (ec) return codeError("readdir", dir, ec);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& n : names) paths.push_back(joinPath(dir, n));
  return paths;
}

}  // namespace tonvari
