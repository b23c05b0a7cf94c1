#include "store/engine_protocol.h"

#include <algorithm>

#include "platform/system.h"
#include "support/base64.h"
#include "support/format.h"
#include "support/json.h"
#include "support/utf.h"

namespace tonvari::store {
namespace {

// A strict JSON reader over one reply line that builds nothing but the reply:
// a reply carries whole files in Base64, so its strings are scanned once and
// copied once, and unknown members are checked and skipped unbuilt.
class ReplyReader {
 public:
  // Keeps only a view, so the line has to outlive the reader; the reply holds copies. The cursor
  // is not rewound, so one reader serves one read.
  explicit ReplyReader(std::string_view text) : s_(text) {}

  Result<EditorEngineReply> read() {
    EditorEngineReply reply;
    skipSpace();
    if (peek() == 'n') {
      if (Error e = literal("null")) return e;  // null leaves every member empty
    } else if (Error e = object([&](std::string_view key) { return replyMember(key, reply); })) {
      return e;
    }
    skipSpace();
    if (pos_ != s_.size()) return syntax("the end of the reply");
    return reply;
  }

 private:
  // Tested in skip alone: the reply's own shape nests just three deep (reply, list, entry), so
  // only unknown members can go deeper.
  static constexpr size_t kMaxDepth = 10000;

  // The end reads as a zero byte, which matches no token, so callers need no separate end test
  // before comparing.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool atEnd() const { return pos_ >= s_.size(); }
  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) pos_++;
  }

  Error syntax(std::string_view expected) const {
    const std::string found = atEnd() ? std::string("the end of the line") : "'" + clipAt(pos_) + "'";
    return Error(format("json: syntax error at byte %d: expected %s, found %s", pos_ + 1, expected, found));
  }
  std::string clipAt(size_t at) const {
    std::string_view rest = s_.substr(at, 16);
    return json::clipForError(rest);
  }
  Error kindError(std::string_view member, std::string_view expected) const {
    return Error(format("json: EditorEngineReply.%s: expected %s, found %s", member, expected, kindAt()));
  }
  std::string_view kindAt() const {
    switch (peek()) {
      case '{': return "an object";
      case '[': return "an array";
      case '"': return "a string";
      case 't':
      case 'f': return "a boolean";
      case 'n': return "null";
      default: return "a number";
    }
  }

  Error literal(std::string_view word) {
    // Tests a prefix only. In nullx the word is accepted and the x is then refused by the caller,
    // which expects a comma, a bracket or the end.
    if (s_.substr(pos_, word.size()) != word) return syntax("a value");
    pos_ += word.size();
    return Error();
  }

  // A string into `out` (nullptr: checked and dropped).
  Error string(std::string* out) {
    if (peek() != '"') return syntax("a string");
    pos_++;
    // object reuses one key string for all its members, and a repeated member replaces the earlier
    // text, so nothing old may remain.
    if (out != nullptr) out->clear();
    for (;;) {
      // The plain run up to the next quote, escape, control byte or non-ASCII byte.
      size_t run = pos_;
      while (run < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        run++;
      }
      // Base64 without escapes is a single run, so a whole file's text is copied by one append.
      if (out != nullptr) out->append(s_.data() + pos_, run - pos_);
      pos_ = run;
      if (atEnd()) return syntax("'\"'");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        pos_++;
        return Error();
      }
      if (c < 0x20) return syntax("a character of a string");
      if (c >= 0x80) {
        size_t width = 0;
        if (validRuneAt(s_, pos_, &width)) {
          if (out != nullptr) out->append(s_.data() + pos_, width);
          pos_ += width;
        } else {
          // Each invalid byte becomes one U+FFFD and reading resumes at the next byte, so bad
          // UTF-8 never fails a reply: FF FE gives two replacement characters.
          if (out != nullptr) out->append("\xEF\xBF\xBD");
          pos_++;
        }
        continue;
      }
      // An escape.
      pos_++;
      if (atEnd()) return syntax("an escape");
      const char e = s_[pos_++];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          Result<char32_t> r = hex4();
          if (!r.ok()) return r.error();
          char32_t rune = *r;
          if (rune >= 0xD800 && rune < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            const size_t save = pos_;
            pos_ += 2;
            Result<char32_t> low = hex4();
            if (!low.ok()) return low.error();
            if (*low >= 0xDC00 && *low < 0xE000) {
              rune = 0x10000 + ((rune - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              pos_ = save;  // a lone high surrogate; the next escape stands alone
            }
          }
          if (rune >= 0xD800 && rune < 0xE000) rune = 0xFFFD;
          if (out != nullptr) appendRune(*out, rune);
          continue;
        }
        // Steps back so that the error points at the character after the backslash.
        default: pos_--; return syntax("an escape");
      }
      if (out != nullptr) out->push_back(plain);
    }
  }

  Result<char32_t> hex4() {
    if (pos_ + 4 > s_.size()) return syntax("four hexadecimal digits");
    char32_t v = 0;
    for (int i = 0; i < 4; i++) {
      const char c = s_[pos_];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return syntax("a hexadecimal digit");
      }
      v = v * 16 + static_cast<char32_t>(d);
      pos_++;
    }
    return v;
  }

  // Checks the grammar and drops the digits, so no size is too large. After a leading 0 it stops:
  // in 01 the 1 is left for the caller to refuse. In skip this is also where bytes that begin no
  // value end up as errors.
  Error number() {
    const auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (peek() == '-') pos_++;
    if (peek() == '0') {
      pos_++;
    } else if (digit()) {
      while (digit()) pos_++;
    } else {
      return syntax("a digit");
    }
    if (peek() == '.') {
      pos_++;
      if (!digit()) return syntax("a digit");
      while (digit()) pos_++;
    }
    if (peek() == 'e' || peek() == 'E') {
      pos_++;
      if (peek() == '+' || peek() == '-') pos_++;
      if (!digit()) return syntax("a digit");
      while (digit()) pos_++;
    }
    return Error();
  }

  // Any value, checked and dropped. Containers are followed with a stack of
  // their own, so that deep nesting cannot exhaust the thread's stack.
  Error skip() {
    std::vector<char> open;  // '{' or '['
    for (;;) {
      skipSpace();
      // Each turn of the outer loop reads one value; inside an object its key and colon come
      // first.
      if (!open.empty() && open.back() == '{') {
        if (Error e = string(nullptr)) return e;
        skipSpace();
        if (peek() != ':') return syntax("':'");
        pos_++;
        skipSpace();
      }
      switch (peek()) {
        case '{':
        case '[': {
          // Adds the containers that object and array already hold open, so the limit is for the
          // whole line.
          if (open.size() + depth_ >= kMaxDepth) return Error("json: exceeded max depth");
          const char c = s_[pos_++];
          skipSpace();
          // An empty container is a finished value. Pushed on the stack, it would make the next
          // turn demand a key or a value.
          if (peek() == (c == '{' ? '}' : ']')) {
            pos_++;
            break;
          }
          open.push_back(c);
          continue;
        }
        case '"':
          if (Error e = string(nullptr)) return e;
          break;
        case 't':
          if (Error e = literal("true")) return e;
          break;
        case 'f':
          if (Error e = literal("false")) return e;
          break;
        case 'n':
          if (Error e = literal("null")) return e;
          break;
        default:
          if (Error e = number()) return e;
      }
      // After a value: a comma continues the open container, its closing
      // bracket ends it.
      for (;;) {
        // Loops because one value can end several containers: after the 1 in [[1]] both brackets
        // are taken here, then the empty stack ends the skip. After a comma the outer loop insists
        // on another value, so [1,] fails.
        if (open.empty()) return Error();
        skipSpace();
        const char close = open.back() == '{' ? '}' : ']';
        if (peek() == ',') {
          pos_++;
          break;
        }
        if (peek() != close) return syntax(open.back() == '{' ? "',' or '}'" : "',' or ']'");
        pos_++;
        open.pop_back();
      }
    }
  }

  // An object whose members go to `member(key)`, which reads the value.
  template <class F>
  Error object(F member) {
    if (peek() != '{') return syntax("'{'");
    pos_++;
    // Lowered again on success only; an error ends the whole read, so the count no longer matters
    // then.
    depth_++;
    skipSpace();
    if (peek() == '}') {
      pos_++;
      depth_--;
      return Error();
    }
    std::string key;
    for (;;) {
      skipSpace();
      if (Error e = string(&key)) return e;
      skipSpace();
      if (peek() != ':') return syntax("':'");
      pos_++;
      skipSpace();
      // The callback must consume exactly one value. Its key is a view into the string above and
      // holds only until the next member is read.
      if (Error e = member(key)) return e;
      skipSpace();
      if (peek() == ',') {
        pos_++;
        continue;
      }
      if (peek() == '}') {
        pos_++;
        depth_--;
        return Error();
      }
      return syntax("',' or '}'");
    }
  }

  template <class F>
  Error array(F item) {
    // The caller has already seen the bracket, so it is passed without a check.
    pos_++;  // '['
    depth_++;
    skipSpace();
    if (peek() == ']') {
      pos_++;
      depth_--;
      return Error();
    }
    for (;;) {
      skipSpace();
      if (Error e = item()) return e;
      skipSpace();
      if (peek() == ',') {
        pos_++;
        continue;
      }
      if (peek() == ']') {
        pos_++;
        depth_--;
        return Error();
      }
      return syntax("',' or ']'");
    }
  }

  Error text(std::string_view name, std::string& out) {
    // null empties the text, even one set by an earlier member of the same name.
    if (peek() == 'n') {
      out.clear();
      return literal("null");
    }
    if (peek() != '"') return kindError(name, "a string");
    return string(&out);
  }

  Error boolean(std::string_view name, bool& out) {
    // Unlike in text, null changes nothing: a fresh entry keeps its default, and true followed by
    // null stays true.
    if (peek() == 'n') return literal("null");
    if (peek() == 't') {
      out = true;
      return literal("true");
    }
    if (peek() == 'f') {
      out = false;
      return literal("false");
    }
    return kindError(name, "a boolean");
  }

  template <class T, class F>
  Error list(std::string_view name, std::vector<T>& out, F fields) {
    if (peek() == 'n') {
      out.clear();
      return literal("null");
    }
    if (peek() != '[') return kindError(name, "an array");
    // A repeated member replaces the earlier list; its entries are not added to it.
    out.clear();
    return array([&]() -> Error {
      // The reference stays valid while the entry is filled, since the vector grows only at the
      // next item. A null item still counts as an entry, with its members left at their defaults.
      T& entry = out.emplace_back();
      if (peek() == 'n') return literal("null");
      if (peek() != '{') return kindError(name, "an object");
      return object([&](std::string_view key) { return fields(key, entry); });
    });
  }

  Error replyMember(std::string_view key, EditorEngineReply& r) {
    if (equalFold(key, "status")) return text("status", r.status);
    if (equalFold(key, "message")) return text("message", r.message);
    if (equalFold(key, "requestId")) return text("requestId", r.requestId);
    if (equalFold(key, "acceptance")) return text("acceptance", r.acceptance);
    if (equalFold(key, "servers")) {
      return list("servers", r.servers, [&](std::string_view k, EditorServerResult& s) -> Error {
        if (equalFold(k, "server")) return text("servers.server", s.server);
        if (equalFold(k, "success")) return boolean("servers.success", s.success);
        if (equalFold(k, "connectedAddress")) return text("servers.connectedAddress", s.connectedAddress);
        if (equalFold(k, "message")) return text("servers.message", s.message);
        return skip();
      });
    }
    if (equalFold(key, "files")) {
      return list("files", r.files, [&](std::string_view k, EditorSettingFile& f) -> Error {
        if (equalFold(k, "path")) return text("files.path", f.path);
        if (equalFold(k, "contentBase64")) return text("files.contentBase64", f.contentBase64);
        if (equalFold(k, "sha256")) return text("files.sha256", f.sha256);
        return skip();
      });
    }
    return skip();
  }

  std::string_view s_;
  // Never passes the end of s_, which substr relies on: it throws for a start beyond the size.
  size_t pos_ = 0;
  size_t depth_ = 0;
};

// Whether `s` holds only Base64's alphabet and padding (no byte a JSON
// string would escape). Branch-free, so that the compiler can vectorise it.
bool isBase64Text(std::string_view s) {
  unsigned bad = 0;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Setting bit 0x20 folds upper case to lower, and the unsigned subtraction wraps for anything
    // below 'a', so one comparison tests both ends. 'Q' gives 16 and passes, '[' gives 26 and '@'
    // wraps to 255, and both fail.
    const bool letter = static_cast<unsigned char>((c | 0x20) - 'a') < 26;
    const bool digit = static_cast<unsigned char>(c - '0') < 10;
    // Bitwise operators keep this free of branches. Where the padding stands is not checked,
    // because the question is only whether escaping is needed.
    bad |= static_cast<unsigned>(!(letter | digit | (c == '+') | (c == '/') | (c == '=')));
  }
  return bad == 0;
}

// Base64 text needs no escaping: it is copied as it is.
void appendBase64String(std::string& out, std::string_view b64) {
  out.push_back('"');
  out.append(b64);
  out.push_back('"');
}

void appendFiles(std::string& out, const std::vector<EditorSettingFile>& files) {
  out.push_back('[');
  for (size_t i = 0; i < files.size(); i++) {
    if (i > 0) out.push_back(',');
    const EditorSettingFile& f = files[i];
    out.append("{\"contentBase64\":");
    // Text from elsewhere than submissionFile is escaped like any other.
    if (f.encodedHere || isBase64Text(f.contentBase64)) {
      appendBase64String(out, f.contentBase64);
    } else {
      out.append(json::quoteString(f.contentBase64));
    }
    out.append(",\"path\":").append(json::quoteString(f.path));
    out.append(",\"sha256\":").append(json::quoteString(f.sha256)).push_back('}');
  }
  out.push_back(']');
}

void appendNames(std::string& out, const std::vector<std::string>& names) {
  // An empty list is written as null, whereas appendFiles writes []. changeFingerprint uses this
  // form too, so altering it would change fingerprints as well as requests.
  if (names.empty()) {
    out.append("null");
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0) out.push_back(',');
    out.append(json::quoteString(names[i]));
  }
  out.push_back(']');
}

}  // namespace

std::string boundedEngineText(std::string_view text) {
  std::string clean;
  clean.reserve(std::min(text.size(), kEngineTextLimit * 4 + 4));
  size_t runes = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\0') {
      ++i;
      continue;
    }
    size_t width = 1;
    if (static_cast<unsigned char>(text[i]) >= 0x80 && !validRuneAt(text, i, &width)) width = 1;
    if (runes == kEngineTextLimit) {
      // A zero byte at the very end is no character.
      if (text.find_first_not_of('\0', i) == std::string_view::npos) break;
      clean += "…";
      break;
    }
    clean.append(text.substr(i, width));
    ++runes;
    i += width;
  }
  return clean;
}

Result<EditorEngineReply> decodeEditorReply(std::string_view line) {
  Result<EditorEngineReply> r = ReplyReader(line).read();
  if (!r.ok()) return r;
  EditorEngineReply& reply = *r;
  for (std::string* t : {&reply.status, &reply.message, &reply.requestId, &reply.acceptance}) {
    if (t->size() > kEngineTextLimit || t->find('\0') != std::string::npos) *t = boundedEngineText(*t);
  }
  for (EditorServerResult& s : reply.servers) {
    for (std::string* t : {&s.server, &s.connectedAddress, &s.message}) {
      if (t->size() > kEngineTextLimit || t->find('\0') != std::string::npos) *t = boundedEngineText(*t);
    }
  }
  return r;
}

std::string applyRequestLine(std::string_view requestId, const std::vector<EditorSettingFile>& files,
                             const std::vector<std::string>& deleted) {
  size_t size = 96 + requestId.size();
  for (const EditorSettingFile& f : files) size += f.contentBase64.size() + f.path.size() + f.sha256.size() + 48;
  std::string out;
  out.reserve(size);
  out.append("{\"action\":\"apply\",\"deletedPaths\":");
  appendNames(out, deleted);
  out.append(",\"files\":");
  appendFiles(out, files);
  out.append(",\"requestId\":").append(json::quoteString(requestId)).push_back('}');
  return out;
}

std::string applyStatusRequestLine(std::string_view requestId) {
  return "{\"action\":\"apply-status\",\"requestId\":" + json::quoteString(requestId) + "}";
}

std::string reloadRequestLine() { return "{\"action\":\"reload\"}"; }

std::string hexUpper(const std::array<uint8_t, 32>& digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(64);
  for (const uint8_t b : digest) {
    // High half first: 0xAF becomes "AF", and 32 bytes always make 64 characters.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

EditorSettingFile submissionFile(std::string_view storeName, std::string_view bytes) {
  return EditorSettingFile{std::string(storeName), base64Encode(bytes), hexUpper(platform::sha256(bytes)), true};
}

std::string editorReplyDetail(const EditorEngineReply& reply) {
  std::string out = boundedEngineText(reply.message);
  for (size_t i = 0; i < reply.servers.size(); ++i) {
    if (!out.empty()) out += "\r\n";
    if (i == kMaxDetailServers) {
      out += format("… 서버 %d곳 더", reply.servers.size() - i);
      break;
    }
    const EditorServerResult& s = reply.servers[i];
    out += format("%s [%s] %s %s", boundedEngineText(s.server), s.success ? "성공" : "실패/미확인",
                  boundedEngineText(s.connectedAddress), boundedEngineText(s.message));
  }
  return out;
}

std::array<uint8_t, 32> changeFingerprint(const std::vector<EditorSettingFile>& files,
                                          const std::vector<std::string>& deleted) {
  std::string canonical = "{\"Deleted\":";
  appendNames(canonical, deleted);
  canonical.append(",\"Files\":[");
  for (size_t i = 0; i < files.size(); i++) {
    if (i > 0) canonical.push_back(',');
    canonical.append("{\"path\":").append(json::quoteString(files[i].path));
    canonical.append(",\"sha256\":");
    if (files[i].encodedHere) {
      canonical.append("\"").append(files[i].sha256).append("\"}");
    } else {
      canonical.append(json::quoteString(files[i].sha256)).push_back('}');
    }
  }
  canonical.append("]}");
  return platform::sha256(canonical);
}

}  // namespace tonvari::store
