#include "shell/file_ops.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"

namespace tonvari::shell {

namespace fs = std::filesystem;

namespace {

// Mode bits mean something only where the file system keeps them; on Windows
// the folder's inherited access list decides, and std::filesystem would only
// toggle the read-only attribute.
void applyPerms(const fs::path& p, fs::perms perms, std::error_code& ec) {
#ifdef _WIN32
  (void)p;
  (void)perms;
  ec.clear();
#else
  fs::permissions(p, perms, fs::perm_options::replace, ec);
#endif
}

}  // namespace

Error fileError(const char* op, const std::string& path, const std::error_code& ec) {
  const ErrorKind kind = ec == std::errc::no_such_file_or_directory ? ErrorKind::notExist : ErrorKind::generic;
  return Error(format("%s %s: %s", op, path, ec.message()), kind);
}

std::string randomDigits() {
  static std::atomic<uint64_t> counter{0};
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device rd;
    seed ^= (static_cast<uint64_t>(rd()) << 32) | rd();
  } catch (...) {
    // the clock and the counter still differ between calls
  }
  seed ^= static_cast<uint64_t>(platform::processId()) << 40;
  seed += 0x9E3779B97F4A7C15ull * ++counter;
  seed ^= seed >> 31;
  return std::to_string(static_cast<uint32_t>(seed ^ (seed >> 32)));
}

Result<std::string> readFileBytes(const std::string& path) {
  const fs::path p = pathFromUtf8(path);
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec) return fileError("open", path, ec);
  if (fs::is_directory(st)) return fileError("read", path, std::make_error_code(std::errc::is_a_directory));
  std::ifstream in(p, std::ios::binary);
  if (!in) return fileError("open", path, std::make_error_code(std::errc::permission_denied));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fileError("read", path, std::make_error_code(std::errc::io_error));
  return out.str();
}

Error writeFileReplacing(const std::string& path, const std::string& bytes, fs::perms perms) {
  const fs::path target = pathFromUtf8(path);
  const fs::path temp = target.parent_path() / pathFromUtf8("." + baseName(path) + ".tmp-" + randomDigits());
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fileError("open", pathToUtf8(temp), std::make_error_code(std::errc::permission_denied));
    applyPerms(temp, perms, ec);
    if (!ec) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) ec = std::make_error_code(std::errc::io_error);
    }
  }
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fileError("write", pathToUtf8(temp), ec);
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return Error(format("rename %s %s: %s", pathToUtf8(temp), path, ec.message()));
  }
  return Error();
}

Error makeDirs(const std::string& path, fs::perms perms) {
  const fs::path p = pathFromUtf8(path);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return Error();
  // The missing folders, outermost first.
  std::vector<fs::path> missing;
  for (fs::path cur = p; !cur.empty(); cur = cur.parent_path()) {
    const fs::file_status st = fs::status(cur, ec);
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) {
        return fileError("mkdir", pathToUtf8(cur), std::make_error_code(std::errc::not_a_directory));
      }
      break;
    }
    missing.push_back(cur);
    if (cur == cur.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    fs::create_directory(*it, ec);
    if (ec) {
      // Another process may have made it meanwhile.
      std::error_code again;
      if (fs::is_directory(*it, again)) continue;
      return fileError("mkdir", pathToUtf8(*it), ec);
    }
    applyPerms(*it, perms, ec);
    if (ec) return fileError("chmod", pathToUtf8(*it), ec);
  }
  return Error();
}

}  // namespace tonvari::shell
