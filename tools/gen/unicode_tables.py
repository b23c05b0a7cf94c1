#!/usr/bin/env python3
"""Writes support/unicode_tables.cpp: the letter, digit, space and printable
classes and the simple case mappings, from UnicodeData.txt (Unicode 15.0, the
file of Debian's unicode-data package).

Usage: unicode_tables.py [UNICODEDATA] [OUTPUT]
  (defaults: /usr/share/unicode/UnicodeData.txt, support/unicode_tables.cpp)

The output is committed; the build does not run this script. Its output is
deterministic: the same input gives the same bytes.
"""

import os
import sys

DEFAULT_INPUT = "/usr/share/unicode/UnicodeData.txt"
DEFAULT_OUTPUT = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "unicode_tables.cpp")
MAX_RUNE = 0x10FFFF


def read_unicode_data(path):
    """Returns (category of each assigned code point, upper map, lower map)."""
    category = {}
    upper = {}
    lower = {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line_no, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split(";")
            if len(fields) != 15:
                raise SystemExit(f"{path}:{line_no}: expected 15 fields, got {len(fields)}")
            cp = int(fields[0], 16)
            name = fields[1]
            cat = fields[2]
            if name.endswith(", First>"):
                first = (cp, cat)
                continue
            if name.endswith(", Last>"):
                if first is None or first[1] != cat:
                    raise SystemExit(f"{path}:{line_no}: range end without a matching start")
                for c in range(first[0], cp + 1):
                    category[c] = cat
                first = None
                continue
            if first is not None:
                raise SystemExit(f"{path}:{line_no}: range start not followed by its end")
            category[cp] = cat
            if fields[12]:
                upper[cp] = int(fields[12], 16)
            if fields[13]:
                lower[cp] = int(fields[13], 16)
    return category, upper, lower


def ranges_of(pred, category):
    """Sorted, merged [lo, hi] ranges of the code points for which pred(cp, cat) holds."""
    out = []
    for cp in range(MAX_RUNE + 1):
        cat = category.get(cp, "Cn")
        if not pred(cp, cat):
            continue
        if out and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def case_ranges(mapping):
    """Runs {lo, hi, stride, delta}: every stride-th code point from lo to hi maps
    to itself + delta."""
    items = sorted(mapping.items())
    out = []
    i = 0
    while i < len(items):
        lo, to = items[i]
        delta = to - lo
        hi = lo
        stride = 1
        j = i + 1
        if j < len(items):
            gap = items[j][0] - lo
            if gap in (1, 2) and items[j][1] - items[j][0] == delta:
                stride = gap
                while j < len(items) and items[j][0] == hi + stride and items[j][1] - items[j][0] == delta:
                    hi = items[j][0]
                    j += 1
        out.append((lo, hi, stride, delta))
        i = j if hi != lo else i + 1
    # Every mapping must be reproduced exactly and nothing else.
    check = {}
    for lo, hi, stride, delta in out:
        for c in range(lo, hi + 1, stride):
            check[c] = c + delta
    if check != mapping:
        raise SystemExit("internal error: case ranges do not reproduce the mapping")
    return out


def emit_ranges(name, ranges, comment):
    lines = [f"// {comment}: {len(ranges)} ranges.",
             f"constexpr Range {name}[] = {{"]
    row = []
    for lo, hi in ranges:
        row.append(f"{{0x{lo:04X}, 0x{hi:04X}}},")
        if len(row) == 5:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines)


def emit_case(name, ranges, comment):
    lines = [f"// {comment}: {len(ranges)} runs.",
             f"constexpr CaseRange {name}[] = {{"]
    row = []
    for lo, hi, stride, delta in ranges:
        row.append(f"{{0x{lo:04X}, 0x{hi:04X}, {delta}, {stride}}},")
        if len(row) == 4:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines)


HEADER = """\
// GENERATED FILE, DO NOT EDIT.
// Written by tools/gen/unicode_tables.py from {source} ({version}).
// To regenerate: python3 tools/gen/unicode_tables.py {source} support/unicode_tables.cpp
// (Debian's unicode-data package provides the file.)

#include <cstddef>
#include <cstdint>

#include "support/utf.h"

namespace tonvari {{

namespace {{

struct Range {{
  uint32_t lo;
  uint32_t hi;
}};

// Every `stride`-th code point from lo to hi maps to itself + delta.
struct CaseRange {{
  uint32_t lo;
  uint32_t hi;
  int32_t delta;
  uint32_t stride;
}};
"""

FOOTER = """\
template <class R, size_t N>
const R* findRange(const R (&table)[N], char32_t r) {
  size_t lo = 0;
  size_t hi = N;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (r < table[mid].lo) {
      hi = mid;
    } else if (r > table[mid].hi) {
      lo = mid + 1;
    } else {
      return &table[mid];
    }
  }
  return nullptr;
}

char32_t mapCase(const CaseRange* c, char32_t r) {
  if (c == nullptr || (r - c->lo) % c->stride != 0) return r;
  return static_cast<char32_t>(static_cast<int64_t>(r) + c->delta);
}

}  // namespace

bool isLetter(char32_t r) {
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return findRange(kLetters, r) != nullptr;
}

bool isDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return findRange(kDigits, r) != nullptr;
}

bool isSpace(char32_t r) {
  // Latin-1 as Go's unicode.IsSpace lists it; beyond it the separators.
  if (r <= 0xFF) {
    return r == ' ' || (r >= '\\t' && r <= '\\r') || r == 0x85 || r == 0xA0;
  }
  return findRange(kSpaces, r) != nullptr;
}

bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  return findRange(kPrintable, r) != nullptr;
}

char32_t simpleLower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
  return mapCase(findRange(kToLower, r), r);
}

char32_t simpleUpper(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 0x20 : r;
  return mapCase(findRange(kToUpper, r), r);
}

}  // namespace tonvari
"""


def unicode_version(data_path):
    readme = os.path.join(os.path.dirname(data_path), "ReadMe.txt")
    try:
        with open(readme, encoding="utf-8") as f:
            for line in f:
                if "for Version" in line:
                    v = line.split("for Version", 1)[1].strip().rstrip(".")
                    v = v.split(" of ")[0].strip()
                    return "Unicode " + v
    except OSError:
        pass
    return "Unicode version not stated"


def main(argv):
    src = argv[1] if len(argv) > 1 else DEFAULT_INPUT
    dst = argv[2] if len(argv) > 2 else DEFAULT_OUTPUT
    category, upper, lower = read_unicode_data(src)

    letters = ranges_of(lambda cp, cat: cat[0] == "L", category)
    digits = ranges_of(lambda cp, cat: cat == "Nd", category)
    # Beyond Latin-1 Go's unicode.IsSpace is the White_Space property, which
    # there is exactly the separators Zs, Zl and Zp.
    spaces = ranges_of(lambda cp, cat: cp > 0xFF and cat in ("Zs", "Zl", "Zp"), category)
    printable = ranges_of(lambda cp, cat: cat[0] in "LMNPS" or cp == 0x20, category)

    parts = [
        HEADER.format(source=src, version=unicode_version(src)),
        emit_ranges("kLetters", letters, "General category L (Lu Ll Lt Lm Lo)"),
        "",
        emit_ranges("kDigits", digits, "General category Nd"),
        "",
        emit_ranges("kSpaces", spaces, "Zs, Zl and Zp above U+00FF"),
        "",
        emit_ranges("kPrintable", printable, "Categories L M N P S and U+0020"),
        "",
        emit_case("kToLower", case_ranges(lower), "Simple lower-case mappings"),
        "",
        emit_case("kToUpper", case_ranges(upper), "Simple upper-case mappings"),
        "",
        FOOTER,
    ]
    text = "\n".join(parts)
    with open(dst, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
