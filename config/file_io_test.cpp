/*
 * Tests the replacing write, the cleaning of stale temporaries, the whole-file read and the JSON
 * listing against real files. Each test works in its own randomly named folder, which also matters
 * for cleaning: that happens once per folder and process, so a reused folder would not be cleaned
 * again. An Error converts to true when something failed, hence ASSERT_FALSE around calls that
 * must succeed. Folder listings after a write show whether a temporary file was left behind.
 */
#include "config/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "config/loading.h"
#include "support/paths.h"

namespace tonvari {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Owns the test's folder from constructor to destructor; the helpers convert UTF-8 paths so that
// Korean file names work too.
class FileIoTest : public ::testing::Test {
 protected:
  FileIoTest() {
    std::random_device rd;
    root_ = pathToUtf8(fs::temp_directory_path() / ("tonvari-io-" + std::to_string(rd()) + std::to_string(rd())));
    fs::create_directories(pathFromUtf8(root_));
  }
  ~FileIoTest() override {
    // With an error code remove_all reports a failure instead of throwing, which in a destructor
    // would end the test process.
    std::error_code ec;
    fs::remove_all(pathFromUtf8(root_), ec);
  }
  std::string at(const std::string& rel) const { return joinPath(root_, rel); }
  static std::string slurp(const std::string& path) {
    // Binary mode on both the reading and the writing side keeps line ends and NUL bytes as they
    // are, so contents can be compared byte for byte.
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::string& path, const std::string& text) {
    // Creates missing parents, so a test can name a nested file directly. A path such as
    // "stuck/x.json/inside" thereby turns "x.json" into a folder.
    fs::create_directories(pathFromUtf8(path).parent_path());
    std::ofstream(pathFromUtf8(path), std::ios::binary) << text;
  }
  std::vector<std::string> names(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pathFromUtf8(dir))) out.push_back(pathToUtf8(e.path().filename()));
    // Directory iteration has no defined order; sorting lets the tests compare with fixed lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string root_;
};

TEST_F(FileIoTest, ReplacingWriteCreatesFoldersReplacesAndLeavesNoTemporaryFile) {
  const std::string target = at("설정/MachineOverrides/PC-007.json");
  // The explicit length carries the NUL byte into the string. Built from the pointer alone, it
  // would end after the 16 bytes before the NUL, and the test would not show that a write passes
  // NUL bytes through.
  const std::string bytes("{\n  \"a\": \"\xED\x95\x9C\"\n}\0tail", 20);
  ASSERT_FALSE(replaceFileViaTemp(target, "machine-*.tmp", "old"));
  ASSERT_FALSE(replaceFileViaTemp(target, "machine-*.tmp", bytes));
  EXPECT_EQ(slurp(target), bytes);
  EXPECT_THAT(names(dirName(target)), ElementsAre("PC-007.json"));

  // Empty content is a valid write: it has to leave an empty file, neither the old bytes nor a
  // missing target.
  ASSERT_FALSE(atomicWriteAudioSetting(target, ""));
  EXPECT_EQ(slurp(target), "");
  EXPECT_THAT(names(dirName(target)), ElementsAre("PC-007.json"));
}

TEST_F(FileIoTest, RenameThatCannotReplaceIsRetriedOnceAfterRemovingTheTarget) {
  // A folder in the target's place cannot be replaced by a rename.
  const std::string target = at("shared/Tonvari.config.json");
  fs::create_directories(pathFromUtf8(target));

  // The plain replacing write gives up and keeps what was there.
  Error plain = replaceFileViaTemp(target, "machine-*.tmp", "{}");
  ASSERT_TRUE(plain);
  EXPECT_THAT(plain.text(), HasSubstr("rename"));
  EXPECT_TRUE(fs::is_directory(pathFromUtf8(target)));
  EXPECT_THAT(names(at("shared")), ElementsAre("Tonvari.config.json"));

  // The store-file write removes the empty folder and renames again.
  ASSERT_FALSE(atomicWriteAudioSetting(target, "{\"version\": 3}"));
  EXPECT_EQ(slurp(target), "{\"version\": 3}");
  EXPECT_THAT(names(at("shared")), ElementsAre("Tonvari.config.json"));

  // A target that cannot be removed either: that failure is returned and
  // nothing else changes.
  const std::string stuck = at("stuck/x.json");
  // The file inside makes the folder at the target's path non-empty, so the removal before the
  // second rename fails as well.
  put(joinPath(stuck, "inside"), "keep");
  Error e = atomicWriteAudioSetting(stuck, "new");
  ASSERT_TRUE(e);
  EXPECT_EQ(slurp(joinPath(stuck, "inside")), "keep");
  EXPECT_THAT(names(at("stuck")), ElementsAre("x.json"));
}

TEST_F(FileIoTest, ASaveRemovesItsFoldersStaleTemporariesAndNothingElse) {
  const std::string rules = at("MachineOverrides");
  // One name per pattern. The last has 20 digits, the longest number the cleaning accepts, and
  // "machine-42.tmp" is written empty below, as a write killed before its first byte would leave
  // it.
  const std::vector<std::string> stale = {".placement-1234567890", ".audio-server-98765.tmp", "machine-42.tmp",
                                          "shared-18446744073709551615.tmp"};
  // Look-alikes of other owners, and a temporary of a write in progress.
  const std::vector<std::string> kept = {"PC-07.json",   "machine-notes.tmp", ".placement-12a",
                                         "machine-.tmp", "shared-1.tmp.json", "notes.txt"};
  // Two minutes is beyond the 60 seconds of kStaleTemporaryAge. The look-alikes get the same age,
  // so only their names can save them.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  for (const std::string& n : stale) put(joinPath(rules, n), n == "machine-42.tmp" ? "" : "{");
  for (const std::string& n : kept) put(joinPath(rules, n), "x");
  for (const std::string& n : stale) fs::last_write_time(pathFromUtf8(joinPath(rules, n)), old);
  for (const std::string& n : kept) fs::last_write_time(pathFromUtf8(joinPath(rules, n)), old);
  // Keeps its fresh write time: the name matches a pattern, so only its age saves it from removal.
  put(joinPath(rules, "machine-7.tmp"), "in progress");

  // The first successful write into this folder by the process, which is what sets off the
  // cleaning.
  ASSERT_FALSE(replaceFileViaTemp(joinPath(rules, "PC-08.json"), "machine-*.tmp", "{}"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(pathFromUtf8(rules))) names.push_back(pathToUtf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  std::vector<std::string> want = kept;
  want.push_back("PC-08.json");
  want.push_back("machine-7.tmp");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
  // Nothing stale left: a second pass finds nothing.
  EXPECT_EQ(removeStaleTemporaries(rules), 0);
  EXPECT_EQ(removeStaleTemporaries(at("missing")), 0);
}

TEST_F(FileIoTest, FolderThatCannotBeCreatedIsAnError) {
  // A regular file stands where a parent folder is needed, so creating "file/sub" has to fail and
  // must leave that file alone.
  put(at("file"), "x");
  Error e = replaceFileViaTemp(at("file/sub/target.json"), ".placement-*", "{}");
  ASSERT_TRUE(e);
  EXPECT_EQ(slurp(at("file")), "x");
}

TEST_F(FileIoTest, ReadingTellsMissingFromUnreadable) {
  Result<std::string> missing = readWholeFile(at("nothing.json"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrorKind::notExist));
  EXPECT_THAT(missing.error().text(), HasSubstr("nothing.json"));

  // A folder exists but is no readable file, so its error must not be of kind notExist; loading
  // takes that kind to mean that it may go on without the file.
  fs::create_directories(pathFromUtf8(at("folder.json")));
  Result<std::string> folder = readWholeFile(at("folder.json"));
  ASSERT_FALSE(folder.ok());
  EXPECT_FALSE(folder.error().is(ErrorKind::notExist));

  // Large enough to show a read that stops after a small buffer, with a NUL at index 5 to show one
  // that treats the content as a C string.
  std::string big(100000, 'x');
  big[5] = '\0';
  put(at("big.json"), big);
  Result<std::string> read = readWholeFile(at("big.json"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, big);
}

TEST_F(FileIoTest, ListingKeepsJsonNamesOfAnyCaseInByteOrder) {
  for (const char* n : {"b.json", "A.JSON", "자리.json", ".placement-1", "machine-2.tmp", "shared-3.tmp",
                        ".audio-server-4.tmp", "x.json.tmp", "json"}) {
    put(at(std::string("rules/") + n), "{}");
  }
  // A folder with a matching name belongs in the result, since the listing does not look at the
  // entry's type.
  fs::create_directories(pathFromUtf8(at("rules/folder.json")));
  Result<std::vector<std::string>> files = listJsonFiles(at("rules"));
  ASSERT_TRUE(files.ok());
  std::vector<std::string> got;
  for (const std::string& p : *files) got.push_back(baseName(p));
  // Byte order puts 'A' (0x41) before 'b' (0x62) and 'f' (0x66), and the Korean name last because
  // its first UTF-8 byte is 0xEC. The bare name "json" lacks the dot and is left out.
  EXPECT_THAT(got, ElementsAre("A.JSON", "b.json", "folder.json", "자리.json"));

  Result<std::vector<std::string>> none = listJsonFiles(at("no-such-folder"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // A file where the folder should be is no empty folder.
  Result<std::vector<std::string>> file = listJsonFiles(at("rules/b.json"));
  ASSERT_FALSE(file.ok());
  EXPECT_THAT(file.error().text(), ::testing::StartsWith("open " + at("rules/b.json") + ": "));
}

}  // namespace
}  // namespace tonvari
