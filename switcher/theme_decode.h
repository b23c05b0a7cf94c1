#pragma once
// Decoding the embedded theme pictures into straight-alpha rasters, and the
// integrated family's base face composed from its headset and speaker
// pictures. Nothing here keeps state of its own, so that the surface set
// (theme_surfaces.cpp) decodes pictures side by side on helper threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.h"
#include "switcher/theme_raster.h"

namespace tonvari::switcher {

// Where the theme pictures lie among the embedded files.
inline constexpr std::string_view kThemeFolder = "assets/themes/";

// Decodes a PNG file in memory to a straight-alpha raster.
Result<ThemeRaster> decodePngRaster(std::string_view bytes);
// An embedded picture by path; the integrated family's
// "assets/themes/<theme>-<base|speaker|headset>.png" is composed instead.
Result<ThemeRaster> decodeThemeRaster(std::string_view path);
// The integrated family's face of a state: the speaker and headset files as
// they are; the base is the headset picture with the speaker picture's
// columns from the join column on.
Result<ThemeRaster> composeSculptedTheme(std::string_view theme, std::string_view state);
// The base face joined from the decoded headset and speaker pictures (which
// must have the same size).
Result<ThemeRaster> composeSculptedBase(std::string_view theme, const ThemeRaster& headset, const ThemeRaster& speaker);
// The column where the base face changes from the headset picture (speaker
// button unlit) to the speaker picture (headset button unlit), for a picture
// `width` pixels wide: ⌊width / 2⌋ when that lies between the speaker button's
// right edge and the headset button's left edge, else the headset button's
// left edge, so that neither lit button shows on the base.
int32_t sculptedJoinColumn(std::string_view theme, int32_t width);

// "assets/themes/integrated-<theme>-<state>.png": the integrated family's
// headset and speaker pictures.
std::string integratedPicturePath(std::string_view theme, std::string_view state);
// The embedded file at `path` decoded as it is (no composing).
Result<ThemeRaster> decodeEmbeddedPicture(const std::string& path);
// The size both integrated pictures of a theme are, from their files'
// headers, before either is decoded; an error when they differ.
Result<std::pair<int32_t, int32_t>> integratedPictureSize(std::string_view theme);

}  // namespace tonvari::switcher
