// contact_sheet OUT.png: every face of the switcher in one picture, for review.
//
// For each theme, in its own family layout and in the earset layout, and for
// each size, the tool loads the surfaces the way the switcher does, builds the
// presented bitmap of every state (the scaled raster of the mode plus the
// state marks: the sculpted overlay's lock plate and status band on the
// integrated themes) and lays it over a checkerboard, so that translucent and
// click-through pixels show. The Windows build draws the overlay's text and
// lock glyph with GDI (run it under Wine with the Korean font mapped, see
// tools/contact_sheet/run.sh); the native build has no ink layer and shows the
// plates alone.
//
// Prints "wrote OUT WIDTHxHEIGHT faces=N ink=gdi|none" on success; exits 1 on
// any failure (the diagnostic log, OUT.log, is then kept beside the picture).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>

#include "config/config.h"
#include "core/diagnostic_log.h"
#include "support/paths.h"
#include "support/utf.h"
#include "switcher/face.h"
#include "switcher/geometry.h"
#include "switcher/overlay.h"
#include "switcher/theme_surfaces.h"
#include "tools/contact_sheet/contact_sheet.h"

namespace tonvari::switcher {
namespace {

// ---- the presented bitmap ------------------------------------------------------

// What the switcher shows in one cell: the current mode, the status label's
// text, the lock setting and the busy flag.
struct SheetCell {
  std::string_view name;
  std::string_view mode;
  std::string_view status;
  bool locked = false;
  bool busy = false;
};

// Family layout: the integrated themes also show the lock and busy marks.
constexpr SheetCell kFamilyStates[] = {
    {"base", "", "READY", false, false},
    {"speaker", "speaker", "일반 스피커 사용 중", false, false},
    {"headset", "headset", "헤드셋 사용 중", false, false},
    {"speaker, locked", "speaker", "일반 스피커 사용 중", true, false},
    {"speaker, busy", "speaker", "일반 스피커 사용 중", false, true},
};
constexpr SheetCell kEarsetStates[] = {
    {"base", "", "READY", false, false},
    {"speaker", "speaker", "일반 스피커 사용 중", false, false},
    {"headset", "headset", "헤드셋 사용 중", false, false},
    {"earset", "earset", "이어셋 사용 중", false, false},
};
constexpr size_t kMaxColumns = 5;

// ---- the sheet -----------------------------------------------------------------

constexpr int32_t kMargin = 24;
constexpr int32_t kGap = 20;
constexpr int32_t kTitleHeight = 40;
constexpr int32_t kHeaderHeight = 36;
constexpr int32_t kLabelHeight = 22;
constexpr int32_t kSquare = 8;

struct Sheet {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight RGBA, opaque

  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y) {
      for (int32_t x = std::max(x0, 0); x < std::min(x1, width); ++x) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
      }
    }
  }

  // ASCII text in the built-in bitmap font, `zoom` sheet pixels a font pixel.
  void text(int32_t x, int32_t y, std::string_view s, int32_t zoom, uint8_t grey) {
    std::string t(s);
    static std::vector<unsigned char> vertices(1 << 18);
    const int quads = stb_easy_font_print(0, 0, t.data(), nullptr, vertices.data(), static_cast<int>(vertices.size()));
    for (int q = 0; q < quads; ++q) {
      const float* v0 = reinterpret_cast<const float*>(&vertices[static_cast<size_t>(q) * 64]);
      const float* v2 = reinterpret_cast<const float*>(&vertices[static_cast<size_t>(q) * 64 + 32]);
      fill(x + static_cast<int32_t>(v0[0] * zoom), y + static_cast<int32_t>(v0[1] * zoom),
           x + static_cast<int32_t>(v2[0] * zoom), y + static_cast<int32_t>(v2[1] * zoom), grey, grey, grey);
    }
  }

  // The premultiplied face over a checkerboard.
  void face(int32_t x0, int32_t y0, Size win, const std::vector<uint8_t>& px) {
    for (int32_t y = 0; y < win.height; ++y) {
      for (int32_t x = 0; x < win.width; ++x) {
        const int32_t sx = x0 + x, sy = y0 + y;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
        const bool light = ((x / kSquare) + (y / kSquare)) % 2 == 0;
        const unsigned bg = light ? 204 : 153;
        const uint8_t* f = &px[(static_cast<size_t>(y) * static_cast<size_t>(win.width) + static_cast<size_t>(x)) * 4];
        uint8_t* p = &rgba[(static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)) * 4];
        const unsigned a = f[3];
        p[0] = static_cast<uint8_t>(std::min(255u, f[2] + bg * (255 - a) / 255));
        p[1] = static_cast<uint8_t>(std::min(255u, f[1] + bg * (255 - a) / 255));
        p[2] = static_cast<uint8_t>(std::min(255u, f[0] + bg * (255 - a) / 255));
        p[3] = 255;
      }
    }
  }
};

struct Block {
  std::string_view theme;
  bool earset = false;
};

std::vector<Block> blocks() {
  std::vector<Block> out;
  for (const ConfigOption& t : themeOptions) {
    out.push_back({t.key, false});
    out.push_back({t.key, true});
  }
  return out;
}

std::span<const SheetCell> statesOf(const Block& b) {
  if (b.earset) return kEarsetStates;
  if (isIntegratedTheme(b.theme)) return kFamilyStates;
  return std::span<const SheetCell>(kFamilyStates, 3);  // the plain family shows no lock or status marks
}

FaceLayout layoutOf(const Block& b, std::string_view size) {
  return FaceLayout{std::string(b.theme), scaleForSize(size), b.earset, false};
}

int32_t blockHeight(const Block& b) {
  int32_t h = kHeaderHeight;
  for (const ConfigOption& size : sizeOptions) {
    h += kLabelHeight + switcherDimensionsFor(layoutOf(b, size.key)).height + kGap;
  }
  return h;
}

std::string cellLabel(const SheetCell& st, std::string_view size, Size win) {
  return std::string(st.name) + "  " + std::string(size) + " " + std::to_string(win.width) + "x" +
         std::to_string(win.height);
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

int runContactSheet(const std::vector<std::string>& args, std::shared_ptr<SculptedInkLayer> inkLayer, const char* ink) {
  if (args.size() != 2 || args[1].empty() || args[1][0] == '-') {
    std::fprintf(stderr, "usage: contact_sheet OUT.png\n");
    return 2;
  }
  const std::string& out = args[1];
  const std::string logPath = out + ".log";
  core::setDiagnosticLogPathForTesting(logPath);
  ThemeMemo memo;
  SculptedOverlayCache overlay;
  std::shared_ptr<ThemeSurfaceSet> set;

  int32_t columnWidth = 0;
  const std::vector<Block> all = blocks();
  for (const Block& b : all) {
    for (const ConfigOption& size : sizeOptions) {
      columnWidth = std::max(columnWidth, switcherDimensionsFor(layoutOf(b, size.key)).width);
    }
  }
  Sheet sheet;
  const auto columns = static_cast<int32_t>(kMaxColumns);
  sheet.width = 2 * kMargin + columns * columnWidth + (columns - 1) * kGap;
  sheet.height = 2 * kMargin + kTitleHeight;
  for (const Block& b : all) sheet.height += blockHeight(b);
  sheet.rgba.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 4, 0);
  sheet.fill(0, 0, sheet.width, sheet.height, 38, 40, 46);
  sheet.text(kMargin, kMargin, std::string("Tonvari switcher faces   ink: ") + ink, 3, 240);

  int faces = 0;
  int32_t y = kMargin + kTitleHeight;
  for (const Block& b : all) {
    const bool integrated = isIntegratedTheme(b.theme);
    const std::string header = std::string(b.theme) + "   " +
                               (b.earset     ? "earset layout"
                                : integrated ? "integrated layout"
                                             : "plain layout");
    sheet.text(kMargin, y + 8, header, 3, 250);
    y += kHeaderHeight;
    for (const ConfigOption& size : sizeOptions) {
      const FaceLayout face = layoutOf(b, size.key);
      const Size win = switcherDimensionsFor(face);
      Result<std::shared_ptr<ThemeSurfaceSet>> loaded = loadThemeSurfaceSet(set, b.theme, b.earset, win.width,
                                                                            win.height);
      if (!loaded.ok()) {
        std::fprintf(stderr, "contact_sheet: %s%s did not load: %s\n", std::string(b.theme).c_str(),
                     b.earset ? " (earset layout)" : "", loaded.error().text().c_str());
        return 1;
      }
      if (*loaded != set) {
        memo.clear();
        overlay.clear();
        set = *loaded;
      }
      int32_t x = kMargin;
      for (const SheetCell& st : statesOf(b)) {
        sheet.text(x, y + 4, cellLabel(st, size.key, win), 2, 200);
        const FaceState shown{std::string(st.mode), std::string(st.status), st.busy, st.locked};
        const Face presented = composeSwitcherFace(*set, face, shown, FaceCaches{memo, overlay, inkLayer.get()});
        sheet.face(x, y + kLabelHeight, win, presented.pixels);
        x += columnWidth + kGap;
        ++faces;
      }
      y += kLabelHeight + win.height + kGap;
    }
  }

  std::string png;
  // One row filter for the whole picture: trying all five per row costs more
  // time than it saves bytes on a sheet of this size.
  stbi_write_force_png_filter = 1;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (stbi_write_png_to_func(append, &png, sheet.width, sheet.height, 4, sheet.rgba.data(), sheet.width * 4) == 0) {
    std::fprintf(stderr, "contact_sheet: could not encode the picture\n");
    return 1;
  }
  if (!writeFile(out, png)) {
    std::fprintf(stderr, "contact_sheet: could not write %s\n", out.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::remove(pathFromUtf8(logPath), ec);
  std::printf("wrote %s %dx%d faces=%d ink=%s\n", out.c_str(), sheet.width, sheet.height, faces, ink);
  return 0;
}

}  // namespace tonvari::switcher
