"""The versions of everything the generated files' bytes depend on.

The pixels are drawn by rsvg-convert, which lays the text out with Pango,
HarfBuzz and fontconfig, rasterises glyphs with FreeType and everything with
cairo and pixman, in the font files fontconfig picks; the generator stores
them with Python's zlib. Each is named by the version it reports of itself:
the libraries are the ones rsvg-convert loads (found with ldd, asked through
ctypes), each font is named by its file, its version string and a digest.

A record is an ordered list of (name, value) pairs, written one "name: value"
a line (format_record) and read back with parse_record.
"""

import ctypes
import ctypes.util
import hashlib
import os
import re
import shutil
import struct
import subprocess
import zlib

UNKNOWN = "unknown"

# (name, the start of its file name as ldd lists it)
LIBRARIES = (
    ("cairo", "libcairo.so"),
    ("pixman", "libpixman-1.so"),
    ("pango", "libpango-1.0.so"),
    ("harfbuzz", "libharfbuzz.so"),
    ("fontconfig", "libfontconfig.so"),
    ("freetype", "libfreetype.so"),
)


def loaded_libraries(program):
    """{file name: path} of the shared libraries `program` loads, from ldd;
    empty when ldd cannot tell."""
    try:
        out = subprocess.run(["ldd", program], capture_output=True, text=True, check=False).stdout
    except OSError:
        return {}
    libs = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\S+)\s+=>\s+(/\S+)", line)
        if m:
            libs[m.group(1)] = m.group(2)
    return libs


def _library(libs, prefix):
    for name, path in libs.items():
        if name.startswith(prefix):
            return ctypes.CDLL(path)
    # not linked directly (or no ldd): the one the dynamic linker would find
    found = ctypes.util.find_library(prefix[3:].split(".so")[0])
    if found is None:
        raise OSError("%s not found" % prefix)
    return ctypes.CDLL(found)


def _string_version(lib, function):
    fn = getattr(lib, function)
    fn.restype = ctypes.c_char_p
    return fn().decode()


def library_version(name, lib):
    if name == "cairo":
        return _string_version(lib, "cairo_version_string")
    if name == "pixman":
        return _string_version(lib, "pixman_version_string")
    if name == "pango":
        return _string_version(lib, "pango_version_string")
    if name == "harfbuzz":
        return _string_version(lib, "hb_version_string")
    if name == "fontconfig":
        v = lib.FcGetVersion()
        return "%d.%d.%d" % (v // 10000, v // 100 % 100, v % 100)
    if name == "freetype":
        handle = ctypes.c_void_p()
        if lib.FT_Init_FreeType(ctypes.byref(handle)) != 0:
            raise OSError("FT_Init_FreeType failed")
        try:
            major, minor, patch = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
            lib.FT_Library_Version(handle, ctypes.byref(major), ctypes.byref(minor), ctypes.byref(patch))
            return "%d.%d.%d" % (major.value, minor.value, patch.value)
        finally:
            lib.FT_Done_FreeType(handle)
    raise ValueError(name)


def font_file(fontconfig, family, weight):
    """The file fontconfig picks for family at a CSS weight (400, 700, ...),
    as fc-match would."""
    fc = fontconfig
    fc.FcInitLoadConfigAndFonts.restype = ctypes.c_void_p
    fc.FcNameParse.restype = ctypes.c_void_p
    fc.FcNameParse.argtypes = [ctypes.c_char_p]
    fc.FcConfigSubstitute.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
    fc.FcDefaultSubstitute.argtypes = [ctypes.c_void_p]
    fc.FcFontMatch.restype = ctypes.c_void_p
    fc.FcFontMatch.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    fc.FcPatternGetString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_char_p)]
    fc.FcPatternDestroy.argtypes = [ctypes.c_void_p]
    fc.FcWeightFromOpenType.argtypes = [ctypes.c_int]
    config = fc.FcInitLoadConfigAndFonts()
    pattern = fc.FcNameParse(("%s:weight=%d" % (family, fc.FcWeightFromOpenType(weight))).encode())
    try:
        fc.FcConfigSubstitute(config, pattern, 0)  # FcMatchPattern
        fc.FcDefaultSubstitute(pattern)
        result = ctypes.c_int()
        match = fc.FcFontMatch(config, pattern, ctypes.byref(result))
        if not match:
            raise OSError("fontconfig matches no font for %s" % family)
        try:
            path = ctypes.c_char_p()
            if fc.FcPatternGetString(match, b"file", 0, ctypes.byref(path)) != 0:
                raise OSError("fontconfig's match for %s has no file" % family)
            return os.fsdecode(path.value)
        finally:
            fc.FcPatternDestroy(match)
    finally:
        fc.FcPatternDestroy(pattern)


def font_version_string(data):
    """The version string (name ID 5) of a TrueType or OpenType font's bytes,
    or None."""
    if len(data) < 12:
        return None
    (count,) = struct.unpack(">H", data[4:6])
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag != b"name":
            continue
        table = data[offset:offset + length]
        _, records, strings = struct.unpack(">HHH", table[:6])
        found = {}
        for r in range(records):
            platform, encoding, language, name_id, size, start = struct.unpack(
                ">HHHHHH", table[6 + 12 * r:18 + 12 * r])
            if name_id != 5:
                continue
            raw = table[strings + start:strings + start + size]
            if platform == 3:
                found.setdefault(0, raw.decode("utf-16-be", "replace"))
            elif platform == 1:
                found.setdefault(1, raw.decode("mac_roman", "replace"))
        if found:
            return found[min(found)].strip()
    return None


def describe_font(path):
    with open(path, "rb") as fh:
        data = fh.read()
    # the version string up to its first ";" (what follows names the tools
    # that built the font; the digest tells the file apart anyway)
    version = (font_version_string(data) or "no version string").split(";")[0]
    return "%s, %s, sha256 %s" % (os.path.basename(path), version, hashlib.sha256(data).hexdigest()[:16])


def probe(fonts):
    """The record of this machine: rsvg-convert, the libraries it loads,
    each (family, CSS weight) of fonts as the file fontconfig picks, and
    Python's zlib. A value that cannot be found is "unknown (why)"."""
    record = []
    rsvg = shutil.which("rsvg-convert")
    try:
        out = subprocess.run([rsvg or "rsvg-convert", "--version"], capture_output=True, text=True,
                             check=True).stdout
        m = re.search(r"(\d+(?:\.\d+)+)", out)
        record.append(("rsvg-convert", m.group(1) if m else out.strip()))
    except (OSError, subprocess.CalledProcessError) as e:
        record.append(("rsvg-convert", "%s (%s)" % (UNKNOWN, e)))
    libs = loaded_libraries(rsvg) if rsvg else {}
    loaded = {}
    for name, prefix in LIBRARIES:
        try:
            loaded[name] = _library(libs, prefix)
            record.append((name, library_version(name, loaded[name])))
        except (OSError, AttributeError) as e:
            record.append((name, "%s (%s)" % (UNKNOWN, e)))
    for family, weight in fonts:
        key = "font %s %d" % (family, weight)
        try:
            if "fontconfig" not in loaded:
                raise OSError("no fontconfig")
            record.append((key, describe_font(font_file(loaded["fontconfig"], family, weight))))
        except (OSError, AttributeError) as e:
            record.append((key, "%s (%s)" % (UNKNOWN, e)))
    record.append(("zlib", zlib.ZLIB_RUNTIME_VERSION))
    return record


HEADER = ("# What drew the files under assets/themes and assets/icon, written by\n"
          "# tools/gen/themes/make_themes.py. --verify compares this machine's tools\n"
          "# with these and names each one that differs.\n")


def format_record(record):
    return HEADER + "".join("%s: %s\n" % (name, value) for name, value in record)


def parse_record(text):
    record = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        name, sep, value = line.partition(": ")
        if not sep:
            raise ValueError("line %d is not \"name: value\": %r" % (number, line))
        record.append((name.strip(), value.strip()))
    return record


def differences(recorded, current):
    """Lines naming each tool whose version differs between the record the
    files were drawn with and this machine's, in the record's order; tools
    only one side names are listed too."""
    old, new = dict(recorded), dict(current)
    lines = []
    for name in [n for n, _ in recorded] + [n for n, _ in current if n not in old]:
        if old.get(name) == new.get(name):
            continue
        lines.append("%s: drawn with %s, this machine has %s" % (
            name, old.get(name, "nothing recorded"), new.get(name, "none")))
    return lines
