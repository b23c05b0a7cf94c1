/*
 * Turns PNG bytes into BGRA rasters and builds the one integrated face that has no file of its
 * own, the base. decodeThemeRaster sends integrated names to composeSculptedTheme and looks up
 * other paths among the embedded files; both routes end in decodePngRaster. Composing decodes two
 * pictures, requires equal sizes and splices them at the column sculptedJoinColumn picks. The
 * first failure ends the work and comes back as the Result's error.
 */
#include "switcher/theme_decode.h"

#include <algorithm>
#include <optional>

#include <stb/stb_image.h>

#include "switcher/embedded_assets.h"
#include "switcher/geometry.h"
#include "switcher/png_direct.h"

namespace tonvari::switcher {

// Tries the direct reader first and moves its pixels into the raster; what that reader declines
// goes through preparation and then stb_image.
Result<ThemeRaster> decodePngRaster(std::string_view bytes) {
  if (std::optional<BgraPicture> direct = decodeRgbaPngDirect(bytes)) {
    return themeRasterOf(direct->width, direct->height, std::move(direct->pixels));
  }
  PngForDecoder prepared = preparePngForDecoder(bytes);
  if (!prepared.refusal.empty()) return Error(prepared.refusal);
  // The view may now point into `prepared`, which therefore has to stay alive until stb_image has
  // read the bytes.
  if (prepared.withoutEmptyIdat) bytes = *prepared.withoutEmptyIdat;
  int w = 0, h = 0, channels = 0;
  // stb_image takes the length as an int, so a larger size must be refused before the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Error("png decode: file too large");
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &w, &h, &channels, 4);
  if (rgba == nullptr) {
    const char* why = stbi_failure_reason();
    return Error(std::string("png decode: ") + (why != nullptr ? why : "unknown error"));
  }
  ThemeRaster r = makeThemeRaster(w, h);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  uint8_t* out = r.Pixels.data();
  // stb_image delivers R, G, B, A while the raster holds B, G, R, A: bytes 0 and 2 of each pixel
  // trade places, green and alpha stay.
  for (size_t i = 0; i < n; ++i) {
    out[4 * i + 0] = rgba[4 * i + 2];
    out[4 * i + 1] = rgba[4 * i + 1];
    out[4 * i + 2] = rgba[4 * i + 0];
    out[4 * i + 3] = rgba[4 * i + 3];
  }
  stbi_image_free(rgba);
  return r;
}

Result<ThemeRaster> decodeThemeRaster(std::string_view path) {
  if (path.starts_with(kThemeFolder) && path.ends_with(".png")) {
    std::string_view stem = path.substr(kThemeFolder.size(), path.size() - kThemeFolder.size() - 4);
    for (std::string_view state : {"base", "speaker", "headset"}) {
      // At least one theme character and the dash must precede the state, which also keeps the
      // subtraction below from wrapping. "glass-dock-base" has 15 characters, so the theme is the
      // first 10 and stem[10] is the dash.
      if (stem.size() <= state.size() + 1 || !stem.ends_with(state)) continue;
      std::string_view theme = stem.substr(0, stem.size() - state.size() - 1);
      if (stem[theme.size()] == '-' && isIntegratedTheme(theme)) return composeSculptedTheme(theme, state);
    }
  }
  Result<std::string_view> bytes = embeddedAsset(path);
  if (!bytes.ok()) return bytes.error();
  return decodePngRaster(*bytes);
}

int32_t sculptedJoinColumn(std::string_view theme, int32_t width) {
  // The pictures are drawn in design units; a picture of another width is
  // taken as the same face scaled.
  const double k = static_cast<double>(width) / 620;
  // The cast drops the fraction: at width 341, k is 0.55 and design column 288 becomes 158.
  const auto column = [k](int32_t design) { return static_cast<int32_t>(design * k); };
  const int32_t speakerRight = column(sculptedBounds(theme, kSpeakerControl).right);
  const int32_t headsetLeft = column(sculptedBounds(theme, kHeadsetControl).left);
  const int32_t half = width / 2;
  // At width 620 gaming-deck's headset edge, 288, lies left of the middle, 310, so this test fails
  // and the join is 288.
  if (half >= speakerRight && half <= headsetLeft) return half;
  return std::clamp(headsetLeft, 0, width);
}

Result<ThemeRaster> composeSculptedBase(std::string_view theme, const ThemeRaster& headset,
                                        const ThemeRaster& speaker) {
  if (speaker.Width != headset.Width || speaker.Height != headset.Height) {
    return Error("integrated pictures of " + std::string(theme) + " differ in size");
  }
  // Starting from a full copy leaves both inputs untouched; only the right part of each row is
  // then overwritten.
  ThemeRaster out = headset;
  const size_t stride = static_cast<size_t>(out.Width) * 4;
  // Byte offset of the join within a row. The join never exceeds the width, so `from` stays within
  // `stride`; at join 288 and width 620, bytes 1152 to 2479 come from the speaker picture.
  const size_t from = static_cast<size_t>(sculptedJoinColumn(theme, out.Width)) * 4;
  for (int32_t y = 0; y < out.Height; ++y) {
    const size_t row = static_cast<size_t>(y) * stride;
    std::copy(speaker.Pixels.begin() + static_cast<ptrdiff_t>(row + from),
              speaker.Pixels.begin() + static_cast<ptrdiff_t>(row + stride),
              out.Pixels.begin() + static_cast<ptrdiff_t>(row + from));
  }
  return out;
}

std::string integratedPicturePath(std::string_view theme, std::string_view state) {
  return std::string(kThemeFolder) + "integrated-" + std::string(theme) + "-" + std::string(state) + ".png";
}

Result<ThemeRaster> decodeEmbeddedPicture(const std::string& path) {
  Result<std::string_view> bytes = embeddedAsset(path);
  if (!bytes.ok()) return bytes.error();
  return decodePngRaster(*bytes);
}

Result<ThemeRaster> composeSculptedTheme(std::string_view theme, std::string_view state) {
  // Any other state is taken as a file name, so an unknown one ends in the lookup's error.
  if (state != "base") return decodeEmbeddedPicture(integratedPicturePath(theme, state));
  Result<ThemeRaster> headset = decodeEmbeddedPicture(integratedPicturePath(theme, "headset"));
  if (!headset.ok()) return headset.error();
  Result<ThemeRaster> speaker = decodeEmbeddedPicture(integratedPicturePath(theme, "speaker"));
  if (!speaker.ok()) return speaker.error();
  return composeSculptedBase(theme, *headset, *speaker);
}

Result<std::pair<int32_t, int32_t>> integratedPictureSize(std::string_view theme) {
  std::optional<std::pair<int32_t, int32_t>> sizes[2];
  for (size_t i = 0; i < 2; ++i) {
    Result<std::string_view> bytes = embeddedAsset(integratedPicturePath(theme, i == 0 ? "headset" : "speaker"));
    if (!bytes.ok()) return bytes.error();
    sizes[i] = pngDimensions(*bytes);
    if (!sizes[i]) return decodePngRaster(*bytes).error();  // says why, as decoding would
  }
  if (*sizes[0] != *sizes[1]) return Error("integrated pictures of " + std::string(theme) + " differ in size");
  return *sizes[0];
}

}  // namespace tonvari::switcher
