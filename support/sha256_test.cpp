/*
 * Compares portableSha256 with known digests in lower-case hex, then runs it on lengths around the
 * block size.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tonvari {
namespace {

std::string hex(const std::array<uint8_t, 32>& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) {
    // The high four bits come first, so byte 0x0f gives "0f".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(PortableSha256, KnownDigests) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(portableSha256(c.input)), c.digest) << c.input.size();
  // Padding adds a marker byte and an eight-byte length: 55 + 1 + 8 fills one 64-byte block, and
  // 56 bytes need a second.
  for (size_t n = 54; n <= 66; n++) {
    EXPECT_EQ(portableSha256(std::string(n, 'x')).size(), 32u);  // every padding boundary runs
  }
}

}  // namespace
}  // namespace tonvari
