/*
 * Brings the desktop link up to date without ever leaving a half-written one under the final name.
 * ensureDesktopShortcut finds the folders and passes them on to ensureDesktopShortcutWith, which
 * reads the present link, and either keeps it or builds a new one under a temporary name, reads
 * that back and renames it into place. The link of the earlier name is dealt with last, so a
 * failure before the rename leaves both links as they were. Links are written and read through
 * ShortcutSteps; backups and file moves work on the plain bytes. Each step's error ends the
 * procedure and goes to the caller.
 */
#include "shell/desktop_shortcut.h"

#include <filesystem>
#include <memory>

#include "core/diagnostic_log.h"
#include "core/process.h"
#include "core/storage.h"
#include "platform/com.h"
#include "platform/file.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "shell/file_ops.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::shell {

namespace fs = std::filesystem;
using platform::HResult;

namespace {

// A failed step of the shortcut: its label and the result code. The shortcut's
// texts write "HRESULT 0x…" with a space, unlike platform::hresultError's
// "HRESULT=0x…"; they are kept as users and their logs know them.
Error shortcutStepError(const char* label, HResult hr) {
  // The cast shows a negative code as its eight hexadecimal digits: -2147467259 is written as
  // 0x80004005.
  return errorf("%s 실패 (HRESULT 0x%08X)", label, static_cast<uint32_t>(hr));
}

// The last element of a path written with either separator.
std::string lastElement(const std::string& p) {
  // Both separators count, since a link's target is stored text: "C:\App\Tonvari.exe" gives
  // "Tonvari.exe". A path that ends in a separator gives an empty name.
  const size_t cut = p.find_last_of("/\\");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// The apartment of one shortcut call, entered through the shell's own COM
// entry; declared before the COM objects of the scope, so that they are
// released first.
platform::ScopedApartment shellApartment() {
  // Returned as a temporary, so the object is built directly in the caller's variable and the
  // apartment is entered and left once.
  return platform::ScopedApartment(platform::shellCoInitialize, platform::shellCoUninitialize);
}

// Removes the file when the scope ends, whatever happened.
class RemoveOnExit {
 public:
  // Takes over the duty to remove the path; copying is deleted so that only one object has it.
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  // The result is dropped on purpose: after a successful rename nothing is left under this name,
  // and a destructor has no one to report to.
  ~RemoveOnExit() { (void)platform::removePath(path_); }

 private:
  std::string path_;
};

// An empty new file in `folder` named after kTempShortcutPattern.
Result<std::string> createTempShortcut(const std::string& folder) {
  const std::string pattern = kTempShortcutPattern;
  const size_t star = pattern.find('*');
  // writeNewFile claims the name by creating the file, so two runs cannot end up with the same
  // one. Only a name already taken leads to another try; a different error ends the loop at once,
  // and 100 taken names in a row are reported as file_exists.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = joinPath(folder,
                                      pattern.substr(0, star) + platform::randomDigits() + pattern.substr(star + 1));
    Error made = platform::writeNewFile(path, "");
    if (!made) return path;
    if (!made.is(ErrorKind::alreadyExists)) return made;
  }
  return fileError("createtemp", joinPath(folder, pattern), std::make_error_code(std::errc::file_exists));
}

bool samePath(const std::string& a, const std::string& b) { return equalFold(cleanPath(a), cleanPath(b)); }

// The arguments must match this start exactly. In a standalone start a link that carries only
// "--switcher" is therefore not owned, and is backed up before it is replaced.
bool ownedDestination(const ShortcutDestination& d, const std::string& executable) {
  return samePath(d.target, executable) && std::string(trimSpace(d.arguments)) == shortcutArguments();
}

// A link that cannot be read counts as not owned, which leads to a backup or to leaving it alone,
// not to its loss.
bool ownedBy(const ShortcutSteps& steps, const std::string& path, const std::string& executable) {
  Result<ShortcutDestination> d = steps.destination(path);
  return d.ok() && ownedDestination(*d, executable);
}

// The target the shortcut names: the running executable's absolute path.
Result<std::string> shortcutTarget() {
  Result<std::string> exe = platform::executablePath();
  if (!exe.ok()) return exe.error();
  std::error_code ec;
  const fs::path absolute = fs::absolute(pathFromUtf8(*exe), ec);
  if (ec) return fileError("abs", *exe, ec);
  return pathToUtf8(absolute);
}

// An unreadable link is not taken for an earlier one either, so it stays on the desktop.
bool legacyBy(const ShortcutSteps& steps, const std::string& path) {
  Result<ShortcutDestination> d = steps.destination(path);
  return d.ok() && isLegacyTonvariTarget(d->target, d->arguments);
}

ShortcutSteps defaultSteps() { return ShortcutSteps{createDesktopShortcutAt, shortcutDestination}; }

// Step 9: the shortcut of the earlier name goes, once a copy of it is kept;
// `removed` tells whether it went.
Error retireLegacyShortcut(const ShortcutSteps& steps, const std::string& desktop, const std::string& backupDir,
                           const std::string& executable, bool& removed) {
  // Set before the first return, so the caller reads false on every path that did not remove the
  // file.
  removed = false;
  const std::string legacy = joinPath(desktop, kLegacyShortcutFileName);
  Result<platform::FileStatus> st = platform::fileStatus(legacy);
  // A status that cannot be read is treated like a missing file: this cleanup is then skipped
  // without an error.
  if (!st.ok() || !st->exists) return Error();
  // Any other file that happens to have the earlier name belongs to the user and is not touched.
  if (!ownedBy(steps, legacy, executable) && !legacyBy(steps, legacy)) return Error();
  Result<std::string> saved = backupShortcut(legacy, backupDir);
  if (!saved.ok()) return saved.error();
  // Reads the file a second time, because it may have changed while the backup was made. The copy
  // would then not hold what is about to be removed, so the removal is called off.
  Result<std::string> now = platform::readWholeFile(legacy);
  if (!now.ok()) return now.error();
  if (*now != *saved) return Error("기존 바로가기가 변경되어 정리를 중단했습니다");
  if (Error e = platform::removePath(legacy)) return e;
  removed = true;
  notifyShellPathRemoved(legacy);
  core::appendDiagnosticLog("shortcut.legacy backed_up_and_removed path=%q backup_dir=%q", legacy, backupDir);
  return Error();
}

}  // namespace

// The parts are joined by single spaces without quoting, which suits switches such as "--switcher
// --standalone". An argument that itself contains a space would not survive this.
std::string shortcutArguments() {
  const std::vector<std::string> args = core::audioSelfArgs({"--switcher"});
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

// The folder plays no part and the letter case of the name is ignored, so "D:\Old\TONVARI.EXE"
// with " --switcher " matches. A further argument makes it a different link.
bool isLegacyTonvariTarget(const std::string& target, const std::string& arguments) {
  return equalFold(lastElement(target), "Tonvari.exe") && trimSpace(arguments) == "--switcher";
}

bool isOwnedShortcut(const std::string& path, const std::string& executable) {
  return ownedBy(defaultSteps(), path, executable);
}

bool isLegacyTonvariShortcut(const std::string& path) { return legacyBy(defaultSteps(), path); }

// Eight digest bytes give 16 hexadecimal digits before the hyphen. As the name follows from the
// content, backing up the same file again finds the copy already there, while changed content gets
// a name of its own.
std::string shortcutBackupName(const std::string& bytes, const std::string& fileName) {
  const std::array<uint8_t, 32> digest = platform::sha256(bytes);
  const std::string_view first8(reinterpret_cast<const char*>(digest.data()), 8);
  return format("%x-%s", first8, fileName);
}

// Returns the bytes that were copied, so that a caller about to remove the original can compare
// them with what the file holds by then.
Result<std::string> backupShortcut(const std::string& path, const std::string& backupDir) {
  Result<std::string> bytes = platform::readWholeFile(path);
  if (!bytes.ok()) return bytes.error();
  if (Error e = platform::createFolders(backupDir, kPrivateFolder)) return e;
  const std::string backup = joinPath(backupDir, shortcutBackupName(*bytes, baseName(path)));
  Result<std::string> existing = platform::readWholeFile(backup);
  if (existing.ok()) {
    // An existing backup is never overwritten. Different bytes under this name, from a damaged
    // copy for example, stop the procedure while the original is still in place.
    if (*existing != *bytes) return Error("바로가기 백업 불일치");
  } else if (existing.error().is(ErrorKind::notExist)) {
    // Writes only when the backup is known to be missing; any other read error is returned below,
    // since a copy might exist that cannot be read just now.
    if (Error e = writeFileReplacing(backup, *bytes, kPrivateFile)) return e;
  } else {
    return existing.error();
  }
  // Reads the copy back from the folder, whether new or old, because callers replace or remove the
  // original on the strength of it.
  Result<std::string> check = platform::readWholeFile(backup);
  if (!check.ok() || *check != *bytes) return Error("바로가기 백업 검증 실패");
  return bytes;
}

// Stricter than ownedDestination: a link with the right program and arguments but another icon is
// owned and still not current, so it gets rebuilt. An icon index of -1, set when reading failed,
// does not equal 0 and has the same effect.
bool isCurrentShortcut(const ShortcutDestination& d, const std::string& target) {
  return ownedDestination(d, target) && samePath(d.workingDirectory, dirName(target)) &&
         d.description == kShortcutDescription && samePath(d.iconFile, target) && d.iconIndex == 0;
}

// The properties set here and those compared in isCurrentShortcut must stay in step. If one were
// written differently from what is compared, the link would be rebuilt at every call.
Error createDesktopShortcutAt(const std::string& path) {
  Result<std::string> made = shortcutTarget();
  if (!made.ok()) return made.error();
  const std::string& target = *made;

  platform::ScopedApartment com = shellApartment();
  HResult hr = com.result();
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 COM 초기화", hr);
  std::unique_ptr<platform::ShellLink> link;
  hr = platform::createShellLink(link);
  // The object is checked as well as the code, since the next lines use it without a further test.
  if (!platform::succeeded(hr) || !link) return shortcutStepError("바로가기 개체 생성", hr);
  hr = link->setPath(target);
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 실행 파일 지정", hr);
  hr = link->setArguments(shortcutArguments());
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 실행 인수 지정", hr);
  hr = link->setWorkingDirectory(dirName(target));
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 작업 폴더 지정", hr);
  hr = link->setDescription(kShortcutDescription);
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 설명 지정", hr);
  hr = link->setIconLocation(target, 0);
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 아이콘 지정", hr);
  std::unique_ptr<platform::ShellLinkFile> file;
  hr = link->persistFile(file);
  if (!platform::succeeded(hr) || !file) return shortcutStepError("바로가기 저장 인터페이스 확인", hr);
  if (Error e = platform::createFolders(dirName(path), kPublicFolder)) return e;
  // Up to here the properties exist only in the link object; this call writes them to the file.
  hr = file->save(path);
  if (!platform::succeeded(hr)) return shortcutStepError("바탕화면 바로가기 저장", hr);
  return Error();
}

// The link is loaded before any property is asked for. Target and arguments decide ownership, so a
// failure to read either fails the whole call.
Result<ShortcutDestination> shortcutDestination(const std::string& path) {
  platform::ScopedApartment com = shellApartment();
  HResult hr = com.result();
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 확인 초기화", hr);
  std::unique_ptr<platform::ShellLink> link;
  hr = platform::createShellLink(link);
  if (!platform::succeeded(hr) || !link) return shortcutStepError("바로가기 확인 개체", hr);
  std::unique_ptr<platform::ShellLinkFile> file;
  hr = link->persistFile(file);
  if (!platform::succeeded(hr) || !file) return shortcutStepError("바로가기 확인 인터페이스", hr);
  hr = file->load(path);
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 읽기", hr);
  ShortcutDestination d;
  hr = link->getRawPath(d.target);
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 대상 확인", hr);
  hr = link->getArguments(d.arguments);
  if (!platform::succeeded(hr)) return shortcutStepError("바로가기 인수 확인", hr);
  // The rest only decides whether the shortcut needs rebuilding: what cannot
  // be read counts as different.
  if (!platform::succeeded(link->getWorkingDirectory(d.workingDirectory))) d.workingDirectory.clear();
  if (!platform::succeeded(link->getDescription(d.description))) d.description.clear();
  if (!platform::succeeded(link->getIconLocation(d.iconFile, d.iconIndex))) {
    d.iconFile.clear();
    // Not 0, which is a valid index and the one isCurrentShortcut looks for.
    d.iconIndex = -1;
  }
  return d;
}

Result<std::string> desktopDirectory() {
  std::string path;
  const HResult hr = platform::desktopKnownFolder(path);
  if (!platform::succeeded(hr)) return shortcutStepError("바탕화면 경로 확인", hr);
  // A success code with an empty path is refused here, since joining it with the link's name would
  // not point to the desktop.
  if (path.empty()) return Error("바탕화면 경로가 비어 있습니다");
  return path;
}

void notifyShellPathChange(const std::string& path, bool existed) {
  platform::shellChangeNotify(existed ? platform::ShellChange::updateItem : platform::ShellChange::create, path);
  core::appendDiagnosticLog("shortcut.shell_notify event=%s path=%q", existed ? "update" : "create", path);
}

void notifyShellPathRemoved(const std::string& path) {
  platform::shellChangeNotify(platform::ShellChange::remove, path);
  core::appendDiagnosticLog("shortcut.shell_notify event=delete path=%q", path);
}

void notifyShellDirectoryChanged(const std::string& folder) {
  platform::shellChangeNotify(platform::ShellChange::updateDir, folder);
  core::appendDiagnosticLog("shortcut.shell_notify event=updatedir path=%q", folder);
}

Result<std::string> ensureDesktopShortcutWith(const std::string& desktop, const std::string& backupDir,
                                              const ShortcutSteps& steps) {
  Result<std::string> exe = platform::executablePath();
  if (!exe.ok()) return exe.error();

  const std::string link = joinPath(desktop, kShortcutFileName);
  Result<platform::FileStatus> st = platform::fileStatus(link);
  // An unknown status is an error and is not taken for "no link": the rename below would otherwise
  // replace a file that had not been looked at.
  if (!st.ok()) return st.error();
  const bool existed = st->exists;
  if (existed) {
    // Neither failure ends the procedure. If the link or the target cannot be read, the link just
    // does not count as current and the rebuild goes on.
    Result<ShortcutDestination> now = steps.destination(link);
    Result<std::string> target = shortcutTarget();
    if (now.ok() && target.ok() && isCurrentShortcut(*now, *target)) {
      // Already this program's shortcut: left as it is, nothing backed up,
      // and the shell is told only when the earlier shortcut went.
      bool retired = false;
      if (Error e = retireLegacyShortcut(steps, desktop, backupDir, *exe, retired)) return e;
      if (retired) notifyShellDirectoryChanged(desktop);
      return link;
    }
    // A link that is already owned but out of date can be made again from scratch, so it is
    // replaced without a copy. One that is foreign or unreadable is copied first, and a failed
    // backup ends the procedure before anything is written.
    if (!now.ok() || !ownedDestination(*now, *exe)) {
      Result<std::string> saved = backupShortcut(link, backupDir);
      if (!saved.ok()) return saved.error();
    }
  }

  if (Error e = platform::createFolders(desktop, kPublicFolder)) return e;
  // Made in the desktop folder itself, so that the rename stays within one folder and does not
  // have to move the file between drives.
  Result<std::string> temp = createTempShortcut(desktop);
  if (!temp.ok()) return temp.error();
  // Set up before the link is written, so that a failed step, verification or rename leaves no
  // temporary file on the desktop.
  RemoveOnExit removeTemp(*temp);
  if (Error e = steps.create(*temp)) return e;
  // Reads the new link back before it takes the final name; one that does not lead to this program
  // with the right arguments never replaces the present link.
  if (!ownedBy(steps, *temp, *exe)) return Error("새 바로가기 대상 검증 실패");
  if (Error e = platform::renameReplacing(*temp, link)) return e;
  notifyShellPathChange(link, existed);

  bool retired = false;
  // The new link is already in place here. An error from this cleanup is still returned, but does
  // not undo the rename.
  if (Error e = retireLegacyShortcut(steps, desktop, backupDir, *exe, retired)) return e;

  notifyShellDirectoryChanged(desktop);
  return link;
}

Result<std::string> ensureDesktopShortcutIn(const std::string& desktop, const std::string& backupDir) {
  return ensureDesktopShortcutWith(desktop, backupDir, defaultSteps());
}

Result<std::string> ensureDesktopShortcut() {
  Result<std::string> desktop = desktopDirectory();
  if (!desktop.ok()) return desktop.error();
  // Only the failure matters: without a user cache folder the call ends before the desktop is
  // touched. The folder for the backups comes from core::shortcutBackupDir().
  Result<std::string> cache = platform::userCacheDir();
  if (!cache.ok()) return cache.error();
  Result<std::string> link = ensureDesktopShortcutIn(*desktop, core::shortcutBackupDir());
  if (!link.ok()) return link.error();
  // Asked again for the log line alone, so a failure no longer fails the call and merely leaves
  // the folder part empty.
  Result<std::string> exe = platform::executablePath();
  const std::vector<std::string>& args = core::processArguments();
  const std::string program = args.empty() ? (exe.ok() ? *exe : std::string()) : args.front();
  const std::string target = joinPath(exe.ok() ? dirName(*exe) : std::string(), lastElement(program));
  core::appendDiagnosticLog("shortcut.ensure complete path=%q target=%q arguments=--switcher", *link, target);
  return link;
}

}  // namespace tonvari::shell
