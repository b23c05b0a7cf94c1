/*
 * Runs the desktop shortcut procedure against a simulated shell and a temporary folder, then
 * compares the files, shell notices, log lines and recorded calls with what is expected. The
 * fixture gives each test a fresh simulator and a known executable path; a test then puts shortcut
 * files on the desktop, may arm a fault, and calls the procedure or one of its steps. Resetting
 * the simulator drops notices, calls and faults but leaves files on disk alone, so tests that loop
 * over cases remove or rewrite the files themselves.
 */
#include "shell/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/process.h"
#include "core/test_support.h"
#include "platform/sim/seat.h"
#include "platform/sim/shell_sim.h"
#include "support/format.h"

namespace tonvari::shell {
namespace {

namespace fs = std::filesystem;
using core::testing::linesIn;
using core::testing::LogFixture;
using core::testing::readFile;
using core::testing::ScopedEnv;
using core::testing::writeFile;
using platform::ShellChange;

// Derives the working folder from the target and uses the target as its own icon, so
// "C:/Games/Launcher.exe" gets the folder "C:/Games" and icon index 0. With the fixture's `exe`
// and "--switcher", only the description then differs from a current shortcut.
std::string linkText(const std::string& target, const std::string& arguments, const std::string& description = "") {
  return sim::simShellLinkText(target, arguments, fs::path(target).parent_path().string(), description, target, 0);
}

// Every file of a folder with its bytes (empty for a missing folder).
std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Given an error_code, the iterator becomes an end iterator on failure instead of throwing, so
  // the loop body is skipped when the folder cannot be opened.
  for (const auto& e : fs::directory_iterator(dir, ec)) out[e.path().filename().string()] = readFile(e.path().string());
  return out;
}

// A fresh shell whose calls named `call` all fail with `hr`.
void failAt(const std::string& call, int32_t hr) {
  sim::ShellSim state;
  state.faults.push_back({call, hr, {}, 0});
  sim::resetShellSim(state);
}

class Shortcut : public ::testing::Test {
 protected:
  // The executable path must be set before any procedure runs, because it is the target that a
  // shortcut has to have to count as owned and the one written into a new shortcut.
  void SetUp() override {
    sim::resetShellSim();
    sim::withSeat([&](sim::Seat& s) { s.executablePath = exe; });
    core::setProcessArguments({exe});
  }
  void TearDown() override {
    // The argument list outlives a test. Without this, the "--standalone" that one test sets would
    // change the arguments expected of shortcuts in the tests after it.
    core::setProcessArguments({});
    sim::resetShellSim();
  }

  Result<std::string> ensure() { return ensureDesktopShortcutIn(desktop, backups); }

  std::vector<std::string> lines() const { return linesIn(log.logPath()); }

  std::vector<std::pair<ShellChange, std::string>> notices() const {
    std::vector<std::pair<ShellChange, std::string>> out;
    // The lambda returns the list by value, so the loop walks a copy and does not touch the
    // simulator's state while it runs.
    for (const sim::ShellNotice& n : sim::withShellSim([](sim::ShellSim& s) { return s.notices; })) {
      out.emplace_back(n.event, n.path);
    }
    return out;
  }

  // Every COM object released and every CoInitializeEx balanced.
  void expectComBalanced() const {
    sim::withShellSim([](sim::ShellSim& s) {
      EXPECT_EQ(s.liveObjects, 0);
      EXPECT_EQ(s.comInitializations, 0);
    });
  }

  // Must stay the first member: `root` reads its folder, and the other paths are built from `root`
  // in declaration order.
  LogFixture log;
  const std::string root = log.dir().path();
  const std::string desktop = root + "/home/Desktop";
  // One test sets XDG_CACHE_HOME to root + "/cache" and lets the procedure find the folder itself,
  // so the part after "/cache" has to match what the procedure appends.
  const std::string backups = root + "/cache/Brevane/Tonvari/shortcut-backups";
  const std::string exe = root + "/Varno/Tonvari/Tonvari.exe";
  const std::string link = desktop + "/Tonvari.lnk";
  // The shortcut under the earlier name. The procedure handles it in addition to `link`, and
  // removes it only if it starts the switcher.
  const std::string ardesse = desktop + "/Ardesse.lnk";
};

TEST_F(Shortcut, NoShortcutCreatesOneThatStartsTheSwitcher) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  Result<std::string> r = ensure();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, link);

  // Every property of the new shortcut, read back through the link object.
  std::unique_ptr<platform::ShellLink> l;
  ASSERT_EQ(platform::createShellLink(l), platform::kS_OK);
  std::unique_ptr<platform::ShellLinkFile> f;
  ASSERT_EQ(l->persistFile(f), platform::kS_OK);
  ASSERT_EQ(f->load(link), platform::kS_OK);
  std::string target, args, dir, description, icon;
  // Starts at a value that no check accepts, so a getter that reports success without writing the
  // index fails the comparison with 0.
  int index = -1;
  EXPECT_EQ(l->getRawPath(target), 0);
  EXPECT_EQ(l->getArguments(args), 0);
  EXPECT_EQ(l->getWorkingDirectory(dir), 0);
  EXPECT_EQ(l->getDescription(description), 0);
  EXPECT_EQ(l->getIconLocation(icon, index), 0);
  EXPECT_EQ(target, exe);
  EXPECT_EQ(args, "--switcher");
  EXPECT_EQ(dir, root + "/Varno/Tonvari");
  EXPECT_EQ(description, "오디오 스피커 및 헤드셋 전환 창");
  EXPECT_EQ(icon, exe);
  EXPECT_EQ(index, 0);
  // These two objects were made by the test itself and would still be counted as live, so both are
  // released before the balance check at the end.
  f.reset();
  l.reset();

  // The desktop holds the shortcut alone (no temporary file), nothing was backed up.
  EXPECT_EQ(filesIn(desktop).size(), 1u);
  EXPECT_FALSE(fs::exists(backups));
  // The whole list is compared, which fixes the order: the notice for the new item comes first,
  // the refresh of its folder last, and nothing else is sent.
  EXPECT_EQ(notices(), (std::vector<std::pair<ShellChange, std::string>>{{ShellChange::create, link},
                                                                         {ShellChange::updateDir, desktop}}));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         format("shortcut.shell_notify event=create path=%q", link),
                         format("shortcut.shell_notify event=updatedir path=%q", desktop),
                     }));
  expectComBalanced();
}

TEST_F(Shortcut, OwnedShortcutIsRebuiltWithoutBackup) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  // Owned despite letter case, a dot segment and spaces around the arguments;
  // the stale description shows that the file is written anew.
  const std::string sameExe = root + "/VARNO/./Tonvari/tonvari.EXE";
  writeFile(link, linkText(sameExe, "  --switcher \t", "old"));
  Result<std::string> r = ensure();
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The rebuilt file has the executable's own spelling and the bare "--switcher", not the
  // respelled path and padded arguments it was found with.
  EXPECT_EQ(readFile(link),
            sim::simShellLinkText(exe, "--switcher", root + "/Varno/Tonvari", kShortcutDescription, exe, 0));
  EXPECT_FALSE(fs::exists(backups));
  EXPECT_EQ(notices().front(), std::make_pair(ShellChange::updateItem, link));
  EXPECT_EQ(lines().front(), format("shortcut.shell_notify event=update path=%q", link));
  EXPECT_EQ(filesIn(desktop).size(), 1u);
}

TEST_F(Shortcut, CurrentShortcutIsLeftAsItIs) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  ASSERT_TRUE(ensure().ok());
  const std::string first = readFile(link);
  const auto mtime = fs::last_write_time(link);
  std::error_code ec;
  // The first run logged its notices. Removing the log lets the checks below demand that later
  // runs write no line at all.
  fs::remove(log.logPath(), ec);
  sim::resetShellSim();

  // Another spelling of the same program's path is the same shortcut.
  writeFile(link, sim::simShellLinkText(root + "/VARNO/./Tonvari/tonvari.EXE", " --switcher ", root + "/varno/Tonvari/",
                                        kShortcutDescription, root + "/Varno/Tonvari/TONVARI.exe", 0));
  const std::string respelled = readFile(link);
  // The original bytes come second, so the link holds `first` again when the last part of the test
  // compares against it.
  for (const std::string* bytes : {&respelled, &first}) {
    writeFile(link, *bytes);
    // Writing the file moved its time, so it is set back to the recorded one. A rewrite by
    // ensure() would then show up even if it produced identical bytes.
    fs::last_write_time(link, mtime);
    sim::resetShellSim();
    Result<std::string> r = ensure();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, link);
    EXPECT_EQ(readFile(link), *bytes);
    EXPECT_EQ(fs::last_write_time(link), mtime);
    // One link object means the existing file was opened and no second one was built to replace
    // it. No file of the earlier name exists at this point, so that check adds no object.
    const std::vector<std::string> calls = sim::withShellSim([](sim::ShellSim& s) { return s.calls; });
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CoCreateInstance(ShellLink)"), 1);  // the one read
    // Matches by prefix, so a recorded call counts as a save whatever text follows "Save" in it.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Save", 0) == 0; }),
              0);
    EXPECT_EQ(filesIn(desktop).size(), 1u);
    EXPECT_FALSE(fs::exists(backups));
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(lines().empty());
    expectComBalanced();
  }

  // The earlier name still goes, and only then is the desktop refreshed.
  const std::string old = linkText("D:/Old/Tonvari.exe", "--switcher");
  writeFile(ardesse, old);
  sim::resetShellSim();
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(readFile(link), first);
  EXPECT_FALSE(fs::exists(ardesse));
  EXPECT_EQ(readFile(backups + "/" + shortcutBackupName(old, "Ardesse.lnk")), old);
  // There is no create or update notice because the link itself was left alone; the folder refresh
  // is caused by the removal only.
  EXPECT_EQ(notices(), (std::vector<std::pair<ShellChange, std::string>>{{ShellChange::remove, ardesse},
                                                                         {ShellChange::updateDir, desktop}}));
}

// Ownership and being current are separate questions. Target and arguments decide whether the file
// may be replaced without a backup; the remaining properties decide whether it needs replacing at
// all.
TEST_F(Shortcut, OwnedShortcutWithAnyPropertyChangedIsRebuiltWithoutBackup) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  const std::string folder = root + "/Varno/Tonvari";
  const std::string want = sim::simShellLinkText(exe, "--switcher", folder, kShortcutDescription, exe, 0);
  struct Case {
    const char* name;
    std::string text;
    std::string failingCall;  // a getter that cannot answer
  };
  // The first five texts differ from `want` in a single property and keep target and arguments.
  // The last two are `want` byte for byte, but a getter fails: a property that cannot be read
  // counts as changed, so the file is rebuilt rather than the run failing.
  const std::vector<Case> cases = {
      {"working folder", sim::simShellLinkText(exe, "--switcher", root + "/Other", kShortcutDescription, exe, 0), ""},
      {"no working folder", sim::simShellLinkText(exe, "--switcher", "", kShortcutDescription, exe, 0), ""},
      {"icon file", sim::simShellLinkText(exe, "--switcher", folder, kShortcutDescription, root + "/x.ico", 0), ""},
      {"icon index", sim::simShellLinkText(exe, "--switcher", folder, kShortcutDescription, exe, 1), ""},
      {"description", sim::simShellLinkText(exe, "--switcher", folder, "old", exe, 0), ""},
      {"icon unreadable", want, "GetIconLocation"},
      {"folder unreadable", want, "GetWorkingDirectory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(link, c.text);
    sim::ShellSim state;
    if (!c.failingCall.empty()) state.faults.push_back({c.failingCall, static_cast<int32_t>(0x80004005u), 1u, 0});
    sim::resetShellSim(state);
    Result<std::string> r = ensure();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(readFile(link), want);
    EXPECT_FALSE(fs::exists(backups));
    EXPECT_EQ(notices().front(), std::make_pair(ShellChange::updateItem, link));
    expectComBalanced();
  }
}

TEST_F(Shortcut, BackupNameIsTheDigestPrefixAndFileName) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223...
  EXPECT_EQ(shortcutBackupName("abc", "Tonvari.lnk"), "ba7816bf8f01cfea-Tonvari.lnk");
}

TEST_F(Shortcut, ForeignShortcutIsBackedUpThenReplacedAndTheBackupIsReused) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  // The arguments are the right ones, but the program is another, and that alone makes the
  // shortcut foreign.
  const std::string foreign = linkText("C:/Games/Launcher.exe", "--switcher");
  writeFile(link, foreign);
  ASSERT_TRUE(ensure().ok());
  const std::string backup = backups + "/" + shortcutBackupName(foreign, "Tonvari.lnk");
  // Comparing the whole folder proves that the backup has the original bytes and that no temporary
  // file was left beside it.
  EXPECT_EQ(filesIn(backups), (std::map<std::string, std::string>{{fs::path(backup).filename().string(), foreign}}));
  // The backup is open to its owner only: 0600 for the file and 0700 for the folder.
  EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(backups).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(isOwnedShortcut(link, exe));
  EXPECT_EQ(notices().front(), std::make_pair(ShellChange::updateItem, link));

  // The same file again on a later day: the backup of that name is reused.
  writeFile(link, foreign);
  Result<std::string> again = ensure();
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(filesIn(backups).size(), 1u);
  EXPECT_TRUE(isOwnedShortcut(link, exe));
}

TEST_F(Shortcut, FileThatIsNoShortcutIsBackedUpToo) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  // A file that cannot be loaded as a link counts as foreign instead of ending the run with an
  // error, so its raw bytes are kept under their digest name and the link is then written.
  writeFile(link, "not a shortcut");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(readFile(backups + "/" + shortcutBackupName("not a shortcut", "Tonvari.lnk")), "not a shortcut");
  EXPECT_TRUE(isOwnedShortcut(link, exe));
}

TEST_F(Shortcut, BackupOfTheSameNameWithOtherBytesRefusesAndChangesNothing) {
  const std::string foreign = linkText("C:/Other/Tonvari.exe", "--speaker");
  writeFile(link, foreign);
  const std::string backup = backups + "/" + shortcutBackupName(foreign, "Tonvari.lnk");
  // Takes the exact name that the foreign file's backup would get, but with other bytes.
  // Overwriting it would lose the earlier backup and going on without one would lose the foreign
  // file, so the run has to stop.
  writeFile(backup, "something else");
  Result<std::string> r = ensure();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "바로가기 백업 불일치");
  // The map holds names and bytes, so this also rules out a temporary file left on the desktop.
  EXPECT_EQ(filesIn(desktop), (std::map<std::string, std::string>{{"Tonvari.lnk", foreign}}));
  EXPECT_EQ(readFile(backup), "something else");
  EXPECT_TRUE(notices().empty());
}

TEST_F(Shortcut, ArdesseShortcutIsRetiredOnlyWhenItStartsTheSwitcher) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  struct Case {
    const char* name;
    std::string target;
    std::string arguments;
    bool removed;
  };
  // The legacy check looks at the target's file name and the trimmed arguments, not at the folder:
  // "D:/Old/TONVARI.exe" with " --switcher " is removed although it is a different copy. One more
  // argument, as in "--switcher --headset", or another file name keeps the shortcut.
  const std::vector<Case> cases = {
      {"legacy copy elsewhere", "D:/Old/TONVARI.exe", " --switcher ", true},
      {"this executable", exe, "--switcher", true},
      {"other arguments", "D:/Old/Tonvari.exe", "--switcher --headset", false},
      {"other program", "D:/Old/Ardesse.exe", "--switcher", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Both trees go, so each case starts without a link and without backups. The expected notices
    // rely on this: the link must be reported as created, not updated.
    fs::remove_all(root + "/home", ec);
    fs::remove_all(root + "/cache", ec);
    fs::remove(log.logPath(), ec);
    sim::resetShellSim();
    const std::string old = linkText(c.target, c.arguments);
    writeFile(ardesse, old);

    Result<std::string> r = ensure();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(fs::exists(ardesse), !c.removed);
    EXPECT_TRUE(isOwnedShortcut(link, exe));
    if (!c.removed) {
      EXPECT_EQ(readFile(ardesse), old);
      // The backup folder is not even made when there is nothing to keep.
      EXPECT_FALSE(fs::exists(backups));
      continue;
    }
    EXPECT_EQ(readFile(backups + "/" + shortcutBackupName(old, "Ardesse.lnk")), old);
    EXPECT_EQ(notices(),
              (std::vector<std::pair<ShellChange, std::string>>{
                  {ShellChange::create, link}, {ShellChange::remove, ardesse}, {ShellChange::updateDir, desktop}}));
    // The line about the backup and removal follows the delete notice, and the folder refresh is
    // logged once, after both shortcuts are done.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           format("shortcut.shell_notify event=create path=%q", link),
                           format("shortcut.shell_notify event=delete path=%q", ardesse),
                           format("shortcut.legacy backed_up_and_removed path=%q backup_dir=%q", ardesse, backups),
                           format("shortcut.shell_notify event=updatedir path=%q", desktop),
                       }));
  }
}

TEST_F(Shortcut, ArdesseWithADifferingBackupStaysAndFailsAfterTheNewShortcut) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  const std::string old = linkText("D:/Old/Tonvari.exe", "--switcher");
  writeFile(ardesse, old);
  writeFile(backups + "/" + shortcutBackupName(old, "Ardesse.lnk"), "other");
  Result<std::string> r = ensure();
  // An error does not mean that nothing was done. The legacy shortcut is handled after the link is
  // in place, so the link is already valid when the differing backup stops the rest.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "바로가기 백업 불일치");
  EXPECT_EQ(readFile(ardesse), old);
  EXPECT_TRUE(isOwnedShortcut(link, exe));
}

TEST_F(Shortcut, StandaloneArgumentsAreOwnedOnlyInAStandaloneStart) {
  // The shortcut's arguments follow the arguments of the running process, so a shortcut made by a
  // standalone start opens a standalone switcher again.
  core::setProcessArguments({exe, "--standalone"});
  EXPECT_EQ(shortcutArguments(), "--switcher --standalone");
  ASSERT_TRUE(ensure().ok());
  const std::string standalone = readFile(link);
  EXPECT_EQ(shortcutDestination(link)->arguments, "--switcher --standalone");
  EXPECT_FALSE(fs::exists(backups));

  // A later ordinary start: that shortcut is not its own, so it is kept and rebuilt.
  core::setProcessArguments({exe});
  ASSERT_TRUE(ensure().ok());
  // To an ordinary process the wanted arguments are "--switcher" alone, so the standalone shortcut
  // of the very same executable is treated as foreign and its bytes are backed up.
  EXPECT_EQ(readFile(backups + "/" + shortcutBackupName(standalone, "Tonvari.lnk")), standalone);
  EXPECT_EQ(shortcutDestination(link)->arguments, "--switcher");
}

TEST_F(Shortcut, OwnershipNeedsThisExecutableAndExactArguments) {
  struct Case {
    const char* name;
    std::string text;
    bool owned;
  };
  // A trailing separator does not change which program the target names, but the same file name in
  // another folder does. Arguments have to match as a whole: having too many or none both lose
  // ownership.
  const std::vector<Case> cases = {
      {"exact", linkText(exe, "--switcher"), true},
      {"trailing separator", linkText(exe + "/", "--switcher"), true},
      {"another copy", linkText(root + "/Copy/Tonvari.exe", "--switcher"), false},
      {"more arguments", linkText(exe, "--switcher --standalone"), false},
      {"no arguments", linkText(exe, ""), false},
      {"not a shortcut", "{}", false},
  };
  for (const Case& c : cases) {
    writeFile(link, c.text);
    EXPECT_EQ(isOwnedShortcut(link, exe), c.owned) << c.name;
  }
  // A missing file is simply not owned; the function has no separate error for it.
  EXPECT_FALSE(isOwnedShortcut(desktop + "/missing.lnk", exe));
  // The legacy check must find the file name in a path with backslashes and trim the line end
  // after the arguments. In the next check the name goes on after ".exe", so it is a different
  // file.
  EXPECT_TRUE(isLegacyTonvariTarget("C:\\Old\\tonvari.exe", "--switcher\r\n"));
  EXPECT_FALSE(isLegacyTonvariTarget("C:\\Old\\Tonvari.exe.bak", "--switcher"));
}

TEST_F(Shortcut, FailureBeforeTheRenameLeavesTheDesktopAsItWas) {
  const std::string foreign = linkText("C:/Games/Launcher.exe", "");
  struct Case {
    const char* name;
    std::string faultCall;  // empty: the read-back sees another target
    std::string error;
  };
  // The three cases stop at different points: while the new link is being saved, while it is being
  // filled, and when the finished temporary file is read back before the rename.
  const std::vector<Case> cases = {
      {"save", "Save", "바탕화면 바로가기 저장 실패 (HRESULT 0x80070005)"},
      {"set path", "SetPath", "바로가기 실행 파일 지정 실패 (HRESULT 0x80070005)"},
      {"read back", "", "새 바로가기 대상 검증 실패"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Removes the whole folder rather than the link, so that a temporary file left by one case
    // cannot be counted in the next.
    fs::remove_all(desktop, ec);
    writeFile(link, foreign);
    sim::ShellSim state;
    if (!c.faultCall.empty()) state.faults.push_back({c.faultCall, static_cast<int32_t>(0x80070005u), {}, 0});
    sim::resetShellSim(state);
    // The procedure takes its create and read steps as functions. These are the real ones; only
    // the read-back case swaps one of them.
    ShortcutSteps steps{createDesktopShortcutAt, shortcutDestination};
    if (c.faultCall.empty()) {
      steps.destination = [](const std::string& path) -> Result<ShortcutDestination> {
        Result<ShortcutDestination> d = shortcutDestination(path);
        // Falsifies the target only for the temporary file, recognised by its name. Reads of the
        // existing link stay true, so the run gets as far as the check of the new file and fails
        // there.
        if (d.ok() && path.find(".sound-shortcut-") != std::string::npos) d->target = "C:/Elsewhere/Tonvari.exe";
        return d;
      };
    }
    Result<std::string> r = ensureDesktopShortcutWith(desktop, backups, steps);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), c.error);
    // The foreign shortcut survives because the link's name is only taken over by the rename,
    // after the new file has passed its check.
    EXPECT_EQ(filesIn(desktop), (std::map<std::string, std::string>{{"Tonvari.lnk", foreign}}));
    EXPECT_TRUE(notices().empty());
    expectComBalanced();
  }
}

TEST_F(Shortcut, EveryShellStepFailsWithItsLabel) {
  // The value is too large for a positive int32_t; the cast keeps its bits and makes it negative,
  // which is how an HRESULT marks failure. The messages print the same bits as 0x8000FFFF.
  const int32_t hr = static_cast<int32_t>(0x8000FFFFu);
  const std::vector<std::pair<std::string, std::string>> create = {
      {"CoInitializeEx", "바로가기 COM 초기화"},
      {"CoCreateInstance(ShellLink)", "바로가기 개체 생성"},
      {"SetPath", "바로가기 실행 파일 지정"},
      {"SetArguments", "바로가기 실행 인수 지정"},
      {"SetWorkingDirectory", "바로가기 작업 폴더 지정"},
      {"SetDescription", "바로가기 설명 지정"},
      {"SetIconLocation", "바로가기 아이콘 지정"},
      {"QueryInterface(IPersistFile)", "바로가기 저장 인터페이스 확인"},
      {"Save", "바탕화면 바로가기 저장"},
  };
  // Creating and reading have their own labels even for the calls they share, such as
  // CoInitializeEx, so a message tells which of the two failed.
  for (const auto& [call, label] : create) {
    failAt(call, hr);
    EXPECT_EQ(createDesktopShortcutAt(link).text(), label + " 실패 (HRESULT 0x8000FFFF)");
    expectComBalanced();
  }

  // Drops the fault of the last create case, since the read cases need a valid link on disk to get
  // as far as their own failing call.
  sim::resetShellSim();
  ASSERT_TRUE(createDesktopShortcutAt(link).ok());  // makes the missing desktop folder
  const std::vector<std::pair<std::string, std::string>> read = {
      {"CoInitializeEx", "바로가기 확인 초기화"},
      {"CoCreateInstance(ShellLink)", "바로가기 확인 개체"},
      {"QueryInterface(IPersistFile)", "바로가기 확인 인터페이스"},
      {"Load", "바로가기 읽기"},
      {"GetPath", "바로가기 대상 확인"},
      {"GetArguments", "바로가기 인수 확인"},
  };
  for (const auto& [call, label] : read) {
    failAt(call, hr);
    EXPECT_EQ(shortcutDestination(link).error().text(), label + " 실패 (HRESULT 0x8000FFFF)");
    expectComBalanced();
  }
}

TEST_F(Shortcut, DesktopDirectoryFailures) {
  // With the variable unset and no folder set in the simulator, the lookup itself fails and the
  // message carries its HRESULT.
  ScopedEnv noEnv("TONVARI_SIM_DESKTOP", nullptr);
  EXPECT_EQ(desktopDirectory().error().text(), "바탕화면 경로 확인 실패 (HRESULT 0x80070002)");
  // Here the call succeeds but yields an empty path. That is an error of its own, without an
  // HRESULT.
  sim::withShellSim([](sim::ShellSim& s) { s.desktop = ""; });
  EXPECT_EQ(desktopDirectory().error().text(), "바탕화면 경로가 비어 있습니다");
  sim::withShellSim([&](sim::ShellSim& s) { s.desktop = desktop; });
  EXPECT_EQ(desktopDirectory().valueOr(""), desktop);
}

TEST_F(Shortcut, WholeProcedureForTheUserDesktopLogsItsCompletion) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  // This test passes no folders in: both are found through the environment, unlike in ensure().
  ScopedEnv cache("XDG_CACHE_HOME", (root + "/cache").c_str());
  ScopedEnv simDesktop("TONVARI_SIM_DESKTOP", desktop.c_str());
  // Started through another path to the same program: the line names the
  // executable's folder with the program name of the command line.
  core::setProcessArguments({"/mnt/share/TONVARI.EXE", "--switcher"});
  const std::string foreign = linkText("C:/Games/Launcher.exe", "");
  writeFile(link, foreign);
  EXPECT_TRUE(ensureDesktopShortcut().error().ok());
  EXPECT_TRUE(isOwnedShortcut(link, exe));
  EXPECT_TRUE(fs::exists(backups + "/" + shortcutBackupName(foreign, "Tonvari.lnk")));
  // The completion line is the last one, after the shell notices. It names the program as the
  // command line spelled it, while the ownership check above compares with the real executable
  // path.
  EXPECT_EQ(lines().back(), format("shortcut.ensure complete path=%q target=%q arguments=--switcher", link,
                                   root + "/Varno/Tonvari/TONVARI.EXE"));

  // Unsetting the variable makes the folder lookup fail again, and the whole procedure returns
  // that error with its text unchanged.
  ScopedEnv noDesktop("TONVARI_SIM_DESKTOP", nullptr);
  EXPECT_EQ(ensureDesktopShortcut().error().text(), "바탕화면 경로 확인 실패 (HRESULT 0x80070002)");
}

}  // namespace
}  // namespace tonvari::shell
