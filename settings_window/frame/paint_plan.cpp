/*
 * Turns the state of the settings window into an ordered list of drawing operations, and works out
 * button looks, child colours and trackbar shapes. settingsPaintPlan lays down the client fill and
 * the header, then hands the list to one page painter; later operations cover earlier ones, so
 * cards go in before the text on them. pageCards supplies card geometry to two of the page
 * painters and to controlColours, which keeps child backgrounds in step with the cards. Results
 * depend only on the arguments and constant tables.
 */
#include "settings_window/frame/paint_plan.h"

#include <algorithm>
#include <cmath>

#include "core/version.h"
#include "support/format.h"

namespace tonvari::settings_window {
namespace {

using K = PaintOp::Kind;

// The four numbers are edges, not a position and a size. The format starts as a single line, and a
// caller that needs more adds flags to the result.
PaintOp textOp(int32_t l, int32_t t, int32_t r, int32_t b, std::string text, PaintFont font, Colour c) {
  PaintOp op;
  op.kind = K::text;
  op.left = l;
  op.top = t;
  op.right = r;
  op.bottom = b;
  op.text = std::move(text);
  op.font = font;
  op.colour = c;
  op.format = kTextSingleLine;
  return op;
}

// Text, font and picture keep their defaults; the picture caller attaches its pixels afterwards.
PaintOp rectOp(K kind, int32_t l, int32_t t, int32_t r, int32_t b, Colour c) {
  PaintOp op;
  op.kind = kind;
  op.left = l;
  op.top = t;
  op.right = r;
  op.bottom = b;
  op.colour = c;
  return op;
}

PaintOp cardOp(const CardRect& c) { return rectOp(K::card, c.left, c.top, c.right, c.bottom, colour::kCard); }

void heading(std::vector<PaintOp>& ops, int32_t l, int32_t t, int32_t r, int32_t b, std::string text) {
  ops.push_back(textOp(l, t, r, b, std::move(text), PaintFont::section, colour::kHeading));
}
void secondary(std::vector<PaintOp>& ops, int32_t l, int32_t t, int32_t r, int32_t b, std::string text) {
  ops.push_back(textOp(l, t, r, b, std::move(text), PaintFont::base, colour::kSecondaryText));
}

void paintDevicePage(std::vector<PaintOp>& ops) {
  heading(ops, 35, 114, 205, 138, "장치 · 볼륨");
  secondary(ops, 205, 116, 920, 138, "세 모드의 출력·입력·볼륨·음소거를 한 화면에서 편집합니다.");
  for (int i = 0; i < 3; ++i) {
    // Each column is 286 wide with a gap of 10, so the cards start at 30, 326 and 622.
    const int32_t f = 296 * i;
    // These edges repeat the first three cards of pageCards(0), which controlColours reads. Change
    // both together, or controls get a background that does not match the card drawn here.
    ops.push_back(cardOp({30 + f, 140, 316 + f, 522}));
    ops.push_back(textOp(44 + f, 150, 78 + f, 174, format("0%d", i + 1), PaintFont::section, colour::kAccent));
    heading(ops, 80 + f, 150, 300 + f, 174, std::string(kCardLabels[i]));
    for (int j = 0; j < 2; ++j) {
      // The input block repeats the output block 156 lower: the device label moves from 178 to
      // 334.
      const int32_t r = 156 * j;
      const std::string word = j == 0 ? "출력" : "입력";
      secondary(ops, 44 + f, 178 + r, 302 + f, 196 + r, word + " 장치");
      secondary(ops, 44 + f, 226 + r, 182 + f, 246 + r, word + " 볼륨");
      secondary(ops, 282 + f, 246 + r, 302 + f, 272 + r, "%");
      secondary(ops, 44 + f, 276 + r, 98 + f, 302 + r, "음소거");
    }
  }
  ops.push_back(cardOp({30, 534, 920, 604}));
  secondary(ops, 388, 574, 905, 598, "스피커 테스트와 마이크 확인은 설정을 저장하지 않습니다.");
}

void paintSwitcherPage(std::vector<PaintOp>& ops, const PaintInputs& in) {
  heading(ops, 35, 114, 160, 138, "전환 창");
  secondary(ops, 150, 116, 700, 138, "시작 모드와 전환 창의 위치·크기·디자인을 설정합니다.");
  // Pushed before the labels below, which would otherwise be hidden under the white cards.
  for (const CardRect& c : pageCards(1)) ops.push_back(cardOp(c));
  heading(ops, 50, 148, 300, 172, "전환 창 표시");
  heading(ops, 645, 148, 905, 172, "동작 옵션");
  secondary(ops, 50, 444, 165, 472, "시작 모드 보호");
  const struct {
    int32_t y;
    const char* label;
  } rows[] = {{172, "디자인"}, {292, "전환 창 위치"}, {326, "창 크기"}, {360, "스피커 버튼 장치"}, {394, "시작 모드"}};
  for (const auto& row : rows) secondary(ops, 50, row.y, 160, row.y + 24, row.label);
  // A missing or empty picture leaves the area as bare card. compositeOver returns an empty raster
  // for a short pixel buffer, which ends here as well.
  if (in.thumbnail && !in.thumbnail->bgra.empty()) {
    if (std::optional<FitRect> fit = fitThumbnail(70, 205, 570, 279, in.thumbnail->width, in.thumbnail->height)) {
      PaintOp op = rectOp(K::picture, fit->x, fit->y, fit->x + fit->w, fit->y + fit->h, colour::kCard);
      // Shares the pixels with the caller, so building a plan on each paint does not copy them.
      op.picture = in.thumbnail;
      ops.push_back(std::move(op));
    }
  }
}

void paintSavePage(std::vector<PaintOp>& ops, const PaintInputs& in) {
  heading(ops, 35, 114, 180, 138, "적용 · 저장");
  secondary(ops, 175, 116, 905, 138, "현재 적용 범위를 확인하고 독립 실행 또는 매장 관리 방식에 맞게 저장합니다.");
  // The indexing below needs two cards for page 2.
  const std::vector<CardRect> cards = pageCards(2);
  ops.push_back(cardOp(cards[0]));
  secondary(ops, 50, 201, 170, 225, "같이 적용할 자리");
  ops.push_back(cardOp(cards[1]));
  heading(ops, 50, 312, 190, 336, "현재 적용 설정");
  heading(ops, 500, 312, 880, 336,
          in.engineAvailable ? "매장 관리 프로그램 있음 · 서버 저장 시 연결 확인" : "독립 실행 · 이 PC에 저장");
}

}  // namespace

// Base leaves the switch and takes the final return, which also serves a value outside the enum.
FontSpec paintFontSpec(PaintFont font) {
  switch (font) {
    case PaintFont::title: return FontSpec{-18, 600};
    case PaintFont::section: return FontSpec{-14, 600};
    case PaintFont::base: break;
  }
  return FontSpec{-13, 400};
}

SettingsRaster compositeOver(const SettingsRaster& picture, Colour bg) {
  SettingsRaster out;
  out.width = picture.width;
  out.height = picture.height;
  // Negative sizes become 0 before the cast, as a negative number would turn into a huge size_t.
  const size_t n = static_cast<size_t>(std::max(picture.width, 0)) * static_cast<size_t>(std::max(picture.height, 0));
  // Four bytes are needed per pixel. A shorter buffer gives an empty 0 × 0 raster, so the loop
  // does not read past its end.
  if (picture.bgra.size() < n * 4) return SettingsRaster{};
  out.bgra.resize(n * 4);
  // Stored blue first, to line up with the byte order of the pixels.
  const uint8_t under[3] = {bg.b, bg.g, bg.r};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &picture.bgra[i * 4];
    uint8_t* o = &out.bgra[i * 4];
    const uint32_t a = p[3];
    // Adding 127 rounds to nearest. Black at alpha 128 over white gives (0 + 255 * 127 + 127) /
    // 255 = 127; alpha 255 keeps the picture's value and alpha 0 gives the background's.
    for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((p[c] * a + under[c] * (255 - a) + 127) / 255);
    o[3] = 255;
  }
  return out;
}

std::string settingsWindowTitle() { return format("Tonvari 설정 v%s · 빌드 %d", kProductVersion, kBuildNumber); }
std::string settingsHeaderTitle() { return format("오디오 설정 v%s · 빌드 %d", kProductVersion, kBuildNumber); }

std::vector<CardRect> pageCards(int page) {
  switch (page) {
    case 0: return {{30, 140, 316, 522}, {326, 140, 612, 522}, {622, 140, 908, 522}, {30, 534, 920, 604}};
    case 1: return {{30, 140, 610, 425}, {625, 140, 920, 425}};
    case 2: return {{30, 140, 920, 284}, {30, 302, 920, 421}};
    // With no cards, controlColours finds nothing beneath a control and uses the page colour.
    default: return {};
  }
}

std::string thumbnailPath(int themeRow, bool earset) {
  const std::span<const OptionRow> rows = themeOptions();
  // A row outside the table, such as -1 for no selection, falls back to the first theme. The sign
  // is tested before the cast, and the fallback needs a table with at least one row.
  const std::string_view key = themeRow >= 0 && static_cast<size_t>(themeRow) < rows.size() ? rows[themeRow].key
                                                                                            : rows[0].key;
  if (earset) return format("assets/themes/earset3-%s-base.png", key);
  return format("assets/themes/%s-base.png", key);
}

std::vector<PaintOp> settingsPaintPlan(const PaintInputs& in) {
  std::vector<PaintOp> ops;
  ops.push_back(rectOp(K::fillClient, in.client.x, in.client.y, in.client.x + in.client.w, in.client.y + in.client.h,
                       colour::kPage));
  // The header band spans the visible width whatever the scroll offset.
  const double scale = in.scale > 0 ? in.scale : 1.0;
  // Pixels are turned into logical units and rounded up, so the band reaches the last partly
  // covered unit: a client 940 wide scrolled by 100 at scale 1.5 gives 1040 / 1.5, so 694. The max
  // below keeps the band at least as wide as the layout.
  const int32_t visibleRight = static_cast<int32_t>(std::ceil((in.client.w + in.scrollX) / scale));
  ops.push_back(rectOp(K::fill, 0, 0, std::max(visibleRight, kLogicalWidth), 60, colour::kNavy));
  ops.push_back(rectOp(K::icon, 20, 14, 48, 42, colour::kNavy));
  ops.push_back(textOp(60, 9, 570, 34, settingsHeaderTitle(), PaintFont::title, colour::kWhite));
  PaintOp context = textOp(60, 37, 925, 57, in.contextText, PaintFont::base, colour::kHeaderText);
  // The context line comes from the caller and can be any length, so it ends in an ellipsis when
  // it does not fit.
  context.format |= kTextEndEllipsis;
  ops.push_back(std::move(context));
  std::string engine = "독립 실행 · 이 PC에 저장";
  // storeVerified counts only when the engine is available; without it the standalone text stays.
  if (in.engineAvailable) {
    engine = in.storeVerified ? "매장 서버 연결 확인 · 이 PC에 저장 가능"
                              : "매장 관리 프로그램 있음 · 서버 연결 미확인";
  }
  ops.push_back(textOp(580, 10, 925, 34, std::move(engine), PaintFont::base, colour::kHeaderText));
  switch (in.page) {
    case 1: paintSwitcherPage(ops, in); break;
    case 2: paintSavePage(ops, in); break;
    // Page 0 and any number other than 1 or 2 draw the device page.
    default: paintDevicePage(ops); break;
  }
  return ops;
}

// Later tests override earlier ones, so disabled wins over pressed, and pressed over the button's
// own colours. Those two replace only pen, brush and text, so a selected page button keeps its
// accent bar and focus carries through.
ButtonLook ownerButtonLook(int id, int currentPage, bool pressed, bool disabled, bool focused) {
  ButtonLook look{colour::kAccent, colour::kAccent, colour::kWhite, false, focused};
  const bool pageButton = id == ids::kPageDevices || id == ids::kPageSwitcher || id == ids::kPageSave;
  if (pageButton) look = ButtonLook{colour::kSlate, colour::kNavy, colour::kPageButtonText, false, focused};
  // The page number is the id's distance from kPageDevices, so the page button ids must follow
  // page order without gaps.
  if (pageButton && id - ids::kPageDevices == currentPage) {
    look = ButtonLook{colour::kAccent, colour::kAccent, colour::kWhite, true, focused};
  }
  if (id == ids::kRescan || id == ids::kRuleOverview) {
    look = ButtonLook{colour::kSecondaryBorder, colour::kCard, colour::kBody, false, focused};
  }
  if (pressed) {
    look.pen = look.brush = colour::kPressed;
    look.text = colour::kWhite;
  }
  if (disabled) {
    look.pen = colour::kDisabledBorder;
    look.brush = colour::kDisabledFill;
    look.text = colour::kDisabledText;
  }
  return look;
}

// Only the top 30 units of the height count towards the centre, because a combo box's height
// includes its drop-down list. A box at y 196 with height 160 is tested at 211, on its visible
// field, rather than at 276.
ControlColours controlColours(const ControlEntry& control, const Box& box, int page) {
  if (control.cls == ControlClass::edit) return ControlColours{true, colour::kBody, colour::kCard, colour::kCard};
  // Whether the control lies on a card: its centre inside one of the page's cards.
  const int32_t cx = box.x + box.w / 2, cy = box.y + std::min(box.h, 30) / 2;
  bool onCard = false;
  for (const CardRect& c : pageCards(page)) {
    // Right and bottom edges are outside the card, as with Windows rectangles.
    if (cx >= c.left && cx < c.right && cy >= c.top && cy < c.bottom) onCard = true;
  }
  const Colour under = onCard ? colour::kCard : colour::kPage;
  return ControlColours{false, colour::kBody, under, under};
}

// The order matters: the rail, the filled part over it, the knob over both, and the dot on top.
// Knob and dot have corners as large as their sides, 17 and 7, which makes them round.
std::vector<RoundShape> volumeTrackShapes(int32_t width, int32_t height, int32_t thumbLeft, int32_t thumbRight,
                                          bool enabled) {
  const Colour c = enabled ? colour::kAccent : kTrackDisabled;
  const int32_t cy = height / 2;
  // The filled part ends at the thumb's centre and the knob is built around it: a thumb from 40 to
  // 50 gives x = 45, a knob from 37 to 54 and a dot from 42 to 49.
  const int32_t x = (thumbLeft + thumbRight) / 2;
  return {
      {8, cy - 3, width - 8, cy + 3, kTrackRail, kTrackRail, 6},
      {8, cy - 3, x, cy + 3, c, c, 6},
      {x - 8, cy - 8, x + 9, cy + 9, colour::kWhite, c, 17},
      {x - 3, cy - 3, x + 4, cy + 4, c, c, 7},
  };
}

}  // namespace tonvari::settings_window
