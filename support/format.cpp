/*
 * Turns a format string and typed arguments into text, and that text into errors. formatImpl scans
 * the string once: it copies plain text, reads flags and width into a Directive, and hands the
 * verb with the next argument to appendVerb, which chooses a writer by the argument's kind. Width
 * is applied in one place, appendPadded, after the text of a value has been built. Wrong verbs and
 * missing or leftover arguments become marks in the output. For errorfArgs the scan also reports
 * the first non-empty error printed with %w, which becomes the cause.
 */
#include "support/format.h"

#include <charconv>
#include <cmath>

#include "support/utf.h"

namespace tonvari {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Flags and width of one directive. formatImpl starts a new one at each percent sign, so nothing
// carries over to the next.
struct Directive {
  bool minus = false;
  bool plus = false;
  bool zero = false;
  int width = -1;  // -1: none
};

// Appends `body` padded to the directive's width (counted in runes). Zero padding
// goes after a leading sign and applies to numbers only.
void appendPadded(std::string& out, std::string_view body, const Directive& directive, bool numeric) {
  if (directive.width < 0) {
    out.append(body);
    return;
  }
  // Number text is ASCII, so its bytes can be counted directly. Other text needs the rune count:
  // three Hangul syllables are nine bytes but count as 3, so a width of 5 adds two spaces.
  const size_t len = numeric ? body.size() : runeCount(body);
  // The width is a minimum; longer text is written whole.
  if (len >= static_cast<size_t>(directive.width)) {
    out.append(body);
    return;
  }
  const size_t pad = static_cast<size_t>(directive.width) - len;
  if (directive.minus) {
    out.append(body);
    out.append(pad, ' ');
  } else if (numeric && directive.zero) {
    // For %06d and -42 the sign goes out first, then three zeros, then 42, giving -00042.
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
      out.push_back(body[0]);
      body.remove_prefix(1);
    }
    out.append(pad, '0');
    out.append(body);
  } else {
    out.append(pad, ' ');
    out.append(body);
  }
}

// Digits of `v` in base 10 or 16 with an optional sign, into the end of buf.
std::string_view integerText(char (&buf)[24], bool negative, uint64_t magnitude, int base, bool upper, bool plus) {
  // The digits come out lowest first, so they are written backwards from the end of buf. 24 bytes
  // are enough for the 20 decimal digits of the largest uint64_t and a sign. The returned view
  // points into buf, which must outlive it.
  char* end = buf + sizeof buf;
  char* p = end;
  const char* digits = upper ? kUpperHex : kLowerHex;
  // The body runs at least once, so 0 gives one digit rather than an empty text.
  do {
    *--p = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) {
    *--p = '-';
  } else if (plus) {
    *--p = '+';
  }
  return std::string_view(p, static_cast<size_t>(end - p));
}

void appendInteger(std::string& out, const FmtArg& a, int base, bool upper, const Directive& directive) {
  char buf[24];
  bool negative = false;
  uint64_t magnitude;
  if (a.kind() == FmtArg::Kind::signedInt) {
    const int64_t v = a.signedValue();
    negative = v < 0;
    // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude 2^63 does
    // not fit in an int64_t.
    magnitude = negative ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
  } else {
    magnitude = a.unsignedValue();
  }
  appendPadded(out, integerText(buf, negative, magnitude, base, upper, directive.plus), directive, true);
}

// Go's %v of a float64: strconv.FormatFloat(f, 'g', -1, 64).
void appendFloat(std::string& out, double v, const Directive& directive) {
  // NaN and the infinities are padded as text, so the zero flag puts spaces, not zeros, before
  // them.
  if (std::isnan(v)) {
    appendPadded(out, "NaN", directive, false);
    return;
  }
  if (std::isinf(v)) {
    appendPadded(out, v > 0 ? "+Inf" : "-Inf", directive, false);
    return;
  }
  // The shortest digits that read back as v, in scientific form: d[.ddd]e±xx.
  char sci[40];
  // The shortest form has at most 17 digits; with sign, point and exponent that is 24 characters,
  // so the buffer cannot run out.
  const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(res.ptr - sci));
  std::string body;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // Splits 1.2345e+02 into the digits 12345 and the exponent 2. The value is finite here, so the e
  // is there to be found.
  const size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  {
    std::string_view es = s.substr(e + 1);
    bool eneg = false;
    // from_chars does not accept a leading plus, so the sign is taken off by hand.
    if (!es.empty() && (es[0] == '+' || es[0] == '-')) {
      eneg = es[0] == '-';
      es.remove_prefix(1);
    }
    std::from_chars(es.data(), es.data() + es.size(), exp);
    if (eneg) exp = -exp;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Go's shortest %g: %e form when the exponent is below -4 or at least 6.
  const int nd = static_cast<int>(digits.size());
  // For 123.45 the digits are 12345, exp is 2 and dp is 3, so three digits stand before the point.
  // For 0.00123 the digits are 123, exp is -3 and dp is -2, so two zeros follow the point.
  const int dp = exp + 1;  // position of the decimal point
  constexpr int eprec = 6;
  // Written before the test for zero, so negative zero prints as -0.
  if (negative) body.push_back('-');
  if (digits == "0") {
    body.push_back('0');
  } else if (exp < -4 || exp >= eprec) {
    // 1234567 has exp 6 and prints as 1.234567e+06, while 123456 has exp 5 and is written out in
    // full.
    body.push_back(digits[0]);
    if (nd > 1) {
      body.push_back('.');
      body.append(digits, 1, std::string::npos);
    }
    body.push_back('e');
    body.push_back(exp < 0 ? '-' : '+');
    const int ax = exp < 0 ? -exp : exp;
    // The exponent has at least two digits.
    if (ax < 10) body.push_back('0');
    body.append(std::to_string(ax));
  } else if (dp <= 0) {
    body.append("0.");
    body.append(static_cast<size_t>(-dp), '0');
    body.append(digits);
  } else if (dp >= nd) {
    // 1200 has the digits 12 and dp 4, so two zeros fill the places up to the point.
    body.append(digits);
    body.append(static_cast<size_t>(dp - nd), '0');
  } else {
    body.append(digits, 0, static_cast<size_t>(dp));
    body.push_back('.');
    body.append(digits, static_cast<size_t>(dp), std::string::npos);
  }
  // The plus must be in place before padding, so that appendPadded puts zeros after it.
  if (directive.plus && !negative) body.insert(body.begin(), '+');
  appendPadded(out, body, directive, true);
}

void appendHexText(std::string& out, std::string_view s, bool upper, const Directive& directive) {
  const char* digits = upper ? kUpperHex : kLowerHex;
  std::string body;
  body.reserve(s.size() * 2);
  // The unsigned type matters: with a signed char, a byte above 0x7F could give a negative index
  // into digits.
  for (unsigned char c : s) {
    body.push_back(digits[c >> 4]);
    body.push_back(digits[c & 0xF]);
  }
  appendPadded(out, body, directive, false);
}

// Go's strconv appendEscapedRune.
void appendEscapedRune(std::string& out, char32_t r, char quoteChar) {
  // Only the quote in use is escaped, so a single quote stays as it is inside a double-quoted
  // string.
  if (r == static_cast<char32_t>(quoteChar) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (isPrint(r)) {
    appendRune(out, r);
    return;
  }
  // Writes the lowest n hex digits of v, highest first; for n = 4 the shifts are 12, 8, 4 and 0.
  const auto hex = [&](char32_t v, int n) {
    for (int shift = (n - 1) * 4; shift >= 0; shift -= 4) out.push_back(kLowerHex[(v >> shift) & 0xF]);
  };
  switch (r) {
    case '\a': out.append("\\a"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    case '\v': out.append("\\v"); return;
    default: break;
  }
  // Control characters without a short escape: 0x1B becomes \x1b.
  if (r < ' ' || r == 0x7F) {
    out.append("\\x");
    hex(r, 2);
    return;
  }
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementChar;
  if (r < 0x10000) {
    out.append("\\u");
    hex(r, 4);
  } else {
    out.append("\\U");
    hex(r, 8);
  }
}

void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (size_t pos = 0; pos < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    size_t width = 0;
    // A byte that starts no valid rune is escaped alone and only that byte is skipped, so decoding
    // resumes at the very next one. Bytes below 0x80 are complete runes and need no check.
    if (b >= 0x80 && !validRuneAt(s, pos, &width)) {
      out.append("\\x");
      out.push_back(kLowerHex[b >> 4]);
      out.push_back(kLowerHex[b & 0xF]);
      ++pos;
      continue;
    }
    // decodeRune has to move pos past the rune; nothing else advances the loop on this path.
    appendEscapedRune(out, decodeRune(s, pos), '"');
  }
  out.push_back('"');
}

// Go's %q of an integer: a single-quoted character literal.
void appendQuotedRune(std::string& out, const FmtArg& a) {
  // The range is checked on the 64-bit value before narrowing; otherwise 0x100000041 would be cut
  // to 0x41 and print as 'A'.
  char32_t r = kReplacementChar;
  if (a.kind() == FmtArg::Kind::signedInt) {
    const int64_t v = a.signedValue();
    if (v >= 0 && v <= 0x10FFFF) r = static_cast<char32_t>(v);
  } else if (a.unsignedValue() <= 0x10FFFF) {
    r = static_cast<char32_t>(a.unsignedValue());
  }
  if (r >= 0xD800 && r <= 0xDFFF) r = kReplacementChar;
  out.push_back('\'');
  appendEscapedRune(out, r, '\'');
  out.push_back('\'');
}

std::string_view typeName(const FmtArg& a) {
  switch (a.kind()) {
    case FmtArg::Kind::text: return "string";
    case FmtArg::Kind::signedInt: return "int";
    case FmtArg::Kind::unsignedInt: return "uint";
    case FmtArg::Kind::floating: return "float64";
    case FmtArg::Kind::boolean: return "bool";
    case FmtArg::Kind::error: return "error";
  }
  return "?";
}

// The default (%v) form.
void appendValue(std::string& out, const FmtArg& a, const Directive& directive) {
  switch (a.kind()) {
    case FmtArg::Kind::text: appendPadded(out, a.text(), directive, false); return;
    case FmtArg::Kind::signedInt:
    case FmtArg::Kind::unsignedInt: appendInteger(out, a, 10, false, directive); return;
    case FmtArg::Kind::floating: appendFloat(out, a.floatValue(), directive); return;
    case FmtArg::Kind::boolean: appendPadded(out, a.boolValue() ? "true" : "false", directive, false); return;
    case FmtArg::Kind::error:
      appendPadded(out, a.error() ? std::string_view(a.error().text()) : "<nil>", directive, false);
      return;
  }
}

void appendBadVerb(std::string& out, char verb, const FmtArg& a, const Directive& directive) {
  out.append("%!");
  out.push_back(verb);
  out.push_back('(');
  // An empty error has no type to show, so %d with one gives %!d(<nil>).
  if (a.kind() == FmtArg::Kind::error && !a.error()) {
    out.append("<nil>");
  } else {
    out.append(typeName(a));
    out.push_back('=');
    // Flags and width still apply inside the parentheses: %5d with abc gives two spaces between
    // the equals sign and abc.
    appendValue(out, a, directive);
  }
  out.push_back(')');
}

bool isInteger(const FmtArg& a) { return a.kind() == FmtArg::Kind::signedInt || a.kind() == FmtArg::Kind::unsignedInt; }

// Formats one verb. Returns the Error consumed by %w, if any.
const Error* appendVerb(std::string& out, char verb, const FmtArg& a, const Directive& directive) {
  const bool isText = a.kind() == FmtArg::Kind::text;
  const bool isError = a.kind() == FmtArg::Kind::error;
  // %x and %q take an error only when it is not empty; an empty one ends as a bad verb, as in
  // %!q(<nil>).
  const bool liveError = isError && static_cast<bool>(a.error());
  // A case that breaks instead of returning was given a kind of argument it does not take, and
  // goes on to appendBadVerb.
  switch (verb) {
    case 'v': appendValue(out, a, directive); return nullptr;
    case 'w':
      if (!isError) break;
      appendValue(out, a, directive);
      // The pointer leads to the caller's own Error, not a copy, so it may be used only while that
      // argument lives.
      return liveError ? &a.error() : nullptr;
    case 's':
      if (isText || isError) {
        appendValue(out, a, directive);
        return nullptr;
      }
      break;
    case 'd':
      if (isInteger(a)) {
        appendInteger(out, a, 10, false, directive);
        return nullptr;
      }
      break;
    case 't':
      if (a.kind() == FmtArg::Kind::boolean) {
        appendValue(out, a, directive);
        return nullptr;
      }
      break;
    case 'x':
    case 'X':
      if (isInteger(a)) {
        appendInteger(out, a, 16, verb == 'X', directive);
        return nullptr;
      }
      if (isText || liveError) {
        appendHexText(out, isText ? a.text() : std::string_view(a.error().text()), verb == 'X', directive);
        return nullptr;
      }
      break;
    case 'q':
      if (isText || liveError) {
        // Quoted before padding, so the width counts the quotes and escapes too: %5q of a puts two
        // spaces before the quoted letter.
        std::string q;
        appendQuoted(q, isText ? a.text() : std::string_view(a.error().text()));
        appendPadded(out, q, directive, false);
        return nullptr;
      }
      if (isInteger(a)) {
        std::string q;
        appendQuotedRune(q, a);
        appendPadded(out, q, directive, false);
        return nullptr;
      }
      break;
    case 'c':
      if (isInteger(a)) {
        std::string c;
        const bool neg = a.kind() == FmtArg::Kind::signedInt && a.signedValue() < 0;
        const uint64_t v = a.kind() == FmtArg::Kind::signedInt ? static_cast<uint64_t>(a.signedValue())
                                                               : a.unsignedValue();
        // Negative values and those past the last code point print as the replacement character.
        appendRune(c, (neg || v > 0x10FFFF) ? kReplacementChar : static_cast<char32_t>(v));
        appendPadded(out, c, directive, false);
        return nullptr;
      }
      break;
    default: break;
  }
  appendBadVerb(out, verb, a, directive);
  return nullptr;
}

std::string formatImpl(std::string_view f, std::span<const FmtArg> args, const Error** wrapped) {
  std::string out;
  out.reserve(f.size() + args.size() * 8);
  size_t next = 0;  // next argument
  size_t i = 0;
  while (i < f.size()) {
    const size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, pct - i));
    i = pct + 1;
    Directive directive;
    // Flags may come in any order and repeat. Minus wins over zero both ways round. A leading 0 is
    // taken here, so %08x gives the zero flag and width 8.
    for (; i < f.size(); ++i) {
      const char c = f[i];
      if (c == '-') {
        directive.minus = true;
        directive.zero = false;
      } else if (c == '0') {
        directive.zero = !directive.minus;
      } else if (c == '+') {
        directive.plus = true;
      } else if (c == ' ' || c == '#') {
        // accepted and ignored
      } else {
        break;
      }
    }
    if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      int w = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        // Digits stop counting once w reaches 1000000, which keeps w below 10000000 and free of
        // overflow. The remaining digits are still consumed, so they are not taken for the verb.
        if (w < 1000000) w = w * 10 + (f[i] - '0');
        ++i;
      }
      directive.width = w;
    }
    // A format that ends inside a directive, such as 50%, gives 50%!(NOVERB). Unused arguments are
    // still listed after the loop.
    if (i >= f.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    // The verb is one rune; the program's verbs are all ASCII.
    const unsigned char vb = static_cast<unsigned char>(f[i]);
    // Takes the whole rune as the verb, so the output is not cut in the middle of a UTF-8
    // sequence. It still uses up an argument if there is one.
    if (vb >= 0x80) {
      size_t start = i;
      decodeRune(f, i);
      const std::string_view verbText = f.substr(start, i - start);
      out.append("%!");
      out.append(verbText);
      if (next < args.size()) {
        out.push_back('(');
        const FmtArg& a = args[next++];
        out.append(typeName(a));
        out.push_back('=');
        appendValue(out, a, directive);
        out.push_back(')');
      } else {
        out.append("(MISSING)");
      }
      continue;
    }
    const char verb = static_cast<char>(vb);
    ++i;
    // A percent verb consumes no argument, and flags or width before it have no effect.
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out.append("%!");
      out.push_back(verb);
      out.append("(MISSING)");
      continue;
    }
    const Error* w = appendVerb(out, verb, args[next++], directive);
    // Keeps the first non-empty %w error; later ones are printed but not wrapped. wrapped is null
    // when the call comes from formatArgs.
    if (w != nullptr && wrapped != nullptr && *wrapped == nullptr && verb == 'w') *wrapped = w;
  }
  // Leftover arguments are listed with their types and without padding: the format a with the int
  // 1 gives a%!(EXTRA int=1).
  if (next < args.size()) {
    out.append("%!(EXTRA ");
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out.append(", ");
      const FmtArg& a = args[k];
      if (a.kind() == FmtArg::Kind::error && !a.error()) {
        out.append("<nil>");
        continue;
      }
      out.append(typeName(a));
      out.push_back('=');
      appendValue(out, a, Directive{});
    }
    out.push_back(')');
  }
  return out;
}

}  // namespace

std::string formatArgs(std::string_view format, std::span<const FmtArg> args) {
  return formatImpl(format, args, nullptr);
}

Error errorfArgs(std::string_view format, std::span<const FmtArg> args) {
  const Error* wrapped = nullptr;
  std::string text = formatImpl(format, args, &wrapped);
  // The new error's own kind is generic; the kind of the cause is still found by is(), through the
  // chain.
  if (wrapped != nullptr) return Error(std::move(text), *wrapped);
  return Error(std::move(text));
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

}  // namespace tonvari
