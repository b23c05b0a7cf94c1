#!/usr/bin/env python3
"""Draws the switcher's theme pictures and the program icon.

Every picture is an SVG document built here from the theme descriptions below
(design units: the 620-unit-wide face at size "large") and rendered with
rsvg-convert (Debian's librsvg2-bin) using the NanumGothic and NanumSquare
fonts (fonts-nanum). Everything after that is plain Python (raster_files.py):
it reads the rendered pixels back, writes the PNG files and packs the icon
file, so no image tool but rsvg-convert takes part. The outputs are
committed, so the build never runs this script.

The bytes depend on the versions of rsvg-convert, the libraries it draws with
(cairo, pixman, Pango, HarfBuzz, fontconfig, FreeType), the font files and
Python's zlib. The script prints them and records them beside the pictures in
assets/tool-versions.txt (tool_versions.py); --verify names each one that
differs from the record when the drawing does not match.

Usage:
  make_themes.py [--out REPO_ROOT] [--svg DIR] [--only NAME_PREFIX] [--check | --verify]

  --out    repository root to write assets/themes/*.png and assets/icon/tonvari.ico
           into (default: the repository this script lives in)
  --svg    also keep the SVG documents in DIR (for reviewing a design)
  --only   render only the pictures whose file name starts with NAME_PREFIX
  --check  run the checks below and print the measurements; write nothing
  --verify draw everything into a temporary folder and compare it with the
           files under --out (the committed pictures); write nothing. On a
           difference it names the files and every tool whose version is not
           the recorded one; the same files drawn by other versions pass, with
           a note naming them.

The control rectangles below are the switcher's hit-test rectangles; the asset
test checks every picture against the program's own geometry. Before writing
anything the script checks its own drawing and stops with a message when a
check fails: every text reaches a WCAG contrast of 4.5:1 against what lies
under it, the baked status text is at least 9 pixels tall at size "tiny" and
lies inside the status band, and the status pill stays inside the band at
every size. It prints the measurements.
"""

import argparse
import concurrent.futures
import functools
import math
import os
import re
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)

import raster_files  # noqa: E402
import tool_versions  # noqa: E402

# The record of what drew the files, relative to --out.
VERSIONS_FILE = os.path.join("assets", "tool-versions.txt")

INTEGRATED = ("glass-dock", "mecha-core", "gaming-deck", "launcher-gold")
ALL_THEMES = ("glass-dock", "mecha-core", "premium-light", "gaming-deck",
              "launcher-indigo", "launcher-gold")

LABELS = {"speaker": "일반 스피커", "headset": "헤드셋", "earset": "이어셋"}
IN_USE = {"speaker": "일반 스피커 사용 중", "headset": "헤드셋 사용 중",
          "earset": "이어셋 사용 중", "base": "출력 모드를 선택하세요"}

# ---- geometry (design units) -------------------------------------------------


def edges(l, t, r, b):
    return (l, t, r - l, b - t)


INTEGRATED_RECTS = {
    "glass-dock": {"speaker": edges(44, 60, 284, 158), "headset": edges(340, 60, 575, 158),
                   "lock": edges(440, 15, 471, 43), "settings": edges(484, 15, 515, 43),
                   "close": edges(528, 15, 560, 43)},
    "mecha-core": {"speaker": edges(40, 53, 287, 155), "headset": edges(337, 53, 579, 155),
                   "lock": edges(440, 15, 471, 43), "settings": edges(484, 15, 515, 43),
                   "close": edges(528, 15, 560, 43)},
    "gaming-deck": {"speaker": edges(42, 42, 259, 143), "headset": edges(288, 54, 512, 146),
                    "lock": edges(544, 41, 579, 75), "settings": edges(544, 81, 579, 116),
                    "close": edges(544, 122, 579, 157)},
    "launcher-gold": {"speaker": edges(44, 60, 284, 158), "headset": edges(340, 60, 575, 158),
                      "lock": edges(453, 19, 484, 42), "settings": edges(492, 19, 524, 42),
                      "close": edges(531, 19, 564, 42)},
}
PLAIN_RECTS = {
    "premium-light": {"speaker": (28, 32, 263, 86), "headset": (294, 32, 211, 86),
                      "lock": (533, 38, 36, 23), "settings": (533, 69, 36, 23),
                      "close": (533, 100, 36, 23)},
    "launcher-indigo": {"speaker": (18, 20, 233, 83), "headset": (259, 20, 220, 83),
                        "lock": (501, 44, 32, 34), "settings": (538, 44, 32, 34),
                        "close": (575, 44, 32, 34)},
}
EARSET_MODE_RECTS = {"speaker": (28, 69, 175, 92), "earset": (210, 69, 170, 92),
                     "headset": (386, 69, 175, 92)}
EARSET_SMALL = {
    "gaming-deck": {"lock": (562, 43, 31, 31), "settings": (562, 75, 31, 31),
                    "close": (562, 107, 31, 31)},
    "launcher-indigo": {"lock": (513, 26, 27, 27), "settings": (542, 26, 27, 27),
                        "close": (571, 26, 27, 27)},
}
EARSET_SMALL_DEFAULT = {"lock": (466, 26, 31, 29), "settings": (500, 26, 31, 29),
                        "close": (534, 26, 32, 29)}
PLAIN_HEIGHT = {"premium-light": 169, "launcher-indigo": 130}


def rects_for(theme, layout):
    if layout == "earset":
        r = dict(EARSET_MODE_RECTS)
        r.update(EARSET_SMALL.get(theme, EARSET_SMALL_DEFAULT))
        return r
    if theme in INTEGRATED:
        return dict(INTEGRATED_RECTS[theme])
    return dict(PLAIN_RECTS[theme])


def face_height(theme, layout):
    if layout == "earset" or theme in INTEGRATED:
        return 207
    return PLAIN_HEIGHT[theme]


# The switcher's sizes: name -> scale; the window of each family at a scale.
SCALES = {"tiny": 0.55, "small": 0.78, "medium": 0.9, "large": 1.0}


def window_size(theme, layout, scale):
    w = int(620 * scale)
    if layout == "earset":
        return w, (w * 207 + 310) // 620
    return w, int(face_height(theme, layout) * scale)


def join_column(theme):
    """Where the base face of an integrated theme changes from the headset
    picture to the speaker picture: the middle when it lies between the two
    mode buttons, else the headset button's left edge."""
    sx, _, sw, _ = INTEGRATED_RECTS[theme]["speaker"]
    hx = INTEGRATED_RECTS[theme]["headset"][0]
    return 310 if sx + sw <= 310 <= hx else hx


def band_top(theme):
    return 165 if theme == "gaming-deck" else 174


def band_pixels(theme, scale):
    """The status band in window pixels: columns [l, r), rows [t, b)."""
    t = band_top(theme)
    return int(190 * scale), int(t * scale), int(436 * scale), int((t + 19) * scale)


def pill_extent(theme):
    """The largest rectangle (design units) whose every window pixel lies in
    the status band at every size: each window pixel j covers the picture's
    [j * sx, (j + 1) * sx) with sx = 620 / window width (likewise rows)."""
    x0 = y0 = -1e9
    x1 = y1 = 1e9
    for scale in SCALES.values():
        w, h = window_size(theme, "integrated", scale)
        sx, sy = 620 / w, 207 / h
        l, t, r, b = band_pixels(theme, scale)
        x0, y0 = max(x0, l * sx), max(y0, t * sy)
        x1, y1 = min(x1, r * sx), min(y1, b * sy)
    # rounded inward, so that no pixel outside the band gets any coverage
    return (math.ceil(x0 * 100) / 100, math.ceil(y0 * 100) / 100,
            math.floor(x1 * 100) / 100, math.floor(y1 * 100) / 100)


def pixels_touched(lo, hi, step):
    """First and last window pixel whose span [j * step, (j + 1) * step)
    overlaps [lo, hi)."""
    return math.floor(lo / step + 1e-9), math.ceil(hi / step - 1e-9) - 1


# ---- theme styles -------------------------------------------------------------
# Each theme: face shape, colours of face, buttons (unlit and lit), text.

STYLES = {
    "glass-dock": dict(
        shape="round", radius=24, face_top="#14244a", face_bottom="#070d22", face_opacity=0.92,
        rim="#3ef3ff", rim2="#ff4fd8", sheen=True,
        btn_fill="#ffffff", btn_fill_opacity=0.07, btn_stroke="#3ef3ff", btn_stroke_opacity=0.45,
        btn_radius=16, lit_top="#5ff8ff", lit_bottom="#13a6d8", lit_stroke="#c8fdff", lit_glow="#3ef3ff",
        text="#d9f6ff", lit_text="#04142b", icon="#7ff6ff", lit_icon="#04142b",
        small_fill="#0f1c3c", small_stroke="#3ef3ff", small_icon="#bff8ff",
        band_fill="#050a1a", band_stroke="#ff4fd8", band_text="#ffd2f5",
        title="#eaffff", title2="#ff8ae6", title_font="NanumSquare"),
    "mecha-core": dict(
        shape="chamfer", chamfer=22, face_top="#4a525c", face_bottom="#1d2228", face_opacity=1.0,
        rim="#ff8a1f", rim2="#11151a", hazard=True, rivets=True,
        btn_fill="#2a3038", btn_fill_opacity=1.0, btn_stroke="#7d8896", btn_stroke_opacity=1.0,
        btn_chamfer=12, lit_top="#ffb04a", lit_bottom="#e0660b", lit_stroke="#ffe0b0", lit_glow=None,
        text="#e4e9ef", lit_text="#1b1206", icon="#ff9a3a", lit_icon="#1b1206",
        small_fill="#23282f", small_stroke="#ff8a1f", small_icon="#ffc48a",
        band_fill="#111418", band_stroke="#ff8a1f", band_text="#ffd9b0",
        title="#f3f5f7", title2="#ff8a1f", title_font="NanumSquare"),
    "premium-light": dict(
        shape="round", radius=20, face_top="#ffffff", face_bottom="#e8eaf0", face_opacity=1.0,
        rim="#c9ced8", rim2="#ffffff",
        btn_fill="#f4f5f9", btn_fill_opacity=1.0, btn_stroke="#cfd4de", btn_stroke_opacity=1.0,
        btn_radius=14, lit_top="#3d6cf2", lit_bottom="#2844c0", lit_stroke="#2b46b8", lit_glow=None,
        text="#2b3140", lit_text="#ffffff", icon="#4a6cf0", lit_icon="#ffffff",
        small_fill="#eceef3", small_stroke="#c3c9d4", small_icon="#4a5162",
        band_fill="#f0f2f6", band_stroke="#d3d8e2", band_text="#5a6275",
        title="#1f2533", title2="#8a93a8", caption="#4a5266", title_font="NanumSquare"),
    "gaming-deck": dict(
        shape="cut", cut=26, face_top="#18211a", face_bottom="#070a08", face_opacity=1.0,
        rim="#9dff3a", rim2="#2d3b2f", grid=True, brackets=True,
        btn_fill="#101712", btn_fill_opacity=1.0, btn_stroke="#4d6b46", btn_stroke_opacity=1.0,
        btn_cut=14, lit_top="#c4ff6a", lit_bottom="#6fd616", lit_stroke="#eaffc8", lit_glow="#9dff3a",
        text="#d7ffc0", lit_text="#0a1405", icon="#9dff3a", lit_icon="#0a1405",
        small_fill="#0d140e", small_stroke="#9dff3a", small_icon="#c9ff9a",
        band_fill="#050805", band_stroke="#9dff3a", band_text="#c9ff9a",
        title="#e8ffd8", title2="#9dff3a", title_font="NanumSquare"),
    "launcher-indigo": dict(
        shape="round", radius=16, face_top="#3a37a8", face_bottom="#17135a", face_opacity=1.0,
        rim="#9b8cff", rim2="#241f77", dock_glow=True,
        btn_fill="#ffffff", btn_fill_opacity=0.08, btn_stroke="#8d80ff", btn_stroke_opacity=0.6,
        btn_radius=40, lit_top="#6a55f0", lit_bottom="#3f27c4", lit_stroke="#efeaff", lit_glow="#9b8cff",
        text="#e9e6ff", lit_text="#ffffff", icon="#c3b8ff", lit_icon="#ffffff",
        small_fill="#2a2585", small_stroke="#a99dff", small_icon="#e4dfff",
        band_fill="#15114a", band_stroke="#8d80ff", band_text="#d9d3ff",
        title="#ffffff", title2="#b8adff", title_font="NanumSquare"),
    "launcher-gold": dict(
        shape="round", radius=22, face_top="#0f4a37", face_bottom="#04231a", face_opacity=1.0,
        rim="#e2bf5a", rim2="#8a6a1c", filigree=True,
        btn_fill="#0a3528", btn_fill_opacity=1.0, btn_stroke="#b8943a", btn_stroke_opacity=1.0,
        btn_radius=14, lit_top="#ffe08a", lit_bottom="#c8961f", lit_stroke="#fff3c4", lit_glow="#f0c75a",
        text="#f4e7bd", lit_text="#1d2a12", icon="#e8c766", lit_icon="#23301a",
        small_fill="#073022", small_stroke="#d4af37", small_icon="#f2d88a",
        band_fill="#03170f", band_stroke="#d4af37", band_text="#f6e2a0",
        title="#fff4cf", title2="#3fd69b", title_font="NanumSquare"),
}

MARGIN = 3  # the face's distance from the picture's edge, design units


# ---- SVG helpers --------------------------------------------------------------


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def chamfer_path(x, y, w, h, c):
    return ("M%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s Z" % tuple(map(f, (
        x + c, y, x + w - c, y, x + w, y + c, x + w, y + h - c, x + w - c, y + h,
        x + c, y + h, x, y + h - c, x, y + c))))


def cut_path(x, y, w, h, c):
    # cut top-left and bottom-right corners only: a tactical slab
    return ("M%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s Z" % tuple(map(f, (
        x + c, y, x + w, y, x + w, y + h - c, x + w - c, y + h, x, y + h, x, y + c))))


def shape_path(kind, x, y, w, h, size):
    if kind == "chamfer":
        return chamfer_path(x, y, w, h, size)
    if kind == "cut":
        return cut_path(x, y, w, h, size)
    r = min(size, w / 2, h / 2)
    return ("M%s,%s H%s A%s,%s 0 0 1 %s,%s V%s A%s,%s 0 0 1 %s,%s H%s A%s,%s 0 0 1 %s,%s "
            "V%s A%s,%s 0 0 1 %s,%s Z" % tuple(map(f, (
                x + r, y, x + w - r, r, r, x + w, y + r, y + h - r, r, r, x + w - r, y + h,
                x + r, r, r, x, y + h - r, y + r, r, r, x + r, y))))


def button_shape(st, x, y, w, h, small=False):
    if "btn_chamfer" in st:
        return shape_path("chamfer", x, y, w, h, st["btn_chamfer"] * (0.45 if small else 1))
    if "btn_cut" in st:
        return shape_path("cut", x, y, w, h, st["btn_cut"] * (0.45 if small else 1))
    r = st["btn_radius"]
    return shape_path("round", x, y, w, h, min(r, 7) if small else r)


# ---- icons (drawn in a 24 × 24 box, stroked) -----------------------------------


def icon(kind, cx, cy, size, colour):
    s = size / 24.0
    t = "translate(%s,%s) scale(%s)" % (f(cx - size / 2), f(cy - size / 2), f(s))
    def stroke(width=2):
        return ('fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" '
                'stroke-linejoin="round"' % (colour, f(width)))
    common = stroke()
    if kind == "speaker":
        body = ('<path d="M3,9 H7 L12,4.5 V19.5 L7,15 H3 Z" fill="%s" stroke="%s" stroke-width="1.6" '
                'stroke-linejoin="round"/>' % (colour, colour) +
                '<path d="M15.5,8.5 Q18,12 15.5,15.5" %s/><path d="M18.2,6 Q22.5,12 18.2,18" %s/>'
                % (common, common))
    elif kind == "headset":
        body = ('<path d="M4.5,14 V12 A7.5,7.5 0 0 1 19.5,12 V14" %s/>' % common +
                '<rect x="3" y="13" width="4.6" height="7" rx="1.8" fill="%s"/>' % colour +
                '<rect x="16.4" y="13" width="4.6" height="7" rx="1.8" fill="%s"/>' % colour +
                '<path d="M7.2,19.5 Q9,22.2 12.4,22" %s/>' % common)
    elif kind == "earset":
        body = ('<circle cx="9" cy="9" r="5.2" fill="%s"/>' % colour +
                '<path d="M12,12.8 L15.2,20.5" %s/>' % stroke(3) +
                '<circle cx="17.5" cy="6.5" r="2.6" %s/>' % stroke(1.6) +
                '<path d="M17.5,9.1 Q18.5,15 21,17" %s/>' % stroke(1.4))
    elif kind == "lock":
        # a push pin: the button fixes the position; it shows no locked or
        # unlocked state (the integrated faces draw that state over it)
        body = ('<path d="M9,3 H15 L14,9.2 L17.6,13.4 H6.4 L10,9.2 Z" fill="%s" stroke="%s" '
                'stroke-width="1.4" stroke-linejoin="round"/>' % (colour, colour) +
                '<path d="M12,13.6 V21" %s/>' % stroke(2.2))
    elif kind == "settings":
        body = ('<circle cx="12" cy="12" r="6.6" fill="none" stroke="%s" stroke-width="3.4" '
                'stroke-dasharray="2.6 2.58"/>' % colour +
                '<circle cx="12" cy="12" r="5" %s/>' % stroke(2) +
                '<circle cx="12" cy="12" r="1.8" fill="%s"/>' % colour)
    elif kind == "close":
        body = '<path d="M6.5,6.5 L17.5,17.5 M17.5,6.5 L6.5,17.5" %s/>' % stroke(2.6)
    else:
        raise ValueError(kind)
    return '<g transform="%s">%s</g>' % (t, body)


# What the picture being built draws as text: the checks measure each one.
# Each entry: dict(text, colour, box=(x0, y0, x1, y1) in design units, role).
TEXTS = []
DRAW_TEXT = [True]


def text(x, y, s, size, colour, anchor="start", weight="bold", family="NanumGothic", spacing=0,
         role="label"):
    sp = ' letter-spacing="%s"' % f(spacing) if spacing else ""
    width = label_width(s, size) + spacing * len(s)
    x0 = x - (width / 2 if anchor == "middle" else 0)
    # generous: the ink of a Hangul line lies within 1.05 em above and 0.3 em below the baseline
    TEXTS.append(dict(text=s, colour=colour, role=role,
                      box=(x0 - 0.3 * size, y - 1.05 * size, x0 + width + 0.3 * size, y + 0.3 * size)))
    if not DRAW_TEXT[0]:
        return ""
    return ('<text x="%s" y="%s" font-family="%s" font-size="%s" font-weight="%s" fill="%s" '
            'text-anchor="%s"%s>%s</text>' % (f(x), f(y), family, f(size), weight, colour, anchor,
                                              sp, escape(s)))


@functools.lru_cache(maxsize=None)
def ink_metrics(s, weight="bold", family="NanumGothic"):
    """(above, below) of the line's ink relative to its baseline, in em."""
    em = 100.0
    doc = svg_document('<rect width="4000" height="300" fill="#000"/>' +
                       '<text x="20" y="200" font-family="%s" font-size="%s" font-weight="%s" '
                       'fill="#fff">%s</text>' % (family, f(em), weight, escape(s)),
                       4000, 300, 4000, 300)
    with tempfile.TemporaryDirectory() as tmp:
        svg = os.path.join(tmp, "m.svg")
        with open(svg, "w", encoding="utf-8") as fh:
            fh.write(doc)
        png = os.path.join(tmp, "m.png")
        run(["rsvg-convert", "-f", "png", "-o", png, svg])
        w, h, px = raster_files.read_png_file(png)
    # the rows whose pixels differ from the black ground by more than 10 %
    box = raster_files.bounding_box(w, h, px, tuple(px[:3]), 0.10)
    if box is None:
        raise RuntimeError("no ink drawn for %r" % s)
    _, top, _, bottom = box
    return (200 - top) / em, (bottom - 200) / em


def fitted_line(s, centre_y, ink, weight="bold"):
    """Font size and baseline that give the line `ink` design units of ink
    height, centred on centre_y."""
    above, below = ink_metrics(s, weight)
    size = ink / (above + below)
    return size, centre_y + (above - below) / 2 * size


def label_width(s, size):
    # NanumGothic Bold: Hangul syllables are about 0.92 em wide, a space 0.3 em
    w = 0.0
    for ch in s:
        w += 0.3 if ch == " " else (0.92 if ord(ch) > 0x1000 else 0.6)
    return w * size


# ---- the face -------------------------------------------------------------------


def defs(st, uid):
    d = []
    d.append('<linearGradient id="face%s" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
             % (uid, st["face_top"], st["face_bottom"]))
    d.append('<linearGradient id="lit%s" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
             % (uid, st["lit_top"], st["lit_bottom"]))
    d.append('<linearGradient id="sheen%s" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#ffffff" stop-opacity="0.16"/>'
             '<stop offset="0.45" stop-color="#ffffff" stop-opacity="0.03"/>'
             '<stop offset="1" stop-color="#ffffff" stop-opacity="0"/></linearGradient>' % uid)
    d.append('<filter id="glow%s" x="-30%%" y="-60%%" width="160%%" height="220%%">'
             '<feGaussianBlur stdDeviation="3.2"/></filter>' % uid)
    d.append('<pattern id="hazard%s" width="12" height="12" patternUnits="userSpaceOnUse" '
             'patternTransform="rotate(45)"><rect width="6" height="12" fill="#f2b90f"/>'
             '<rect x="6" width="6" height="12" fill="#15181c"/></pattern>' % uid)
    d.append('<pattern id="grid%s" width="16" height="16" patternUnits="userSpaceOnUse">'
             '<path d="M16,0 H0 V16" fill="none" stroke="#9dff3a" stroke-opacity="0.07" '
             'stroke-width="0.8"/></pattern>' % uid)
    return "<defs>%s</defs>" % "".join(d)


def face(st, uid, w, h):
    x, y, fw, fh = MARGIN, MARGIN, w - 2 * MARGIN, h - 2 * MARGIN
    kind = st["shape"]
    size = st.get("radius", st.get("chamfer", st.get("cut", 16)))
    outline = shape_path(kind, x, y, fw, fh, size)
    inner = shape_path(kind, x + 3, y + 3, fw - 6, fh - 6, max(size - 3, 2))
    g = []
    g.append('<path d="%s" fill="url(#face%s)" fill-opacity="%s"/>' % (outline, uid, f(st["face_opacity"])))
    if st.get("grid"):
        g.append('<path d="%s" fill="url(#grid%s)"/>' % (inner, uid))
    if st.get("dock_glow"):
        g.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#8f7dff" fill-opacity="0.22" '
                 'filter="url(#glow%s)"/>' % (f(w / 2), f(h - 10), f(w * 0.36), f(10), uid))
    if st.get("sheen"):
        g.append('<path d="%s" fill="url(#sheen%s)"/>' % (inner, uid))
    if st.get("hazard"):
        g.append('<rect x="%s" y="%s" width="%s" height="6" fill="url(#hazard%s)"/>'
                 % (f(x + 40), f(h - MARGIN - 11), f(fw - 80), uid))
    g.append('<path d="%s" fill="none" stroke="%s" stroke-width="2"/>' % (outline, st["rim"]))
    g.append('<path d="%s" fill="none" stroke="%s" stroke-width="1" stroke-opacity="0.7"/>'
             % (inner, st["rim2"]))
    if st.get("lit_glow") and st["shape"] == "round" and st.get("sheen"):
        g.append('<path d="%s" fill="none" stroke="%s" stroke-width="2" stroke-opacity="0.5" '
                 'filter="url(#glow%s)"/>' % (inner, st["rim"], uid))
    if st.get("rivets"):
        for (rx, ry) in ((x + 14, y + 14), (x + fw - 14, y + 14), (x + 14, y + fh - 14),
                         (x + fw - 14, y + fh - 14)):
            g.append('<circle cx="%s" cy="%s" r="3.2" fill="#8c96a3" stroke="#15191e" '
                     'stroke-width="1"/>' % (f(rx), f(ry)))
    if st.get("brackets"):
        L = 18
        for (bx, by, sx, sy) in ((x + 8, y + fh - 8, 1, -1), (x + fw - 8, y + 8, -1, 1)):
            g.append('<path d="M%s,%s V%s H%s" fill="none" stroke="%s" stroke-width="2.2"/>'
                     % (f(bx), f(by + sy * L), f(by), f(bx + sx * L), st["rim"]))
    if st.get("filigree"):
        g.append('<path d="M%s,%s H%s" stroke="%s" stroke-width="0.8" stroke-opacity="0.6"/>'
                 % (f(x + 30), f(y + 8), f(x + fw - 30), st["rim"]))
        g.append('<path d="M%s,%s H%s" stroke="%s" stroke-width="0.8" stroke-opacity="0.6"/>'
                 % (f(x + 30), f(y + fh - 8), f(x + fw - 30), st["rim"]))
        for (dx, dy) in ((x + 22, y + 8), (x + fw - 22, y + 8), (x + 22, y + fh - 8), (x + fw - 22, y + fh - 8)):
            g.append('<path d="M%s,%s l4,-4 l4,4 l-4,4 Z" fill="%s"/>' % (f(dx - 4), f(dy), st["rim"]))
    return "".join(g)


def mode_button(st, uid, kind, rect, lit, clip=None):
    x, y, w, h = rect
    inset = 1.5
    bx, by, bw, bh = x + inset, y + inset, w - 2 * inset, h - 2 * inset
    shape = button_shape(st, bx, by, bw, bh)
    g = []
    if lit:
        if st.get("lit_glow"):
            # on the integrated faces the glow stops at the base face's join,
            # so that the composed base shows no part of it
            cp = ' clip-path="url(#%s)"' % clip if clip else ""
            g.append('<g%s><path d="%s" fill="none" stroke="%s" stroke-width="5" stroke-opacity="0.9" '
                     'filter="url(#glow%s)"/></g>' % (cp, shape, st["lit_glow"], uid))
        g.append('<path d="%s" fill="url(#lit%s)" stroke="%s" stroke-width="2"/>'
                 % (shape, uid, st["lit_stroke"]))
        g.append('<path d="%s" fill="url(#sheen%s)"/>' % (button_shape(st, bx + 2, by + 2, bw - 4, (bh - 4) * 0.55), uid))
    else:
        g.append('<path d="%s" fill="%s" fill-opacity="%s" stroke="%s" stroke-opacity="%s" '
                 'stroke-width="1.6"/>' % (shape, st["btn_fill"], f(st["btn_fill_opacity"]),
                                           st["btn_stroke"], f(st["btn_stroke_opacity"])))
    label = LABELS[kind]
    fs = min(21.0, h * 0.24, (w - 30) / (label_width(label, 1) + 1.9))
    isz = fs * 1.55
    gap = fs * 0.45
    total = isz + gap + label_width(label, fs)
    left = x + (w - total) / 2
    cy = y + h / 2
    colour_icon = st["lit_icon"] if lit else st["icon"]
    colour_text = st["lit_text"] if lit else st["text"]
    g.append(icon(kind, left + isz / 2, cy, isz, colour_icon))
    g.append(text(left + isz + gap, cy + fs * 0.36, label, fs, colour_text, role="lit" if lit else "label"))
    if lit:
        # a small "on" marker under the label
        g.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" fill-opacity="0.85"/>'
                 % (f(x + w / 2 - 14), f(y + h - 12), f(28), f(3.2), f(1.6), colour_text))
    return "".join(g)


def small_button(st, kind, rect):
    x, y, w, h = rect
    shape = button_shape(st, x + 1, y + 1, w - 2, h - 2, small=True)
    g = ['<path d="%s" fill="%s" stroke="%s" stroke-width="1.3"/>' % (shape, st["small_fill"], st["small_stroke"])]
    g.append(icon(kind, x + w / 2, y + h / 2, min(w, h) * 0.66, st["small_icon"]))
    return "".join(g)


BAND_RIM = 0.6     # the pill's rim, design units, drawn inside its edge
STATUS_INK = 16.7  # ink height of the band's text: 9 pixels and more at "tiny"
CAPTION_INK = 17.5  # the same under the buttons, where there is room


def status_band(st, theme, state):
    # The pill fills the part of the band that is band at every size, its rim
    # inside its edge, so that no pixel around the band takes any of it.
    x0, y0, x1, y1 = pill_extent(theme)
    r = (y1 - y0) / 2
    t = BAND_RIM
    g = ['<path d="%s" fill="%s"/>' % (shape_path("round", x0, y0, x1 - x0, y1 - y0, r), st["band_stroke"]),
         '<path d="%s" fill="%s"/>' % (shape_path("round", x0 + t, y0 + t, x1 - x0 - 2 * t, y1 - y0 - 2 * t,
                                                  r - t), st["band_fill"])]
    msg = IN_USE[state]
    size, baseline = fitted_line(msg, (y0 + y1) / 2, STATUS_INK)
    g.append(text((x0 + x1) / 2, baseline, msg, size, st["band_text"], anchor="middle", role="status"))
    return "".join(g)


def title(st, theme, layout, w, rects):
    name = "TONVARI"
    fam = st["title_font"]
    if layout == "earset":
        x, y, size = 30, 46, 18
    elif theme in INTEGRATED:
        x, y, size = (34, 33, 16) if theme == "gaming-deck" else (34, 41, 17)
    elif theme == "premium-light":
        x, y, size = 30, 23, 12
    else:  # launcher-indigo: above the small buttons
        x, y, size = 501, 36, 13
    # The theme's name is not written beside the title: at the small sizes it
    # would be a few pixels tall.
    return text(x, y, name, size, st["title"], family=fam, spacing=size * 0.12, role="title")


def caption(st, theme, layout, state, h):
    # the state written under the buttons of the layouts without a status band
    msg = IN_USE[state]
    colour = st.get("caption", st["title2"])
    if layout == "earset":
        x, centre = 294.5, 182
    elif theme == "premium-light":
        x, centre = 266, 141
    else:
        x, centre = 248, 114.5
    size, baseline = fitted_line(msg, centre, CAPTION_INK)
    return text(x, baseline, msg, size, colour, anchor="middle", role="status")


def picture(theme, layout, state, with_text=True):
    """The SVG body of one picture, in design units, and its height. TEXTS
    then lists the texts it holds (with_text=False leaves them out of the
    drawing, for measuring what lies under them)."""
    st = STYLES[theme]
    uid = ""
    w = 620
    h = face_height(theme, layout)
    rects = rects_for(theme, layout)
    del TEXTS[:]
    DRAW_TEXT[0] = with_text
    parts = [defs(st, uid)]
    clips = {}
    if layout != "earset" and theme in INTEGRATED:
        j = join_column(theme)
        parts.append('<defs><clipPath id="joinL"><rect x="0" y="0" width="%d" height="%d"/></clipPath>'
                     '<clipPath id="joinR"><rect x="%d" y="0" width="%d" height="%d"/></clipPath></defs>'
                     % (j, h, j, w - j, h))
        clips = {"speaker": "joinL", "headset": "joinR"}
    parts += [face(st, uid, w, h), title(st, theme, layout, w, rects)]
    modes = ("speaker", "earset", "headset") if layout == "earset" else ("speaker", "headset")
    for m in modes:
        parts.append(mode_button(st, uid, m, rects[m], lit=(m == state), clip=clips.get(m)))
    for k in ("lock", "settings", "close"):
        parts.append(small_button(st, k, rects[k]))
    if layout != "earset" and theme in INTEGRATED:
        parts.append(status_band(st, theme, state))
    else:
        parts.append(caption(st, theme, layout, state, h))
    return "".join(parts), h


def svg_document(body, vw, vh, pw, ph):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %s %s">%s</svg>\n'
            % (pw, ph, f(vw), f(vh), body))


# ---- the icon -------------------------------------------------------------------


def icon_document(px):
    body = ('<defs><linearGradient id="ig" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#3ef3ff"/><stop offset="1" stop-color="#6b55f2"/>'
            '</linearGradient></defs>'
            '<rect x="1" y="1" width="46" height="46" rx="11" fill="#0b1330"/>'
            '<rect x="1" y="1" width="46" height="46" rx="11" fill="none" stroke="url(#ig)" stroke-width="2.5"/>'
            + icon("speaker", 19, 24, 26, "#7ff6ff")
            + '<circle cx="35" cy="34" r="7" fill="#ffffff"/>'
            + icon("headset", 35, 34, 11, "#0b1330"))
    return svg_document(body, 48, 48, px, px)


def icon16_document():
    """The icon drawn for 16 pixels: on the pixel grid, one speaker and one
    wave, no badge (a downscale of the large icon is a blur at that size)."""
    body = ('<rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="#0b1330" stroke="#3ef3ff"/>'
            '<rect x="3" y="6" width="2" height="4" fill="#7ff6ff" shape-rendering="crispEdges"/>'
            '<path d="M5,6 L8,3 V13 L5,10 Z" fill="#7ff6ff"/>'
            '<path d="M10,5.5 Q11.6,8 10,10.5" fill="none" stroke="#7ff6ff" stroke-width="1.3" '
            'stroke-linecap="round"/>'
            '<path d="M12,3.8 Q14.6,8 12,12.2" fill="none" stroke="#ffffff" stroke-width="1.3" '
            'stroke-linecap="round"/>')
    return svg_document(body, 16, 16, 16, 16)


# ---- rendering --------------------------------------------------------------------


def run(cmd):
    subprocess.run(cmd, check=True)


def render(svg_text, out_png, tmp, keep_svg_dir=None):
    name = os.path.basename(out_png)[:-4]
    svg_path = os.path.join(keep_svg_dir or tmp, name + ".svg")
    with open(svg_path, "w", encoding="utf-8") as fh:
        fh.write(svg_text)
    raw = os.path.join(tmp, name + ".raw.png")
    run(["rsvg-convert", "-f", "png", "-o", raw, svg_path])
    # 8-bit RGBA, no metadata, rows unfiltered: the program decodes its
    # pictures at every start, and rows without a filter cost the decoder
    # nothing to restore, for files hardly larger
    w, h, px = raster_files.read_png_file(raw)
    with open(out_png, "wb") as fh:
        fh.write(raster_files.png_bytes(w, h, px))


def render_all(documents, tmp, keep_svg_dir=None):
    """Renders (svg text, png path) pairs side by side, in processes of
    their own (reading the pixels back is Python)."""
    # one process for each processor this one may run on (taskset counts)
    workers = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 4)
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        for done in [pool.submit(render, svg, png, tmp, keep_svg_dir) for svg, png in documents]:
            done.result()


def rgba_pixels(png):
    """(width, height, bytes) of a PNG as 8-bit RGBA."""
    return raster_files.read_png_file(png)


def luminance(rgb):
    def lin(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


MIN_CONTRAST = 4.5
MIN_TINY_STATUS_PX = 9.0


def check_pictures(tmp):
    """Measures every picture's texts against what lies under them; returns
    the list of failures (empty when all is well) and prints the figures."""
    jobs_ = []
    failures = []
    worst = {}
    tiny = {}
    cases = []
    for theme, layout, states in ([(t, "integrated", ("speaker", "headset")) for t in INTEGRATED] +
                                  [(t, "plain", ("base", "speaker", "headset"))
                                   for t in ("premium-light", "launcher-indigo")] +
                                  [(t, "earset", ("base", "speaker", "headset", "earset")) for t in ALL_THEMES]):
        for state in states:
            name = "%s-%s-%s" % (layout, theme, state)
            body, h = picture(theme, layout, state, with_text=False)
            blank = (svg_document(body, 620, h, 620, h), os.path.join(tmp, name + ".blank.png"))
            body, h = picture(theme, layout, state)
            full = (svg_document(body, 620, h, 620, h), os.path.join(tmp, name + ".full.png"))
            cases.append((theme, layout, state, name, h, list(TEXTS), full[1], blank[1]))
            jobs_.extend((full, blank))
    render_all(jobs_, tmp)
    for theme, layout, state, name, h, texts, full, blank in cases:
        w, hh, a = rgba_pixels(full)
        _, _, b = rgba_pixels(blank)
        for t in texts:
            x0, y0, x1, y1 = t["box"]
            colour = hex_rgb(t["colour"])
            # extent: every touched pixel; contrast: the clearly inked ones
            # (an antialiased fringe does not make a text readable or not)
            lowest, rows, cols = 1e9, [], []
            for y in range(max(0, int(y0)), min(hh, int(math.ceil(y1)))):
                for x in range(max(0, int(x0)), min(w, int(math.ceil(x1)))):
                    i = (y * w + x) * 4
                    d = max(abs(a[i + c] - b[i + c]) for c in range(3))
                    if d <= 8:
                        continue
                    rows.append(y)
                    cols.append(x)
                    if d <= 64:
                        continue
                    al = b[i + 3] / 255.0
                    under = [b[i + c] * al for c in range(3)]
                    for backdrop in (0, 255):  # what shows through a translucent face
                        bg = [u + backdrop * (1 - al) for u in under]
                        lowest = min(lowest, contrast(colour, bg))
            if not rows:
                failures.append("%s: no ink found for %r" % (name, t["text"]))
                continue
            key = (theme, t["role"])
            worst[key] = min(worst.get(key, 1e9), lowest)
            if lowest < MIN_CONTRAST:
                failures.append("%s: %r contrast %.2f:1 < %.1f:1" % (name, t["text"], lowest, MIN_CONTRAST))
            if t["role"] != "status":
                continue
            # height at "tiny": the rows of clearly visible ink, scaled to the window
            visible = [y for y in range(min(rows), max(rows) + 1)
                       if any(max(abs(a[(y * w + x) * 4 + c] - b[(y * w + x) * 4 + c]) for c in range(3)) > 64
                              for x in range(min(cols), max(cols) + 1))]
            _, th = window_size(theme, layout, SCALES["tiny"])
            px = (max(visible) - min(visible) + 1) * th / h
            tiny[(theme, layout)] = min(tiny.get((theme, layout), 1e9), px)
            if px < MIN_TINY_STATUS_PX:
                failures.append("%s: status text %.1f px tall at tiny" % (name, px))
            if layout == "integrated":
                # every touched pixel inside the pill's rim, and the
                # visible ink inside the band at every size
                x0, y0, x1, y1 = pill_extent(theme)
                if (min(cols) < int(x0 + BAND_RIM) or max(cols) >= math.ceil(x1 - BAND_RIM) or
                        min(rows) < int(y0 + BAND_RIM) or max(rows) >= math.ceil(y1 - BAND_RIM)):
                    failures.append("%s: status text touches the pill's rim" % name)
                for sname, scale in SCALES.items():
                    ww, wh = window_size(theme, layout, scale)
                    l, tp, r, bt = band_pixels(theme, scale)
                    c0, c1 = pixels_touched(min(cols), max(cols) + 1, 620 / ww)
                    r0, r1 = pixels_touched(min(visible), max(visible) + 1, 207 / wh)
                    if c0 < l or c1 >= r or r0 < tp or r1 >= bt:
                        failures.append("%s: status text leaves the band at %s" % (name, sname))
    for theme in INTEGRATED:
        x0, y0, x1, y1 = pill_extent(theme)
        for sname, scale in SCALES.items():
            ww, wh = window_size(theme, "integrated", scale)
            l, tp, r, bt = band_pixels(theme, scale)
            c0, c1 = pixels_touched(x0, x1, 620 / ww)
            r0, r1 = pixels_touched(y0, y1, 207 / wh)
            # inside the band, and short of its edges by at most one pixel
            inside = c0 >= l and c1 < r and r0 >= tp and r1 < bt
            if not inside or c0 > l or c1 < r - 2 or r0 > tp or r1 < bt - 2:
                failures.append("%s: pill covers columns %d-%d rows %d-%d at %s, band is %d-%d, %d-%d"
                                % (theme, c0, c1, r0, r1, sname, l, r - 1, tp, bt - 1))
            print("pill %-13s %-6s columns %d-%d rows %d-%d (band %d-%d, %d-%d)"
                  % (theme, sname, c0, c1, r0, r1, l, r - 1, tp, bt - 1))
    for (theme, role), v in sorted(worst.items()):
        print("contrast %-16s %-7s %5.2f:1" % (theme, role, v))
    for (theme, layout), v in sorted(tiny.items()):
        print("status text at tiny %-16s %-10s %.1f px" % (theme, layout, v))
    return failures


def jobs():
    """(file name, svg text) of every picture."""
    out = []
    for theme in INTEGRATED:
        for state in ("speaker", "headset"):
            body, h = picture(theme, "integrated", state)
            out.append(("integrated-%s-%s.png" % (theme, state), svg_document(body, 620, h, 620, h)))
    for theme in ("premium-light", "launcher-indigo"):
        for state in ("base", "speaker", "headset"):
            body, h = picture(theme, "plain", state)
            out.append(("%s-%s.png" % (theme, state), svg_document(body, 620, h, 620, h)))
    # the earset pictures: 3.5 times the design size, 2170 × 725
    for theme in ALL_THEMES:
        for state in ("base", "speaker", "headset", "earset"):
            body, _ = picture(theme, "earset", state)
            out.append(("earset3-%s-%s.png" % (theme, state),
                        svg_document(body, 620, 725 / 3.5, 2170, 725)))
    return out


def fonts_used(documents):
    """The (family, CSS weight) pairs the SVG documents' text asks for."""
    weights = {"normal": 400, "bold": 700}
    found = set()
    for doc in documents:
        for family, weight in re.findall(r'font-family="([^"]+)"[^>]*font-weight="([^"]+)"', doc):
            found.add((family, weights.get(weight) or int(weight)))
    return sorted(found)


# The folders the generator draws into, relative to --out: --verify also
# reports files there that it does not draw.
DRAWN_FOLDERS = (os.path.join("assets", "themes"), os.path.join("assets", "icon"))


def compare_trees(drawn, committed):
    """The files (relative paths) that differ between the drawing and the
    committed tree, and those committed in the drawn folders but not drawn;
    the version record is compared by its contents, not here."""
    differ = []
    for dirpath, _, files in os.walk(drawn):
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(dirpath, name), drawn)
            if rel == VERSIONS_FILE:
                continue
            path = os.path.join(committed, rel)
            with open(os.path.join(drawn, rel), "rb") as a:
                same = os.path.exists(path) and open(path, "rb").read() == a.read()
            if not same:
                differ.append(rel)
    extra = []
    for folder in DRAWN_FOLDERS:
        if not os.path.isdir(os.path.join(committed, folder)):
            continue
        for name in sorted(os.listdir(os.path.join(committed, folder))):
            rel = os.path.join(folder, name)
            if not os.path.exists(os.path.join(drawn, rel)):
                extra.append(rel)
    return differ, extra


def verify_report(differ, extra, recorded, current):
    """(exit status, lines for stderr) of --verify: 0 when the drawing is the
    committed files, with a note when the tools' versions differ from the
    record all the same; else 1, naming the files and either every tool whose
    version differs or, when none does, that the drawing itself changed."""
    lines = []
    if recorded is None:
        lines.append("make_themes.py: %s is missing or unreadable: it records what drew the "
                     "committed files; run make_themes.py to redraw them and write it" % VERSIONS_FILE)
    changed = tool_versions.differences(recorded or [], current) if recorded is not None else []
    for rel in differ:
        lines.append("make_themes.py: %s is not what the generator draws" % rel)
    for rel in extra:
        lines.append("make_themes.py: %s is not drawn by the generator" % rel)
    if differ:
        if changed:
            lines.append("make_themes.py: this machine draws with other versions than those that drew the "
                         "committed files (%s):" % VERSIONS_FILE)
            lines += ["  " + c for c in changed]
        elif recorded is not None:
            lines.append("make_themes.py: every tool has the version recorded in %s, so the drawing "
                         "code or the committed files changed; run make_themes.py to redraw them"
                         % VERSIONS_FILE)
    elif changed:
        lines.append("make_themes.py: note: the files are the same, though drawn here with other "
                     "versions than those recorded in %s:" % VERSIONS_FILE)
        lines += ["  " + c for c in changed]
    failed = recorded is None or bool(differ) or bool(extra)
    return (1 if failed else 0), lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=REPO)
    ap.add_argument("--svg")
    ap.add_argument("--only", default="")
    ap.add_argument("--check", action="store_true", help="run the checks only; write nothing")
    ap.add_argument("--verify", action="store_true",
                    help="draw everything into a temporary folder and compare it with --out's files")
    args = ap.parse_args()
    if args.verify:
        try:
            with open(os.path.join(args.out, VERSIONS_FILE), encoding="utf-8") as fh:
                recorded = tool_versions.parse_record(fh.read())
        except (OSError, ValueError):
            recorded = None
        with tempfile.TemporaryDirectory() as drawn:
            status = generate(argparse.Namespace(out=drawn, svg=None, only="", check=False))
            if status != 0:
                # other tools can draw what fails the checks: name them too
                changed = tool_versions.differences(
                    recorded, tool_versions.probe(fonts_used(svg for _, svg in jobs()))) if recorded else []
                if changed:
                    print("make_themes.py: this machine draws with other versions than those that drew the "
                          "committed files (%s):" % VERSIONS_FILE, file=sys.stderr)
                    for line in changed:
                        print("  " + line, file=sys.stderr)
                return status
            with open(os.path.join(drawn, VERSIONS_FILE), encoding="utf-8") as fh:
                current = tool_versions.parse_record(fh.read())
            differ, extra = compare_trees(drawn, args.out)
        status, lines = verify_report(differ, extra, recorded, current)
        for line in lines:
            print(line, file=sys.stderr)
        return status
    return generate(args)


def generate(args):
    themes_dir = os.path.join(args.out, "assets", "themes")
    icon_dir = os.path.join(args.out, "assets", "icon")
    documents = jobs()
    record = tool_versions.probe(fonts_used(svg for _, svg in documents))
    for name, value in record:
        print("tool %s: %s" % (name, value))
    with tempfile.TemporaryDirectory() as tmp:
        failures = check_pictures(tmp)
        if args.check:
            for line in failures:
                print("  " + line, file=sys.stderr)
            return 1 if failures else 0
        if failures:
            print("make_themes.py: the drawing fails its checks; nothing written:", file=sys.stderr)
            for line in failures:
                print("  " + line, file=sys.stderr)
            return 1
        os.makedirs(themes_dir, exist_ok=True)
        os.makedirs(icon_dir, exist_ok=True)
        if args.svg:
            os.makedirs(args.svg, exist_ok=True)
        chosen = [(svg, os.path.join(themes_dir, name)) for name, svg in documents if name.startswith(args.only)]
        render_all(chosen, tmp, args.svg)
        for _, png in chosen:
            print(os.path.basename(png))
        if "tonvari.ico".startswith(args.only) or not args.only:
            images = []
            for px in (16, 32, 48, 256):
                p = os.path.join(tmp, "icon-%d.png" % px)
                render(icon16_document() if px == 16 else icon_document(px), p, tmp, args.svg)
                w, h, rgba = raster_files.read_png_file(p)
                assert (w, h) == (px, px), (w, h, px)
                images.append((px, rgba))
            with open(os.path.join(icon_dir, "tonvari.ico"), "wb") as fh:
                fh.write(raster_files.ico_bytes(images))
            print("tonvari.ico")
    if args.only:
        # Part of the files drawn: the record still names what drew the rest.
        print("make_themes.py: %s left as it is (--only)" % VERSIONS_FILE)
    else:
        with open(os.path.join(args.out, VERSIONS_FILE), "w", encoding="utf-8") as fh:
            fh.write(tool_versions.format_record(record))
        print(os.path.basename(VERSIONS_FILE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
