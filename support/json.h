#pragma once
// JSON: a tree that keeps members in document order (duplicates included),
// numbers as their literal text, and the literal null. Parsing uses a quick
// lexer of our own for well-formed text and nlohmann/json's lexer for the
// rest (and for the errors), under a reader of our own, which can skip what a
// decoder does not read; the writers are our own.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/error.h"

namespace tonvari::json {

enum class Type { null, boolean, number, string, array, object };

class Value;
using Member = std::pair<std::string, Value>;

class Value {
 public:
  Value() = default;                                 // null
  Value(std::nullptr_t) {}                           // NOLINT
  Value(bool b) : type_(Type::boolean), bool_(b) {}  // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Value(T v) : type_(Type::number), string_(std::to_string(v)) {}       // NOLINT
  Value(double d);                                                      // NOLINT
  Value(std::string s) : type_(Type::string), string_(std::move(s)) {}  // NOLINT
  Value(std::string_view s) : type_(Type::string), string_(s) {}        // NOLINT
  Value(const char* s) : type_(Type::string), string_(s) {}             // NOLINT

  static Value object() {
    Value v;
    v.type_ = Type::object;
    return v;
  }
  static Value array() {
    Value v;
    v.type_ = Type::array;
    return v;
  }
  // A number from its literal text, as the parser saw it ("12", "-0.5", "1e3").
  static Value numberFromText(std::string text);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::null; }
  bool isBool() const { return type_ == Type::boolean; }
  bool isNumber() const { return type_ == Type::number; }
  bool isString() const { return type_ == Type::string; }
  bool isArray() const { return type_ == Type::array; }
  bool isObject() const { return type_ == Type::object; }

  bool boolValue() const { return bool_; }
  const std::string& stringValue() const { return string_; }
  // Numbers: the literal text, whether it has no fraction or exponent, and the
  // value converted. asInt64/asUint64 fail for non-integers and out of range.
  const std::string& numberText() const { return string_; }
  bool isIntegerLiteral() const;
  Result<int64_t> asInt64() const;
  Result<uint64_t> asUint64() const;
  double asDouble() const;

  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // Objects: the last member whose key equals `key` exactly / without regard to
  // letter case (simple Unicode folding); nullptr when there is none.
  const Value* find(std::string_view key) const;
  const Value* findFold(std::string_view key) const;
  Value* find(std::string_view key);
  // Objects: replaces the value of the last member named `key`, or appends one.
  Value& set(std::string_view key, Value v);
  void erase(std::string_view key);  // removes every member named `key`
  // Arrays.
  void push(Value v) { items_.push_back(std::move(v)); }

 private:
  Type type_ = Type::null;
  bool bool_ = false;
  std::string string_;  // string value or number literal
  std::vector<Value> items_;
  std::vector<Member> members_;
};

// The kind of a value as decoding errors name it: "null", "a boolean",
// "a number", "a string", "an array" or "an object".
std::string_view kindName(const Value& v);

// What a decoder reads of a document. The parser builds only that part of the
// tree; everything else is checked for validity and dropped unbuilt, so an
// unknown member costs no memory whatever it holds.
//   - whole: the value and everything below it, as written.
//   - fields (an object of known members): only the members whose keys equal
//     a field name without regard to case, each with its field's shape; of
//     repeated keys (case aside) only the last is kept.
//   - members (a map): every member, each with that shape (repeated keys
//     too: a decoder's map keeps the last).
//   - items (an array): every item, with that shape.
// A container whose kind the shape does not expect is kept empty (its kind is
// all a decoder needs to refuse it); so is every container of an empty shape.
struct Shape {
  bool whole = false;
  std::vector<std::pair<std::string_view, const Shape*>> fields;
  const Shape* members = nullptr;
  const Shape* items = nullptr;
};

// Parses one JSON text (white space around it and one leading UTF-8 byte order
// mark allowed, nothing else: a NUL byte is an error like any other). Numbers
// keep their literal, so one beyond any machine type still parses. Errors
// carry a short English description with the byte offset and at most 64
// characters of the text read.
Result<Value> parse(std::string_view text);
// The same, building only what `shape` asks for.
Result<Value> parse(std::string_view text, const Shape& shape);
// Well-formed text is read by a quick lexer of our own; anything it does not
// take is read again with nlohmann's, which finds and words the error. This
// reads with nlohmann's lexer alone: what the quick one must agree with.
Result<Value> parseWithFullLexer(std::string_view text, const Shape& shape);

// The largest document the program decodes from a file: 16 MiB. A file beyond
// it is refused before it is read (documentTooLarge).
inline constexpr uint64_t kMaxDocumentBytes = 16u * 1024 * 1024;
// The Korean refusal of a file of `size` bytes.
Error documentTooLarge(uint64_t size);

// `s` cut to its first 64 characters followed by "…" when it is longer, bytes
// that are no UTF-8 replaced by U+FFFD: how decoder errors quote outside text.
std::string clipForError(std::string_view s);

// Compact form of records and the engine protocol: object keys in ascending byte
// order at every level (a duplicate key keeps its last value), no white space,
// < > & U+2028 U+2029 escaped as \u003c \u003e \u0026 \u2028 \u2029, invalid
// UTF-8 replaced by U+FFFD, numbers in shortest form.
std::string writeCompact(const Value& v);
// The compact form with object members in their stored order (Go's json.Marshal
// of a record whose fields come in a fixed order). Escaping as writeCompact.
std::string writeCompactInOrder(const Value& v);

// Indented form of files: two spaces per level, members in their stored order,
// "key": value, no newline after the closing brace. Escaping as writeCompact.
// An empty object or array is written as {} or [].
std::string writeIndented(const Value& v);

// The quoted, escaped form of one string as both writers write it.
std::string quoteString(std::string_view s);

// The text of a finite double in shortest round-trip form as Go's encoding/json
// prints float64 ('f' form for 1e-6 <= |d| < 1e21, otherwise 'e' form).
std::string formatDouble(double d);

}  // namespace tonvari::json
