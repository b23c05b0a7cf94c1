/*
 * Checks the text side of the store: what a reply line decodes to or is refused for, the exact
 * bytes of request lines, the text shown for a save, the fingerprint of a change set and which
 * store names are accepted. The tests share no state and build their input in place. Refusals are
 * matched by part of their wording, while request lines are compared whole, so a change of key
 * order or escaping shows up at once.
 */
#include "store/engine_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/store_names.h"
#include "support/base64.h"

namespace tonvari::store {
namespace {

using ::testing::HasSubstr;

// The line carries both "STATUS":"saved" and "status":"nochange", which name the same member, so
// one input covers the case folding and the rule that the last value wins. The unknown member
// holds nested arrays, an object and a number with an exponent, which must be read past without an
// error.
TEST(EngineReply, DecodesKnownMembersWithoutRegardToCaseAndSkipsTheRest) {
  Result<EditorEngineReply> r = decodeEditorReply(
      R"({"STATUS":"saved","message":"저장 \u003c완료\u003e \ud83d\ude00","requestId":"ab","unknown":{"deep":[1,2,{"x":null}],"n":-1.5e3},)"
      R"("servers":[{"server":"대표","success":true,"connectedAddress":"10.0.0.1","message":"ok","extra":[]},null],)"
      R"("files":[{"path":"Tonvari/Tonvari.config.json","contentBase64":"e30=","sha256":"ab"}],"acceptance":null,"status":"nochange"})");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->status, "nochange");  // the last of repeated members
  EXPECT_EQ(r->message, "저장 <완료> 😀");
  EXPECT_EQ(r->requestId, "ab");
  EXPECT_EQ(r->acceptance, "");
  // The null in the array still counts as a server: it takes its place as an entry with default
  // values, so the size is 2 and servers[1].success is false.
  ASSERT_EQ(r->servers.size(), 2u);
  EXPECT_TRUE(r->servers[0].success);
  EXPECT_EQ(r->servers[0].connectedAddress, "10.0.0.1");
  EXPECT_FALSE(r->servers[1].success);
  ASSERT_EQ(r->files.size(), 1u);
  EXPECT_EQ(r->files[0].contentBase64, "e30=");

  Result<EditorEngineReply> empty = decodeEditorReply("null");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->status, "");
  // Bytes that are no UTF-8 become U+FFFD.
  Result<EditorEngineReply> bad = decodeEditorReply("{\"message\":\"a\xff\xc3\"}");
  // 0xFF can start no character and 0xC3 is a lead byte whose continuation is missing, so each
  // gives its own U+FFFD. The quote after 0xC3 is not swallowed and still ends the string.
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(bad->message, "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Every text of a reply comes back bounded (1,024 characters and "…", no
// zero bytes); the files stay as sent. The detail of many servers ends with
// a count.
TEST(EngineReply, TextsAreBoundedFilesAreNot) {
  const std::string longKorean(3 * 5000, 'x');
  // Each of these characters takes three bytes in UTF-8, so 3,000 of them are 9,000 bytes. A limit
  // counted in bytes would cut after 341 characters; the expected text keeps 1,024.
  std::string hangul;
  for (int i = 0; i < 3000; ++i) hangul += "가";
  const std::string big(200000, 'A');
  std::string line = R"({"status":")" + longKorean + R"(","message":")" + hangul + R"(","requestId":")" + big +
                     R"(","acceptance":"a\u0000b","servers":[)";
  for (int i = 0; i < 20; ++i) {
    if (i > 0) line += ",";
    line += R"({"server":")" + big + R"(","connectedAddress":"10.0.0.1","message":")" + big + R"("})";
  }
  line += R"(],"files":[{"path":"Tonvari/Tonvari.config.json","contentBase64":")" + big + R"(","sha256":"ab"}]})";
  Result<EditorEngineReply> r = decodeEditorReply(line);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->status, std::string(1024, 'x') + "…");
  std::string hangul1024;
  for (int i = 0; i < 1024; ++i) hangul1024 += "가";
  EXPECT_EQ(r->message, hangul1024 + "…");
  EXPECT_EQ(r->requestId.size(), 1024u + std::string("…").size());
  EXPECT_EQ(r->acceptance, "ab");
  EXPECT_EQ(r->servers[19].message, std::string(1024, 'A') + "…");
  EXPECT_EQ(r->files[0].contentBase64.size(), big.size());

  const std::string detail = editorReplyDetail(*r);
  // The message and 16 server lines make 17 parts, and each part stays below three texts of 1,100
  // bytes: a server line holds two texts of 1,027 bytes and a short address, the message 3,075
  // bytes. Unbounded, the 20 servers alone would bring 8 million bytes.
  EXPECT_LT(detail.size(), 17u * 3 * 1100);
  EXPECT_THAT(detail, ::testing::EndsWith("\r\n… 서버 4곳 더"));
  // Exactly 1,024 characters stay whole; a zero byte is no character.
  EXPECT_EQ(boundedEngineText(std::string(1024, 'y') + std::string(1, '\0')), std::string(1024, 'y'));
  EXPECT_EQ(boundedEngineText(std::string(1025, 'y')), std::string(1024, 'y') + "…");
}

TEST(EngineReply, RefusesWhatIsNoReplyObject) {
  // A std::string can hold a zero byte, which the last case needs: it is built with its length of
  // 11, since a plain literal would end at the zero.
  struct Case {
    std::string line;
    const char* error;
  } cases[] = {
      {"", "syntax error at byte 1"},
      {"garbage", "syntax error"},
      {"\xEF\xBB\xBF{\"status\":\"ready\"}", "syntax error at byte 1"},
      {"{\"status\":\"ready\"} x", "the end of the reply"},
      {"{\"status\":\"ready\"", "',' or '}'"},
      {"[1]", "'{'"},
      {"{\"status\":1}", "EditorEngineReply.status: expected a string, found a number"},
      {"{\"servers\":{}}", "EditorEngineReply.servers: expected an array, found an object"},
      {"{\"servers\":[1]}", "servers: expected an object, found a number"},
      {"{\"servers\":[{\"success\":\"yes\"}]}", "servers.success: expected a boolean"},
      {"{\"files\":[{\"path\":[]}]}", "files.path: expected a string, found an array"},
      {"{\"message\":\"a\nb\"}", "a character of a string"},
      {"{\"message\":\"\\x\"}", "an escape"},
      {"{\"x\":01}", "syntax error"},
      {"{\"x\":tru}", "syntax error"},
      {std::string("{\"x\":\"a\0b\"}", 11), "a character of a string"},
  };
  for (const Case& c : cases) {
    Result<EditorEngineReply> r = decodeEditorReply(c.line);
    ASSERT_FALSE(r.ok()) << c.line;
    EXPECT_THAT(r.error().text(), HasSubstr(c.error)) << c.line;
  }
  // Nesting deep enough to exhaust a recursive reader's stack.
  const std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  Result<EditorEngineReply> r = decodeEditorReply(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().text(), HasSubstr("max depth"));
}

TEST(EngineRequest, LinesAreCompactSortedAndEscaped) {
  // submissionFile sets encodedHere, so its Base64 text is copied as it is. The second file is
  // built by hand with the flag false: its contentBase64 is escaped like other strings, which the
  // quotes and the "<" in it make visible.
  const std::vector<EditorSettingFile> files = {submissionFile("Tonvari/MachineOverrides/PC<&>.json", "{}"),
                                                {"Tonvari/Tonvari.config.json", "not base64 \"<\"", "ab"}};
  EXPECT_EQ(
      applyRequestLine("0123", files, {}),
      R"({"action":"apply","deletedPaths":null,"files":[{"contentBase64":"e30=","path":"Tonvari/MachineOverrides/PC\u003c\u0026\u003e.json",)"
      R"("sha256":"44136FA355B3678A1146AD16F7E8649E94FB4FC21FE77E8310C060F61CAAFF8A"},)"
      R"({"contentBase64":"not base64 \"\u003c\"","path":"Tonvari/Tonvari.config.json","sha256":"ab"}],"requestId":"0123"})");
  EXPECT_EQ(applyRequestLine("id", {}, {"Tonvari/MachineOverrides/A.json", "B"}),
            R"({"action":"apply","deletedPaths":["Tonvari/MachineOverrides/A.json","B"],"files":[],"requestId":"id"})");
  EXPECT_EQ(applyStatusRequestLine("ab&"), R"({"action":"apply-status","requestId":"ab\u0026"})");
  EXPECT_EQ(reloadRequestLine(), R"({"action":"reload"})");
}

TEST(EngineRequest, DetailAndFingerprint) {
  EditorEngineReply r;
  r.message = "저장됨";
  r.servers = {{"대표", true, "10.0.0.1", "ok"}, {"보조", false, "", "시간 초과"}};
  EXPECT_EQ(editorReplyDetail(r), "저장됨\r\n대표 [성공] 10.0.0.1 ok\r\n보조 [실패/미확인]  시간 초과");

  const EditorSettingFile a = submissionFile("Tonvari/Tonvari.config.json", "one");
  const EditorSettingFile b = submissionFile("Tonvari/Tonvari.config.json", "two");
  // The same name and bytes in two separately built objects give the same fingerprint. The next
  // lines change one thing each: the bytes, the deletions, the order of the files.
  EXPECT_EQ(changeFingerprint({a}, {}), changeFingerprint({submissionFile("Tonvari/Tonvari.config.json", "one")}, {}));
  EXPECT_NE(changeFingerprint({a}, {}), changeFingerprint({b}, {}));
  EXPECT_NE(changeFingerprint({a}, {}), changeFingerprint({a}, {"x"}));
  EXPECT_NE(changeFingerprint({a, b}, {}), changeFingerprint({b, a}, {}));
  EXPECT_EQ(base64Decode(a.contentBase64), "one");
}

// A device name is looked for before the first dot, without regard to case or a trailing space:
// con.txt.json and "CON .json" are refused, while COM10.json and CONSOLE.json pass because that
// whole part must match. Both kinds of slash separate, and spaces around the name are dropped.
TEST(StoreNames, OnlySafeNamesUnderTheProgramsFolders) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"Tonvari/Tonvari.config.json", ""},
      {" tonvari\\TONVARI.CONFIG.JSON ", ""},
      {"Tonvari\\MachineOverrides\\PC-07.JSON", "PC-07.JSON"},
      {"Tonvari/MachineOverrides/자리_07.v2.json", "자리_07.v2.json"},
      {"Tonvari/MachineOverrides/GROUP-SEAT-0123456789AB.json", "GROUP-SEAT-0123456789AB.json"},
      {"Tonvari/MachineOverrides/NUL.json", nullptr},
      {"Tonvari/MachineOverrides/con.txt.json", nullptr},
      {"Tonvari/MachineOverrides/COM1.json", nullptr},
      {"Tonvari/MachineOverrides/lpt9.json", nullptr},
      {"Tonvari/MachineOverrides/COM10.json", "COM10.json"},
      {"Tonvari/MachineOverrides/x:evil.json", nullptr},
      {"Tonvari/MachineOverrides/a.json:stream", nullptr},
      // What Windows keeps as written is accepted.
      {"Tonvari/MachineOverrides/PC 07.json", "PC 07.json"},
      {"Tonvari/MachineOverrides/PC(1).json", "PC(1).json"},
      {"Tonvari/MachineOverrides/PC+1.json", "PC+1.json"},
      {"Tonvari/MachineOverrides/PC,7.json", "PC,7.json"},
      {"Tonvari/MachineOverrides/PC@7.json", "PC@7.json"},
      {"Tonvari/MachineOverrides/PC'7.json", "PC'7.json"},
      {"Tonvari/MachineOverrides/PC..07.json", "PC..07.json"},
      {"Tonvari/MachineOverrides/COM10.x.json", "COM10.x.json"},
      {"Tonvari/MachineOverrides/CONSOLE.json", "CONSOLE.json"},
      // What it does not: characters it refuses or turns into others, device names.
      {"Tonvari/MachineOverrides/PC<1>.json", nullptr},
      {"Tonvari/MachineOverrides/PC|1.json", nullptr},
      {"Tonvari/MachineOverrides/PC?.json", nullptr},
      {"Tonvari/MachineOverrides/PC*.json", nullptr},
      {"Tonvari/MachineOverrides/PC\"1.json", nullptr},
      {"Tonvari/MachineOverrides/PC\t1.json", nullptr},
      {"Tonvari/MachineOverrides/PC\x7f.json", nullptr},
      {"Tonvari/MachineOverrides/PC\xff.json", nullptr},
      {"Tonvari/MachineOverrides/CON .json", nullptr},
      {"Tonvari/MachineOverrides/com0.json", nullptr},
      {"Tonvari/MachineOverrides/LPT\u00b9.json", nullptr},
      {"Tonvari/MachineOverrides/CONIN$.json", nullptr},
      {"Tonvari/MachineOverrides/conout$.x.json", nullptr},
      {"Tonvari/MachineOverrides/.json", nullptr},
      {"Tonvari/MachineOverrides/..json", nullptr},
      {"Tonvari/MachineOverrides/....json", nullptr},
      {"Tonvari/MachineOverrides/.a.json", ".a.json"},
      {"Tonvari/MachineOverrides/a.txt", nullptr},
      {"Tonvari/MachineOverrides/sub/a.json", nullptr},
      {"Tonvari/MachineOverrides/", nullptr},
      {"Tonvari/../Tonvari/MachineOverrides/a.json", nullptr},
      {"TONVARİ/MachineOverrides/a.json", nullptr},
      {"C:/Tonvari/MachineOverrides/a.json", nullptr},
      {"Other/a.json", nullptr},
  };
  for (const Case& c : cases) {
    Result<StoreName> n = checkStoreName(c.name);
    EXPECT_EQ(n.ok(), c.file != nullptr) << c.name << ": " << n.error().text();
    if (n.ok()) {
      EXPECT_EQ(n->fileName, c.file) << c.name;
    }
  }
  // At most 255 UTF-16 units: letters of one byte, three bytes and four bytes (two units).
  auto repeated = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return "Tonvari/MachineOverrides/" + out + ".json";
  };
  EXPECT_TRUE(checkStoreName(repeated("a", 196)).ok());  // 201 bytes
  // 250 letters and the five characters of ".json" make 255, and one letter more makes 256.
  EXPECT_TRUE(checkStoreName(repeated("a", 250)).ok());
  EXPECT_FALSE(checkStoreName(repeated("a", 251)).ok());
  EXPECT_TRUE(checkStoreName(repeated("자", 250)).ok());
  EXPECT_FALSE(checkStoreName(repeated("자", 251)).ok());
  // Two units each: 125 give 250 and with ".json" 255, while 126 give 257.
  EXPECT_TRUE(checkStoreName(repeated("\U0001F600", 125)).ok());
  EXPECT_FALSE(checkStoreName(repeated("\U0001F600", 126)).ok());
  EXPECT_FALSE(checkStoreName(std::string("Tonvari/MachineOverrides/a\0.json", 32)).ok());
  // The whole path, with the temporary files of the write beside it, within
  // the system's limit (MAX_PATH on Windows).
  const std::string folder = "C:\\" + std::string(150, 'd');
  // 153 for the folder, 1 for the separator and 105 for the name make 259, exactly the limit; the
  // next line makes 260.
  EXPECT_TRUE(storeTargetWithinPathLimit(folder, std::string(100, 'a') + ".json", 259));
  EXPECT_FALSE(storeTargetWithinPathLimit(folder, std::string(101, 'a') + ".json", 259));
  // The name alone would fit: 221 + 1 + 6 is 228. The temporary files need more room, and with the
  // folder of 220 in the next line there are 38 characters left after the separator, which is just
  // enough for them.
  EXPECT_FALSE(storeTargetWithinPathLimit("C:\\" + std::string(218, 'd'), "a.json", 259));
  EXPECT_TRUE(storeTargetWithinPathLimit("C:\\" + std::string(217, 'd'), "a.json", 259));
  EXPECT_TRUE(storeTargetWithinPathLimit("C:\\" + std::string(54, 'd'), std::string(196, 'a') + ".json", 259));
  EXPECT_EQ(checkStoreName("Tonvari/MachineOverrides/sub/a.json").error().text(),
            "서버 자리별 설정 파일명이 올바르지 않습니다: Tonvari/MachineOverrides/sub/a.json");
  // Backslashes are shown as slashes, and a name outside the program's folders has its own
  // wording, apart from a bad file name inside them.
  EXPECT_EQ(checkStoreName("x\\y.json").error().text(), "오디오 설정 범위를 벗어난 서버 파일입니다: x/y.json");
}

}  // namespace
}  // namespace tonvari::store
