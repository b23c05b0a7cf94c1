/*
 * Compares the direct PNG decoder with stb_image's general decoder on embedded theme pictures and
 * on small files built in memory. randomPicture fills a recipe with repeatable pixels, writePng
 * filters them and wraps them in stored deflate blocks and chunks, and generalBgra supplies the
 * expected pixels. Tests alter a recipe before writing it, so one file can carry a chosen filter,
 * chunk split or defect. Files the direct decoder declines also go through decodePngRaster, whose
 * pixels or error text are checked.
 */
#include "switcher/png_direct.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "support/base64.h"
#include "switcher/embedded_assets.h"
#include "switcher/theme_decode.h"

namespace tonvari::switcher {
namespace {

// The general decoder's picture as BGRA, or nothing when it fails.
std::optional<std::vector<uint8_t>> generalBgra(std::string_view bytes, int& w, int& h) {
  int channels = 0;
  // The last argument asks for four channels whatever the file holds, so the copy below can count
  // four bytes a pixel for RGB files too. `channels` receives the file's own count and is not
  // used.
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &w, &h, &channels, 4);
  if (rgba == nullptr) return std::nullopt;
  std::vector<uint8_t> out(rgba, rgba + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(rgba);
  for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  return out;
}

// ---- a small PNG writer with chosen filters ------------------------------------

void put32(std::string& s, uint32_t v) {
  // Most significant byte first, the order of PNG's integers and of the zlib checksum: 13 becomes
  // 00 00 00 0d.
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Neither decoder checks the chunks' CRCs; they are written as zero.
void chunk(std::string& png, std::string_view type, std::string_view body) {
  // The length counts the body alone; type and CRC add eight bytes outside it, so a chunk with an
  // empty body still takes 12 bytes.
  put32(png, static_cast<uint32_t>(body.size()));
  png.append(type);
  png.append(body);
  put32(png, 0);
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string storedZlib(const std::string& data) {
  std::string z = "\x78\x01";
  size_t at = 0;
  // The body runs once even for empty data, because a deflate stream needs a final block.
  do {
    const size_t n = std::min<size_t>(65535, data.size() - at);
    // The lowest bit marks the final block and the next two, both zero, mark it as stored. The
    // rest of the byte is padding, since a stored block's length starts on a byte boundary.
    z.push_back(at + n == data.size() ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    // The length is followed by its ones' complement, both low byte first; an inflater rejects a
    // block where the two do not match.
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>((~n >> 8) & 0xff));
    z.append(data, at, n);
    at += n;
  } while (at < data.size());
  // Adler-32 over the uncompressed data, with b in the high half. Unlike the block lengths, it is
  // stored high byte first.
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  return z;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 0, b = 30, c =
// 20 the estimate is 10; a and c are both 10 away, and a wins.
int paethOf(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// What writePng needs to build a file. `rgba` holds unfiltered rows of width times bytesPerPixel
// bytes, so a change of bytesPerPixel needs a matching resize. `filters` must not be empty,
// because the row number is taken modulo its size.
struct PngRecipe {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> filters;  // one a row, cycled
  size_t idatParts = 1;
  uint8_t colourType = 6;
  size_t bytesPerPixel = 4;     // 3 for colour type 2
  std::string extraChunk;       // a chunk type put before the first IDAT
  int rawLengthChange = 0;      // bytes added to (or taken from) the inflated rows
  bool emptyFirstIdat = false;  // an IDAT chunk of no bytes before the rows
};

// Predicts from the original pixels, which are what a decoder has rebuilt by the time it reaches
// the same byte. Neighbours left of the row or above the picture count as zero.
std::string writePng(const PngRecipe& s) {
  const size_t bpp = s.bytesPerPixel;
  const size_t rowBytes = size_t{s.width} * bpp;
  std::string raw;
  for (size_t y = 0; y < s.height; ++y) {
    const uint8_t f = s.filters[y % s.filters.size()];
    raw.push_back(static_cast<char>(f));
    const uint8_t* row = &s.rgba[y * rowBytes];
    const uint8_t* up = y > 0 ? row - rowBytes : nullptr;
    for (size_t x = 0; x < rowBytes; ++x) {
      const int a = x >= bpp ? row[x - bpp] : 0;
      const int b = up ? up[x] : 0;
      const int c = up && x >= bpp ? up[x - bpp] : 0;
      // Stays zero for filter 0 and for filter bytes above 4, so an invalid filter can be written
      // with the plain pixels behind it.
      int predicted = 0;
      if (f == 1) predicted = a;
      if (f == 2) predicted = b;
      if (f == 3) predicted = (a + b) >> 1;
      if (f == 4) predicted = paethOf(a, b, c);
      // The difference wraps modulo 256, and the decoder's addition wraps back: pixel 3 with
      // prediction 10 is stored as 249, and 249 + 10 = 259 gives 3 again.
      raw.push_back(static_cast<char>(row[x] - predicted));
    }
  }
  if (s.rawLengthChange < 0) raw.resize(raw.size() - static_cast<size_t>(-s.rawLengthChange));
  raw.append(static_cast<size_t>(std::max(0, s.rawLengthChange)), '\0');
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, s.width);
  put32(ihdr, s.height);
  // The braces make a string of five characters, zeros included; a string literal would end at its
  // first zero.
  ihdr += std::string{8, static_cast<char>(s.colourType), 0, 0, 0};
  chunk(png, "IHDR", ihdr);
  if (!s.extraChunk.empty()) chunk(png, s.extraChunk, "x");
  if (s.emptyFirstIdat) chunk(png, "IDAT", "");
  const std::string z = storedZlib(raw);
  // Rounded up, so that the stream never spills into more than idatParts chunks.
  const size_t part = (z.size() + s.idatParts - 1) / s.idatParts;
  for (size_t at = 0; at < z.size(); at += part) chunk(png, "IDAT", z.substr(at, part));
  chunk(png, "IEND", "");
  return png;
}

// The fixed seed gives the same pixels on every run. They take four bytes each; RGB tests cut the
// buffer down afterwards.
PngRecipe randomPicture(uint32_t w, uint32_t h, std::vector<uint8_t> filters, uint32_t seed) {
  PngRecipe s;
  s.width = w;
  s.height = h;
  s.filters = std::move(filters);
  std::mt19937 rng(seed);
  s.rgba.resize(size_t{w} * h * 4);
  for (uint8_t& b : s.rgba) b = static_cast<uint8_t>(rng());
  return s;
}

TEST(PngDirect, EveryThemePictureDecodesAsTheGeneralDecoderDoes) {
  size_t n = 0;
  for (std::string_view path : embeddedAssetPaths()) {
    if (!path.ends_with(".png")) continue;
    Result<std::string_view> bytes = embeddedAsset(path);
    ASSERT_TRUE(bytes.ok()) << path;
    int w = 0, h = 0;
    const std::optional<std::vector<uint8_t>> want = generalBgra(*bytes, w, h);
    ASSERT_TRUE(want) << path;
    const std::optional<BgraPicture> got = decodeRgbaPngDirect(*bytes);
    // Falling back is a failure here: theme pictures must be of the kind the direct decoder takes.
    ASSERT_TRUE(got) << path << " took the general decoder";
    EXPECT_EQ(got->width, w) << path;
    EXPECT_EQ(got->height, h) << path;
    EXPECT_TRUE(got->pixels == *want) << path;
    ++n;
  }
  // Without a minimum the test would pass if the loop found no pictures at all.
  EXPECT_GE(n, 38u);
}

TEST(PngDirect, EveryFilterAndChunkingMatchesTheGeneralDecoder) {
  struct Case {
    const char* name;
    PngRecipe recipe;
  };
  // Random bytes make the filter sums wrap. A row of 20000 pixels takes 80001 bytes with its
  // filter byte, more than the 65535 of one stored block, so rows cross block borders.
  std::vector<Case> cases = {
      {"one pixel, no filter", randomPicture(1, 1, {0}, 1)},
      {"sub", randomPicture(7, 3, {1}, 2)},
      {"up", randomPicture(7, 3, {2}, 3)},
      {"average", randomPicture(7, 3, {3}, 4)},
      {"paeth", randomPicture(7, 3, {4}, 5)},
      {"all filters row by row", randomPicture(33, 17, {0, 1, 2, 3, 4, 4, 3, 2, 1}, 6)},
      {"rows longer than a stored block", randomPicture(20000, 5, {4, 1, 3}, 7)},
  };
  // The 9 rows of 37 bytes make a stream of 344 bytes, split into 115, 115 and 114, which the
  // direct decoder has to join before inflating.
  Case split{"three IDAT chunks", randomPicture(9, 9, {2, 4}, 8)};
  split.recipe.idatParts = 3;
  cases.push_back(split);
  for (const Case& c : cases) {
    const std::string png = writePng(c.recipe);
    int w = 0, h = 0;
    const std::optional<std::vector<uint8_t>> want = generalBgra(png, w, h);
    ASSERT_TRUE(want) << c.name;
    const std::optional<BgraPicture> got = decodeRgbaPngDirect(png);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->width, w) << c.name;
    EXPECT_EQ(got->height, h) << c.name;
    EXPECT_TRUE(got->pixels == *want) << c.name;
  }
}

// What this path does not take goes to the general decoder, through the
// same decodePngRaster: it decodes what it can, with its own errors.
TEST(PngDirect, OtherFilesGoToTheGeneralDecoder) {
  struct Case {
    const char* name;
    PngRecipe recipe;
    bool generalDecodes;
  };
  PngRecipe rgb = randomPicture(4, 4, {0, 4}, 9);
  rgb.colourType = 2;
  rgb.bytesPerPixel = 3;
  rgb.rgba.resize(4 * 4 * 3);
  PngRecipe text = randomPicture(4, 4, {1}, 10);
  text.extraChunk = "tEXt";
  PngRecipe badFilter = randomPicture(4, 4, {5}, 11);
  PngRecipe shortRows = randomPicture(4, 4, {0}, 12);
  // Leaves 65 of the 68 bytes that four rows of 17 need.
  shortRows.rawLengthChange = -3;
  PngRecipe longRows = randomPicture(4, 4, {0}, 13);
  // Gives 73 bytes for the direct decoder's buffer of exactly 68, so it declines, while the
  // general decoder ignores the surplus.
  longRows.rawLengthChange = 5;
  const std::vector<Case> cases = {
      {"RGB", rgb, true},
      {"an ancillary chunk", text, true},
      {"an unknown filter byte", badFilter, false},
      {"rows cut short", shortRows, false},
      {"more bytes than rows", longRows, true},
  };
  for (const Case& c : cases) {
    const std::string png = writePng(c.recipe);
    EXPECT_FALSE(decodeRgbaPngDirect(png)) << c.name;
    int w = 0, h = 0;
    const std::optional<std::vector<uint8_t>> want = generalBgra(png, w, h);
    EXPECT_EQ(bool(want), c.generalDecodes) << c.name;
    Result<ThemeRaster> got = decodePngRaster(png);
    ASSERT_EQ(got.ok(), c.generalDecodes) << c.name;
    if (got.ok()) {
      EXPECT_TRUE(got->Pixels == *want) << c.name;
    }
  }
  // Cut anywhere, a theme picture is never taken by this path half-read.
  Result<std::string_view> bytes = embeddedAsset("assets/themes/integrated-glass-dock-speaker.png");
  ASSERT_TRUE(bytes.ok());
  // The cuts fall inside the signature, inside the header chunk, midway, and around the closing
  // IEND chunk. The last one removes a single byte, which leaves IEND shorter than the 12 bytes a
  // chunk needs.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{20}, bytes->size() / 2, bytes->size() - 13, bytes->size() - 1}) {
    EXPECT_FALSE(decodeRgbaPngDirect(bytes->substr(0, cut))) << cut;
  }
}

// The claimed rows come to 92001 × 23000 = 2116023000 bytes, just under INT_MAX. The direct
// decoder's size limit therefore lets them pass, and the inflate bound is what refuses them.
TEST(PngDirect, AHeaderLargerThanItsDataIsRefusedBeforeAllocating) {
  // 74 bytes claiming 23000 x 23000: the rows would take 2 GB.
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, 23000);
  put32(ihdr, 23000);
  ihdr += std::string{8, 6, 0, 0, 0};
  chunk(png, "IHDR", ihdr);
  // Two header bytes, five for the block, six of data and four of checksum make the 17 bytes the
  // error names. They can inflate to at most 17 × 1032 + 1024 = 18568 bytes.
  const std::string z = storedZlib(std::string(6, '\0'));
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  ASSERT_EQ(png.size(), 74u);
  EXPECT_FALSE(decodeRgbaPngDirect(png));
  Result<ThemeRaster> got = decodePngRaster(png);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "png decode: a 23000x23000 picture cannot come from 17 bytes of image data");
  // The same claim in another colour type and bit depth, which only the general decoder takes.
  png[8 + 8 + 8] = 1;
  // The colour type at offset 25 follows the bit depth at 24. At one bit a pixel the picture still
  // needs 66125000 bytes, far over the bound.
  png[8 + 8 + 9] = 0;
  EXPECT_EQ(decodePngRaster(png).error().text(),
            "png decode: a 23000x23000 picture cannot come from 17 bytes of image data");
  // At the bound a picture still decodes: 64 x 64 zero rows deflate to a few bytes.
  PngRecipe flat = randomPicture(64, 64, {0}, 1);
  std::fill(flat.rgba.begin(), flat.rgba.end(), 0);
  EXPECT_TRUE(decodePngRaster(writePng(flat)).ok());
}

TEST(PngDirect, AnEmptyFirstIdatDecodesAsWithoutIt) {
  // RGBA files suit the direct decoder and RGB files need the general one, so both routes meet the
  // empty chunk.
  for (const bool rgbaFile : {true, false}) {
    PngRecipe r = randomPicture(5, 3, {0, 1, 4}, 21);
    if (!rgbaFile) {
      r.colourType = 2;
      r.bytesPerPixel = 3;
      r.rgba.resize(5 * 3 * 3);
    }
    int w = 0, h = 0;
    const std::optional<std::vector<uint8_t>> want = generalBgra(writePng(r), w, h);
    ASSERT_TRUE(want);
    r.emptyFirstIdat = true;
    const std::string png = writePng(r);
    const PngForDecoder prepared = preparePngForDecoder(png);
    EXPECT_TRUE(prepared.refusal.empty());
    ASSERT_TRUE(prepared.withoutEmptyIdat);
    // Exactly the empty chunk is gone: four bytes each of length, type and CRC.
    EXPECT_EQ(prepared.withoutEmptyIdat->size(), png.size() - 12);
    Result<ThemeRaster> got = decodePngRaster(png);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_TRUE(got->Pixels == *want) << rgbaFile;
  }
}

// A picture whose compressed data uses a reserved distance code: stb takes it
// as a distance of zero and copies bytes it never wrote. Both paths give the
// same pixels every time, whatever the memory held before (the blocks freed
// here hold a pattern the allocator would otherwise hand back).
TEST(PngDirect, AReservedDistanceCodeDecodesTheSameEveryTime) {
  const std::optional<std::string> png = base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAI0lEQVR42mNc6ntKQtVgt2yusM49lmvK1Xo25eyLgD8DAPBhAAAJT9rzw0oAAAAA"
      "SUVORK5CYII=");
  ASSERT_TRUE(png);
  std::optional<std::vector<uint8_t>> first;
  for (int pattern : {0x00, 0xA5, 0x5A, 0xFF}) {
    std::vector<void*> dirty;
    for (size_t size : {size_t{24}, size_t{26}, size_t{32}, size_t{64}, size_t{256}, size_t{16384}, size_t{32768}}) {
      void* block = std::malloc(size);
      std::memset(block, pattern, size);
      dirty.push_back(block);
    }
    // Freed only after all are filled, so that the sizes occupy separate blocks instead of reusing
    // one.
    for (void* block : dirty) std::free(block);
    int w = 0, h = 0;
    const std::optional<std::vector<uint8_t>> general = generalBgra(*png, w, h);
    if (!first) first = general;
    // Compares the optionals, so decoding under one pattern and failing under another also counts
    // as a difference.
    EXPECT_EQ(general, first) << "memory held " << pattern;
    if (std::optional<BgraPicture> direct = decodeRgbaPngDirect(*png); direct && general) {
      EXPECT_TRUE(direct->pixels == *general) << "memory held " << pattern;
    }
  }
}

}  // namespace
}  // namespace tonvari::switcher
