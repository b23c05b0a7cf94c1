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

// Nesting deeper than this is refused while parsing, so that the recursive
// writers and destructors stay well inside a thread's stack (1 MB on Windows).
// No file or message of the program comes near it.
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

Error unmarshalNumberError(const std::string& text, std::string_view type) {
  return Error("json: cannot unmarshal number " + text + " into Go value of type " +
               std::string(type));
}

// Builds the tree from nlohmann's SAX events. Containers under construction
// live on a stack of their own and are moved into their parent when they end,
// so no pointer into a growing vector is ever kept.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return add(Value()); }
  bool boolean(bool val) override { return add(Value(val)); }
  bool number_integer(number_integer_t val) override {
    return add(Value::numberFromText(std::to_string(val)));
  }
  bool number_unsigned(number_unsigned_t val) override {
    return add(Value::numberFromText(std::to_string(val)));
  }
  bool number_float(number_float_t, const string_t& s) override {
    return add(Value::numberFromText(s));
  }
  bool string(string_t& val) override { return add(Value(std::move(val))); }
  bool binary(binary_t&) override { return add(Value()); }  // not produced by JSON text
  bool start_object(std::size_t) override { return open(Value::object()); }
  bool key(string_t& val) override {
    keys_.back() = std::move(val);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error_ = Error("json: syntax error at byte " + std::to_string(position) + ": " +
                   describe(ex.what()));
    return false;
  }

  Value takeRoot() { return std::move(root_); }
  const Error& error() const { return error_; }

 private:
  // nlohmann's text without its "[json.exception...] parse error at ...: " head.
  static std::string describe(std::string_view what) {
    if (!what.empty() && what.front() == '[') {
      const size_t close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (what.starts_with("parse error")) {
      const size_t colon = what.find(": ");
      if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    return std::string(what);
  }

  bool open(Value container) {
    if (stack_.size() >= kMaxDepth) {
      error_ = Error("json: exceeded max depth");
      return false;
    }
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return add(std::move(done));
  }

  bool add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& parent = stack_.back();
    if (parent.isArray()) {
      parent.items().push_back(std::move(v));
    } else {
      parent.members().emplace_back(std::move(keys_.back()), std::move(v));
    }
    return true;
  }

  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  Value root_;
  Error error_;
};

// Replaces every byte that does not start a valid UTF-8 sequence by U+FFFD, as
// Go's decoder does inside strings; outside strings the text stays invalid.
std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t width = 0;
    if (validRuneAt(text, pos, &width) && width > 0) {
      out.append(text.substr(pos, width));
      pos += width;
    } else {
      appendRune(out, kReplacementChar);
      ++pos;
    }
  }
  return out;
}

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
        case '<': case '>': case '&': appendHex4(out, c); break;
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
  std::stable_sort(order.begin(), order.end(),
                   [](const Member* a, const Member* b) { return a->first < b->first; });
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
    default:
      writeCompactTo(out, v, false);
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
  return type_ == Type::number && isJsonNumber(string_) &&
         string_.find_first_of(".eE") == std::string::npos;
}

Result<int64_t> Value::asInt64() const {
  if (!isIntegerLiteral()) return unmarshalNumberError(string_, "int64");
  int64_t out = 0;
  const char* end = string_.data() + string_.size();
  auto [ptr, ec] = std::from_chars(string_.data(), end, out);
  if (ec != std::errc() || ptr != end) return unmarshalNumberError(string_, "int64");
  return out;
}

Result<uint64_t> Value::asUint64() const {
  // Like Go's ParseUint, a sign is refused even on zero.
  if (!isIntegerLiteral() || string_.front() == '-') {
    return unmarshalNumberError(string_, "uint64");
  }
  uint64_t out = 0;
  const char* end = string_.data() + string_.size();
  auto [ptr, ec] = std::from_chars(string_.data(), end, out);
  if (ec != std::errc() || ptr != end) return unmarshalNumberError(string_, "uint64");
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
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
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

Result<Value> parse(std::string_view text) {
  // Go's decoder refuses a byte order mark; nlohmann would skip it.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error("json: syntax error at byte 0: invalid character U+FEFF (byte order mark) "
                 "looking for beginning of value");
  }
  try {
    std::string repaired;
    if (!isValidUtf8(text)) {
      repaired = replaceInvalidUtf8(text);
      text = repaired;
    }
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
      if (builder.error()) return builder.error();
      return Error("json: syntax error");
    }
    return builder.takeRoot();
  } catch (const std::bad_alloc&) {
    return Error("json: out of memory while parsing");
  } catch (const std::exception& e) {
    return Error(std::string("json: ") + e.what());
  }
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
    case Type::boolean: return "bool";
    case Type::number: return "number";
    case Type::string: return "string";
    case Type::array: return "array";
    case Type::object: return "object";
  }
  return "value";
}

}  // namespace tonvari::json
