/*
 * Runs the file calls against real folders and checks what is left on disk as well as what is
 * returned. The fixture gives each of its tests a private folder under the temporary directory,
 * and the tests build paths inside it, act, then compare bytes, folder listings, error kinds and
 * error texts. An Error counts as true when it holds a failure, so ASSERT_FALSE around a call
 * means that the call succeeded. Mode checks run outside Windows only and the held-open check on
 * Windows only. The last test covers the random digits that the fixture relies on for its folder
 * names.
 */
#include "platform/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <stdio.h>
#else
#include <sys/stat.h>
#endif

#include "platform/system.h"
#include "support/paths.h"

namespace tonvari::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// GoogleTest builds a new fixture object for each TEST_F, so no test sees files left by another.
class FileTest : public ::testing::Test {
 protected:
  FileTest() {
    // The random part keeps test processes that run at the same time out of each other's folders.
    root_ = joinPath(tempDir(), "tonvari-file-" + randomDigits() + randomDigits());
    fs::create_directories(pathFromUtf8(root_));
  }
  ~FileTest() override {
    // With an error_code, remove_all reports failure through it instead of throwing a filesystem
    // error out of the destructor.
    std::error_code ec;
    fs::remove_all(pathFromUtf8(root_), ec);
  }
  std::string at(const std::string& rel) const { return joinPath(root_, rel); }
  // A file that cannot be opened gives an empty string, just as an empty file does, so tests that
  // compare with non-empty text also prove that the file exists.
  static std::string slurp(const std::string& path) {
    // Binary mode keeps Windows from translating line ends, which would spoil the byte
    // comparisons.
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::string& path, const std::string& text) {
    fs::create_directories(pathFromUtf8(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are in the file when put() returns.
    std::ofstream(pathFromUtf8(path), std::ios::binary) << text;
  }
  std::vector<std::string> names(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pathFromUtf8(dir))) out.push_back(pathToUtf8(e.path().filename()));
    // directory_iterator promises no order; sorting lets ElementsAre compare exact lists.
    // Subfolders are listed by name but not entered.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string root_;
};

TEST_F(FileTest, ReplacingCreatesFoldersReplacesAndLeavesOnlyTheTarget) {
  const std::string target = at("설정/MachineOverrides/PC-007.json");
  // The explicit length is needed because the constructor taking only a pointer would stop at the
  // zero byte, after 16 bytes.
  const std::string bytes("{\n  \"a\": \"\xED\x95\x9C\"\n}\0tail", 20);
  ReplaceOptions options;
  options.createFolder = true;
  // This call has to create both missing folders; the next one finds them there and has to replace
  // an existing file.
  ASSERT_FALSE(replaceFile(target, "machine-*.tmp", "old", options));
  ASSERT_FALSE(replaceFile(target, "machine-*.tmp", bytes, options));
  EXPECT_EQ(slurp(target), bytes);
  // A temporary file left behind would show up here as a second name.
  EXPECT_THAT(names(dirName(target)), ElementsAre("PC-007.json"));

  // Without folder creation a missing folder is an error naming the
  // temporary file, and nothing appears.
  Error e = replaceFile(at("nowhere/x.json"), ".x-*", "{}");
  ASSERT_TRUE(e);
  EXPECT_THAT(e.text(), HasSubstr(".x-"));
  EXPECT_FALSE(fs::exists(pathFromUtf8(at("nowhere"))));
}

TEST_F(FileTest, RenameThatCannotReplaceIsRetriedOnceAfterRemovingTheTarget) {
  // A folder in the target's place cannot be replaced by a rename.
  const std::string target = at("shared/Tonvari.config.json");
  // An empty folder blocks the rename but can still be removed, which is what the retry below
  // depends on.
  fs::create_directories(pathFromUtf8(target));
  ReplaceOptions quick;
  quick.busyPauseMillis = 1;

  Error plain = replaceFile(target, ".audio-server-*.tmp", "{}", quick);
  ASSERT_TRUE(plain);
  // Without removeTargetAndRetry the rename's own failure comes back, the folder stays and the
  // temporary file is gone.
  EXPECT_THAT(plain.text(), HasSubstr("rename"));
  EXPECT_TRUE(fs::is_directory(pathFromUtf8(target)));
  EXPECT_THAT(names(at("shared")), ElementsAre("Tonvari.config.json"));

  ReplaceOptions retry = quick;
  retry.removeTargetAndRetry = true;
  ASSERT_FALSE(replaceFile(target, ".audio-server-*.tmp", "{\"version\": 3}", retry));
  EXPECT_EQ(slurp(target), "{\"version\": 3}");
  EXPECT_THAT(names(at("shared")), ElementsAre("Tonvari.config.json"));

  // A target that cannot be removed either: that failure is returned.
  const std::string stuck = at("stuck/x.json");
  // put() creates the parent of "inside", so x.json becomes a folder that is not empty and its
  // removal fails.
  put(joinPath(stuck, "inside"), "keep");
  Error e = replaceFile(stuck, ".audio-server-*.tmp", "new", retry);
  ASSERT_TRUE(e);
  // The error is that of the failed removal, not of the rename that came before it.
  EXPECT_THAT(e.text(), HasSubstr("remove"));
  EXPECT_EQ(slurp(joinPath(stuck, "inside")), "keep");
  EXPECT_THAT(names(at("stuck")), ElementsAre("x.json"));
}

TEST_F(FileTest, ReadingTellsMissingFolderAndOversizedApart) {
  Result<std::string> missing = readWholeFile(at("nothing.json"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrorKind::notExist));
  // Only the start of the text is compared, since the system's message after it differs between
  // platforms.
  EXPECT_THAT(missing.error().text(), HasSubstr("open " + at("nothing.json") + ": "));

  fs::create_directories(pathFromUtf8(at("folder.json")));
  Result<std::string> folder = readWholeFile(at("folder.json"));
  ASSERT_FALSE(folder.ok());
  // A folder must not look like a missing file, or a caller might go on to create one in its
  // place.
  EXPECT_FALSE(folder.error().is(ErrorKind::notExist));
  EXPECT_FALSE(folder.error().is(ErrorKind::tooLarge));

  // The size exceeds the 65536-byte buffer of the POSIX reader, so more than one read is needed;
  // the zero byte shows that content is not cut like a C string.
  std::string big(100000, 'x');
  big[5] = '\0';
  put(at("big.json"), big);
  Result<std::string> whole = readWholeFile(at("big.json"));
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, big);
  // The limit is inclusive: 100000 bytes pass a limit of 100000 and fail one of 99999.
  Result<std::string> atLimit = readWholeFile(at("big.json"), 100000);
  ASSERT_TRUE(atLimit.ok());
  EXPECT_EQ(atLimit->size(), 100000u);

  Result<std::string> over = readWholeFile(at("big.json"), 99999);
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.error().is(ErrorKind::tooLarge));
  EXPECT_EQ(over.error().text(), "read " + at("big.json") + ": 100000 bytes, more than the limit of 99999");
}

TEST_F(FileTest, StatusSaysMissingWithoutAnError) {
  put(at("a-file"), "12345");
  fs::create_directories(pathFromUtf8(at("a-folder")));
  // Missing paths are successful results with exists false, even when the parent folder is missing
  // too. A folder reports size 0 whatever the filesystem says.
  struct Case {
    std::string path;
    bool exists, folder;
    uint64_t size;
  } cases[] = {
      {at("nothing"), false, false, 0},
      {at("no-folder/nothing"), false, false, 0},
      {at("a-file"), true, false, 5},
      {at("a-folder"), true, true, 0},
  };
  for (const Case& c : cases) {
    Result<FileStatus> st = fileStatus(c.path);
    ASSERT_TRUE(st.ok()) << c.path << ": " << st.error().text();
    EXPECT_EQ(st->exists, c.exists) << c.path;
    EXPECT_EQ(st->folder, c.folder) << c.path;
    EXPECT_EQ(st->size, c.size) << c.path;
  }
}

TEST_F(FileTest, NewFilesNeverOverwriteAndRemovalSaysMissing) {
  put(at("taken"), "mine");
  Error e = writeNewFile(at("taken"), "theirs");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.is(ErrorKind::alreadyExists));
  // The refused write must leave the existing content alone, including in its clean-up after the
  // failure.
  EXPECT_EQ(slurp(at("taken")), "mine");

  ASSERT_FALSE(writeNewFile(at("fresh"), "new", NewFileOptions{0644, true}));
  EXPECT_EQ(slurp(at("fresh")), "new");

  ASSERT_FALSE(removePath(at("fresh")));
  // Removing the same path again is an error of kind notExist, so a caller can choose to ignore
  // just that case.
  Error gone = removePath(at("fresh"));
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone.is(ErrorKind::notExist));
}

TEST_F(FileTest, FoldersAreCreatedWithTheirParentsAndAFileInTheWayIsAnError) {
  const std::string deep = at("한글/b/c");
  ASSERT_FALSE(createFolders(deep));
  EXPECT_TRUE(fs::is_directory(pathFromUtf8(deep)));
  ASSERT_FALSE(createFolders(deep));  // already there

  put(at("file"), "x");
  Error e = createFolders(at("file/sub"));
  ASSERT_TRUE(e);
  EXPECT_THAT(e.text(), HasSubstr("file"));
  EXPECT_EQ(slurp(at("file")), "x");

  // Several threads creating the same folders all succeed.
  std::vector<std::thread> threads;
  std::mutex mu;
  std::vector<std::string> errors;
  // A thread may find that another has just made a level it was about to make; that must count as
  // success.
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&] {
      if (Error err = createFolders(at("race/x/y/z"))) {
        // The lock guards the shared vector. Failures are collected as text and checked on the
        // main thread after all joins.
        std::lock_guard<std::mutex> lock(mu);
        errors.push_back(err.text());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // ElementsAre() without arguments matches only an empty vector and prints the collected texts if
  // there are any.
  EXPECT_THAT(errors, ElementsAre());
  EXPECT_TRUE(fs::is_directory(pathFromUtf8(at("race/x/y/z"))));
}

#ifndef _WIN32
TEST_F(FileTest, CreatedFoldersAndFilesGetExactModesWhateverTheUmask) {
  // With mask 077 an uncorrected mkdir would turn 0755 into 0700; with mask 0 nothing is filtered.
  for (mode_t mask : {mode_t{0}, mode_t{077}, mode_t{022}}) {
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early.
    const mode_t old = ::umask(mask);
    const std::string base = at("mask-" + std::to_string(mask));
    Error made = createFolders(joinPath(base, "inner"));
    ReplaceOptions options;
    options.file.mode = 0600;
    Error written = replaceFile(joinPath(base, "inner/f.json"), ".f-*", "{}", options);
    ::umask(old);
    ASSERT_FALSE(made) << made.text();
    ASSERT_FALSE(written) << written.text();
    for (const std::string& dir : {base, joinPath(base, "inner")}) {
      struct stat st {};
      ASSERT_EQ(::stat(dir.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u) << dir << " umask " << mask;
    }
    struct stat st {};
    ASSERT_EQ(::stat(joinPath(base, "inner/f.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << mask;
  }
}
#endif

#ifdef _WIN32
TEST_F(FileTest, TargetHeldOpenByAReaderIsRetriedThenReported) {
  const std::string target = at("held.json");
  put(target, "old");
  // _wfopen does not share the file for deletion, so it cannot be replaced while this handle is
  // open.
  FILE* reader = _wfopen(pathFromUtf8(target).c_str(), L"rb");
  ASSERT_NE(reader, nullptr);
  ReplaceOptions options;
  options.busyRetries = 3;
  options.busyPauseMillis = 1;
  Error e = replaceFile(target, ".held-*", "new", options);
  // Closed before the assertions, so that an early return neither leaks the handle nor keeps the
  // fixture from removing its folder.
  fclose(reader);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.is(ErrorKind::busy)) << e.text();
  EXPECT_EQ(slurp(target), "old");
  EXPECT_THAT(names(root_), ElementsAre("held.json"));

  // The same call succeeds once the reader has gone, which shows that the open handle was the
  // cause.
  ASSERT_FALSE(replaceFile(target, ".held-*", "new", options));
  EXPECT_EQ(slurp(target), "new");
}
#endif

TEST(RandomDigits, DifferInEveryCallAndThread) {
  std::set<std::string> seen;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; i++) {
        std::string d = randomDigits();
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_FALSE(d.empty());
        // The largest unsigned 64-bit number has 20 decimal digits.
        EXPECT_LE(d.size(), 20u);
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) << d;
        seen.insert(d);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Four threads insert 1000 values each; one duplicate would make the set smaller than 4000.
  EXPECT_EQ(seen.size(), 4000u);
}

}  // namespace
}  // namespace tonvari::platform
