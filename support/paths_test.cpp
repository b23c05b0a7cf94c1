/*
 * Checks cleanPath on dot segments, repeated and trailing separators, roots and Hangul names.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

namespace tonvari {
namespace {

TEST(CleanPath, NormalisesAndKeepsOnlyARootsSeparator) {
  // The separator is a wchar_t on Windows, hence the cast.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  // "C:/" is a drive's root only where paths have root names (Windows).
  const bool driveRoots = pathFromUtf8("C:/").has_root_name();
  // Wanted texts are built from sep to hold on either platform; "C:/" loses its slash where it is
  // an ordinary folder name.
  const struct {
    const char* in;
    std::string want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"a/b/../c/", "a" + sep + "c"},
      {"a//b///", "a" + sep + "b"},
      {"/", sep},
      {"//x//y//", sep + "x" + sep + "y"},
      {"/Program Files/Tonvari/../Varno/Tonvari/", sep + "Program Files" + sep + "Varno" + sep + "Tonvari"},
      {"C:/", driveRoots ? "C:" + sep : "C:"},
      {"C:/Varno/", "C:" + sep + "Varno"},
      {"자리/설정/", "자리" + sep + "설정"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << "\"" << c.in << "\"";
}

}  // namespace
}  // namespace tonvari
