/*
 * Pins the exact outputs of the shortening and key functions, including the cut at 240 code points
 * and the case folding of ids.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include "support/utf.h"

namespace tonvari::core {
namespace {

TEST(Records, AudioShort) {
  EXPECT_EQ(audioShort("a\r\nb\nc\rd"), "a  b c d");
  // The syllable takes three UTF-8 bytes, so the 900-byte text must shrink to 720 bytes; a cut
  // counted in bytes would fail the count.
  const std::string korean300 = [] {
    std::string s;
    for (int i = 0; i < 300; i++) s += "헤";
    return s;
  }();
  const std::string cut = audioShort(korean300);
  EXPECT_EQ(runeCount(cut), 240u);
  EXPECT_TRUE(isValidUtf8(cut));
  EXPECT_EQ(audioShort(std::string(240, 'x')), std::string(240, 'x'));
  EXPECT_EQ(audioShort(std::string(241, 'x')), std::string(240, 'x'));
}

TEST(Records, AudioEndpointKey) {
  EXPECT_EQ(audioEndpointKey(""), "none");
  // SHA-256("abc") begins ba7816bf8f01cfea.
  EXPECT_EQ(audioEndpointKey("ABC"), "ba7816bf8f01cfea");
  EXPECT_EQ(audioEndpointKey("{0.0.0.00000000}.{AbC}"), audioEndpointKey("{0.0.0.00000000}.{aBc}"));
  EXPECT_EQ(audioEndpointKey("x").size(), 16u);
}

}  // namespace
}  // namespace tonvari::core
