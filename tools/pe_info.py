#!/usr/bin/env python3
"""pe_info.py EXE: the DLLs a 64-bit Windows executable imports and its version
resource, as one JSON object on standard output:

  {"imports": ["KERNEL32.dll", ...], "fixed_file_version": "1.2.7.14",
   "fixed_product_version": "1.2.7.14", "strings": {"041204B0": {"FileVersion": ...}}}

Read from the file's own headers (the PE/COFF format as Microsoft documents it),
so that a release can be checked on a machine without Windows tools. Exits 1
with a message for a file that is not such an executable.
"""
import json
import struct
import sys


class PeError(Exception):
    pass


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def sections_of(b):
    if b[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = u32(b, 0x3C)
    if b[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    coff = pe + 4
    count = u16(b, coff + 2)
    optional = coff + 20
    optional_size = u16(b, coff + 16)
    if u16(b, optional) != 0x20B:
        raise PeError("not a PE32+ (64-bit) image")
    directories = []
    for i in range(u32(b, optional + 108)):
        directories.append((u32(b, optional + 112 + 8 * i), u32(b, optional + 116 + 8 * i)))
    sections = []
    table = optional + optional_size
    for i in range(count):
        s = table + 40 * i
        sections.append((u32(b, s + 12), max(u32(b, s + 8), u32(b, s + 16)), u32(b, s + 20)))
    return directories, sections


def offset_of(sections, rva):
    for address, size, raw in sections:
        if address <= rva < address + size:
            return raw + rva - address
    raise PeError("address 0x%x lies in no section" % rva)


def c_string(b, o):
    return b[o:b.index(b"\0", o)].decode("ascii")


def imports_of(b, directories, sections):
    rva, size = directories[1] if len(directories) > 1 else (0, 0)
    names = []
    if rva == 0:
        return names
    o = offset_of(sections, rva)
    while True:
        descriptor = struct.unpack_from("<5I", b, o)
        if not any(descriptor):
            return names
        names.append(c_string(b, offset_of(sections, descriptor[3])))
        o += 20


def version_block(b, sections, rva, size):
    """The VS_VERSIONINFO tree: (key, value, children) with text values decoded."""
    data = b[offset_of(sections, rva):offset_of(sections, rva) + size]

    def block(o):
        length, value_length, kind = struct.unpack_from("<3H", data, o)
        end = o + length
        k = o + 6
        key_end = k
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[k:key_end].decode("utf-16-le")
        v = (key_end + 2 + 3) & ~3
        if kind == 1:
            raw = data[v:v + 2 * value_length]
            value = raw.decode("utf-16-le").rstrip("\0")
            v_end = v + 2 * value_length
        else:
            value = data[v:v + value_length]
            v_end = v + value_length
        children = []
        c = (v_end + 3) & ~3
        while c + 6 <= end:
            child, c_end = block(c)
            children.append(child)
            c = (c_end + 3) & ~3
        return (key, value, children), end

    return block(0)[0]


def resource_version(b, directories, sections):
    rva, _ = directories[2] if len(directories) > 2 else (0, 0)
    if rva == 0:
        raise PeError("no resources")
    base = offset_of(sections, rva)

    def entries(o):
        named, ids = u16(b, o + 12), u16(b, o + 14)
        return [(u32(b, o + 16 + 8 * i), u32(b, o + 20 + 8 * i)) for i in range(named + ids)]

    for ident, target in entries(base):
        if ident != 16:  # RT_VERSION
            continue
        for _, names in entries(base + (target & 0x7FFFFFFF)):
            for _, languages in entries(base + (names & 0x7FFFFFFF)):
                entry = base + (languages & 0x7FFFFFFF)
                return version_block(b, sections, u32(b, entry), u32(b, entry + 4))
    raise PeError("no version resource")


def version_text(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def info(path):
    with open(path, "rb") as f:
        b = f.read()
    directories, sections = sections_of(b)
    key, fixed, children = resource_version(b, directories, sections)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or u32(fixed, 0) != 0xFEEF04BD:
        raise PeError("the version resource has no fixed file information")
    strings = {}
    for child_key, _, tables in children:
        if child_key != "StringFileInfo":
            continue
        for table_key, _, values in tables:
            strings[table_key] = {k: v for k, v, _ in values}
    return {
        "imports": imports_of(b, directories, sections),
        "fixed_file_version": version_text(u32(fixed, 8), u32(fixed, 12)),
        "fixed_product_version": version_text(u32(fixed, 16), u32(fixed, 20)),
        "strings": strings,
    }


def main():
    if len(sys.argv) != 2:
        print("usage: pe_info.py EXE", file=sys.stderr)
        return 2
    try:
        print(json.dumps(info(sys.argv[1]), ensure_ascii=False, sort_keys=True))
    except (OSError, PeError, struct.error, ValueError, UnicodeDecodeError) as e:
        print("pe_info.py: %s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
