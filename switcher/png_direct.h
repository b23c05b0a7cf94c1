#pragma once
// PNG files of 8-bit RGBA without interlacing, the kind every theme picture
// is, decoded into one buffer: the filtered rows are inflated into the
// buffer of the picture, unfiltered there in place and turned into BGRA.
// The general decoder holds the inflated rows, the picture and then the
// BGRA copy, three buffers of the picture's size, each of them new memory
// the system has to hand out page by page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonvari::switcher {

struct BgraPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // rows top-down, B G R A
};

// nullopt when the file is of another kind, holds chunks other than IHDR,
// IDAT and IEND, or does not inflate to exactly its rows: the caller gives
// it to the general decoder, which decodes it or says why it cannot.
std::optional<BgraPicture> decodeRgbaPngDirect(std::string_view bytes);

// A PNG file made ready for the general decoder. `refusal` is a text when the
// header claims a picture that the compressed rows cannot inflate to (deflate
// gives at most 1032 bytes a byte): such a file is refused before anything
// of the claimed size is allocated. `withoutEmptyIdat` is the file with its
// empty IDAT chunks left out when it holds any before its first rows (the
// general decoder copies them from a null buffer); the rows stay the same.
// Files that are no PNG or are cut short are left for the decoder to judge.
struct PngForDecoder {
  std::string refusal;
  std::optional<std::string> withoutEmptyIdat;
};
PngForDecoder preparePngForDecoder(std::string_view bytes);

// The width and height in a PNG file's header, or nullopt when the file does
// not start with a PNG signature and a header.
std::optional<std::pair<int32_t, int32_t>> pngDimensions(std::string_view bytes);

}  // namespace tonvari::switcher
