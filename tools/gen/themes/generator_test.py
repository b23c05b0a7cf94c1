#!/usr/bin/env python3
"""Tests of the theme generator's file formats and of what --verify reports."""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)

import make_themes  # noqa: E402
import raster_files  # noqa: E402
import tool_versions  # noqa: E402


def pixels(width, height, seed, bpp=4):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(256) for _ in range(width * height * bpp))


def paeth(a, b, c):
    # the Paeth predictor of the PNG format, step by step
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered_png(width, height, data, kinds, colour=6):
    """A PNG of the pixels whose row y is stored with filter kinds[y % len],
    filtered byte by byte as the PNG format defines it (the reader restores the
    rows another way)."""
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    prev = bytes(stride)
    raw = bytearray()
    for y in range(height):
        row = data[y * stride:(y + 1) * stride]
        kind = kinds[y % len(kinds)]
        raw.append(kind)
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            predictor = (0, a, b, (a + b) >> 1, paeth(a, b, c))[kind]
            raw.append((row[i] - predictor) & 255)
        prev = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (raster_files.PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
            chunk(b"bKGD", b"\0\0\0\0\0\0") + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


class PngFiles(unittest.TestCase):
    def test_every_row_filter_is_restored(self):
        # 37 pixels: the Sub rows' doubling ends on no power of two; one pixel:
        # nothing to the left at all.
        for kinds in ([0], [1], [2], [3], [4], [4, 1, 3, 0, 2, 4, 3]):
            for width, height in ((37, 7), (1, 5)):
                with self.subTest(kinds=kinds, width=width):
                    data = pixels(width, height, seed=width + 10 * kinds[0])
                    self.assertEqual(raster_files.read_png(filtered_png(width, height, data, kinds)),
                                     (width, height, data))

    def test_paeth_ties_take_left_then_up(self):
        # The bottom-right pixel's channels, as (left, up, up-left): up and
        # up-left tie (13, 4, 10: the predictor is up), left and up-left tie
        # (2, 14, 10: left), left equals up (7, 7, 3), no tie (200, 100, 0).
        up_left, up, left = (10, 10, 3, 0), (4, 14, 7, 100), (13, 2, 7, 200)
        data = bytes(up_left + up + left + (50, 60, 70, 80))
        self.assertEqual(raster_files.read_png(filtered_png(2, 2, data, [4]))[2], data)

    def test_rgb_is_read_as_opaque_rgba(self):
        rgb = pixels(5, 3, seed=1, bpp=3)
        rgba = b"".join(rgb[i:i + 3] + b"\xff" for i in range(0, len(rgb), 3))
        self.assertEqual(raster_files.read_png(filtered_png(5, 3, rgb, [1, 4, 2], colour=2)), (5, 3, rgba))

    def test_written_file_is_unfiltered_and_reads_back(self):
        data = pixels(9, 4, seed=2)
        png = raster_files.png_bytes(9, 4, data)
        self.assertEqual(raster_files.read_png(png), (9, 4, data))
        chunks = [kind for kind, _ in raster_files._chunks(png)]
        self.assertEqual(chunks, [b"IHDR", b"IDAT", b"IEND"])
        raw = zlib.decompress(dict(raster_files._chunks(png))[b"IDAT"])
        self.assertEqual({raw[y * 37] for y in range(4)}, {0})

    def test_damaged_or_unsupported_files_are_refused(self):
        good = filtered_png(4, 2, pixels(4, 2, seed=3), [0])
        bad_crc = bytearray(good)
        bad_crc[-20] ^= 1  # inside IDAT
        interlaced = good.replace(struct.pack(">IIBBBBB", 4, 2, 8, 6, 0, 0, 0),
                                  struct.pack(">IIBBBBB", 4, 2, 8, 6, 0, 0, 1))
        for name, data in (("signature", b"GIF89a" + good[6:]), ("crc", bytes(bad_crc)),
                           ("cut", good[:-12]), ("interlaced", interlaced)):
            with self.subTest(name):
                with self.assertRaises(raster_files.PngError):
                    raster_files.read_png(data)


def icon_pixels(size):
    """A corner-to-corner pattern with transparent, translucent and opaque
    pixels."""
    out = bytearray()
    for y in range(size):
        for x in range(size):
            alpha = (0, 1, 127, 255, 255)[(x + 2 * y) % 5]
            out += bytes((x * 7 & 255, y * 5 & 255, (x ^ y) & 255, alpha))
    return bytes(out)


class IconFile(unittest.TestCase):
    def test_directory_entries_and_images(self):
        sizes = (16, 32, 48, 256)
        data = raster_files.ico_bytes([(s, icon_pixels(s)) for s in sizes])
        self.assertEqual(struct.unpack("<HHH", data[:6]), (0, 1, 4))
        end = 6 + 16 * len(sizes)
        for n, size in enumerate(sizes):
            with self.subTest(size=size):
                w, h, colours, reserved, planes, bits, length, offset = struct.unpack(
                    "<BBBBHHII", data[6 + 16 * n:22 + 16 * n])
                self.assertEqual((w, h), (size % 256, size % 256))
                self.assertEqual((colours, reserved, planes, bits), (0, 0, 1, 32))
                self.assertEqual(offset, end)  # images follow each other in order, no gaps
                end = offset + length
                image = data[offset:end]
                rgba = icon_pixels(size)
                if size == 256:
                    self.assertEqual(raster_files.read_png(image), (256, 256, rgba))
                    continue
                header = struct.unpack("<IiiHHIIiiII", image[:40])
                mask_stride = (size + 31) // 32 * 4
                self.assertEqual(header[:6], (40, size, 2 * size, 1, 32, 0))
                self.assertEqual(length, 40 + size * size * 4 + size * mask_stride)
                for x, y in ((0, 0), (size - 1, 0), (3, size - 1), (size - 1, size - 2)):
                    i = (y * size + x) * 4
                    j = 40 + ((size - 1 - y) * size + x) * 4  # rows bottom to top, BGRA
                    self.assertEqual(image[j:j + 4], bytes((rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3])))
                mask = image[40 + size * size * 4:]
                for y in range(size):
                    for x in range(size):
                        bit = mask[(size - 1 - y) * mask_stride + x // 8] >> (7 - x % 8) & 1
                        self.assertEqual(bit, 1 if rgba[(y * size + x) * 4 + 3] == 0 else 0, (x, y))
                    # the padding of a 48-pixel row stays clear
                    row = mask[(size - 1 - y) * mask_stride:(size - y) * mask_stride]
                    self.assertEqual(int.from_bytes(row, "big") & ((1 << (mask_stride * 8 - size)) - 1), 0)
        self.assertEqual(end, len(data))

    def test_sizes_an_entry_cannot_hold_are_refused(self):
        for size in (0, 257):
            with self.assertRaises(ValueError):
                raster_files.ico_bytes([(size, bytes(4 * size * size))])


class Ink(unittest.TestCase):
    def image(self, ground, marks, width=8, height=6):
        data = bytearray(bytes(ground) + b"\xff") * (width * height)
        for (x, y), colour in marks.items():
            data[(y * width + x) * 4:(y * width + x) * 4 + 3] = bytes(colour)
        return width, height, bytes(data)

    def test_bounding_box_at_ten_percent(self):
        cases = (
            ("nothing", (0, 0, 0), {}, None),
            ("grey 25 is ground, 26 is ink", (0, 0, 0), {(1, 1): (25, 25, 25), (2, 3): (26, 26, 26)}, (2, 3, 3, 4)),
            ("one channel far enough", (0, 0, 0), {(5, 0): (45, 0, 0), (6, 5): (44, 0, 0)}, (5, 0, 6, 1)),
            ("spread ink", (0, 0, 0), {(0, 2): (255, 255, 255), (7, 4): (90, 90, 90)}, (0, 2, 8, 5)),
            ("light ground", (200, 210, 220), {(3, 1): (200, 210, 220), (4, 2): (170, 180, 190)}, (4, 2, 5, 3)),
        )
        for name, ground, marks, box in cases:
            with self.subTest(name):
                w, h, data = self.image(ground, marks)
                self.assertEqual(raster_files.bounding_box(w, h, data, ground, 0.10), box)


class Versions(unittest.TestCase):
    RECORD = [("rsvg-convert", "2.54.7"), ("cairo", "1.16.0"), ("zlib", "1.2.13"),
              ("font NanumGothic 700", "NanumGothicBold.ttf, Version 3.021, sha256 454eb3f503f37778")]

    def test_record_reads_back(self):
        text = tool_versions.format_record(self.RECORD)
        self.assertEqual(tool_versions.parse_record(text), self.RECORD)
        with self.assertRaises(ValueError):
            tool_versions.parse_record(text + "cairo 1.16.0\n")

    def test_differences_name_each_tool(self):
        now = [("rsvg-convert", "2.54.7"), ("cairo", "1.18.0"), ("zlib", "1.2.13"),
               ("font NanumGothic 700", "NanumGothicBold.ttf, Version 3.021, sha256 0000000000000000"),
               ("pixman", "0.42.2")]
        self.assertEqual(tool_versions.differences(self.RECORD, now), [
            "cairo: drawn with 1.16.0, this machine has 1.18.0",
            "font NanumGothic 700: drawn with NanumGothicBold.ttf, Version 3.021, sha256 454eb3f503f37778, "
            "this machine has NanumGothicBold.ttf, Version 3.021, sha256 0000000000000000",
            "pixman: drawn with nothing recorded, this machine has 0.42.2"])
        self.assertEqual(tool_versions.differences(self.RECORD, list(self.RECORD)), [])

    def test_font_version_string(self):
        # an sfnt with one table, "name", holding a Macintosh and a Windows version string
        mac, win = b"Version 1.0", "Version 3.021;PS 1".encode("utf-16-be")
        records = struct.pack(">HHHHHH", 1, 0, 0, 5, len(mac), 0) + struct.pack(">HHHHHH", 3, 1, 0x409, 5, len(win),
                                                                                  len(mac))
        name = struct.pack(">HHH", 0, 2, 6 + len(records)) + records + mac + win
        font = struct.pack(">IHHHH", 0x10000, 1, 16, 0, 0) + struct.pack(">4sIII", b"name", 0, 28, len(name)) + name
        self.assertEqual(tool_versions.font_version_string(font), "Version 3.021;PS 1")
        self.assertIsNone(tool_versions.font_version_string(b"\0\1\0\0" + bytes(8)))

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert is not installed")
    def test_this_machine_names_every_tool(self):
        record = tool_versions.probe([("NanumGothic", 700)])
        self.assertEqual([n for n, _ in record], ["rsvg-convert", "cairo", "pixman", "pango", "harfbuzz",
                                                  "fontconfig", "freetype", "font NanumGothic 700", "zlib"])
        for name, value in record:
            self.assertNotIn(tool_versions.UNKNOWN, value, name)
            if not name.startswith("font"):
                self.assertRegex(value, r"^\d+\.\d+", name)


class VerifyReport(unittest.TestCase):
    OLD = [("cairo", "1.16.0"), ("zlib", "1.2.13")]
    NEW = [("cairo", "1.18.0"), ("zlib", "1.2.13")]
    ICO = os.path.join("assets", "icon", "tonvari.ico")

    def test_outcomes(self):
        OLD, NEW, ICO = self.OLD, self.NEW, self.ICO
        cases = (
            ("all the same", [], [], OLD, OLD, 0, []),
            ("same bytes from another cairo", [], [], OLD, NEW, 0,
             ["note: the files are the same", "  cairo: drawn with 1.16.0, this machine has 1.18.0"]),
            ("other bytes from another cairo", [ICO], [], OLD, NEW, 1,
             [ICO + " is not what the generator draws", "  cairo: drawn with 1.16.0, this machine has 1.18.0"]),
            ("other bytes from the same tools", [ICO], [], OLD, OLD, 1,
             [ICO + " is not what the generator draws", "every tool has the version recorded"]),
            ("a file the generator does not draw", [], ["assets/themes/old.png"], OLD, OLD, 1,
             ["assets/themes/old.png is not drawn by the generator"]),
            ("no record", [], [], None, OLD, 1, ["tool-versions.txt is missing"]),
        )
        for name, differ, extra, recorded, current, status, expected in cases:
            with self.subTest(name):
                got, lines = make_themes.verify_report(differ, extra, recorded, current)
                self.assertEqual(got, status, lines)
                text = "\n".join(lines)
                for part in expected:
                    self.assertIn(part, text)
                if status == 1:
                    self.assertNotIn("note:", text)
                if not expected:
                    self.assertEqual(lines, [])


@unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert is not installed")
class VerifyRun(unittest.TestCase):
    def test_a_changed_picture_under_a_changed_record_names_both(self):
        """The real --verify over a copy of the committed files whose record
        says cairo 0.1.0 and one of whose pictures lost a byte, with
        ImageMagick's command names taken by scripts that fail."""
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out")
            shutil.copytree(os.path.join(REPO, "assets"), os.path.join(out, "assets"))
            record = os.path.join(out, make_themes.VERSIONS_FILE)
            with open(record, encoding="utf-8") as fh:
                lines = [("cairo", "0.1.0") if n == "cairo" else (n, v) for n, v in tool_versions.parse_record(fh.read())]
            with open(record, "w", encoding="utf-8") as fh:
                fh.write(tool_versions.format_record(lines))
            picture = os.path.join(out, "assets", "themes", "premium-light-base.png")
            with open(picture, "rb") as fh:
                data = fh.read()
            with open(picture, "wb") as fh:
                fh.write(data[:-1])
            fake = os.path.join(tmp, "bin")
            os.makedirs(fake)
            for tool in ("convert", "magick"):
                with open(os.path.join(fake, tool), "w") as fh:
                    fh.write("#!/bin/sh\nexit 1\n")
                os.chmod(os.path.join(fake, tool), 0o755)
            env = dict(os.environ, PATH=fake + os.pathsep + os.environ.get("PATH", ""))
            r = subprocess.run([sys.executable, os.path.join(HERE, "make_themes.py"), "--verify", "--out", out],
                               capture_output=True, text=True, env=env)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("assets/themes/premium-light-base.png is not what the generator draws", r.stderr)
            self.assertIn("  cairo: drawn with 0.1.0, this machine has ", r.stderr)
            self.assertEqual(r.stderr.count("is not what the generator draws"), 1, r.stderr)
            self.assertEqual(r.stderr.count("drawn with"), 1, r.stderr)


if __name__ == "__main__":
    unittest.main()
