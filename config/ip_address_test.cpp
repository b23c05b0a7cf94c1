/*
 * Checks parseIPv4 against a table of texts, each with the dotted form it must give or nullopt for
 * a refusal. Accepted mapped forms come back as plain dotted text, so different spellings of one
 * address compare equal.
 */
#include "config/ip_address.h"

#include <gtest/gtest.h>

namespace tonvari {
namespace {

TEST(IPv4Address, DottedAndMappedFormsOnly) {
  // In "0:0::ffff:c0a8:14" the groups are hexadecimal: c0a8 gives 192.168 and 14, short for 0014,
  // gives 0.20.
  const struct {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"10.1.1.1", "10.1.1.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"::ffff:10.1.1.2", "10.1.1.2"},
      {"::FFFF:0a01:0103", "10.1.1.3"},
      {"0:0:0:0:0:ffff:192.168.0.20", "192.168.0.20"},
      {"0:0::ffff:c0a8:14", "192.168.0.20"},
      {"0000:0000:0000:0000:0000:ffff:0a00:0001", "10.0.0.1"},
      // not an IPv4 address
      {"010.1.1.1", std::nullopt},   // leading zero
      {"10.1.1", std::nullopt},      // three parts
      {"10.1.1.1.1", std::nullopt},  // five parts
      {"10.1.1.256", std::nullopt},
      {"10.1.1.1 ", std::nullopt},  // callers trim
      {"1000.1.1.1", std::nullopt},
      {"", std::nullopt},
      {"::", std::nullopt},
      {"::1", std::nullopt},
      {"fe80::1", std::nullopt},
      {"::ffff:10.1.1", std::nullopt},
      {"::ffff:10.1.1.1%eth0", std::nullopt},  // no zones
      {"::ffff::10.1.1.1", std::nullopt},      // two "::"
      {"::ffff:00000:1", std::nullopt},        // five hex digits
      {"1:2:3:4:5:ffff:10.1.1.1", std::nullopt},
      {"0:0:0:0:0:0:ffff:0a01:0101", std::nullopt},  // nine groups
      {"0:0:0:0:0:ffff:a01:101::", std::nullopt},    // "::" standing for no group
      {"::ffff:10.1.1.1:", std::nullopt},
      {":ffff:10.1.1.1", std::nullopt},
      {"::ffff:1.2.3.4.5", std::nullopt},
  };
  // EXPECT_EQ goes on after a mismatch, and the streamed text names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(parseIPv4(c.text), c.want) << c.text;
  EXPECT_EQ(dottedIPv4({192, 168, 0, 20}), "192.168.0.20");
}

}  // namespace
}  // namespace tonvari
