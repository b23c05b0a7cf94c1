/*
 * Converts between UTF-8, UTF-16 and single runes, and builds case mapping, comparison and
 * trimming on that. decodeAt decides what is well-formed UTF-8, and the other UTF-8 readers go
 * through it, so they agree on which bytes are bad and step over those one at a time. They differ
 * in what a bad byte becomes: decodeRune gives U+FFFD, while caseMapped and equalFoldSlow work
 * with the raw byte. No state is kept between calls.
 */
#include "support/utf.h"

#include <cstdint>
#include <cstring>

namespace tonvari {

namespace {

constexpr char32_t kMaxRune = 0x10FFFF;

bool isSurrogate(char32_t r) { return r >= 0xD800 && r <= 0xDFFF; }

// Decodes the rune at `pos` (pos < s.size()). Returns the rune and sets `width`,
// or returns false for an invalid sequence. Accepts exactly the well-formed
// sequences of RFC 3629: no overlongs, no surrogates, nothing above U+10FFFF.
bool decodeAt(std::string_view s, size_t pos, char32_t& rune, size_t& width) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char b0 = b(0);
  if (b0 < 0x80) {
    rune = b0;
    width = 1;
    return true;
  }
  size_t need;
  // These bounds apply to the second byte, where overlong forms, surrogates and too large values
  // show; the loop widens them again for the bytes after it.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  char32_t r;
  // C0 and C1 are left out, as they could only encode values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return false;
  }
  // Has to come before the loop, which reads need - 1 more bytes without a check of its own.
  if (s.size() - pos < need) return false;
  for (size_t i = 1; i < need; ++i) {
    const unsigned char c = b(i);
    if (c < lo || c > hi) return false;
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: ED 95 9C goes from 0xD to 0x355 to 0xD55C.
    r = (r << 6) | (c & 0x3F);
  }
  rune = r;
  width = need;
  return true;
}

// The start of the rune that ends at `end` (end > 0) and whether it is valid.
size_t lastRuneStart(std::string_view s, size_t end, char32_t& rune) {
  size_t start = end - 1;
  // A rune has at most four bytes, so three steps back from the last byte are enough, however many
  // continuation bytes lie before it.
  const size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t width = 0;
  // The rune must end exactly at `end`. In E3 80 80 80 the walk back reaches E3, whose rune is
  // three bytes wide, so the last 80 counts as a bad byte of its own.
  if (decodeAt(s, start, rune, width) && start + width == end) return start;
  rune = kReplacementChar;
  return end - 1;
}

}  // namespace

char32_t decodeRune(std::string_view s, size_t& pos) {
  // `pos` does not move here, so a loop has to compare it with s.size() itself.
  if (pos >= s.size()) return kReplacementChar;
  char32_t r;
  size_t width;
  if (decodeAt(s, pos, r, width)) {
    pos += width;
    return r;
  }
  pos += 1;
  return kReplacementChar;
}

bool validRuneAt(std::string_view s, size_t pos, size_t* width) {
  if (pos >= s.size()) {
    if (width) *width = 0;
    return false;
  }
  char32_t r;
  size_t w;
  const bool ok = decodeAt(s, pos, r, w);
  if (width) *width = ok ? w : 1;
  return ok;
}

void appendRune(std::string& out, char32_t r) {
  // Replaced before the length is chosen, so the output stays well-formed for any `r`.
  if (r > kMaxRune || isSurrogate(r)) r = kReplacementChar;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

size_t firstInvalidUtf8(std::string_view s, size_t from) {
  size_t pos = from;
  while (pos < s.size()) {
    // Eight ASCII bytes at a time.
    if (s.size() - pos >= 8) {
      uint64_t word;
      // memcpy allows a read at any alignment, and the mask looks at the top bit of each byte, so
      // byte order does not matter.
      std::memcpy(&word, s.data() + pos, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t r;
    size_t w;
    if (!decodeAt(s, pos, r, w)) return pos;
    pos += w;
  }
  return s.size();
}

bool isValidUtf8(std::string_view s) { return firstInvalidUtf8(s) == s.size(); }

bool replaceInvalidUtf8(std::string_view s, std::string& out) {
  size_t bad = firstInvalidUtf8(s);
  if (bad == s.size()) return false;
  // `s` must not view the contents of `out`, which is emptied here while `s` is still to be read.
  out.clear();
  out.reserve(s.size() + 16);
  size_t start = 0;
  while (bad < s.size()) {
    // The valid run before the bad byte goes over in one piece.
    out.append(s.data() + start, bad - start);
    appendRune(out, kReplacementChar);
    // One byte is skipped, so what follows is judged afresh: ED A0 80 becomes three U+FFFD.
    start = bad + 1;
    bad = firstInvalidUtf8(s, start);
  }
  out.append(s.data() + start, s.size() - start);
  return true;
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) decodeRune(s, pos);
  return n;
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: no sequence gives more UTF-16 units than it has bytes, and a bad byte
  // gives one.
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    const char32_t r = decodeRune(s, pos);
    if (r < 0x10000) {
      out.push_back(static_cast<char16_t>(r));
    } else {
      // The 20 bits left are split in two halves: U+1F600 leaves 0xF600, which gives D83D and
      // DE00.
      const char32_t v = r - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    char32_t r = c;
    // A high surrogate pairs only with a low one right behind it. Otherwise it alone is replaced,
    // and the next unit is read as usual.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      r = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (isSurrogate(c)) {
      r = kReplacementChar;
    }
    appendRune(out, r);
  }
  return out;
}

namespace {

// Every rune of `s` through `map`, invalid bytes kept as they are. ASCII
// letters from `first` to `last` are shifted by `shift` without decoding.
std::string caseMapped(std::string_view s, unsigned char first, unsigned char last, int shift,
                       char32_t (*map)(char32_t)) {
  std::string out;
  // A starting size only, since a mapped rune can change length: U+212A has three bytes, its lower
  // case k has one.
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= first && b <= last ? b + shift : b));
      ++pos;
      continue;
    }
    char32_t r;
    size_t w;
    if (decodeAt(s, pos, r, w)) {
      appendRune(out, map(r));
      pos += w;
    } else {
      out.push_back(static_cast<char>(b));
      ++pos;
    }
  }
  return out;
}

}  // namespace

std::string toLower(std::string_view s) { return caseMapped(s, 'A', 'Z', 0x20, simpleLower); }

std::string toUpper(std::string_view s) { return caseMapped(s, 'a', 'z', -0x20, simpleUpper); }

bool equalFoldSlow(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (ca != cb && simpleLower(ca) != simpleLower(cb)) return false;
      ++i;
      ++j;
      continue;
    }
    char32_t ra;
    char32_t rb;
    size_t wa;
    size_t wb;
    // decodeAt rather than decodeRune, so that a bad byte stays distinct from a real U+FFFD.
    const bool va = decodeAt(a, i, ra, wa);
    const bool vb = decodeAt(b, j, rb, wb);
    if (!va || !vb) {
      // Bytes that are not UTF-8 only match the same byte.
      if (va != vb || ca != cb) return false;
      ++i;
      ++j;
      continue;
    }
    // Either mapping may bring two runes together: ς and σ differ in lower case but share the
    // upper case Σ.
    if (ra != rb && simpleLower(ra) != simpleLower(rb) && simpleUpper(ra) != simpleUpper(rb)) {
      return false;
    }
    // The widths can differ, as with U+212A against k, so each side keeps its own position.
    i += wa;
    j += wb;
  }
  return i == a.size() && j == b.size();
}

std::string_view trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t pos = start;
    const char32_t r = decodeRune(s, pos);
    // A bad byte decodes as U+FFFD and ends the trimming, so it stays in the result.
    if (r == kReplacementChar || !isSpace(r)) break;
    start = pos;
  }
  size_t end = s.size();
  // Stopping at `start` makes a string of white space alone an empty view.
  while (end > start) {
    char32_t r;
    const size_t runeStart = lastRuneStart(s, end, r);
    if (r == kReplacementChar || !isSpace(r)) break;
    end = runeStart;
  }
  // A view into the memory of `s`, valid no longer than that is.
  return s.substr(start, end - start);
}

std::string_view firstRunes(std::string_view s, size_t n) {
  size_t pos = 0;
  // A bad byte uses up one of the `n`, as it does in runeCount.
  for (size_t k = 0; k < n && pos < s.size(); ++k) decodeRune(s, pos);
  return s.substr(0, pos);
}

}  // namespace tonvari
