/*
 * Checks decoding, conversion, rune classes and case functions, mainly with tables of literal
 * inputs that set edge cases beside plain ones. Some tests also hold functions against each other:
 * the validity checks must agree with decodeRune, and replaceInvalidUtf8 with a rebuild rune by
 * rune. TablesAgree walks the whole code point range to compare the class and case tables. Most
 * checks in loops print the input, so that the failing entry can be found.
 */
#include "support/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace tonvari {
namespace {

// A bad sequence must advance by one byte, however many bytes its first one announces.
TEST(Utf, DecodeRuneLikeGo) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t width;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xc3\xa9", 0xE9, 2},
      {"\xed\x95\x9c", 0xD55C, 3},  // 한
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},  // a real U+FFFD is valid
      {"\xff", 0xFFFD, 1},
      {"\x80", 0xFFFD, 1},              // stray continuation
      {"\xc3", 0xFFFD, 1},              // truncated
      {"\xe2\x82", 0xFFFD, 1},          // truncated
      {"\xc3(", 0xFFFD, 1},             // bad continuation
      {"\xc0\xaf", 0xFFFD, 1},          // overlong
      {"\xe0\x80\xaf", 0xFFFD, 1},      // overlong
      {"\xf0\x8f\xbf\xbf", 0xFFFD, 1},  // overlong
      {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate U+D800
      {"\xed\xbf\xbf", 0xFFFD, 1},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(decodeRune(c.in, pos), c.rune) << testing::PrintToString(c.in);
    EXPECT_EQ(pos, c.width) << testing::PrintToString(c.in);
    // 99 is a width no row expects, so a call that leaves it unset fails.
    size_t width = 99;
    const bool valid = validRuneAt(c.in, 0, &width);
    // The rune alone does not tell: EF BF BD is a valid U+FFFD of width 3, while a bad byte gives
    // the same rune with width 1.
    EXPECT_EQ(valid, c.width > 1 || c.rune != 0xFFFD) << testing::PrintToString(c.in);
    EXPECT_EQ(width, c.width) << testing::PrintToString(c.in);
    // Works because each valid row is one whole rune, so the first rune decides for the string.
    EXPECT_EQ(isValidUtf8(c.in), valid) << testing::PrintToString(c.in);
    // The same after and between runs of ASCII, which are checked eight
    // bytes at a time.
    for (const std::string& ascii : {std::string("abcdefg"), std::string("abcdefgh"), std::string(17, 'x')}) {
      // Seven letters put the sequence's first byte inside the first eight-byte word, eight put it
      // right behind that word, and seventeen put it behind two words and a single byte.
      EXPECT_EQ(isValidUtf8(ascii + c.in), valid) << testing::PrintToString(c.in);
      // With letters behind it, a truncated sequence fails on a wrong continuation byte instead of
      // on the missing length.
      EXPECT_EQ(isValidUtf8(ascii + c.in + ascii), valid) << testing::PrintToString(c.in);
    }
  }
  // At the end of the string there is nothing to decode, and the position must stay.
  size_t end = 1;
  EXPECT_EQ(decodeRune("a", end), kReplacementChar);
  EXPECT_EQ(end, 1u);
  // Counted as a, FF, the three-byte U+D55C, then E2 and 82 singly.
  EXPECT_EQ(runeCount("a\xff\xed\x95\x9c\xe2\x82"), 5u);  // each bad byte counts one
}

// A surrogate and the first value above the range must give one U+FFFD each, after a valid
// four-byte rune.
TEST(Utf, AppendRuneReplacesInvalid) {
  std::string s;
  appendRune(s, 0x1F600);
  appendRune(s, 0xD800);
  appendRune(s, 0x110000);
  EXPECT_EQ(s, "\U0001F600\ufffd\ufffd");
}

TEST(Utf, ReplaceInvalidUtf8InOnePass) {
  // What decoding rune by rune gives: every bad byte one U+FFFD.
  auto runeByRune = [](std::string_view s) {
    // A second route to the same result, without the copying of valid runs that replaceInvalidUtf8
    // does.
    std::string out;
    for (size_t pos = 0; pos < s.size();) appendRune(out, decodeRune(s, pos));
    return out;
  };
  // The last input has bad bytes at the start, in the middle and at the end, with valid runs
  // between them: 4 of its 15 bytes are replaced.
  const std::string_view invalid[] = {
      std::string_view("\x80", 1),              // a lone continuation byte
      std::string_view("a\xC3", 2),             // truncated at the end
      std::string_view("\xE0\x80\xAFz", 4),     // overlong
      std::string_view("\xED\xA0\x80", 3),      // a surrogate
      std::string_view("\xF4\x90\x80\x80", 4),  // above U+10FFFF
      std::string_view("\xFF\xFE{\"k\":\"\xEA\xB0\x80\xC0\"}\xF0", 15),
  };
  for (std::string_view s : invalid) {
    // Old contents must not survive in front of the result.
    std::string out = "stale";
    EXPECT_TRUE(replaceInvalidUtf8(s, out)) << ::testing::PrintToString(std::string(s));
    EXPECT_EQ(out, runeByRune(s)) << ::testing::PrintToString(std::string(s));
    EXPECT_TRUE(isValidUtf8(out));
    EXPECT_LT(firstInvalidUtf8(s), s.size());
  }
  // The empty string counts as valid, so it too must return false and leave `out` alone.
  for (std::string_view s : {std::string_view(""), std::string_view("{\"이름\": \"\xF0\x9F\x8E\xA7\"}")}) {
    std::string out = "untouched";
    EXPECT_FALSE(replaceInvalidUtf8(s, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(firstInvalidUtf8(s), s.size());
  }
}

TEST(Utf, Utf16RoundTripAndReplacement) {
  EXPECT_EQ(utf8ToUtf16("a한😀"), std::u16string(u"a\uD55C\U0001F600"));
  EXPECT_EQ(utf16ToUtf8(u"a\uD55C\U0001F600"), "a한😀");
  // FF is one bad byte and the encoded surrogate ED A0 80 is three, hence four replacements.
  EXPECT_EQ(utf8ToUtf16("x\xff\xed\xa0\x80y"), std::u16string(u"x\uFFFD\uFFFD\uFFFD\uFFFDy"));

  // None of these surrogates forms a pair: D800 stands before a letter, both DC00 lack a high one
  // in front, the second D800 is followed by another high one, and D83D is last.
  const char16_t lone[] = {0xD800, u'a', 0xDC00, 0xDC00, 0xD800, 0xD83D};
  // The length is given because the array has no terminator.
  EXPECT_EQ(utf16ToUtf8(std::u16string_view(lone, 6)), "\ufffda\ufffd\ufffd\ufffd\ufffd");
}

TEST(Utf, Classes) {
  // U+D7A3 is the last Hangul syllable, and U+D7A4 stands in the next list, so a range one too
  // long would show.
  for (char32_t r : {U'a', U'Z', U'한', U'가', U'\uD7A3', U'ㄱ', U'一', U'\u9FFF', U'\u3400', U'\U00020000',
                     U'\U00031350', U'Ж', U'ß', U'ª'}) {
    EXPECT_TRUE(isLetter(r)) << std::hex << static_cast<uint32_t>(r);
  }
  for (char32_t r : {U'1', U' ', U'_', U'\u3000', U'\uD7A4', U'\u0301', U'\uE000', U'\u00D7'}) {
    EXPECT_FALSE(isLetter(r)) << std::hex << static_cast<uint32_t>(r);
  }

  for (char32_t r : {U'0', U'9', U'０', U'９', U'\u0660', U'\U0001D7CE'}) {
    EXPECT_TRUE(isDigit(r)) << std::hex << static_cast<uint32_t>(r);
  }
  // Superscript and circled digits are not decimal digits; / and : are the neighbours of 0 and 9
  // in ASCII.
  for (char32_t r : {U'a', U'²', U'①', U'一', U'일', U'/', U':'}) {
    EXPECT_FALSE(isDigit(r)) << std::hex << static_cast<uint32_t>(r);
  }

  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(isSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
  // Zero-width characters such as U+200B and U+FEFF are not white space, so trimSpace keeps them.
  for (char32_t r : {U'\x1c', U'\x1f', U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0000'}) {
    EXPECT_FALSE(isSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }

  for (char32_t r : {U' ', U'~', U'한', U'\u0301', U'\u20A9', U'\U0001F600', U'\uFFFD', U'²'}) {
    EXPECT_TRUE(isPrint(r)) << std::hex << static_cast<uint32_t>(r);
  }
  // White space other than U+0020 is not printable. The last two values are no valid runes and
  // must still get a plain false.
  for (char32_t r : {U'\n', U'\x7f', U'\u0085', U'\u00A0', U'\u3000', U'\u2028', U'\u00AD', U'\uE000', U'\U0010FFFF',
                     char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_FALSE(isPrint(r)) << std::hex << static_cast<uint32_t>(r);
  }
}

// Relations between the tables that hold for every code point.
TEST(Utf, TablesAgree) {
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    if (isLetter(r) || isDigit(r)) {
      // ASSERT ends the test at the first mismatch; EXPECT could report one for each of over a
      // million code points.
      ASSERT_TRUE(isPrint(r)) << std::hex << static_cast<uint32_t>(r);
    }
    if (isSpace(r)) {
      // U+0020 is the one character that may be both white space and printable.
      ASSERT_TRUE(r == ' ' || !isPrint(r)) << std::hex << static_cast<uint32_t>(r);
    }
    // Only letters change case, apart from U+0345 (a combining mark), the Roman
    // numerals and the circled letters.
    if (simpleLower(r) != r || simpleUpper(r) != r) {
      ASSERT_TRUE(isLetter(r) || r == 0x345 || (r >= 0x2160 && r <= 0x2188) || (r >= 0x24B6 && r <= 0x24E9))
          << std::hex << static_cast<uint32_t>(r);
    }
  }
}

TEST(Utf, SimpleCaseMappings) {
  struct Case {
    char32_t in, lower, upper;
  };
  // The mappings need not lead back: U+1E9E lower-cases to ß, but ß is its own upper case.
  const Case cases[] = {
      {U'A', U'a', U'A'},
      {U'z', U'z', U'Z'},
      {U'Ä', U'ä', U'Ä'},
      {U'ÿ', U'ÿ', U'\u0178'},
      {U'ß', U'ß', U'ß'},  // no simple upper-case form
      {U'\u1E9E', U'ß', U'\u1E9E'},
      {U'\u0100', U'\u0101', U'\u0100'},  // alternating upper/lower pairs
      {U'\u0101', U'\u0101', U'\u0100'},
      {U'\u0130', U'i', U'\u0130'},
      {U'Σ', U'σ', U'Σ'},
      {U'ς', U'ς', U'Σ'},
      {U'Ж', U'ж', U'Ж'},
      {U'ё', U'ё', U'Ё'},
      {U'Ａ', U'ａ', U'Ａ'},
      {U'ｚ', U'ｚ', U'Ｚ'},
      {U'\u212A', U'k', U'\u212A'},  // Kelvin sign
      {U'\U00010400', U'\U00010428', U'\U00010400'},
      {U'한', U'한', U'한'},
      {U'1', U'1', U'1'},
      {U'@', U'@', U'@'},
      {U'[', U'[', U'['},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simpleLower(c.in), c.lower) << std::hex << static_cast<uint32_t>(c.in);
    EXPECT_EQ(simpleUpper(c.in), c.upper) << std::hex << static_cast<uint32_t>(c.in);
  }
  // Each rune is mapped without its context, so the last letter of ΣΑΣ becomes σ, not ς. The bad
  // FF is kept, and the letter behind it is still mapped.
  EXPECT_EQ(toLower("ÀÉ ΣΑΣ ЖЁ ＡＢ Straße \xff"
                    "X"),
            "àé σασ жё ａｂ straße \xff"
            "x");
  // ß stays inside STRAßE because SS would be two runes, and the truncated E2 82 is copied as it
  // is.
  EXPECT_EQ(toUpper("àé σασ жё ａｂ straße 자리 \xff"
                    "x\xe2\x82"),
            "ÀÉ ΣΑΣ ЖЁ ＡＢ STRAßE 자리 \xff"
            "X\xe2\x82");
}

TEST(Utf, EqualFold) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // Pure ASCII pairs are settled inside equalFold, the others move to equalFoldSlow at the first
  // byte that is not ASCII: Name and nAME match first, then U+212A meets k.
  const Case cases[] = {
      {"C:\\Users\\김철수\\AppData\\Tonvari", "c:\\users\\김철수\\APPDATA\\tonvari", true},
      {"ΣΑΣ", "σας", true},
      {"Ｔｏｎｖａｒｉ", "ｔＯＮＶＡＲＩ", true},
      {"ЖУРНАЛ", "журнал", true},
      {"\u212A", "k", true},
      {"\u017F", "S", true},  // long s: same simple upper-case form
      {"", "", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"김철수", "김철순", false},
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"\xff", "\ufffd", false},
      {"a\xff", "A\xff", true},
      // An ASCII run, then a rune that folds onto an ASCII letter.
      {"Name\u212A", "nAMEk", true},
      {"X\u017Fy", "xsY", true},
      {"ab\u212A", "ABkk", false},
      // Bytes 0x20 apart that are no letters.
      {"[", "{", false},
      {"a@", "A`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    // Asked the other way round too, since the two strings can differ in length and in where their
    // first non-ASCII byte lies.
    EXPECT_EQ(equalFold(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(Utf, TrimSpace) {
  struct Case {
    std::string in, want;
  };
  // The rows with a stray 80 next to U+3000 test the walk back from the end, which must not take
  // that byte for part of the space.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\u3000 \t 한글 a\u00a0\r\n", "한글 a"},
      {"\u2028x\u2029", "x"},
      {"a\u200b", "a\u200b"},  // zero width space is not white space
      {" \xff ", "\xff"},
      {"\xe3\x80\x80\x80", "\x80"},  // U+3000 then a stray byte
      {"x\x80\xe3\x80\x80", "x\x80"},
      {"\x85", "\x85"},  // a lone byte, not U+0085
      {"\xc2\x85z\xc2\x85", "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimSpace(c.in), c.want) << testing::PrintToString(c.in);
  }
}

TEST(Utf, FirstRunes) {
  EXPECT_EQ(firstRunes("한글abc", 2), "한글");
  EXPECT_EQ(firstRunes("한글abc", 0), "");
  EXPECT_EQ(firstRunes("ab", 5), "ab");
  EXPECT_EQ(firstRunes("\xff한", 1), "\xff");
  // ED 95 is truncated, so ED counts as the second rune and the cut falls before 95.
  EXPECT_EQ(firstRunes("a\xed\x95", 2), "a\xed");
}

}  // namespace
}  // namespace tonvari
