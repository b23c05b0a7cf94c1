/*
 * Checks both ways a preview travels: as a packed 64-bit word with a separate theme index, and as
 * a session file holding the whole configuration. The word tests fix the bit layout and then
 * decode words over a base configuration, including indexes outside their tables. The file tests
 * run in a temporary folder of their own, where they write, read back, replace and clear the
 * session and feed it unreadable content. An Error that converts to false means success
 * throughout.
 */
#include "config/preview_session.h"

#include <gtest/gtest.h>

#include <string>

#include "core/preview_channel.h"
#include "core/test_support.h"
#include "platform/file.h"

namespace tonvari {
namespace {

using core::PreviewWord;
using core::packPreviewWord;
using core::unpackPreviewWord;

TEST(PreviewWordTest, RoundTripsEveryField) {
  const PreviewWord cases[] = {
      {},
      {3, 6, 2, true, true, true, true, 0xFFFFFFFFu},
      {0, 1, 1, false, true, false, true, 1},
      {255, 255, 255, true, false, true, false, 0x80000000u},
  };
  for (const PreviewWord& w : cases) {
    EXPECT_EQ(unpackPreviewWord(packPreviewWord(w)), w);
  }
  // The layout itself: size, position << 8, mode << 16, bits 24..27, request << 32.
  EXPECT_EQ(packPreviewWord(1, 2, 1, true, false, true, false, 7), 0x0000000705010201ull);
}

TEST(PreviewWordTest, ListsWithoutSelectionStayInTheirByte) {
  // -1 from a list without a selection must not set the flags or the request.
  const uint64_t word = packPreviewWord(-1, -1, -1, false, false, false, false, 5);
  // Each -1 is cut to 0xFF in its own byte. Sign extension without that mask would fill the flag
  // bits and the request above them.
  EXPECT_EQ(word, 0x0000000500FFFFFFull);
  const PreviewWord w = unpackPreviewWord(word);
  EXPECT_EQ(w.request, 5u);
  EXPECT_FALSE(w.earset || w.alwaysTop || w.positionLocked || w.closeDisabled);
  // Bits 28..31 carry nothing.
  EXPECT_EQ(unpackPreviewWord(0xF0000000ull), PreviewWord{});
}

TEST(PreviewWordTest, ThemeIndexIsRangeChecked) {
  EXPECT_EQ(core::previewThemeIndex(2, 6), 2);
  EXPECT_EQ(core::previewThemeIndex(5, 6), 5);
  EXPECT_EQ(core::previewThemeIndex(6, 6), -1);
  EXPECT_EQ(core::previewThemeIndex(-1, 6), -1);
  // Cut to 32 bits this index would be 2, a valid theme, so the range check has to see all 64
  // bits.
  EXPECT_EQ(core::previewThemeIndex(0x100000002ll, 6), -1);
}

TEST(PreviewWordTest, DeliveryErrorWrapsItsCause) {
  EXPECT_EQ(core::previewDeliveryError(Error()).text(),
            "미리보기 창에 전달하지 못했습니다. 실행 권한과 창 상태를 확인하세요: ");
  const Error cause("Access is denied.");
  const Error e = core::previewDeliveryError(cause);
  EXPECT_EQ(e.text(), "미리보기 창에 전달하지 못했습니다. 실행 권한과 창 상태를 확인하세요: Access is denied.");
  EXPECT_TRUE(e.wraps(cause));
}

TEST(DecodeSwitcherPreviewTest, FieldsAndTheirFallbacks) {
  Config base = defaultConfig();
  base.SwitcherX = 321;
  base.SwitcherY = 45;
  // A base theme other than the first shows that a bad index falls back to "glass-dock" and does
  // not keep the base's theme.
  base.SwitcherTheme = "launcher-gold";
  struct Case {
    uint64_t word;
    int64_t theme;
    const char *size, *themeKey, *position, *speaker;
  } cases[] = {
      {packPreviewWord(0, 0, 1, false, false, false, false, 1), 1, "tiny", "mecha-core", "top-left", "speaker"},
      {packPreviewWord(3, 5, 2, false, false, false, false, 0), 5, "large", "launcher-gold", "bottom-right", "usb"},
      {packPreviewWord(9, 200, 7, false, false, false, false, 0), -1, "small", "glass-dock", "top-center", "auto"},
      {packPreviewWord(-1, -1, -1, false, false, false, false, 0), 6, "small", "glass-dock", "top-center", "auto"},
      {packPreviewWord(1, 6, 0, false, false, false, false, 0), 0x100000002ll, "small", "glass-dock", "custom", "auto"},
  };
  for (const Case& c : cases) {
    const Config got = decodeSwitcherPreview(c.word, c.theme, base);
    EXPECT_EQ(got.SwitcherSize, c.size);
    EXPECT_EQ(got.SwitcherTheme, c.themeKey);
    EXPECT_EQ(got.SwitcherPosition, c.position);
    EXPECT_EQ(got.UserSpeakerMode, c.speaker);
    EXPECT_EQ(got.SwitcherX, 321);
    EXPECT_EQ(got.SwitcherY, 45);
  }
  const Config flags = decodeSwitcherPreview(packPreviewWord(1, 1, 0, true, true, true, true, 9), 0, base);
  EXPECT_TRUE(flags.ShowEarsetButton && flags.SwitcherAlwaysTop && flags.SwitcherPositionLocked &&
              flags.DisableSwitcherClose);
  // With the four settings on in the base, cleared flags must overwrite them; merging the word
  // into the base with a logical or would leave them on.
  base.ShowEarsetButton = base.SwitcherAlwaysTop = base.SwitcherPositionLocked = base.DisableSwitcherClose = true;
  const Config cleared = decodeSwitcherPreview(packPreviewWord(1, 1, 0, false, false, false, false, 9), 0, base);
  EXPECT_FALSE(cleared.ShowEarsetButton || cleared.SwitcherAlwaysTop || cleared.SwitcherPositionLocked ||
               cleared.DisableSwitcherClose);
}

// The session file in a temporary folder of its own.
class PreviewSessionTest : public ::testing::Test {
 protected:
  // The folder must be declared before the variables: members are initialised in declaration
  // order, and the three below take its path. They are also destroyed first, while the folder
  // object still exists. Three names are set because POSIX systems look at TMPDIR and Windows at
  // TMP and TEMP.
  core::testing::TempDir dir;
  core::testing::ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
  core::testing::ScopedEnv tmp{"TMP", dir.path().c_str()};
  core::testing::ScopedEnv temp{"TEMP", dir.path().c_str()};
};

TEST_F(PreviewSessionTest, WriteReadClear) {
  EXPECT_EQ(previewSessionFile(), dir.file("Tonvari.preview.json"));
  EXPECT_FALSE(readPreviewSession());
  Config c = defaultConfig();
  c.SwitcherSize = "tiny";
  c.SwitcherTheme = "mecha-core";
  c.SwitcherPosition = "custom";
  c.SwitcherX = -40;
  c.SwitcherY = 700;
  ASSERT_FALSE(writePreviewSession(c));
  std::optional<Config> back = readPreviewSession();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->SwitcherSize, "tiny");
  EXPECT_EQ(back->SwitcherTheme, "mecha-core");
  EXPECT_EQ(back->SwitcherX, -40);
  EXPECT_EQ(back->SwitcherY, 700);
  // The compact form: the configuration file's members in its order, no white space.
  Result<std::string> onDisk = platform::readWholeFile(previewSessionFile());
  ASSERT_TRUE(onDisk.ok());
  EXPECT_EQ(*onDisk, *encodeConfigCompact(c));
  // This search covers string values as well as the layout, so it holds only while no value in
  // this configuration contains a space or line break.
  EXPECT_EQ(onDisk->find_first_of(" \r\n\t"), std::string::npos) << *onDisk;
  // A second write replaces the first; no temporary file stays behind.
  c.SwitcherSize = "large";
  ASSERT_FALSE(writePreviewSession(c));
  EXPECT_EQ(readPreviewSession()->SwitcherSize, "large");
  // The session is the only file expected in the fixture's folder, so a count of 2 would point to
  // a leftover temporary file.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 1);
  clearPreviewSession();
  EXPECT_FALSE(readPreviewSession());
  clearPreviewSession();  // nothing there: ignored
}

TEST_F(PreviewSessionTest, UnreadableSessionsCountAsAbsent) {
  const std::string path = previewSessionFile();
  const std::string cases[] = {
      "not json",
      "{\"switcher_size\": 5}",  // a value of the wrong type
      "{} trailing",
      "null",
  };
  for (const std::string& text : cases) {
    core::testing::writeFile(path, text);
    EXPECT_FALSE(readPreviewSession()) << text;
  }
  // Unknown values normalise as a loaded configuration does.
  core::testing::writeFile(path, "{\"switcher_size\": \"huge\", \"switcher_theme\": \"mecha-core\"}");
  ASSERT_TRUE(readPreviewSession());
  EXPECT_EQ(readPreviewSession()->SwitcherSize, "small");
  EXPECT_EQ(readPreviewSession()->SwitcherTheme, "mecha-core");
  // Over 1 MiB: unreadable, even when it is valid JSON.
  std::string big = "{\"switcher_theme\": \"mecha-core\", \"padding\": \"";
  // The padding alone reaches the limit, so the text around it takes the file over.
  big += std::string(kPreviewSessionMaxBytes, 'x');
  big += "\"}";
  core::testing::writeFile(path, big);
  EXPECT_FALSE(readPreviewSession());
  std::string fits = "{\"switcher_theme\": \"mecha-core\", \"padding\": \"";
  // The 2 leaves room for the closing quote and brace, which brings the file to exactly the limit
  // and shows that the limit itself is still accepted.
  fits += std::string(kPreviewSessionMaxBytes - fits.size() - 2, 'x');
  fits += "\"}";
  ASSERT_EQ(fits.size(), kPreviewSessionMaxBytes);
  core::testing::writeFile(path, fits);
  EXPECT_TRUE(readPreviewSession());
}

TEST_F(PreviewSessionTest, AConfigurationWithALoadErrorIsNotWritten) {
  Config c = defaultConfig();
  c.loadError = Error("broken");
  EXPECT_TRUE(writePreviewSession(c));
  // The folder starts empty, so finding no session here shows that the refused write left no
  // readable one behind.
  EXPECT_FALSE(readPreviewSession());
}

}  // namespace
}  // namespace tonvari
