/*
 * Feeds literal JSON text through the parser, the Value accessors and the writers, and compares
 * what comes out with constants. Most tests go through parseOk, then check the tree by its written
 * text, since Value declares no equality operator; tests about failures call parse directly and
 * look at the error text. One test has no constants: it runs two readers over many damaged texts
 * and demands the same outcome from both.
 */
#include "support/json.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tonvari::json {
namespace {

using ::testing::HasSubstr;

// A function-local static, built once, so the reference can serve as a default argument and its
// address can be taken.
const Shape& wholeShape() {
  static const Shape whole = [] {
    Shape s;
    s.whole = true;
    return s;
  }();
  return whole;
}

Value parseOk(std::string_view text, const Shape& shape = wholeShape()) {
  Result<Value> r = parse(text, shape);
  // The streamed operands are evaluated only when the check fails, so error() is not asked of a
  // good result. The test then goes on with a null value.
  EXPECT_TRUE(r.ok()) << text << ": " << r.error().text();
  return r.ok() ? *r : Value();
}

TEST(JsonParse, KeepsMembersInOrderWithDuplicatesAndFindsTheLast) {
  Value v = parseOk(R"( {"b": 1, "a": [true, null, "x"], "B": 2, "b": 3} )");
  ASSERT_TRUE(v.isObject());
  ASSERT_EQ(v.members().size(), 4u);
  EXPECT_EQ(v.members()[0].first, "b");
  EXPECT_EQ(v.members()[2].first, "B");
  EXPECT_EQ(v.find("b")->numberText(), "3");
  EXPECT_EQ(v.find("B")->numberText(), "2");
  EXPECT_EQ(v.find("c"), nullptr);
  EXPECT_EQ(v.findFold("B")->numberText(), "3");  // the last of b, B, b
  const Value& a = *v.find("a");
  ASSERT_EQ(a.items().size(), 3u);
  EXPECT_TRUE(a.items()[0].isBool() && a.items()[0].boolValue());
  EXPECT_TRUE(a.items()[1].isNull());
  EXPECT_EQ(a.items()[2].stringValue(), "x");
}

TEST(JsonParse, NumbersKeepTheirLiteral) {
  // The literals are ones a conversion would change: 18446744073709551616 is 2^64, one past
  // uint64_t, 1.50 would lose its zero and -0.0 possibly its sign.
  Value v = parseOk(R"([0, -12, 18446744073709551615, 18446744073709551616, 1.50, 1E5, -0.0, 2e-3])");
  std::vector<std::string> texts;
  for (const Value& n : v.items()) texts.push_back(n.numberText());
  EXPECT_THAT(texts, ::testing::ElementsAre("0", "-12", "18446744073709551615", "18446744073709551616", "1.50", "1E5",
                                            "-0.0", "2e-3"));
  EXPECT_EQ(writeCompact(v), "[0,-12,18446744073709551615,18446744073709551616,1.50,1E5,-0.0,2e-3]");
}

TEST(JsonParse, StringsDecodeEscapes) {
  Value v = parseOk(R"(["a\"b\\c\/\n\u00e9\ud83d\ude00\u0000"])");
  // The explicit length of 14 keeps the final NUL, at which a plain literal would end. The
  // surrogate pair becomes one character of four UTF-8 bytes.
  EXPECT_EQ(v.items()[0].stringValue(), std::string("a\"b\\c/\n\xC3\xA9\xF0\x9F\x98\x80\0", 14));
}

TEST(JsonParse, InvalidUtf8InStringsBecomesReplacementCharacters) {
  // FF can start no character and C3 lacks its second byte, so each gives its own U+FFFD. The
  // closing quote after C3 must not be swallowed as part of it.
  Value v = parseOk("[\"a\xFF\xC3\"]");
  EXPECT_EQ(v.items()[0].stringValue(), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(parse("[1, \xFF]").ok());  // outside a string it is still no JSON
}

TEST(JsonParse, RejectsMalformedTextWithTheBytePosition) {
  using namespace std::literals;
  // Positions count from 1, and text that ends too soon is reported one past its end: "tru" has
  // three bytes and fails at byte 4. A leading byte order mark counts too, so a second one starts
  // at byte 4. Texts holding a NUL need the sv suffix, or the view would stop there.
  struct Case {
    std::string_view text;
    const char* position;
  } cases[] = {
      {"", "byte 1"},
      {"tru", "byte 4"},
      {"{} x", "byte 4"},
      {"[1,]", "byte 4"},
      {"{\"a\" 1}", "byte 6"},
      {"{\"a\":1", "byte 7"},
      {"\"\x01\"", "byte 2"},
      {"01", "byte 2"},
      {"[1] // c", "byte 5"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "byte 4"},  // one byte order mark at most
      {"\xFF\xFE{\0}\0"sv, "byte"},              // UTF-16
      {"{}\0"sv, "byte 3: invalid character NUL"},
      {"{\"a\":1}\0junk"sv, "byte 8: invalid character NUL"},
      {"[1,\0]"sv, "byte 4: invalid character NUL"},
      {"[\"\\ud800\"]", "byte"},
  };
  for (const Case& c : cases) {
    Result<Value> r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_THAT(r.error().text(), HasSubstr(c.position)) << c.text;
    EXPECT_THAT(r.error().text(), ::testing::StartsWith("json: ")) << c.text;
  }
}

TEST(JsonParse, NumbersBeyondAnyMachineTypeKeepTheirLiteral) {
  // 400 nines lie beyond the largest double, about 1.8e308, as well as beyond every integer type.
  const std::string digits(400, '9');
  Value v = parseOk("[1e400, -1e99999, 1e-99999, " + digits + "]");
  EXPECT_EQ(writeCompact(v), "[1e400,-1e99999,1e-99999," + digits + "]");
  // Conversion to double overflows to infinity, while the integer conversion reports an error.
  EXPECT_TRUE(std::isinf(v.items()[0].asDouble()));
  EXPECT_FALSE(v.items()[3].asUint64().ok());
}

TEST(JsonParse, AByteOrderMarkIsIgnored) { EXPECT_EQ(writeCompact(parseOk("\xEF\xBB\xBF {\"a\": 1}")), R"({"a":1})"); }

TEST(JsonParse, ErrorsQuoteAtMost64CharactersOfTheText) {
  const std::string run(1 << 20, 'a');
  // The text is 1048576 + 2 bytes long, so its end is byte 1048579. The quoted part counts the
  // opening quote, which leaves room for 63 of the 64 characters to be letters.
  Result<Value> r = parse("[\"" + run);  // unterminated
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(),
            "json: syntax error at byte 1048579: invalid string: missing closing quote; last read: '\"" +
                std::string(63, 'a') + "\xE2\x80\xA6'");
  EXPECT_EQ(clipForError(std::string(64, 'x')), std::string(64, 'x'));
  // Characters, not bytes: 65 Hangul syllables keep 64 of them whole.
  std::string hangul;
  // Each syllable is three bytes, so a cut after 64 bytes would split the 22nd.
  for (int i = 0; i < 65; ++i) hangul += "\xED\x95\x9C";  // 한
  EXPECT_EQ(clipForError(hangul), hangul.substr(0, 64 * 3) + "\xE2\x80\xA6");
}

TEST(JsonParse, AShapeBuildsOnlyWhatItNames) {
  // An empty shape keeps a scalar but empties a container, which is why "flag" comes out as []
  // below. Shapes point to one another without owning, so these locals must outlive the parse.
  Shape leaf;
  Shape item;
  item.fields = {{"id", &leaf}};
  Shape list;
  list.items = &item;
  Shape map;
  map.members = &leaf;
  Shape root;
  root.fields = {{"name", &leaf}, {"list", &list}, {"map", &map}, {"flag", &leaf}};
  Value v = parseOk(R"({
    "unknown": [1e400, {"deep": [[[]]]}], "NAME": "a", "name": "b", "Name": "c",
    "list": [{"id": 1, "other": 2}, {"ID": 3, "id": 4}], "List": [{"id": 5}],
    "map": {"k": 1, "K": 2, "k": 3},
    "flag": [1, 2, 3]
  })",
                    root);
  // Of NAME, name and Name the last stays, under its own spelling. The second list replaces the
  // first entirely instead of merging with it, while the map keeps k, K and k because its keys are
  // data and not field names.
  EXPECT_EQ(writeCompactInOrder(v), R"({"Name":"c","List":[{"id":5}],"map":{"k":1,"K":2,"k":3},"flag":[]})");
  // A skipped value is still checked, and counts toward the nesting limit.
  EXPECT_FALSE(parse(R"({"unknown": [1, 2,], "name": "a"})", root).ok());
  // No field is called x, so these arrays are skipped and not built, yet the limit still applies.
  const std::string deeper = "{\"x\":" + std::string(1001, '[') + std::string(1001, ']') + "}";
  EXPECT_THAT(parse(deeper, root).error().text(), HasSubstr("max depth"));
  // The whole shape keeps everything, duplicates included.
  EXPECT_EQ(parseOk(R"({"a":1,"a":2})").members().size(), 2u);
}

TEST(JsonParse, LimitsNesting) {
  // The limit is exact: 1000 nested arrays pass and 1001 fail.
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(parse(deep).ok());
  const std::string deeper = std::string(1001, '[') + std::string(1001, ']');
  Result<Value> r = parse(deeper);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().text(), HasSubstr("max depth"));
}

// The quick lexer must give what nlohmann's gives: the same tree for every
// text it takes, and the same error (from a second, full read) for every
// text it does not. Seeds with every token kind, escapes and surrogates, a
// byte order mark and Hangul, each cut short, with a byte dropped, replaced
// or inserted at every position.
TEST(JsonParse, TheQuickLexerAgreesWithNlohmannsOnEveryVariant) {
  using namespace std::literals;
  Shape leaf;
  Shape root;
  root.fields = {{"name", &leaf}, {"n", &leaf}};
  // The third seed holds a lone surrogate and is itself refused, but some variants repair it:
  // without its backslash the string is plain ud800. Its array under "n" and the second seed's
  // outer array also meet shapes that do not expect them.
  const std::string seeds[] = {
      "\xEF\xBB\xBF{\"name\": \"\xED\x95\x9C\\u00e9\\ud83d\\ude00\\u0000\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"n\": -0.5e+3}",
      "[true, false, null, 0, -0, 12, 1.25, 3E-7, 1e400, {\"a\": [], \"A\": {}}, \"x\"]",
      " {\"n\": [1, {\"name\": \"\\uD83D\\uDE00\"}], \"name\": \"\\u0041\\u00E9\", \"other\": \"\\ud800\"} ",
  };
  // Structural characters, pieces of numbers and escapes, a UTF-8 lead and a continuation byte, a
  // control character, and 7F, which may stand raw in a string. The start is a quote, a backslash
  // and the digit 0, not a NUL.
  const std::string_view bytes = "\"\\0-.eE+u}],:{[ x\xEF\x80\x01\x7F"sv;
  std::vector<std::string> texts;
  for (const std::string& seed : seeds) {
    texts.push_back(seed);
    // The index runs one past the last byte so that the uncut seed and appended bytes are covered;
    // dropping and replacing need a byte there, hence the two guards. With 21 bytes to try, a seed
    // of n bytes yields 44n + 23 texts.
    for (size_t i = 0; i <= seed.size(); ++i) {
      texts.push_back(seed.substr(0, i));
      if (i < seed.size()) texts.push_back(seed.substr(0, i) + seed.substr(i + 1));
      for (char b : bytes) {
        texts.push_back(seed.substr(0, i) + b + seed.substr(i));
        if (i < seed.size()) texts.push_back(seed.substr(0, i) + b + seed.substr(i + 1));
      }
    }
  }
  size_t accepted = 0;
  for (const std::string& text : texts) {
    // The cast gives both list elements the same type, without which the braced list has no
    // deducible type.
    for (const Shape* shape : {&wholeShape(), static_cast<const Shape*>(&root)}) {
      Result<Value> quick = parse(text, *shape);
      Result<Value> full = parseWithFullLexer(text, *shape);
      ASSERT_EQ(quick.ok(), full.ok()) << text;
      if (full.ok()) {
        accepted++;
        // Written in stored order because writeCompact would sort members and drop repeated keys,
        // hiding a difference in either.
        ASSERT_EQ(writeCompactInOrder(*quick), writeCompactInOrder(*full)) << text;
      } else {
        ASSERT_EQ(quick.error().text(), full.error().text()) << text;
      }
    }
  }
  // Counted once for each shape, so one text can add two.
  EXPECT_GT(accepted, texts.size() / 4);  // the variants are not all errors
}

TEST(JsonValue, IntegerLiteralsAndConversions) {
  // The integer column is about spelling, not range: 2^64 is an integer literal that fits neither
  // type, while 1.0 and 1e2 are whole numbers but no integer literals. asInt is compared only
  // where int64Ok is true.
  struct Case {
    const char* text;
    bool integer;
    bool int64Ok;
    int64_t asInt;
    bool uint64Ok;
  } cases[] = {
      {"1", true, true, 1, true},
      {"-0", true, true, 0, false},  // a sign is no unsigned number
      {"-5", true, true, -5, false},
      {"1.0", false, false, 0, false},
      {"1e2", false, false, 0, false},
      {"9223372036854775807", true, true, INT64_MAX, true},
      {"9223372036854775808", true, false, 0, true},
      {"-9223372036854775808", true, true, INT64_MIN, false},
      {"18446744073709551616", true, false, 0, false},
  };
  for (const Case& c : cases) {
    Value v = Value::numberFromText(c.text);
    EXPECT_EQ(v.isIntegerLiteral(), c.integer) << c.text;
    Result<int64_t> i = v.asInt64();
    EXPECT_EQ(i.ok(), c.int64Ok) << c.text;
    if (i.ok()) {
      EXPECT_EQ(*i, c.asInt) << c.text;
    }
    EXPECT_EQ(v.asUint64().ok(), c.uint64Ok) << c.text;
  }
  EXPECT_EQ(Value::numberFromText("1.5").asInt64().error().text(), "json: expected a 64-bit integer, found 1.5");
  EXPECT_EQ(Value::numberFromText("18446744073709551615").asUint64().valueOr(0), UINT64_MAX);
  EXPECT_DOUBLE_EQ(Value::numberFromText("-2.5e3").asDouble(), -2500);
  EXPECT_TRUE(std::isinf(Value::numberFromText("1e400").asDouble()));
  EXPECT_FALSE(Value(true).isIntegerLiteral());
}

TEST(JsonValue, SetReplacesTheLastOrAppendsAndEraseRemovesAll) {
  Value v = parseOk(R"({"a":1,"b":2,"a":3})");
  // Only the 3 is replaced, in its place; the first "a" keeps its 1. The const char* constructor
  // matters here: without it the pointer would convert to bool.
  v.set("a", "x");
  v.set("c", Value::array());
  EXPECT_EQ(writeCompactInOrder(v), R"({"a":1,"b":2,"a":"x","c":[]})");
  v.erase("a");
  EXPECT_EQ(writeCompactInOrder(v), R"({"b":2,"c":[]})");
  EXPECT_EQ(v.find("a"), nullptr);
}

TEST(JsonWrite, CompactSortsKeysAtEveryLevelAndKeepsTheLastDuplicate) {
  Value v = parseOk(R"({"b":{"z":1,"a":2},"a":[{"y":1,"x":2}],"b2":0,"B":1,"\u00e9":1,"a":"last"})");
  // Order is by byte: B (42) comes before a (61), b before the longer b2, and é (C3 A9) last. The
  // array under "a" is gone because a later "a" replaces it.
  EXPECT_EQ(writeCompact(v), R"({"B":1,"a":"last","b":{"a":2,"z":1},"b2":0,"é":1})");
}

TEST(JsonWrite, EscapesLikeGo) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain 한글", "\"plain 한글\""},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x08\x0c\x1f\0", 5), R"("\u0001\u0008\u000c\u001f\u0000")"},
      {"<a>&b", R"("\u003ca\u003e\u0026b")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"/\x7f", "\"/\x7f\""},
      {"x\xFFy\xC3", R"("x\ufffdy\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoteString(c.in), c.out);
    EXPECT_EQ(writeCompact(Value(c.in)), c.out);
  }
  // Keys are escaped the same way.
  Value o = Value::object();
  o.set("<k>", 1);
  EXPECT_EQ(writeCompact(o), R"({"\u003ck\u003e":1})");
  EXPECT_EQ(writeIndented(o), "{\n  \"\\u003ck\\u003e\": 1\n}");
}

TEST(JsonWrite, DoublesInGoForm) {
  // The form changes at 1e-6 and 1e21, so values on both sides of each are listed.
  // 9007199254740993 is 2^53 + 1, which no double holds; the literal already rounds to 2^53.
  // Exponents carry no padding zero.
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {100.0 / 3, "33.333333333333336"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {123456789e12, "123456789000000000000"},
      {1e20, "100000000000000000000"},
      {0.000123, "0.000123"},
      {-1234.5678, "-1234.5678"},
      {9007199254740993.0, "9007199254740992"},
      {1e21, "1e+21"},
      {-1.2345e300, "-1.2345e+300"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDouble(c.d), c.text) << c.d;
    EXPECT_EQ(writeCompact(Value(c.d)), c.text) << c.d;
  }
  // 2.0 is spelled 2, without a fraction, so it counts as an integer literal.
  EXPECT_TRUE(Value(2.0).isIntegerLiteral());
  EXPECT_FALSE(Value(0.5).isIntegerLiteral());
  EXPECT_DOUBLE_EQ(Value(0.1).asDouble(), 0.1);
  // Non-finite values have no JSON form: both writers give null.
  Value nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(writeCompact(nan), "null");
  EXPECT_EQ(writeIndented(Value(-std::numeric_limits<double>::infinity())), "null");
  // Writing null does not turn the value into one; it still converts back to NaN.
  EXPECT_TRUE(std::isnan(nan.asDouble()));
}

TEST(JsonWrite, IntegersAndScalars) {
  Value v = Value::array();
  // The minimum is built by subtraction because 9223372036854775808 does not fit int64_t, even
  // with a minus sign before it.
  v.push(int64_t{-9223372036854775807 - 1});
  v.push(uint32_t{4294967295u});
  v.push(true);
  v.push(nullptr);
  v.push(Value());
  EXPECT_EQ(writeCompact(v), "[-9223372036854775808,4294967295,true,null,null]");
}

TEST(JsonWrite, IndentedKeepsOrderAndWritesEmptyContainersShort) {
  // The repeated "z" must appear twice, each at its own place, since this form neither sorts nor
  // merges.
  Value v = parseOk(R"({"z":1,"a":{"k":[1,{"q":null}],"e":{},"f":[]},"z":"again"})");
  EXPECT_EQ(writeIndented(v),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": {\n"
            "    \"k\": [\n"
            "      1,\n"
            "      {\n"
            "        \"q\": null\n"
            "      }\n"
            "    ],\n"
            "    \"e\": {},\n"
            "    \"f\": []\n"
            "  },\n"
            "  \"z\": \"again\"\n"
            "}");
  EXPECT_EQ(writeIndented(Value::object()), "{}");
  EXPECT_EQ(writeIndented(Value("a<b")), "\"a\\u003cb\"");
}

}  // namespace
}  // namespace tonvari::json
