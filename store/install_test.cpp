/*
 * Runs whole installs in the fixture's rule folder and reads the disk back, so the tests judge the
 * files left behind as well as the returned error. A test seeds local rules with rule(), hands a
 * set built by file() to installStoreSettings, then compares names, bytes or the parsed rule. The
 * success tests cover replaced rules, a kept placement, names that differ in case and unusual file
 * names. The last test feeds faulty sets and requires that the disk stays as it was.
 */
#include "store/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "config/config_source.h"
#include "config/loading.h"
#include "config/machine_override.h"
#include "config/seat_rules_fixture.h"
#include "platform/file.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::store {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Install : public tonvari::testing::SeatRulesTest {
 protected:
  std::string ownName() const { return baseName(ownPath()); }
  // Goes through submissionFile, as a real save does, so the digest fits the bytes until a test
  // overwrites it by hand.
  static EditorSettingFile file(const std::string& name, const std::string& bytes) {
    return submissionFile(name, bytes);
  }
  // Sorted because a directory iterator promises no order. The order is by byte, so "PC-07.JSON"
  // comes before "notes.txt": upper case sorts ahead of lower case.
  std::vector<std::string> ruleNames() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pathFromUtf8(rulesDir())))
      out.push_back(pathToUtf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
  const std::string kShared = R"({"version":3,"profiles":{}})";
  // Holds both the version and the profiles an enabled rule needs; the fault cases below drop one
  // or the other and are refused.
  const std::string kRule = R"({"version":1,"enabled":true,"profiles":{}})";
};

TEST_F(Install, TheStoresSetReplacesTheRulesAndKeepsOtherFiles) {
  rule("PC-09.json", kRule);
  rule("notes.txt", "notes");
  rule(".audio-server-1.tmp", "half");
  // PC-09.json is not in the set and has to go, while the text file and the temporary file are not
  // rules and stay. The last entry has backslashes and an upper-case extension: both are accepted,
  // and the file keeps its spelling.
  ASSERT_FALSE(installStoreSettings({file("Tonvari/Tonvari.config.json", R"({"profiles":{}})"),
                                     file("Tonvari/MachineOverrides/GROUP-SEAT-0123456789AB.json", kRule),
                                     file("Tonvari\\MachineOverrides\\PC-07.JSON", kRule)}));
  EXPECT_EQ(ruleNames(), (std::vector<std::string>{".audio-server-1.tmp", "GROUP-SEAT-0123456789AB.json", "PC-07.JSON",
                                                   "notes.txt"}));
  // The bytes land as they were received; the assumed version is not written into the file.
  EXPECT_EQ(core::testing::readFile(sharedPath()), R"({"profiles":{}})")
      << "a shared file without version is version 3";
}

TEST_F(Install, ThisSeatKeepsItsPlacement) {
  const std::string own =
      R"({"version":1,"enabled":true,"profiles":{},"switcher_placement":{"position":"custom","x":7,"y":9}})";
  rule(ownName(), own);
  // The store's copy of this seat's file has another placement.
  ASSERT_FALSE(installStoreSettings(
      {file("Tonvari/Tonvari.config.json", kShared),
       file("Tonvari/MachineOverrides/" + ownName(),
            R"({"version":1,"enabled":true,"profiles":{},"switcher_placement":{"position":"custom","x":1,"y":2}})")}));
  // Read back through the rule parser, not as bytes, because the installed file is a blend: the
  // store's rule with the local 7 and 9 in place of its 1 and 2.
  Result<MachineOverride> installed = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(installed.ok()) << installed.error().text();
  ASSERT_TRUE(installed->Placement.has_value());
  EXPECT_EQ(installed->Placement->X, 7);
  EXPECT_EQ(installed->Placement->Y, 9);
  EXPECT_TRUE(installed->Enabled);

  // The store has no file for this seat: the file shrinks to its placement.
  ASSERT_FALSE(installStoreSettings({file("Tonvari/Tonvari.config.json", kShared)}));
  Result<MachineOverride> holder = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(holder.ok());
  // Disabled and with an empty but present profile map, the file still carries the placement and
  // no longer acts as an enabled rule.
  EXPECT_FALSE(holder->Enabled);
  ASSERT_TRUE(holder->Placement.has_value());
  EXPECT_EQ(holder->Placement->X, 7);
  ASSERT_TRUE(holder->Profiles.has_value());
  EXPECT_TRUE(holder->Profiles->empty());
}

TEST_F(Install, ATwinThatDiffersOnlyInCaseIsReplaced) {
  rule("pc-07.json", R"({"version":1,"profiles":{},"old":true})");
  ASSERT_FALSE(installStoreSettings(
      {file("Tonvari/Tonvari.config.json", kShared), file("Tonvari/MachineOverrides/PC-07.json", kRule)}));
  // Where names ignore case, both spellings are one file, so exactly one may remain. Its spelling
  // is left open, hence equalFold, but its bytes must be the store's, without "old".
  const std::vector<std::string> names = ruleNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(equalFold(names[0], "PC-07.json"));
  EXPECT_EQ(core::testing::readFile(rulePath(names[0])), kRule);
}

// Names Windows keeps as written install, and the seats load them: none of
// them blocks the reload or the configuration of this seat.
TEST_F(Install, NamesWindowsKeepsInstallAndLoad) {
  // The longest name the system takes in this folder (201 bytes where the
  // folder leaves room); one more character is refused.
  const size_t room = platform::kMaxPathLength - utf8ToUtf16(rulesDir()).size() - 1;
  // 196 letters and the 5 of ".json" make 201. A folder that leaves a room of only 180 gives 175 +
  // 5 = 180, just within the limit.
  const std::string longest = std::string(std::min<size_t>(196, room - 5), 'n') + ".json";
  const std::vector<std::string> names = {"PC 07.json", "PC(1).json", "PC+1.json",   "PC,7.json",
                                          "PC@7.json",  "PC'7.json",  "PC..07.json", longest};
  std::vector<EditorSettingFile> set = {file("Tonvari/Tonvari.config.json", kShared)};
  for (const std::string& n : names) set.push_back(file("Tonvari/MachineOverrides/" + n, kRule));
  // This seat's own rule among them, so that loading has to pass the others.
  set.push_back(file("Tonvari/MachineOverrides/" + ownName(),
                     R"({"version":1,"enabled":true,"machine_name":"PC-007","profiles":{}})"));
  ASSERT_FALSE(installStoreSettings(set));
  std::vector<std::string> want = names;
  want.push_back(ownName());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ruleNames(), want);
  const Config c = loadConfig();
  EXPECT_FALSE(c.loadError) << c.loadError.text();
  EXPECT_EQ(audioConfigSource(), "override:" + ownName());
  // The one added is this seat's own rule; a name the loader skipped would make the count too
  // small.
  EXPECT_EQ(settingsRuleCounts().pc, static_cast<int>(names.size()) + 1);
  // And a second reload over them.
  EXPECT_FALSE(installStoreSettings(set));
  // Holds only when the folder, not the 196 cap, set the length. One more "n" then passes the path
  // limit; otherwise the longer name could still fit and prove nothing.
  if (longest.size() == room) {
    const std::string tooLong = "Tonvari/MachineOverrides/n" + longest;
    set.push_back(file(tooLong, kRule));
    EXPECT_EQ(installStoreSettings(set).text(), "서버 자리별 설정 파일명이 올바르지 않습니다: " + tooLong);
  }
}

TEST_F(Install, EveryFaultRefusesTheWholeSetAndWritesNothing) {
  rule("PC-09.json", kRule);
  const std::string before = core::testing::readFile(rulePath("PC-09.json"));
  EditorSettingFile badDigest = file("Tonvari/MachineOverrides/PC-01.json", kRule);
  // A well-formed digest of other bytes, so the refusal has to come from the comparison and not
  // from the digest's form.
  badDigest.sha256 = " " + toLower(file("Tonvari/MachineOverrides/PC-01.json", "other").sha256) + " ";
  EditorSettingFile lowerDigest = file("Tonvari/MachineOverrides/PC-01.json", kRule);
  lowerDigest.sha256 = " " + toLower(lowerDigest.sha256) + "\t";
  // `error` is matched as a part of the text, since some messages go on with the file name or a
  // cause. The first case also lacks the shared file yet expects the name fault, so a missing
  // shared file is reported after the faults of single files.
  struct Case {
    std::vector<EditorSettingFile> files;
    const char* error;
  } cases[] = {
      {{file("Tonvari/MachineOverrides/PC-01.json", kRule), file("Tonvari/MachineOverrides/sub/x.json", kRule)},
       "서버 자리별 설정 파일명이 올바르지 않습니다: Tonvari/MachineOverrides/sub/x.json"},
      {{file("Tonvari/Tonvari.config.json", kShared), badDigest},
       "서버 설정 파일 해시가 일치하지 않습니다: Tonvari/MachineOverrides/PC-01.json"},
      {{file("Tonvari/Tonvari.config.json", kShared),
        file("Tonvari/MachineOverrides/PC-01.json", R"({"profiles":{}})")},
       "서버 자리별 오디오 설정 형식이 올바르지 않습니다: Tonvari/MachineOverrides/PC-01.json"},
      {{file("Tonvari/Tonvari.config.json", kShared), file("Tonvari/MachineOverrides/PC-01.json", R"({"version":1})")},
       "서버 자리별 오디오 설정 형식이 올바르지 않습니다"},
      {{file("Tonvari/Tonvari.config.json", R"({"version":0})")}, "서버 공용 오디오 설정 형식이 올바르지 않습니다"},
      {{file("Tonvari/Tonvari.config.json", "")},
       "서버 설정 파일 내용이 올바르지 않습니다: Tonvari/Tonvari.config.json"},
      {{file("Tonvari/Tonvari.config.json", kShared), file("TONVARI/tonvari.config.json", kShared)},
       "서버 설정 파일이 중복되었습니다: TONVARI/tonvari.config.json"},
      {{file("Tonvari/MachineOverrides/PC-01.json", kRule)}, "대표 서버 응답에 공용 오디오 설정이 없습니다"},
  };
  for (const Case& c : cases) {
    Error e = installStoreSettings(c.files);
    ASSERT_TRUE(e) << c.error;
    EXPECT_THAT(e.text(), HasSubstr(c.error));
    // A successful install would have removed PC-09.json, so finding it alone and unchanged, with
    // no shared file beside it, shows that nothing was written, even where valid entries came
    // before the faulty one.
    EXPECT_EQ(ruleNames(), std::vector<std::string>{"PC-09.json"}) << c.error;
    EXPECT_EQ(core::testing::readFile(rulePath("PC-09.json")), before);
    EXPECT_FALSE(fs::exists(pathFromUtf8(sharedPath())));
  }
  // Either case of the digest is accepted, around white space.
  EXPECT_FALSE(installStoreSettings({file("Tonvari/Tonvari.config.json", kShared), lowerDigest}));
}

}  // namespace
}  // namespace tonvari::store
