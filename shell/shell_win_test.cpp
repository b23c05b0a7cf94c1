// The shell and registry backend under Wine, on the sandbox's Desktop and
// registry, with the program's own shortcut and start-up logic on top.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/diagnostic_log.h"
#include "core/process.h"
#include "core/storage.h"
#include "core/test_log_lines.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "shell/desktop_shortcut.h"
#include "shell/legacy_startup.h"
#include "support/format.h"
#include "support/paths.h"

namespace tonvari {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are. A file that cannot be opened reads as empty, so callers
// that need it to exist check for that.
std::string readAll(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Names mapped to contents, so that a whole folder compares in one step whatever order it is
// listed in. A folder that cannot be opened gives an empty map instead of an exception.
std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pathFromUtf8(dir), ec)) {
    out[pathToUtf8(e.path().filename())] = readAll(pathToUtf8(e.path()));
  }
  return out;
}

// Every shortcut field read back through a fresh link object.
struct LinkFields {
  std::string target, arguments, folder, description, icon;
  // Not an index the tests expect, so one that was never read cannot pass for 0.
  int index = -1;
};

LinkFields readLink(const std::string& path) {
  LinkFields f;
  // Zero and above are successes; COM answers S_FALSE, which is 1, when the thread is already
  // initialised.
  EXPECT_GE(platform::shellCoInitialize(), 0);
  {
    // Declared in an inner scope so that both objects are released before COM is shut down for the
    // thread.
    std::unique_ptr<platform::ShellLink> link;
    EXPECT_EQ(platform::createShellLink(link), platform::kS_OK);
    if (!link) return f;
    std::unique_ptr<platform::ShellLinkFile> file;
    EXPECT_EQ(link->persistFile(file), platform::kS_OK);
    EXPECT_EQ(file->load(path), platform::kS_OK);
    EXPECT_GE(link->getRawPath(f.target), 0);
    EXPECT_GE(link->getArguments(f.arguments), 0);
    EXPECT_GE(link->getWorkingDirectory(f.folder), 0);
    EXPECT_GE(link->getDescription(f.description), 0);
    EXPECT_GE(link->getIconLocation(f.icon, f.index), 0);
  }
  platform::shellCoUninitialize();
  return f;
}

// A folder on the sandbox's Desktop for one test (other Wine tests start the
// program, which keeps its own shortcut on the Desktop itself), the backups
// beside it, and the diagnostic log pointed into it.
class Win32Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> d = shell::desktopDirectory();
    ASSERT_TRUE(d.ok()) << d.error().text();
    realDesktop = *d;
    // The process id keeps runs apart that share the Desktop, and the Korean name takes non-ASCII
    // paths through every step.
    root = joinPath(realDesktop, format("바로가기 시험 %d", platform::processId()));
    desktop = joinPath(root, "Desktop");
    backups = joinPath(root, "backups");
    // The backup folder is deliberately not created: its absence later shows that no backup was
    // made.
    fs::create_directories(pathFromUtf8(desktop));
    link = joinPath(desktop, "Tonvari.lnk");
    core::setDiagnosticLogPathForTesting(joinPath(root, "Tonvari.diagnostic.log"));
    Result<std::string> e = platform::executablePath();
    ASSERT_TRUE(e.ok());
    exe = *e;
    core::setProcessArguments({exe});
  }
  void TearDown() override {
    core::setDiagnosticLogPathForTesting("");
    std::error_code ec;
    // The error code overload, so that a file still in use cannot make the clean-up throw.
    fs::remove_all(pathFromUtf8(root), ec);
  }

  std::vector<std::string> logLines() const {
    return core::testing::logLinesOf(readAll(joinPath(root, "Tonvari.diagnostic.log")));
  }

  // A shortcut to another program, written through the backend.
  void writeForeignLink(const std::string& path) {
    // A failed ASSERT leaves only this helper, not the test that called it, so callers must check
    // that the file was really written.
    ASSERT_GE(platform::shellCoInitialize(), 0);
    {
      std::unique_ptr<platform::ShellLink> l;
      ASSERT_EQ(platform::createShellLink(l), platform::kS_OK);
      EXPECT_GE(l->setPath("C:\\windows\\notepad.exe"), 0);
      // The same argument as the program's own shortcut, which leaves the target as the thing that
      // makes this one foreign.
      EXPECT_EQ(l->setArguments("--switcher"), platform::kS_OK);
      std::unique_ptr<platform::ShellLinkFile> f;
      ASSERT_EQ(l->persistFile(f), platform::kS_OK);
      ASSERT_EQ(f->save(path), platform::kS_OK);
    }
    platform::shellCoUninitialize();
  }

  std::string realDesktop, root, desktop, backups, link, exe;
};

TEST_F(Win32Shell, LinkFieldsRoundTripWithKoreanText) {
  const std::string path = joinPath(desktop, "시험.lnk");
  ASSERT_GE(platform::shellCoInitialize(), 0);
  {
    std::unique_ptr<platform::ShellLink> l;
    ASSERT_EQ(platform::createShellLink(l), platform::kS_OK);
    EXPECT_EQ(l->setPath(exe), platform::kS_OK);
    EXPECT_EQ(l->setArguments("--switcher \"좌석 7\""), platform::kS_OK);
    EXPECT_EQ(l->setWorkingDirectory(dirName(exe)), platform::kS_OK);
    EXPECT_EQ(l->setDescription("오디오 스피커 및 헤드셋 전환 창"), platform::kS_OK);
    EXPECT_EQ(l->setIconLocation(exe, 0), platform::kS_OK);
    std::unique_ptr<platform::ShellLinkFile> f;
    ASSERT_EQ(l->persistFile(f), platform::kS_OK);
    ASSERT_EQ(f->save(path), platform::kS_OK);
  }
  platform::shellCoUninitialize();
  const LinkFields f = readLink(path);
  EXPECT_EQ(f.target, exe);
  EXPECT_EQ(f.arguments, "--switcher \"좌석 7\"");
  EXPECT_EQ(f.folder, dirName(exe));
  EXPECT_EQ(f.description, "오디오 스피커 및 헤드셋 전환 창");
  EXPECT_EQ(f.icon, exe);
  EXPECT_EQ(f.index, 0);
  platform::shellChangeNotify(platform::ShellChange::updateDir, desktop);  // must simply return

  // A file that is no shortcut does not load.
  writeAll(joinPath(desktop, "broken.lnk"), "not a shortcut");
  EXPECT_FALSE(shell::shortcutDestination(joinPath(desktop, "broken.lnk")).ok());
}

TEST_F(Win32Shell, ShortcutIsCreatedThenLeftAsItIsUntilAPropertyDiffers) {
  Result<std::string> r = shell::ensureDesktopShortcutIn(desktop, backups);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, link);
  const LinkFields f = readLink(link);
  EXPECT_TRUE(shell::isOwnedShortcut(link, exe));
  EXPECT_EQ(f.arguments, "--switcher");
  EXPECT_EQ(f.folder, dirName(exe));
  EXPECT_EQ(f.description, shell::kShortcutDescription);
  EXPECT_EQ(filesIn(desktop).size(), 1u);
  ASSERT_EQ(logLines().size(), 2u);  // create, updatedir

  // The next start reads the real shortcut, finds it current and writes nothing.
  int written = 0;
  const shell::ShortcutSteps counting{[&](const std::string& path) {
                                        written++;
                                        return shell::createDesktopShortcutAt(path);
                                      },
                                      shell::shortcutDestination};
  const std::string bytes = readAll(link);
  const fs::file_time_type stamp = fs::last_write_time(pathFromUtf8(link));
  Result<std::string> again = shell::ensureDesktopShortcutWith(desktop, backups, counting);
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(written, 0);
  EXPECT_EQ(readAll(link), bytes);
  EXPECT_EQ(fs::last_write_time(pathFromUtf8(link)), stamp);
  EXPECT_FALSE(fs::exists(pathFromUtf8(backups)));
  EXPECT_EQ(logLines().size(), 2u);

  // The same target and arguments with another working folder: rebuilt, and
  // as it is this program's own, without a backup.
  ASSERT_GE(platform::shellCoInitialize(), 0);
  {
    std::unique_ptr<platform::ShellLink> l;
    ASSERT_EQ(platform::createShellLink(l), platform::kS_OK);
    EXPECT_EQ(l->setPath(exe), platform::kS_OK);
    EXPECT_EQ(l->setArguments("--switcher"), platform::kS_OK);
    EXPECT_EQ(l->setWorkingDirectory(desktop), platform::kS_OK);
    EXPECT_EQ(l->setDescription(shell::kShortcutDescription), platform::kS_OK);
    EXPECT_EQ(l->setIconLocation(exe, 0), platform::kS_OK);
    std::unique_ptr<platform::ShellLinkFile> file;
    ASSERT_EQ(l->persistFile(file), platform::kS_OK);
    ASSERT_EQ(file->save(link), platform::kS_OK);
  }
  platform::shellCoUninitialize();
  ASSERT_TRUE(shell::ensureDesktopShortcutWith(desktop, backups, counting).ok());
  EXPECT_EQ(written, 1);
  EXPECT_EQ(readLink(link).folder, dirName(exe));
  EXPECT_FALSE(fs::exists(pathFromUtf8(backups)));
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], format("shortcut.shell_notify event=create path=%q", link));
  EXPECT_EQ(lines[2], format("shortcut.shell_notify event=update path=%q", link));
  EXPECT_EQ(lines[3], format("shortcut.shell_notify event=updatedir path=%q", desktop));
}

TEST_F(Win32Shell, ForeignShortcutIsBackedUpAndReplacedAndArdesseRetired) {
  writeForeignLink(link);
  const std::string foreign = readAll(link);
  // Guards the comparison of backups below, which would mean little if the foreign link had not
  // been written.
  ASSERT_FALSE(foreign.empty());
  // The earlier name, starting some Tonvari.exe's switcher.
  const std::string ardesse = joinPath(desktop, "Ardesse.lnk");
  ASSERT_GE(platform::shellCoInitialize(), 0);
  {
    std::unique_ptr<platform::ShellLink> l;
    ASSERT_EQ(platform::createShellLink(l), platform::kS_OK);
    // A target that does not exist is still set (S_FALSE).
    EXPECT_GE(l->setPath("C:\\Old Games\\Tonvari.exe"), 0);
    EXPECT_EQ(l->setArguments("--switcher"), platform::kS_OK);
    std::unique_ptr<platform::ShellLinkFile> f;
    ASSERT_EQ(l->persistFile(f), platform::kS_OK);
    ASSERT_EQ(f->save(ardesse), platform::kS_OK);
  }
  platform::shellCoUninitialize();
  // Read beforehand, because the call removes this file from the Desktop.
  const std::string old = readAll(ardesse);

  Result<std::string> r = shell::ensureDesktopShortcutIn(desktop, backups);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(shell::isOwnedShortcut(link, exe));
  EXPECT_FALSE(fs::exists(pathFromUtf8(ardesse)));
  // Comparing the whole map shows that there are exactly two backups, each holding the old bytes
  // unchanged under a name derived from those bytes and the link's name.
  EXPECT_EQ(filesIn(backups), (std::map<std::string, std::string>{
                                  {shell::shortcutBackupName(foreign, "Tonvari.lnk"), foreign},
                                  {shell::shortcutBackupName(old, "Ardesse.lnk"), old},
                              }));
}

TEST_F(Win32Shell, FailureBeforeTheRenameLeavesTheDesktopAsItWas) {
  writeForeignLink(link);
  // Names and bytes together, so that both a leftover temporary file and a touched foreign link
  // would show.
  const std::map<std::string, std::string> before = filesIn(desktop);
  struct Case {
    const char* name;
    // The two steps handed to the code under test: one writes a link at a path, the other reads a
    // link's destination.
    shell::ShortcutSteps steps;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"after writing",
       {[](const std::string& path) {
          // The link is really written before the failure is reported, so there is a temporary
          // file that must be cleaned up.
          if (Error e = shell::createDesktopShortcutAt(path)) return e;
          return Error("stopped after writing");
        },
        shell::shortcutDestination},
       "stopped after writing"},
      {"read back",
       {shell::createDesktopShortcutAt,
        [](const std::string& path) -> Result<shell::ShortcutDestination> {
          Result<shell::ShortcutDestination> d = shell::shortcutDestination(path);
          // Only the temporary link's destination is falsified. The foreign link on the Desktop is
          // still read as it is, so the failure comes from verifying the new file and not from
          // judging the old one.
          if (d.ok() && path.find(".sound-shortcut-") != std::string::npos) d->target = "C:\\Elsewhere\\Tonvari.exe";
          return d;
        }},
       "새 바로가기 대상 검증 실패"},
  };
  // The cases share one Desktop without a reset, because each must leave it exactly as the
  // snapshot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> r = shell::ensureDesktopShortcutWith(desktop, backups, c.steps);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_EQ(filesIn(desktop), before);
  }
}

// The real Run key of the sandbox's registry.
class Win32RunKey : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::createCurrentUserRunKey(key), platform::kERROR_SUCCESS);
    Result<std::string> e = platform::executablePath();
    ASSERT_TRUE(e.ok());
    // Built from the running test's own path, the one that the retirement compares with.
    own = "\"" + *e + "\" --startup";
    backup = core::legacyStartupBackupPath();
    std::error_code ec;
    // A leftover backup with another text would stop the removal that the tests expect.
    fs::remove(pathFromUtf8(backup), ec);
  }
  // These values live in a real registry and would outlast the process. A value that a test never
  // set, or that was already removed, is no failure, so the results are dropped.
  void TearDown() override {
    (void)key->deleteValue("Tonvari");
    (void)key->deleteValue("TonvariShellTestOther");
    std::error_code ec;
    fs::remove(pathFromUtf8(backup), ec);
  }
  void set(const std::string& name, const std::string& text, uint32_t type = platform::kREG_SZ) {
    ASSERT_EQ(key->setValue(name, type, shell::registryStringBytes(text)), platform::kERROR_SUCCESS);
  }
  std::optional<std::string> get(const std::string& name) {
    platform::RegistryValue v;
    // The limit equals kLegacyRunValueMaxBytes. A larger value would come back without bytes and
    // so read as an empty text.
    const int32_t st = key->queryValue(name, 65536, v);
    if (st == platform::kERROR_FILE_NOT_FOUND) return std::nullopt;
    EXPECT_EQ(st, platform::kERROR_SUCCESS);
    return shell::registryStringText(v.data);
  }

  std::unique_ptr<platform::RegistryKey> key;
  std::string own, backup;
};

TEST_F(Win32RunKey, OwnValueIsBackedUpAndRemovedAnotherLeftAlone) {
  set("Tonvari", " " + own);
  set("TonvariShellTestOther", own);
  // The leading space is trimmed to recognise the command but kept in the backup. The second value
  // holds the same command, yet its name alone protects it.
  EXPECT_TRUE(shell::retireLegacyLoginStartup().ok());
  EXPECT_EQ(get("Tonvari"), std::nullopt);
  EXPECT_EQ(readAll(backup), " " + own);
  EXPECT_EQ(get("TonvariShellTestOther"), own);

  // Another copy's command, and the own one as an expandable string, stay.
  for (uint32_t type : {platform::kREG_SZ, platform::kREG_EXPAND_SZ}) {
    const std::string text = type == platform::kREG_SZ ? "\"C:\\Copy\\Tonvari.exe\" --startup" : own;
    set("Tonvari", text, type);
    EXPECT_TRUE(shell::retireLegacyLoginStartup().ok());
    EXPECT_EQ(get("Tonvari"), text);
  }
}

TEST_F(Win32RunKey, ValueTypesAndSizesAsTheSystemReports) {
  set("Tonvari", own, platform::kREG_EXPAND_SZ);
  platform::RegistryValue v;
  ASSERT_EQ(key->queryValue("Tonvari", 65536, v), platform::kERROR_SUCCESS);
  EXPECT_EQ(v.type, platform::kREG_EXPAND_SZ);
  // The size is in bytes and includes the terminator. The type comes back as stored, with no
  // expansion.
  EXPECT_EQ(v.size, shell::registryStringBytes(own).size());
  // Larger than asked for: type and size, no bytes.
  ASSERT_EQ(key->queryValue("Tonvari", 4, v), platform::kERROR_SUCCESS);
  EXPECT_EQ(v.size, shell::registryStringBytes(own).size());
  // The same v held the full text after the first query, so this also shows that the old bytes are
  // cleared.
  EXPECT_TRUE(v.data.empty());
  EXPECT_EQ(key->queryValue("TonvariNoSuchValue", 65536, v), platform::kERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key->deleteValue("TonvariNoSuchValue"), platform::kERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace tonvari
