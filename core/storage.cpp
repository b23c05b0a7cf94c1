#include "core/storage.h"

#include <filesystem>
#include <system_error>

#include "core/process.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::core {

namespace fs = std::filesystem;

namespace {

bool standalone() { return hasStandaloneArg(processArgumentsAfterProgram()); }

std::string settingsEnv() {
  std::optional<std::string> v = platform::getEnv("TONVARI_SETTINGS_DIR");
  return v ? std::string(trimSpace(*v)) : std::string();
}

// The path made absolute against the current directory; empty when that fails.
std::string absolutePath(const std::string& p) {
  fs::path path = pathFromUtf8(p);
  if (path.is_absolute()) return cleanPath(pathToUtf8(path));
  Result<std::string> cwd = platform::currentDir();
  if (!cwd.ok()) return {};
  return cleanPath(pathToUtf8(pathFromUtf8(*cwd) / path));
}

// True for a folder as well as a file; a path whose status cannot be read, say for lack of access,
// counts like a missing one.
bool statOk(const std::string& p) {
  std::error_code ec;
  (void)fs::status(pathFromUtf8(p), ec);
  return !ec;
}

bool isShellSpecial(char c) {
  return c == '*' || c == '#' || c == '$' || c == '@' || c == '!' || c == '?' || c == '-' || (c >= '0' && c <= '9');
}
bool isAlphaNum(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name after a '$' and how many bytes it takes; an empty name with a width
// is bad syntax (eaten), an empty name with width 0 leaves the '$'.
std::pair<std::string, size_t> shellName(std::string_view s) {
  if (s[0] == '{') {
    if (s.size() > 2 && isShellSpecial(s[1]) && s[2] == '}') return {std::string(s.substr(1, 1)), 3};
    for (size_t i = 1; i < s.size(); i++) {
      if (s[i] == '}') {
        if (i == 1) return {"", 2};
        return {std::string(s.substr(1, i - 1)), i + 1};
      }
    }
    // With no closing brace only the '{' is eaten, so "${AB" ends up as "AB".
    return {"", 1};
  }
  // A special character is a whole name: "$10" looks up "1" and leaves the "0".
  if (isShellSpecial(s[0])) return {std::string(s.substr(0, 1)), 1};
  size_t i = 0;
  while (i < s.size() && isAlphaNum(s[i])) i++;
  return {std::string(s.substr(0, i)), i};
}

}  // namespace

std::string expandEnvironment(const std::string& s) {
  std::string out;
  size_t i = 0;
  // i marks the start of the text not yet copied, j the scan. For "a$X/b" the '$' is at 1 and w is
  // 1, so j becomes 2, i becomes 3, and the loop goes on at the '/'. A '$' as the last byte is
  // left to the final append.
  for (size_t j = 0; j < s.size(); j++) {
    if (s[j] == '$' && j + 1 < s.size()) {
      out.append(s, i, j - i);
      auto [name, w] = shellName(std::string_view(s).substr(j + 1));
      if (name.empty() && w > 0) {
        // bad syntax: the characters are dropped
      } else if (name.empty()) {
        out += '$';
      } else {
        out += platform::getEnv(name).value_or("");
      }
      j += w;
      i = j + 1;
    }
  }
  if (i < s.size()) out.append(s, i, std::string::npos);
  return out;
}

std::string exeDir() {
  Result<std::string> exe = platform::executablePath();
  if (!exe.ok() || exe->empty()) return ".";
  return dirName(*exe);
}

std::string settingsDirForExe(const std::string& exeFolder) {
  // cleanPath goes first because a trailing separator would leave filename() empty.
  const fs::path clean = pathFromUtf8(cleanPath(exeFolder));
  if (equalFold(pathToUtf8(clean.filename()), "Tonvari") &&
      equalFold(pathToUtf8(clean.parent_path().filename()), "Varno")) {
    return pathToUtf8(clean.parent_path() / "Settings" / "Tonvari");
  }
  return joinPath(exeFolder, "Settings");
}

std::string settingsDir() {
  // The flag is checked first, so neither the variable nor the managed layout can move a
  // standalone copy's settings.
  if (standalone()) return joinPath(exeDir(), "Settings");
  const std::string env = settingsEnv();
  if (!env.empty()) {
    std::string abs = absolutePath(expandEnvironment(env));
    // Empty when a relative value could not be resolved against the current directory; the folder
    // layout then decides, as if the variable were unset.
    if (!abs.empty()) return abs;
  }
  return settingsDirForExe(exeDir());
}

std::string portableConfigPath() { return joinPath(settingsDir(), kConfigFileName); }
std::string machineOverridesDir() { return joinPath(settingsDir(), kMachineOverridesFolder); }
std::string machineOverridePath() {
  return joinPath(machineOverridesDir(), machineFileKey(currentMachineName()) + ".json");
}
std::string diagnosticLogPath() { return joinPath(exeDir(), kDiagnosticLogName); }
std::string readableUserLogPath() { return joinPath(dirName(diagnosticLogPath()), kUserLogName); }

std::string legacyConfigPath() {
  Result<std::string> dir = platform::roamingAppDataDir();
  std::string base = dir.ok() ? *dir : platform::getEnv("APPDATA").value_or("");
  return joinPath(joinPath(base, "Tonvari"), "config.json");
}

std::string previewSessionPath() { return joinPath(platform::tempDir(), kPreviewFileName); }

std::string shortcutBackupDir() {
  Result<std::string> dir = platform::userCacheDir();
  std::string base = dir.ok() ? *dir : std::string();
  return pathToUtf8(pathFromUtf8(base) / "Brevane" / "Tonvari" / "shortcut-backups");
}

std::string legacyStartupBackupPath() {
  Result<std::string> dir = platform::roamingAppDataDir();
  std::string base = dir.ok() ? *dir : platform::getEnv("APPDATA").value_or("");
  return pathToUtf8(pathFromUtf8(base) / "Brevane" / "Tonvari" / "legacy-windows-startup.txt");
}

// Gives the executable's own folder for a standalone or plain copy; empty when the variable is set
// or the layout is managed, which switches off the old-place lookups in the callers.
std::string audioLegacyStandaloneRoot() {
  std::string exe = exeDir();
  if (standalone()) return exe;
  if (!settingsEnv().empty()) return {};
  const fs::path clean = pathFromUtf8(cleanPath(exe));
  if (equalFold(pathToUtf8(clean.filename()), "Tonvari") &&
      equalFold(pathToUtf8(clean.parent_path().filename()), "Varno")) {
    return {};
  }
  return exe;
}

std::vector<std::string> audioSharedReadPaths() {
  // The order decides which file wins in sharedConfigSource. The list has two entries without a
  // legacy root and three with one.
  std::vector<std::string> paths{portableConfigPath()};
  const std::string legacy = audioLegacyStandaloneRoot();
  if (!legacy.empty()) paths.push_back(joinPath(legacy, kConfigFileName));
  paths.push_back(legacyConfigPath());
  return paths;
}

std::string sharedConfigSource() {
  for (const std::string& p : audioSharedReadPaths()) {
    if (statOk(p)) return p;
  }
  return {};
}

std::string machineOverridesReadDir() {
  std::string dir = machineOverridesDir();
  std::error_code ec;
  (void)fs::status(pathFromUtf8(dir), ec);
  // Only a folder that does not exist gives way to the old one; an empty folder or another error,
  // such as denied access, keeps the new path.
  const bool missing = ec == std::errc::no_such_file_or_directory;
  if (missing) {
    const std::string legacy = audioLegacyStandaloneRoot();
    if (!legacy.empty()) {
      std::string old = joinPath(legacy, kMachineOverridesFolder);
      std::error_code ec2;
      if (fs::is_directory(pathFromUtf8(old), ec2)) return old;
    }
  }
  return dir;
}

// Compares the folder only, ignoring case; the file itself need not exist, and one in a subfolder
// does not match.
bool isLegacyAudioRule(const std::string& path) {
  const std::string legacy = audioLegacyStandaloneRoot();
  if (legacy.empty()) return false;
  const std::string folder = cleanPath(dirName(path));
  return equalFold(folder, cleanPath(joinPath(legacy, kMachineOverridesFolder)));
}

ManagedRoot managedVarnoRoot() {
  if (standalone()) return {};
  const std::string abs = absolutePath(settingsDir());
  if (abs.empty()) return {};
  const fs::path dir = pathFromUtf8(abs);
  if (!equalFold(pathToUtf8(dir.filename()), "Tonvari") ||
      !equalFold(pathToUtf8(dir.parent_path().filename()), "Settings")) {
    return {};
  }
  const fs::path root = dir.parent_path().parent_path();
  std::error_code ec;
  const fs::file_status st = fs::status(root / "VarnoLauncher.exe", ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return {};
  return {pathToUtf8(root), true};
}

std::string currentMachineName() {
  Result<std::string> host = platform::hostName();
  if (!host.ok()) return "UNKNOWN-PC";
  return machineNameFromHost(*host);
}

std::string machineNameFromHost(std::string_view host) {
  std::string name = toUpper(trimSpace(host));
  return name.empty() ? "UNKNOWN-PC" : name;
}

std::string machineFileKey(const std::string& name) {
  const std::string up = toUpper(trimSpace(name));
  std::string out;
  size_t pos = 0;
  while (pos < up.size()) {
    const char32_t r = decodeRune(up, pos);
    if (isLetter(r) || isDigit(r) || r == '-' || r == '.' || r == '_') {
      appendRune(out, r);
    } else {
      out += '_';
    }
  }
  return out.empty() ? "UNKNOWN-PC" : out;
}

}  // namespace tonvari::core
