#pragma once
// The desktop shortcut "Tonvari.lnk" that starts this executable's switcher:
// checked at every start and rebuilt when any of its properties differs (left
// untouched when it already is this program's shortcut), a foreign file of
// that name backed up first, and the
// shortcut of the program's earlier name, "Ardesse.lnk", backed up and removed
// once the new one is in place. No user file is removed or replaced without an
// identical copy in the backup folder.

#include <functional>
#include <string>

#include "support/error.h"

namespace tonvari::shell {

inline constexpr const char* kShortcutFileName = "Tonvari.lnk";
inline constexpr const char* kLegacyShortcutFileName = "Ardesse.lnk";
inline constexpr const char* kShortcutDescription = "오디오 스피커 및 헤드셋 전환 창";
inline constexpr const char* kTempShortcutPattern = ".sound-shortcut-*.lnk";

struct ShortcutDestination {
  std::string target;  // as stored, environment variables unexpanded
  std::string arguments;
  // The other properties, read with them; empty (the index -1) when the link
  // could not report one.
  std::string workingDirectory;
  std::string description;
  std::string iconFile;
  int iconIndex = -1;
};

// The whole procedure for the current user's desktop, with the backups in the
// user cache folder; the shortcut's path.
Result<std::string> ensureDesktopShortcut();
// The procedure for desktop folder `desktop` with backups in `backupDir`.
Result<std::string> ensureDesktopShortcutIn(const std::string& desktop, const std::string& backupDir);

// How ensureDesktopShortcutIn writes and reads shortcuts; the defaults are
// createDesktopShortcutAt and shortcutDestination. Tests replace one to make a
// step fail on a real desktop.
struct ShortcutSteps {
  std::function<Error(const std::string& path)> create;
  std::function<Result<ShortcutDestination>(const std::string& path)> destination;
};
Result<std::string> ensureDesktopShortcutWith(const std::string& desktop, const std::string& backupDir,
                                              const ShortcutSteps& steps);

// Writes a new shortcut file at `path` that starts this executable's switcher.
Error createDesktopShortcutAt(const std::string& path);
// The target and arguments of the shortcut file at `path`, and its other
// properties as far as the link reports them.
Result<ShortcutDestination> shortcutDestination(const std::string& path);
// Whether a shortcut's properties are those createDesktopShortcutAt writes
// for `target` (the executable's absolute path): the same program (paths
// cleaned, letter case ignored), exactly shortcutArguments(), the
// executable's folder, the description, and the executable's first icon.
bool isCurrentShortcut(const ShortcutDestination& d, const std::string& target);

// The arguments the shortcut carries: "--switcher", and " --standalone" in a
// standalone start.
std::string shortcutArguments();

// Whether `path` is a shortcut to `executable` with exactly shortcutArguments().
bool isOwnedShortcut(const std::string& path, const std::string& executable);
// Whether `path` is a shortcut that starts some "Tonvari.exe" with "--switcher".
bool isLegacyTonvariShortcut(const std::string& path);
bool isLegacyTonvariTarget(const std::string& target, const std::string& arguments);

// The backup name of a shortcut file with these bytes: the first 8 bytes of
// their SHA-256 digest in hexadecimal, a hyphen, the file's name.
std::string shortcutBackupName(const std::string& bytes, const std::string& fileName);
// Copies the file at `path` into `backupDir` under its backup name (an
// existing backup of that name must hold the same bytes) and checks the copy;
// the file's bytes.
Result<std::string> backupShortcut(const std::string& path, const std::string& backupDir);

// The current user's desktop folder.
Result<std::string> desktopDirectory();

// Shell change notices, each with its diagnostic line.
void notifyShellPathChange(const std::string& path, bool existed);
void notifyShellPathRemoved(const std::string& path);
void notifyShellDirectoryChanged(const std::string& folder);

}  // namespace tonvari::shell
