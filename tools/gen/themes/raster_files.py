"""The generator's picture files, read and written in plain Python (zlib only).

read_png   decodes what rsvg-convert writes (8-bit RGB or RGBA, any row
           filter) into 8-bit RGBA, so the generator needs no image tool to
           look at its own pixels.
png_bytes  encodes 8-bit RGBA with every row unfiltered, in one zlib stream
           at level 9, with no chunk but IHDR, IDAT and IEND.
ico_bytes  packs square 8-bit RGBA images into an icon file: images of 256
           pixels as PNG (as Windows Vista and later read them), smaller ones as
           32-bit bottom-up DIBs with an AND mask, the form every Windows
           loader, the resource compiler and Wine accept.
bounding_box  the rows and columns whose pixels differ from a background
           colour by more than a tolerance (for measuring ink).
"""

import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(ValueError):
    pass


def _chunks(data):
    if data[:8] != PNG_SIGNATURE:
        raise PngError("not a PNG file")
    pos = 8
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise PngError("chunk %r is cut short" % kind)
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError("chunk %r has a bad CRC" % kind)
        yield kind, body
        if kind == b"IEND":
            return
        pos += 12 + length
    raise PngError("no IEND chunk")


def _add_bytes(x, y, low, high):
    """Bytewise (x + y) mod 256 of two rows held as integers: the low seven
    bits of every byte add without carrying out of it, the top bit is the
    exclusive or of the three top bits."""
    return ((x & low) + (y & low)) ^ ((x ^ y) & high)


def _unfilter(raw, width, height, bpp):
    """The rows of a filtered, non-interlaced image of bpp bytes per pixel.
    None, Sub and Up run on whole rows as integers (Sub as a prefix sum in
    log2(width) doublings); Average and Paeth run byte by byte."""
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data holds %d bytes, not %d" % (len(raw), height * (stride + 1)))
    low = int.from_bytes(b"\x7f" * stride, "little")
    high = int.from_bytes(b"\x80" * stride, "little")
    mask = low | high
    prev = bytes(stride)
    out = []
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = raw[start + 1:start + 1 + stride]
        if kind == 0:
            row = line
        elif kind == 1:
            s = int.from_bytes(line, "little")
            shift = 8 * bpp
            while shift < 8 * stride:
                s = _add_bytes(s, (s << shift) & mask, low, high)
                shift *= 2
            row = s.to_bytes(stride, "little")
        elif kind == 2:
            row = _add_bytes(int.from_bytes(line, "little"), int.from_bytes(prev, "little"),
                             low, high).to_bytes(stride, "little")
        elif kind == 3:
            b = bytearray(line)
            for i in range(bpp):
                b[i] = (b[i] + (prev[i] >> 1)) & 255
            for i in range(bpp, stride):
                b[i] = (b[i] + ((b[i - bpp] + prev[i]) >> 1)) & 255
            row = bytes(b)
        elif kind == 4:
            b = bytearray(line)
            for i in range(bpp):
                b[i] = (b[i] + prev[i]) & 255  # no left neighbour: the predictor is the byte above
            for i in range(bpp, stride):
                a = b[i - bpp]
                up = prev[i]
                c = prev[i - bpp]
                pa = up - c
                pb = a - c
                pc = pa + pb
                if pa < 0:
                    pa = -pa
                if pb < 0:
                    pb = -pb
                if pc < 0:
                    pc = -pc
                if pa <= pb and pa <= pc:
                    b[i] = (b[i] + a) & 255
                elif pb <= pc:
                    b[i] = (b[i] + up) & 255
                else:
                    b[i] = (b[i] + c) & 255
            row = bytes(b)
        else:
            raise PngError("row %d has filter type %d" % (y, kind))
        out.append(row)
        prev = row
    return out


def read_png(data):
    """(width, height, pixels) of a PNG file's bytes, the pixels as 8-bit RGBA
    rows top to bottom. Takes 8-bit truecolour with or without alpha, not
    interlaced: what rsvg-convert (cairo) writes."""
    header = None
    idat = []
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
    if header is None:
        raise PngError("no IHDR chunk")
    width, height, depth, colour, compression, filtering, interlace = header
    if depth != 8 or colour not in (2, 6) or compression or filtering or interlace:
        raise PngError("bit depth %d, colour type %d, interlace %d: only 8-bit RGB or RGBA, "
                       "not interlaced, is read" % (depth, colour, interlace))
    bpp = 4 if colour == 6 else 3
    try:
        raw = zlib.decompress(b"".join(idat))
    except zlib.error as e:
        raise PngError("image data: %s" % e) from None
    rows = _unfilter(raw, width, height, bpp)
    if bpp == 3:
        opaque = []
        for row in rows:
            rgba = bytearray(width * 4)
            rgba[0::4] = row[0::3]
            rgba[1::4] = row[1::3]
            rgba[2::4] = row[2::3]
            rgba[3::4] = b"\xff" * width
            opaque.append(bytes(rgba))
        rows = opaque
    return width, height, b"".join(rows)


def read_png_file(path):
    with open(path, "rb") as fh:
        return read_png(fh.read())


def png_bytes(width, height, rgba):
    """An 8-bit RGBA PNG of the pixels, every row stored unfiltered (filter
    type 0) in one zlib stream at level 9, and no chunk but IHDR, IDAT and
    IEND. The same pixels give the same bytes wherever zlib is the same."""
    stride = 4 * width
    if len(rgba) != stride * height:
        raise ValueError("%d bytes for %d x %d RGBA pixels" % (len(rgba), width, height))
    rows = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def dib_icon_image(size, rgba):
    """One icon image as Windows stores it without PNG: a BITMAPINFOHEADER
    whose height counts both masks (2 * size), the colour mask as 32-bit BGRA
    rows bottom to top (straight alpha), then the AND mask, one bit a pixel,
    rows bottom to top padded to 32 bits. A pixel of alpha 0 is set in the
    AND mask (transparent where a loader ignores alpha); every other is clear."""
    stride = 4 * size
    if len(rgba) != stride * size:
        raise ValueError("%d bytes for a %d-pixel RGBA icon" % (len(rgba), size))
    mask_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = rgba[y * stride:(y + 1) * stride]
        bgra = bytearray(stride)
        bgra[0::4] = row[2::4]
        bgra[1::4] = row[1::4]
        bgra[2::4] = row[0::4]
        bgra[3::4] = row[3::4]
        colour += bgra
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[4 * x + 3] == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico_bytes(images):
    """An icon file of (size, rgba) square images, in the order given: the
    ICONDIR (reserved 0, type 1, count), one 16-byte ICONDIRENTRY an image
    (width and height with 0 for 256, no palette, 1 plane, 32 bits, the
    image's length and offset), then the images. 256-pixel images are stored
    as PNG, smaller ones as DIBs (dib_icon_image)."""
    blobs = []
    for size, rgba in images:
        if not 1 <= size <= 256:
            raise ValueError("an icon image is 1 to 256 pixels wide, not %d" % size)
        blobs.append(png_bytes(size, size, rgba) if size == 256 else dib_icon_image(size, rgba))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for (size, _), blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", size & 0xFF, size & 0xFF, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def bounding_box(width, height, rgba, background, tolerance):
    """(left, top, right, bottom), edges exclusive, of the pixels whose
    colour lies farther than tolerance (a fraction of full scale) from
    background (r, g, b) in RGB space, alpha ignored; None when there is
    none. The distance is the root mean square of the three channel
    differences: at a tolerance of 0.1 a grey of 25 on black is background,
    one of 26 is not."""
    limit = 3 * (tolerance * 255) ** 2
    # A pixel can be farther than the limit only if one of its channels
    # differs by more than `near`: rows and pixels are first sifted by that,
    # whole rows at a time.
    near = 0
    while 3 * (near + 1) ** 2 <= limit:
        near += 1
    far = [bytes(1 if abs(v - bc) > near else 0 for v in range(256)) for bc in background]
    br, bg, bb = background
    stride = 4 * width
    top = bottom = None
    left, right = width, -1
    for y in range(height):
        line = rgba[y * stride:(y + 1) * stride]
        sifted = (int.from_bytes(line[0::4].translate(far[0]), "little") |
                  int.from_bytes(line[1::4].translate(far[1]), "little") |
                  int.from_bytes(line[2::4].translate(far[2]), "little"))
        if not sifted:
            continue
        candidates = sifted.to_bytes(width, "little")
        x = candidates.find(1)
        hit = False
        while x >= 0:
            i = 4 * x
            if (line[i] - br) ** 2 + (line[i + 1] - bg) ** 2 + (line[i + 2] - bb) ** 2 > limit:
                hit = True
                left = min(left, x)
                right = max(right, x)
            x = candidates.find(1, x + 1)
        if hit:
            top = y if top is None else top
            bottom = y
    if top is None:
        return None
    return left, top, right + 1, bottom + 1
