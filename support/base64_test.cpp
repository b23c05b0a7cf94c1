#include "support/base64.h"

#include <gtest/gtest.h>

namespace tonvari {
namespace {

TEST(Base64, RoundTripsEveryLengthAndEveryByte) {
  std::string all;
  for (int i = 0; i < 256; i++) all.push_back(static_cast<char>(i));
  for (size_t n = 0; n <= all.size(); n++) {
    const std::string part = all.substr(0, n);
    const std::string text = base64Encode(part);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64Decode(text), part) << n;
  }
  EXPECT_EQ(base64Encode("Tonvari"), "VG9udmFyaQ==");
}

TEST(Base64, RefusesEverythingButTheAlphabetPaddingAndLineBreaks) {
  EXPECT_EQ(base64Decode("VG9u\r\ndmFy\naQ==\r\n"), "Tonvari");
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"VG9udmFyaQ==", true},
      {"VG9udmFyaQ", false},
      {"VG9udmFyaQ=", false},
      {"VG9udmFyaQ===", false},
      {"VG9u dmFy", false},
      {"VG9u\tdmFy", false},
      {"VG9u-mFy", false},
      {"VG9u_mFy", false},
      {"VG=udmFy", false},
      {"=G9u", false},
      {"VG9udmFyaR==", false} /* bits after the data */,
      {"", true},
      {"TQ==\r\n", true},
      {"TQ==TQ==", false},
      {"T\0Q=", false},
  };
  for (const Case& c : cases) EXPECT_EQ(base64Decode(c.text).has_value(), c.ok) << c.text;
  EXPECT_FALSE(base64Decode(std::string_view("TQ\0=", 4)).has_value());
}

TEST(Base64, StopsAtTheSizeLimit) {
  const std::string text = base64Encode(std::string(1000, 'a'));
  EXPECT_TRUE(base64Decode(text, 1000).has_value());
  // 1000 bytes are 333 full groups and one byte, so a limit of 999 is passed only in the last
  // group.
  EXPECT_FALSE(base64Decode(text, 999).has_value());
  EXPECT_FALSE(base64Decode(base64Encode("ab"), 1).has_value());
}

}  // namespace
}  // namespace tonvari
