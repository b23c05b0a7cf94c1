#include "support/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "support/utf.h"

namespace tonvari::json {

namespace {

// Nesting deeper than this is refused while parsing (skipped values too), so
// that the recursive writers and destructors stay well inside a thread's stack
// (1 MB on Windows). No file or message of the program comes near it.
constexpr size_t kMaxDepth = 1000;

// Whether `s` is a number as the JSON grammar writes it:
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  auto digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  if (i < n && s[i] == '-') ++i;
  if (!digit(i)) return false;
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

Error numberError(const std::string& text, std::string_view expected) {
  return Error("json: expected " + std::string(expected) + ", found " + clipForError(text));
}

// nlohmann's lexer does the tokens (escapes, UTF-8, the number grammar); the
// structure is read here rather than by its SAX parser, which refuses a number
// that overflows a double wherever it stands (even in a member no decoder
// reads) and cannot skip a value without handing over all of it.
using Adapter = nlohmann::detail::iterator_input_adapter<const char*>;
using Lexer = nlohmann::detail::lexer<nlohmann::json, Adapter>;
using Token = Lexer::token_type;

std::string_view tokenName(Token t) {
  switch (t) {
    case Token::literal_true: return "'true'";
    case Token::literal_false: return "'false'";
    case Token::literal_null: return "'null'";
    case Token::value_string: return "a string";
    case Token::value_unsigned:
    case Token::value_integer:
    case Token::value_float: return "a number";
    case Token::begin_array: return "'['";
    case Token::begin_object: return "'{'";
    case Token::end_array: return "']'";
    case Token::end_object: return "'}'";
    case Token::name_separator: return "':'";
    case Token::value_separator: return "','";
    case Token::end_of_input: return "the end of the text";
    default: return "a token";
  }
}

const Shape kWhole = [] {
  Shape s;
  s.whole = true;
  return s;
}();

// nlohmann's lexer as the reader's token source: every token, and the
// errors with their byte offsets and texts.
class FullTokens {
 public:
  explicit FullTokens(std::string_view text)
      : size_(text.size()), lexer_(Adapter(text.data(), text.data() + text.size()), false) {}

  Token next() {
    const Token t = lexer_.scan();
    if (t == Token::end_of_input && lexer_.get_position().chars_read_total <= size_) {
      // nlohmann's lexer stops at a NUL byte as at the end of a C string; in a
      // file it is just another character after (or inside) the value.
      nulAt_ = lexer_.get_position().chars_read_total;
      return Token::parse_error;
    }
    return t;
  }
  std::string& text() { return lexer_.get_string(); }

  Error unexpected(Token t, std::string_view expected) {
    const size_t at = lexer_.get_position().chars_read_total;
    if (nulAt_ != 0) {
      return Error("json: syntax error at byte " + std::to_string(nulAt_) + ": invalid character NUL");
    }
    if (t == Token::parse_error) {
      return Error("json: syntax error at byte " + std::to_string(at) + ": " + lexer_.get_error_message() +
                   "; last read: '" + clipForError(lexer_.get_token_string()) + "'");
    }
    return Error("json: syntax error at byte " + std::to_string(at) + ": expected " + std::string(expected) +
                 ", found " + std::string(tokenName(t)));
  }

 private:
  size_t size_;
  Lexer lexer_;
  size_t nulAt_ = 0;
};

// A quick token source for well-formed text: the same tokens and texts as
// nlohmann's lexer gives for it, read straight from the bytes (the text is
// valid UTF-8 already). Whatever it does not take as it stands (a NUL or
// other control byte, a bad escape, a number or literal cut short, a stray
// byte) ends the read with parse_error; the text is then read again with
// FullTokens, whose errors are the ones reported. Its own errors say nothing.
class QuickTokens {
 public:
  explicit QuickTokens(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {
    // One leading byte order mark, as nlohmann's lexer skips it.
    if (text.starts_with("\xEF\xBB\xBF")) p_ += 3;
  }

  Token next() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    if (p_ == end_) return Token::end_of_input;
    switch (*p_) {
      case '{': ++p_; return Token::begin_object;
      case '}': ++p_; return Token::end_object;
      case '[': ++p_; return Token::begin_array;
      case ']': ++p_; return Token::end_array;
      case ':': ++p_; return Token::name_separator;
      case ',': ++p_; return Token::value_separator;
      case '"': return string();
      case 't': return literal("true", Token::literal_true);
      case 'f': return literal("false", Token::literal_false);
      case 'n': return literal("null", Token::literal_null);
      default: return number();
    }
  }
  std::string& text() { return text_; }
  Error unexpected(Token, std::string_view) { return Error("json: not a quick read"); }

 private:
  Token literal(std::string_view word, Token t) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Token::parse_error;
    }
    p_ += word.size();
    return t;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, ending where the grammar
  // ends, as nlohmann's lexer does; the text is the literal.
  Token number() {
    const char* q = p_;
    if (q != end_ && *q == '-') ++q;
    if (q == end_ || !digit(*q)) return Token::parse_error;
    if (*q == '0') {
      ++q;
    } else {
      while (q != end_ && digit(*q)) ++q;
    }
    Token t = *p_ == '-' ? Token::value_integer : Token::value_unsigned;
    if (q != end_ && *q == '.') {
      ++q;
      if (q == end_ || !digit(*q)) return Token::parse_error;
      while (q != end_ && digit(*q)) ++q;
      t = Token::value_float;
    }
    if (q != end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q != end_ && (*q == '+' || *q == '-')) ++q;
      if (q == end_ || !digit(*q)) return Token::parse_error;
      while (q != end_ && digit(*q)) ++q;
      t = Token::value_float;
    }
    text_.assign(p_, q);
    p_ = q;
    return t;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The four hex digits after "\u"; -1 when they are not there.
  int codeUnit() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(p_[i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    p_ += 4;
    return v;
  }

  Token string() {
    ++p_;  // the opening quote
    text_.clear();
    for (;;) {
      // The plain run up to the next quote, backslash or control byte.
      const char* run = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      text_.append(run, p_);
      if (p_ == end_) return Token::parse_error;
      const char c = *p_++;
      if (c == '"') return Token::value_string;
      if (c != '\\' || p_ == end_) return Token::parse_error;
      switch (*p_++) {
        case '"': text_ += '"'; break;
        case '\\': text_ += '\\'; break;
        case '/': text_ += '/'; break;
        case 'b': text_ += '\b'; break;
        case 'f': text_ += '\f'; break;
        case 'n': text_ += '\n'; break;
        case 'r': text_ += '\r'; break;
        case 't': text_ += '\t'; break;
        case 'u': {
          const int unit = codeUnit();
          if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return Token::parse_error;
          char32_t rune = static_cast<char32_t>(unit);
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs its low one.
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Token::parse_error;
            p_ += 2;
            const int low = codeUnit();
            if (low < 0xDC00 || low > 0xDFFF) return Token::parse_error;
            rune = 0x10000 + ((rune - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
          }
          appendRune(text_, rune);
          break;
        }
        default: return Token::parse_error;
      }
    }
  }

  const char* p_;
  const char* end_;
  std::string text_;
};

// Reads one JSON text from a token source and builds from it only what the
// shape asks for. Containers under construction live on a stack of their own
// and are moved into their parent when they end, so no pointer into a growing
// vector is ever kept; a value that is skipped is scanned for validity and
// nothing of it is stored.
template <class Tokens>
class Reader {
 public:
  explicit Reader(std::string_view text) : tokens_(text) { stack_.reserve(16); }

  Result<Value> read(const Shape& shape) {
    const Shape* pending = &shape;  // shape of the value expected next; nullptr: skip it
    Token t = next();
    for (;;) {
      // A value starts at `t`.
      switch (t) {
        case Token::begin_object:
        case Token::begin_array: {
          const bool object = t == Token::begin_object;
          if (stack_.size() >= kMaxDepth) return Error("json: exceeded max depth");
          Open open;
          open.shape = pending;
          if (pending != nullptr) {
            open.value = object ? Value::object() : Value::array();
            // A record keeps at most one member per field: room for a few
            // at once instead of growing one by one.
            if (object && !pending->fields.empty()) {
              open.value.members().reserve(std::min<size_t>(pending->fields.size(), 8));
            } else if (object && pending->members != nullptr) {
              open.value.members().reserve(4);
            }
          }
          open.object = object;
          stack_.push_back(std::move(open));
          t = next();
          if (t == (object ? Token::end_object : Token::end_array)) break;  // empty: ends below
          if (object) {
            if (Error e = member(t)) return e;
            t = next();
          }
          pending = childShape();
          continue;
        }
        case Token::literal_true: done_ = Value(true); break;
        case Token::literal_false: done_ = Value(false); break;
        case Token::literal_null: done_ = Value(); break;
        case Token::value_string:
          if (pending != nullptr) done_ = Value(std::move(tokens_.text()));
          break;
        case Token::value_unsigned:
        case Token::value_integer:
        case Token::value_float:
          if (pending != nullptr) done_ = Value::numberFromText(numberLiteral());
          break;
        default: return unexpected(t, "a value");
      }
      // A value ended: a scalar in done_, or the container on top when `t`
      // closed it. Hand it to its parent and find what comes next.
      bool containerEnded = t == Token::end_object || t == Token::end_array;
      for (;;) {
        if (containerEnded) {
          Open closing = std::move(stack_.back());
          stack_.pop_back();
          pending = closing.shape;
          done_ = std::move(closing.value);
        }
        if (stack_.empty()) {
          t = next();
          if (t != Token::end_of_input) return unexpected(t, "the end of the text");
          return std::move(done_);
        }
        Open& parent = stack_.back();
        if (pending != nullptr) {
          if (parent.object) {
            parent.value.members().emplace_back(std::move(parent.key), std::move(done_));
          } else {
            parent.value.items().push_back(std::move(done_));
          }
        }
        t = next();
        if (t == Token::value_separator) {
          t = next();
          if (parent.object) {
            if (Error e = member(t)) return e;
            t = next();
          }
          pending = childShape();
          break;
        }
        if (t != (parent.object ? Token::end_object : Token::end_array)) {
          return unexpected(t, parent.object ? "',' or '}'" : "',' or ']'");
        }
        containerEnded = true;
      }
    }
  }

 private:
  struct Open {
    Value value;                   // unused while skipping
    const Shape* shape = nullptr;  // nullptr: the container is skipped
    bool object = false;
    std::string key;  // the key of the member being read
    const Shape* keyShape = nullptr;
    uint64_t seen = 0;  // the fields (of the first 64) a member was kept for
  };

  Token next() { return tokens_.next(); }

  // Reads "key" ':' of an object member at `t` and picks the shape of its value.
  Error member(Token t) {
    if (t != Token::value_string) return unexpected(t, "a string key");
    Open& o = stack_.back();
    o.key = std::move(tokens_.text());
    o.keyShape = nullptr;
    if (o.shape != nullptr) {
      std::vector<Member>& members = o.value.members();
      if (o.shape->whole) {
        o.keyShape = &kWhole;
      } else if (!o.shape->fields.empty()) {
        const auto& fields = o.shape->fields;
        // Keys are mostly written as the field names are: an exact match
        // first (no two names are equal without regard to case).
        size_t exact = fields.size();
        for (size_t i = 0; i < fields.size(); ++i) {
          if (fields[i].first == o.key) {
            exact = i;
            break;
          }
        }
        for (size_t i = exact == fields.size() ? 0 : exact; i < fields.size(); ++i) {
          const std::string_view name = fields[i].first;
          if (i != exact && !equalFold(name, o.key)) continue;
          // The last of repeated keys counts: an earlier one is dropped.
          const uint64_t bit = i < 64 ? uint64_t{1} << i : 0;
          if (bit == 0 || (o.seen & bit) != 0) {
            std::erase_if(members, [&](const Member& m) { return equalFold(m.first, name); });
          }
          o.seen |= bit;
          o.keyShape = fields[i].second;
          break;
        }
      } else if (o.shape->members != nullptr) {
        // A map may hold any number of keys: repeated ones are left to the
        // decoder, whose map keeps the last, rather than searched here.
        o.keyShape = o.shape->members;
      }
    }
    const Token colon = next();
    if (colon != Token::name_separator) return unexpected(colon, "':'");
    return {};
  }

  // The shape of the next item or member value of the container on top.
  const Shape* childShape() const {
    const Open& o = stack_.back();
    if (o.shape == nullptr) return nullptr;
    if (o.object) return o.keyShape;
    if (o.shape->whole) return &kWhole;
    return o.shape->items;
  }

  // The number as written. The lexer puts the locale's decimal point into its
  // buffer (for strtod); the literal keeps JSON's.
  std::string numberLiteral() {
    std::string s = std::move(tokens_.text());
    for (char& c : s) {
      if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
    }
    return s;
  }

  Error unexpected(Token t, std::string_view expected) { return tokens_.unexpected(t, expected); }

  Tokens tokens_;
  std::vector<Open> stack_;
  Value done_;
};

void appendHex4(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(v >> 12) & 0xF];
  out += kHex[(v >> 8) & 0xF];
  out += kHex[(v >> 4) & 0xF];
  out += kHex[v & 0xF];
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<':
        case '>':
        case '&': appendHex4(out, c); break;
        default:
          if (c < 0x20) {
            appendHex4(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++pos;
      continue;
    }
    size_t width = 0;
    if (!validRuneAt(s, pos, &width) || width == 0) {
      // Go's encoder writes the escape, not the raw replacement character.
      out += "\\ufffd";
      ++pos;
      continue;
    }
    const std::string_view rune = s.substr(pos, width);
    if (rune == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (rune == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out.append(rune);
    }
    pos += width;
  }
  out += '"';
}

void appendNumber(std::string& out, const std::string& literal) {
  // A literal that is no JSON number (a non-finite double) is written as null.
  out += isJsonNumber(literal) ? literal : std::string("null");
}

// Members of an object in ascending key order, the last of equal keys only.
std::vector<const Member*> sortedMembers(const std::vector<Member>& members) {
  std::vector<const Member*> order;
  order.reserve(members.size());
  for (const Member& m : members) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->first < b->first; });
  std::vector<const Member*> out;
  out.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1]->first == order[i]->first) continue;
    out.push_back(order[i]);
  }
  return out;
}

void writeCompactTo(std::string& out, const Value& v, bool sortKeys) {
  switch (v.type()) {
    case Type::null: out += "null"; return;
    case Type::boolean: out += v.boolValue() ? "true" : "false"; return;
    case Type::number: appendNumber(out, v.numberText()); return;
    case Type::string: appendQuoted(out, v.stringValue()); return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ',';
        first = false;
        writeCompactTo(out, item, sortKeys);
      }
      out += ']';
      return;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      auto member = [&](const Member& m) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, m.first);
        out += ':';
        writeCompactTo(out, m.second, sortKeys);
      };
      if (sortKeys) {
        for (const Member* m : sortedMembers(v.members())) member(*m);
      } else {
        for (const Member& m : v.members()) member(m);
      }
      out += '}';
      return;
    }
  }
}

void newline(std::string& out, size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

void writeIndentedTo(std::string& out, const Value& v, size_t depth) {
  switch (v.type()) {
    case Type::array: {
      if (v.items().empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        writeIndentedTo(out, item, depth + 1);
      }
      newline(out, depth);
      out += ']';
      return;
    }
    case Type::object: {
      if (v.members().empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const Member& m : v.members()) {
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        appendQuoted(out, m.first);
        out += ": ";
        writeIndentedTo(out, m.second, depth + 1);
      }
      newline(out, depth);
      out += '}';
      return;
    }
    default: writeCompactTo(out, v, false);
  }
}

}  // namespace

Value::Value(double d) : type_(Type::number), string_(formatDouble(d)) {}

Value Value::numberFromText(std::string text) {
  Value v;
  v.type_ = Type::number;
  v.string_ = std::move(text);
  return v;
}

bool Value::isIntegerLiteral() const {
  return type_ == Type::number && isJsonNumber(string_) && string_.find_first_of(".eE") == std::string::npos;
}

Result<int64_t> Value::asInt64() const {
  if (!isIntegerLiteral()) return numberError(string_, "a 64-bit integer");
  int64_t out = 0;
  const char* end = string_.data() + string_.size();
  auto [ptr, ec] = std::from_chars(string_.data(), end, out);
  if (ec != std::errc() || ptr != end) return numberError(string_, "a 64-bit integer");
  return out;
}

Result<uint64_t> Value::asUint64() const {
  // Like Go's ParseUint, a sign is refused even on zero.
  if (!isIntegerLiteral() || string_.front() == '-') {
    return numberError(string_, "an unsigned 64-bit integer");
  }
  uint64_t out = 0;
  const char* end = string_.data() + string_.size();
  auto [ptr, ec] = std::from_chars(string_.data(), end, out);
  if (ec != std::errc() || ptr != end) return numberError(string_, "an unsigned 64-bit integer");
  return out;
}

double Value::asDouble() const {
  if (type_ != Type::number) return 0;
  if (string_ == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (string_ == "+Inf") return std::numeric_limits<double>::infinity();
  if (string_ == "-Inf") return -std::numeric_limits<double>::infinity();
  double out = 0;
  const char* begin = string_.data();
  const char* end = begin + string_.size();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when it over- or underflows.
    const bool negative = !string_.empty() && string_.front() == '-';
    const size_t e = string_.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < string_.size() && string_[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc()) return 0;
  return out;
}

const Value* Value::find(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

const Value* Value::findFold(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (equalFold(it->first, key)) return &it->second;
  }
  return nullptr;
}

Value& Value::set(std::string_view key, Value v) {
  if (Value* existing = find(key)) {
    *existing = std::move(v);
    return *existing;
  }
  members_.emplace_back(std::string(key), std::move(v));
  return members_.back().second;
}

void Value::erase(std::string_view key) {
  std::erase_if(members_, [&](const Member& m) { return m.first == key; });
}

Result<Value> parse(std::string_view text) { return parse(text, kWhole); }

namespace {

template <class Read>
Result<Value> parseWith(std::string_view text, Read read) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return Error("json: syntax error at byte 1: a UTF-16 byte order mark; the text must be UTF-8");
  }
  try {
    // Every byte that does not start a valid UTF-8 sequence becomes U+FFFD,
    // as Go's decoder does inside strings; outside strings the text stays
    // invalid. Valid text is not copied.
    std::string repaired;
    if (replaceInvalidUtf8(text, repaired)) text = repaired;
    // One leading UTF-8 byte order mark is skipped by the lexers (RFC 8259
    // allows a reader to ignore it); a second one, or UTF-16, is no JSON.
    return read(text);
  } catch (const std::bad_alloc&) {
    return Error("json: out of memory while parsing");
  } catch (const std::exception& e) {
    return Error(std::string("json: ") + e.what());
  }
}

}  // namespace

Result<Value> parse(std::string_view text, const Shape& shape) {
  return parseWith(text, [&](std::string_view t) {
    // Well-formed text reads quickly; anything else is read again in full,
    // which finds the error and words it.
    Result<Value> quick = Reader<QuickTokens>(t).read(shape);
    if (quick.ok()) return quick;
    return Reader<FullTokens>(t).read(shape);
  });
}

Result<Value> parseWithFullLexer(std::string_view text, const Shape& shape) {
  return parseWith(text, [&](std::string_view t) { return Reader<FullTokens>(t).read(shape); });
}

Error documentTooLarge(uint64_t size) {
  return Error("파일이 너무 큽니다: " + std::to_string(size) + "바이트 (최대 16 MiB)");
}

std::string clipForError(std::string_view s) {
  constexpr size_t kMaxRunes = 64;
  std::string out;
  size_t pos = 0;
  for (size_t runes = 0; pos < s.size(); ++runes) {
    if (runes == kMaxRunes) return out + "\xE2\x80\xA6";
    size_t width = 0;
    if (validRuneAt(s, pos, &width) && width > 0) {
      out.append(s.substr(pos, width));
      pos += width;
    } else {
      appendRune(out, kReplacementChar);  // error texts stay valid UTF-8
      ++pos;
    }
  }
  return out;
}

std::string writeCompact(const Value& v) {
  std::string out;
  writeCompactTo(out, v, true);
  return out;
}

std::string writeCompactInOrder(const Value& v) {
  std::string out;
  writeCompactTo(out, v, false);
  return out;
}

std::string writeIndented(const Value& v) {
  std::string out;
  writeIndentedTo(out, v, 0);
  return out;
}

std::string quoteString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

std::string formatDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // The shortest digits that round-trip come from the scientific form; the
  // fixed form is laid out from them, since to_chars' own fixed form prints
  // the exact value of large numbers ("123456788999999995904", where Go
  // writes "123456789000000000000").
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return "0";  // cannot happen: 64 bytes hold any shortest form
  const std::string_view sci(buf, static_cast<size_t>(ptr - buf));
  const double a = std::fabs(d);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string out(sci);
    // "1e-07" -> "1e-7", as Go's encoder cleans it up.
    const size_t n = out.size();
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
    return out;
  }
  const size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const bool negative = !mantissa.empty() && mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  std::string out = negative ? "-" : "";
  const int nd = static_cast<int>(digits.size());
  if (exponent >= nd - 1) {
    out += digits;
    out.append(static_cast<size_t>(exponent - (nd - 1)), '0');
  } else if (exponent >= 0) {
    const size_t point = static_cast<size_t>(exponent) + 1;
    out.append(digits, 0, point);
    out += '.';
    out.append(digits, point);
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string_view kindName(const Value& v) {
  switch (v.type()) {
    case Type::null: return "null";
    case Type::boolean: return "a boolean";
    case Type::number: return "a number";
    case Type::string: return "a string";
    case Type::array: return "an array";
    case Type::object: return "an object";
  }
  return "a value";
}

}  // namespace tonvari::json
