#pragma once
// What the settings window paints, as a plan of draw operations in logical
// coordinates (the view executes it through one world transform of the
// surface's scale and scroll offsets), the look of the owner-drawn buttons
// and the colours of the child controls. Portable, so that tests check what
// would be painted.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/settings_surface.h"

namespace tonvari::settings_window {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

// The palette.
namespace colour {
inline constexpr Colour kPage{244, 247, 251};
inline constexpr Colour kCard{255, 255, 255};
inline constexpr Colour kNavy{16, 28, 48};
inline constexpr Colour kAccent{23, 105, 210};
inline constexpr Colour kPressed{29, 78, 216};
inline constexpr Colour kDisabledFill{226, 232, 240};
inline constexpr Colour kCardBorder{218, 226, 237};
inline constexpr Colour kSecondaryBorder{148, 163, 184};
inline constexpr Colour kDisabledBorder{203, 213, 225};
inline constexpr Colour kSlate{51, 65, 85};
inline constexpr Colour kCyan{24, 199, 217};
inline constexpr Colour kHeading{23, 37, 60};
inline constexpr Colour kSecondaryText{103, 120, 142};
inline constexpr Colour kBody{30, 41, 59};
inline constexpr Colour kHeaderText{191, 219, 254};
inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kPageButtonText{175, 195, 221};
inline constexpr Colour kDisabledText{100, 116, 139};
}  // namespace colour

// The three painting fonts, unscaled (the transform scales them).
enum class PaintFont : uint8_t { base, title, section };
struct FontSpec {
  int32_t height = 0;  // negative: character height
  int32_t weight = 400;
};
FontSpec paintFontSpec(PaintFont font);

// DrawTextW formats the plan uses.
inline constexpr uint32_t kTextSingleLine = 0x20;          // DT_SINGLELINE
inline constexpr uint32_t kTextCentre = 0x1 | 0x4 | 0x20;  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
inline constexpr uint32_t kTextEndEllipsis = 0x8000;       // DT_END_ELLIPSIS

// A picture of straight-alpha BGRA pixels, top-down.
struct SettingsRaster {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
};
// The picture laid over an opaque colour (the card behind the thumbnail), so
// that transparent corners show the card and not black; alpha 255 after.
SettingsRaster compositeOver(const SettingsRaster& picture, Colour background);

struct PaintOp {
  enum class Kind : uint8_t {
    fillClient,  // the whole client area in pixels, before the transform
    fill,        // a rectangle of one colour
    card,        // a white card with a 1-pixel border and 16 × 16 corners
    text,        // a text in a rectangle
    icon,        // the class icon, 28 × 28
    picture,     // a picture (already composited) stretched into the rectangle
  };
  Kind kind = Kind::fill;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Colour colour;
  PaintFont font = PaintFont::base;
  uint32_t format = kTextSingleLine;
  std::string text;
  std::shared_ptr<const SettingsRaster> picture;
  bool operator==(const PaintOp&) const = default;
};

// What the plan is made of.
struct PaintInputs {
  int page = 0;
  bool engineAvailable = false;
  bool storeVerified = false;
  std::string contextText;  // the header's context line
  double scale = 1.0;
  int32_t scrollX = 0;
  PixelRect client;  // the client area in pixels
  // The theme thumbnail of page 1, composited; null draws nothing.
  std::shared_ptr<const SettingsRaster> thumbnail;
};

// The version line of the title bar and of the header.
std::string settingsWindowTitle();  // "Tonvari 설정 v1.2.7 · 빌드 14"
std::string settingsHeaderTitle();  // "오디오 설정 v1.2.7 · 빌드 14"

std::vector<PaintOp> settingsPaintPlan(const PaintInputs& in);
// The cards of a page in logical coordinates (left, top, right, bottom).
struct CardRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<CardRect> pageCards(int page);

// The path of the theme thumbnail's picture for a theme row of 312 and the
// earset check box (320).
std::string thumbnailPath(int themeRow, bool earset);

// ---- owner-drawn buttons ---------------------------------------------------------
struct ButtonLook {
  Colour pen, brush, text;
  bool accentBar = false;  // the selected page button's cyan bar along the bottom
  bool focusRect = false;
  bool operator==(const ButtonLook&) const = default;
};
ButtonLook ownerButtonLook(int id, int currentPage, bool pressed, bool disabled, bool focused);

// ---- child control colours -----------------------------------------------------------
struct ControlColours {
  bool opaque = false;  // OPAQUE background with `background`, else TRANSPARENT
  Colour text;
  Colour background;
  Colour brush;  // the brush the window returns
  bool operator==(const ControlColours&) const = default;
};
// Edits (the status log included) are white and opaque; buttons and statics
// draw transparently over the brush of what lies beneath them: the card's
// white inside a card of the page, the page's grey outside.
ControlColours controlColours(const ControlEntry& control, const Box& box, int page);

// ---- the volume trackbars -------------------------------------------------------------
// A trackbar of page 0 paints itself (no theme, no ticks): a white client, a
// rail, the part up to the thumb's centre in the accent colour (grey while
// disabled) and a round knob with a dot. The shapes are rounded rectangles
// in device pixels of the trackbar, drawn in order.
struct RoundShape {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Colour fill, border;
  int32_t corner = 0;
  bool operator==(const RoundShape&) const = default;
};
inline constexpr Colour kTrackRail{229, 235, 244};
inline constexpr Colour kTrackDisabled{195, 205, 220};
// `width`, `height`: the trackbar's client size; `thumbLeft`, `thumbRight`:
// the thumb's rectangle as the trackbar places it.
std::vector<RoundShape> volumeTrackShapes(int32_t width, int32_t height, int32_t thumbLeft, int32_t thumbRight,
                                          bool enabled);

}  // namespace tonvari::settings_window
