#include "switcher/png_direct.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stb/stb_image.h>

namespace tonvari::switcher {
namespace {

uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The largest side the general decoder takes.
constexpr uint32_t kMaxSide = 1u << 24;

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Row y of `rows` filtered rows (each a filter byte and rowBytes bytes),
// unfiltered to its place y · rowBytes in the same buffer. The rows before
// it are unfiltered already; every byte of this row is read before the
// write that could reach it, since a row moves y + 1 bytes towards the
// start. False for a filter byte the format does not have.
bool unfilterRow(uint8_t* buffer, size_t rowBytes, size_t y, const uint8_t* zeros) {
  const uint8_t* in = buffer + y * (rowBytes + 1);
  const uint8_t filter = in[0];
  ++in;
  uint8_t* out = buffer + y * rowBytes;
  const uint8_t* prior = y == 0 ? zeros : out - rowBytes;
  constexpr size_t bpp = 4;
  switch (filter) {
    case 0: std::memmove(out, in, rowBytes); return true;
    case 1:
      for (size_t x = 0; x < rowBytes; ++x) out[x] = static_cast<uint8_t>(in[x] + (x >= bpp ? out[x - bpp] : 0));
      return true;
    case 2:
      for (size_t x = 0; x < rowBytes; ++x) out[x] = static_cast<uint8_t>(in[x] + prior[x]);
      return true;
    case 3:
      for (size_t x = 0; x < rowBytes; ++x) {
        const int left = x >= bpp ? out[x - bpp] : 0;
        out[x] = static_cast<uint8_t>(in[x] + ((left + prior[x]) >> 1));
      }
      return true;
    case 4:
      for (size_t x = 0; x < rowBytes; ++x) {
        const int left = x >= bpp ? out[x - bpp] : 0;
        const int upLeft = x >= bpp ? prior[x - bpp] : 0;
        out[x] = static_cast<uint8_t>(in[x] + paeth(left, prior[x], upLeft));
      }
      return true;
    default: return false;
  }
}

// At most this many bytes come out of one byte of a deflate stream (a
// 258-byte match coded in two bits), plus a little for the stream's ends.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

// Whether `compressed` bytes of zlib data can inflate to `inflated` bytes.
bool canInflateTo(uint64_t compressed, long double inflated) {
  return inflated <= static_cast<long double>(compressed) * kMaxInflateRatio + kInflateSlack;
}

}  // namespace

PngForDecoder preparePngForDecoder(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  PngForDecoder out;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return out;
  uint32_t width = 0, height = 0, bitsPerPixel = 0;
  uint64_t idatBytes = 0;
  bool emptyBeforeRows = false;
  bool complete = false;
  for (size_t at = 8; size - at >= 12;) {
    const uint32_t length = bigEndian32(data + at);
    if (length > size - at - 12) break;
    const std::string_view type(reinterpret_cast<const char*>(data + at + 4), 4);
    const unsigned char* body = data + at + 8;
    if (at == 8) {
      if (type != "IHDR" || length != 13) return out;
      width = bigEndian32(body);
      height = bigEndian32(body + 4);
      const uint32_t channels = body[9] == 0 ? 1 : body[9] == 2 ? 3 : body[9] == 3 ? 1 : body[9] == 4 ? 2 : 4;
      bitsPerPixel = uint32_t{body[8]} * channels;
    } else if (type == "IDAT") {
      if (length == 0 && idatBytes == 0) emptyBeforeRows = true;
      idatBytes += length;
    } else if (type == "IEND") {
      complete = true;
      break;
    }
    at += 12 + size_t{length};
  }
  // Every pixel's bits are in the inflated rows, interlaced or not.
  const long double leastRows = static_cast<long double>(width) * height * bitsPerPixel / 8;
  if (complete && !canInflateTo(idatBytes, leastRows)) {
    out.refusal = "png decode: a " + std::to_string(width) + "x" + std::to_string(height) +
                  " picture cannot come from " + std::to_string(idatBytes) + " bytes of image data";
    return out;
  }
  if (!emptyBeforeRows) return out;
  std::string copy(bytes.substr(0, 8));
  for (size_t at = 8; size - at >= 12;) {
    const uint32_t length = bigEndian32(data + at);
    const size_t whole = length > size - at - 12 ? size - at : 12 + size_t{length};
    if (!(length == 0 && std::memcmp(data + at + 4, "IDAT", 4) == 0)) copy.append(bytes.substr(at, whole));
    at += whole;
  }
  out.withoutEmptyIdat = std::move(copy);
  return out;
}

std::optional<BgraPicture> decodeRgbaPngDirect(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return std::nullopt;

  uint32_t width = 0, height = 0;
  std::string_view idat;  // the compressed rows when they lie in one chunk
  std::string joined;     // or all IDAT chunks put together
  int idatChunks = 0;
  bool ended = false;
  for (size_t at = 8; !ended;) {
    if (size - at < 12) return std::nullopt;
    const uint32_t length = bigEndian32(data + at);
    if (length > size - at - 12) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(data + at + 4), 4);
    const unsigned char* body = data + at + 8;
    if (at == 8) {
      if (type != "IHDR" || length != 13) return std::nullopt;
      width = bigEndian32(body);
      height = bigEndian32(body + 4);
      // 8 bits a sample, RGBA, deflate, the one filter method, no interlace.
      if (body[8] != 8 || body[9] != 6 || body[10] != 0 || body[11] != 0 || body[12] != 0) return std::nullopt;
    } else if (type == "IDAT") {
      const std::string_view chunk(reinterpret_cast<const char*>(body), length);
      if (++idatChunks == 1) {
        idat = chunk;
      } else {
        if (idatChunks == 2) joined.assign(idat);
        joined.append(chunk);
      }
    } else if (type == "IEND") {
      ended = true;
    } else {
      return std::nullopt;
    }
    at += 12 + size_t{length};
  }
  if (idatChunks == 0 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  if (idatChunks > 1) idat = joined;
  const size_t rowBytes = size_t{width} * 4;
  const size_t raw = (rowBytes + 1) * height;
  if (raw > static_cast<size_t>(INT_MAX) || idat.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  // Nothing of the header's size is allocated for rows the data cannot hold.
  if (!canInflateTo(idat.size(), static_cast<long double>(raw))) return std::nullopt;

  BgraPicture picture;
  picture.width = static_cast<int32_t>(width);
  picture.height = static_cast<int32_t>(height);
  picture.pixels.resize(raw);
  uint8_t* buffer = picture.pixels.data();
  const int inflated = stbi_zlib_decode_buffer(reinterpret_cast<char*>(buffer), static_cast<int>(raw), idat.data(),
                                               static_cast<int>(idat.size()));
  if (inflated < 0 || static_cast<size_t>(inflated) != raw) return std::nullopt;
  const std::vector<uint8_t> zeros(rowBytes, 0);
  for (size_t y = 0; y < height; ++y) {
    if (!unfilterRow(buffer, rowBytes, y, zeros.data())) return std::nullopt;
  }
  picture.pixels.resize(rowBytes * height);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) std::swap(buffer[i], buffer[i + 2]);
  return picture;
}

std::optional<std::pair<int32_t, int32_t>> pngDimensions(std::string_view bytes) {
  static constexpr unsigned char kStart[16] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 24 || std::memcmp(data, kStart, 16) != 0) return std::nullopt;
  const uint32_t w = bigEndian32(data + 16), h = bigEndian32(data + 20);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
  return std::pair{static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

}  // namespace tonvari::switcher
