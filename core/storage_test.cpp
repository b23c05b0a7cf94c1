/*
 * Checks how the storage functions work out folders and names from the executable's path, the
 * process arguments, the environment and the machine name. The folder tests place a pretend
 * executable under a temporary folder and compare the answers with paths spelled out by hand. Seat
 * and arguments outlive a single test, so the fixture resets both, while scoped variables undo
 * themselves. Tests that depend on simulated machine facts skip themselves where only the audio is
 * simulated.
 */
#include "core/storage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/process.h"
#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// Puts the executable at `exe` and the process arguments to `args`.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::resetSeat(); }
  void TearDown() override {
    sim::resetSeat();
    setProcessArguments({});
  }
  // The executable goes in front as argument 0, so place(p, {"--x"}) sets {p, "--x"}. A call
  // without `args` also clears the switches left by an earlier call.
  void place(const std::string& exe, std::vector<std::string> args = {}) {
    sim::withSeat([&](sim::Seat& s) { s.executablePath = exe; });
    args.insert(args.begin(), exe);
    setProcessArguments(args);
  }
  TempDir tmp;
  // Unset for the whole test, so that a value in the environment of whoever runs the tests cannot
  // redirect settingsDir(). Tests that want a value set it in an inner scope, which ends before
  // this one does.
  ScopedEnv noSettingsEnv{"TONVARI_SETTINGS_DIR", nullptr};
};

TEST_F(StorageTest, SettingsFolderRules) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  const std::string plain = tmp.file("shop/Tonvari.exe");
  const std::string managed = tmp.file("Varno/Tonvari/Tonvari.exe");
  const std::string managedCase = tmp.file("VARNO/tonvari/Tonvari.exe");

  place(plain);
  EXPECT_EQ(settingsDir(), tmp.file("shop/Settings"));
  EXPECT_EQ(audioLegacyStandaloneRoot(), tmp.file("shop"));

  // In a Varno/Tonvari folder the settings move one level up, beside the program's folder, and
  // there is no standalone root.
  place(managed);
  EXPECT_EQ(settingsDir(), tmp.file("Varno/Settings/Tonvari"));
  EXPECT_EQ(audioLegacyStandaloneRoot(), "");

  // The layout is recognised in any letter case. "VARNO" keeps its spelling in the result, but the
  // last part comes out as "Tonvari" although the folder is "tonvari".
  place(managedCase);
  EXPECT_EQ(settingsDir(), tmp.file("VARNO/Settings/Tonvari"));

  // --standalone wins over the managed layout and over the variable.
  ScopedEnv env("TONVARI_SETTINGS_DIR", "/elsewhere");
  // The switch counts behind another argument and in another letter case.
  place(managed, {"--settings", "--Standalone"});
  EXPECT_EQ(settingsDir(), tmp.file("Varno/Tonvari/Settings"));
  EXPECT_EQ(audioLegacyStandaloneRoot(), tmp.file("Varno/Tonvari"));
  EXPECT_FALSE(managedVarnoRoot().found);
}

TEST_F(StorageTest, SettingsVariableIsExpandedAndMadeAbsolute) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  place(tmp.file("shop/Tonvari.exe"));
  const std::string cwd = fs::current_path().string();
  ScopedEnv shop("TONVARI_SHOP", "store7");
  // Braces end the name, so "${TONVARI_SHOP}x/" gives "store7x", and the trailing slash goes. The
  // undefined name leaves "/srv//y", whose double slash shrinks to one.
  const struct {
    const char* value;
    std::string want;
  } cases[] = {
      {"  /srv/tonvari  ", "/srv/tonvari"},
      {"/srv/$TONVARI_SHOP/x", "/srv/store7/x"},
      {"/srv/${TONVARI_SHOP}x/", "/srv/store7x"},
      {"/srv/$TONVARI_UNDEFINED_VAR/y", "/srv/y"},
      {"/srv/%TONVARI_SHOP%", "/srv/%TONVARI_SHOP%"},
      {"rel/dir", cwd + "/rel/dir"},
      {"/a/../b/./c", "/b/c"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("TONVARI_SETTINGS_DIR", c.value);
    EXPECT_EQ(settingsDir(), c.want) << c.value;
    // Any folder taken from the variable also rules out the standalone root.
    EXPECT_EQ(audioLegacyStandaloneRoot(), "") << c.value;
  }
  // Only blanks count as not set, which brings back the folder beside the executable and the
  // standalone root.
  ScopedEnv blank("TONVARI_SETTINGS_DIR", "   ");
  EXPECT_EQ(settingsDir(), tmp.file("shop/Settings"));
  EXPECT_EQ(audioLegacyStandaloneRoot(), tmp.file("shop"));
}

TEST_F(StorageTest, ExpandEnvironmentFollowsShellSyntax) {
  ScopedEnv a("TV_A", "1");
  EXPECT_EQ(expandEnvironment("$TV_A$TV_A"), "11");
  EXPECT_EQ(expandEnvironment("x$"), "x$");
  // An empty pair of braces is swallowed whole.
  EXPECT_EQ(expandEnvironment("${}z"), "z");
  // Without a closing brace only "${" is dropped and the name stays as plain text, so the result
  // is not "a1".
  EXPECT_EQ(expandEnvironment("a${TV_A"), "aTV_A");
  // "$-" is a one-character shell parameter and expands to nothing, whereas "/" cannot begin a
  // name and leaves its dollar sign in place.
  EXPECT_EQ(expandEnvironment("$-x"), "x");
  EXPECT_EQ(expandEnvironment("a$/b"), "a$/b");
}

TEST_F(StorageTest, ManagedRootNeedsTheLauncherFile) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  place(tmp.file("Varno/Tonvari/Tonvari.exe"));
  EXPECT_FALSE(managedVarnoRoot().found);
  fs::create_directories(tmp.file("Varno/VarnoLauncher.exe"));  // a folder does not count
  EXPECT_FALSE(managedVarnoRoot().found);
  fs::remove(tmp.file("Varno/VarnoLauncher.exe"));
  writeFile(tmp.file("Varno/VarnoLauncher.exe"), "MZ");
  const ManagedRoot root = managedVarnoRoot();
  ASSERT_TRUE(root.found);
  EXPECT_EQ(root.root, tmp.file("Varno"));

  // A settings variable that names such a folder finds it too.
  place(tmp.file("elsewhere/Tonvari.exe"));
  // The executable now lies outside the layout, so only the variable can lead to the root, again
  // in any letter case.
  ScopedEnv env("TONVARI_SETTINGS_DIR", tmp.file("Varno/settings/TONVARI").c_str());
  EXPECT_TRUE(managedVarnoRoot().found);
}

TEST_F(StorageTest, SharedConfigurationAndRuleFolderFallBackToOldPlaces) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  // Keeps the last candidate inside the temporary folder instead of the user's real configuration
  // folder.
  ScopedEnv config("XDG_CONFIG_HOME", tmp.file("roaming").c_str());
  place(tmp.file("shop/Tonvari.exe"));
  EXPECT_EQ(audioSharedReadPaths(),
            (std::vector<std::string>{tmp.file("shop/Settings/Tonvari.config.json"),
                                      tmp.file("shop/Tonvari.config.json"), tmp.file("roaming/Tonvari/config.json")}));
  EXPECT_EQ(sharedConfigSource(), "");

  // The files appear from the last candidate to the first, so each step shows the new one winning
  // over those that already exist.
  writeFile(tmp.file("roaming/Tonvari/config.json"), "{}");
  EXPECT_EQ(sharedConfigSource(), tmp.file("roaming/Tonvari/config.json"));
  writeFile(tmp.file("shop/Tonvari.config.json"), "{}");
  EXPECT_EQ(sharedConfigSource(), tmp.file("shop/Tonvari.config.json"));
  writeFile(tmp.file("shop/Settings/Tonvari.config.json"), "{}");
  EXPECT_EQ(sharedConfigSource(), tmp.file("shop/Settings/Tonvari.config.json"));

  // With neither rule folder present the answer is the new place, not an empty string.
  EXPECT_EQ(machineOverridesReadDir(), tmp.file("shop/Settings/MachineOverrides"));
  writeFile(tmp.file("shop/MachineOverrides/PC-1.json"), "{}");
  EXPECT_EQ(machineOverridesReadDir(), tmp.file("shop/MachineOverrides"));
  EXPECT_TRUE(isLegacyAudioRule(tmp.file("shop/machineoverrides/PC-1.json")));
  EXPECT_FALSE(isLegacyAudioRule(tmp.file("shop/Settings/MachineOverrides/PC-1.json")));
  // An empty new rule folder hides the old one.
  fs::create_directories(tmp.file("shop/Settings/MachineOverrides"));
  EXPECT_EQ(machineOverridesReadDir(), tmp.file("shop/Settings/MachineOverrides"));
}

TEST_F(StorageTest, MachineNamesAndFileKeys) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  // Trimming comes first, so the outer blanks leave no underscores; the inner blank and the slash
  // become one each.
  EXPECT_EQ(machineFileKey("  pc 07/a "), "PC_07_A");
  EXPECT_EQ(machineFileKey("카운터-1.b_c"), "카운터-1.B_C");
  EXPECT_EQ(machineFileKey("  "), "UNKNOWN-PC");
  EXPECT_EQ(machineFileKey("ß"), "ß");  // no simple upper case of its own
  sim::withSeat([](sim::Seat& s) { s.machineName = "  "; });
  EXPECT_EQ(currentMachineName(), "UNKNOWN-PC");
  sim::withSeat([](sim::Seat& s) { s.machineName = "pc-007"; });
  EXPECT_EQ(currentMachineName(), "PC-007");
}

}  // namespace
}  // namespace tonvari::core
