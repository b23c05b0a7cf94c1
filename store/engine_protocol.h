#pragma once
// The line protocol with the store's management engine: request lines (one
// compact JSON object each, keys in ascending order), the decoder of reply
// lines, the file objects both carry and the text shown for a save reply.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace tonvari::store {

// A file as the store knows it: its store name ("Tonvari/Tonvari.config.json",
// "Tonvari/MachineOverrides/<file>"), its bytes in standard Base64 and their
// SHA-256 digest as 64 hexadecimal digits.
struct EditorSettingFile {
  std::string path;
  std::string contentBase64;
  std::string sha256;
  // Set by submissionFile alone: contentBase64 is this program's own
  // encoding, which a request line copies without scanning it again.
  bool encodedHere = false;
};

// One server's outcome of a save.
struct EditorServerResult {
  std::string server;
  bool success = false;
  std::string connectedAddress;
  std::string message;
};

// One reply line. Unknown members are ignored, missing ones read as empty.
struct EditorEngineReply {
  std::string status;
  std::string message;
  std::string requestId;
  std::string acceptance;
  std::vector<EditorServerResult> servers;
  std::vector<EditorSettingFile> files;
};

// The most characters of an engine's text (a message, a status, a server's
// name or address, a file name in an error) that the program shows or logs.
inline constexpr size_t kEngineTextLimit = 1024;
// An engine's text as the program shows or logs it: zero bytes removed,
// beyond kEngineTextLimit characters cut, with "…". Linear in the text.
std::string boundedEngineText(std::string_view text);

// Decodes one reply line (without its newline). Member names match without
// regard to case and the last of repeated members counts; null reads as
// empty; text that is no UTF-8 is replaced by U+FFFD. A line that is no JSON
// object (a byte order mark included) or whose known members have the wrong
// kind is an error that names the member. The texts of a reply (status,
// message, request id, acceptance, the servers' members) come back bounded
// by boundedEngineText; the files as sent.
Result<EditorEngineReply> decodeEditorReply(std::string_view line);

// The request lines, without their newline. No deletions are written as null.
std::string applyRequestLine(std::string_view requestId, const std::vector<EditorSettingFile>& files,
                             const std::vector<std::string>& deleted);
std::string applyStatusRequestLine(std::string_view requestId);
std::string reloadRequestLine();

// The file object for a store name and the file's bytes (digest in upper case).
EditorSettingFile submissionFile(std::string_view storeName, std::string_view bytes);

// The text shown for a save reply: the reply's message, then one line per
// server "<server> [성공|실패/미확인] <address> <message>", joined by CR LF;
// after kMaxDetailServers servers one line "… 서버 N곳 더".
inline constexpr size_t kMaxDetailServers = 16;
std::string editorReplyDetail(const EditorEngineReply& reply);

std::string hexUpper(const std::array<uint8_t, 32>& digest);

// What identifies one set of changes (files and deletions, in order): SHA-256
// over the compact form {"Deleted":[...]|null,"Files":[{"path","sha256"}...]}.
// A file's digest stands for its bytes, so the Base64 text is not hashed again.
std::array<uint8_t, 32> changeFingerprint(const std::vector<EditorSettingFile>& files,
                                          const std::vector<std::string>& deleted);

}  // namespace tonvari::store
