// switcher_face_probe CONFIG MODE BUSY STATUS VERB...: the switcher's face as
// the program composes it for the configuration file CONFIG (missing: the
// defaults) and the face state (MODE, BUSY 0/1, STATUS), for the window tests
// to compare with the screen. Verbs, each printing lines:
//   placement      "X Y W H": where the window goes on this system's work area
//   at X Y...      "X Y B G R A" of the premultiplied face at each point
//   pick           "NAME X Y B G R A" for points the tests click or check:
//                  clear (alpha 0), faint (1 to 23, when the face has one),
//                  partial (24 to 254), plain (alpha 255 inside a 7x7 block
//                  of alpha 255 that touches no control), then "sample"
//                  points on a 6x4 grid
//   control ID     "X Y": the centre of a control's rectangle
// Exit code 0, or 1 with a message on stderr.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/win32/win32_support.h"
#include "switcher/face.h"
#include "switcher/geometry.h"
#include "switcher/overlay_ink_win.h"
#include "switcher/theme_surfaces.h"

using namespace tonvari;
using namespace tonvari::switcher;

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "switcher_face_probe: %s\n", why.c_str());
  return 1;
}

struct Probe {
  Config config;
  FaceLayout layout;
  Face face;

  uint8_t alpha(int x, int y) const { return face.pixels[(static_cast<size_t>(y) * face.width + x) * 4 + 3]; }
  void print(const char* name, int x, int y) const {
    const uint8_t* p = &face.pixels[(static_cast<size_t>(y) * face.width + x) * 4];
    if (name != nullptr) std::printf("%s ", name);
    std::printf("%d %d %d %d %d %d\n", x, y, p[0], p[1], p[2], p[3]);
  }
  bool onControl(int x, int y) const {
    for (int id : {kSpeakerControl, kHeadsetControl, kEarsetControl, kLockControl, kSettingsControl, kCloseControl}) {
      const Rect r = switcherControlBoundsFor(layout, id);
      if (r.width > 0 && x >= r.x - 3 && x <= r.x + r.width + 3 && y >= r.y - 3 && y <= r.y + r.height + 3) {
        return true;
      }
    }
    return false;
  }
  bool plainAt(int x, int y) const {
    if (x < 3 || y < 3 || x + 3 >= face.width || y + 3 >= face.height || onControl(x, y)) return false;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (alpha(x + dx, y + dy) != 255) return false;
    return true;
  }
  void pick() const {
    bool clear = false, faint = false, partial = false, plain = false;
    for (int y = 0; y < face.height; ++y) {
      for (int x = 0; x < face.width; ++x) {
        const uint8_t a = alpha(x, y);
        if (!clear && a == 0) clear = true, print("clear", x, y);
        if (!faint && a >= 1 && a <= 23) faint = true, print("faint", x, y);
        if (!partial && a >= 24 && a <= 254) partial = true, print("partial", x, y);
      }
    }
    // The plain face left of the middle, searched from the left edge inwards
    // along the middle rows.
    for (int y = face.height / 2; y < face.height && !plain; ++y)
      for (int x = 0; x < face.width && !plain; ++x)
        if (plainAt(x, y)) plain = true, print("plain", x, y);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 6; ++i) print("sample", face.width * (2 * i + 1) / 12, face.height * (2 * j + 1) / 8);
  }
};

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  if (argc < 6) return fail("usage: CONFIG MODE BUSY STATUS VERB...");
  // Korean arguments arrive intact only as UTF-16.
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(platform::win32::fromWide(wargv[i]));
  Probe p;
  p.config = defaultConfig();
  std::ifstream in(std::filesystem::path(wargv[1]), std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (Error e = decodeConfig(text.str(), p.config)) return fail("config: " + e.text());
  }
  p.config = normalizeConfig(p.config);
  const Config& c = p.config;
  p.layout = FaceLayout{std::string(themeNameFor(c.SwitcherTheme)), scaleForSize(c.SwitcherSize), c.ShowEarsetButton,
                        c.DisableSwitcherClose};
  const Size size = switcherDimensionsFor(p.layout);
  const std::vector<std::string> args(argv.begin() + 5, argv.end());
  const std::string& verb = args[0];

  if (verb == "placement") {
    const switcher::SwitcherPlacement at = switcherPlacementFor(p.layout, c, currentWorkArea());
    std::printf("%d %d %d %d\n", at.x, at.y, at.width, at.height);
    return 0;
  }
  if (verb == "control" && args.size() == 2) {
    const Rect r = switcherControlBoundsFor(p.layout, std::atoi(args[1].c_str()));
    std::printf("%d %d\n", r.x + r.width / 2, r.y + r.height / 2);
    return 0;
  }

  Result<std::shared_ptr<ThemeSurfaceSet>> set = loadThemeSurfaceSet(nullptr, p.layout.theme, c.ShowEarsetButton,
                                                                     size.width, size.height);
  if (!set.ok()) return fail("theme: " + set.error().text());
  ThemeMemo memo;
  SculptedOverlayCache overlay;
  std::shared_ptr<SculptedInkLayer> ink = gdiSculptedInkLayer();
  const FaceState state{argv[2], argv[4], std::string(argv[3]) == "1", c.SwitcherPositionLocked};
  p.face = composeSwitcherFace(**set, p.layout, state, FaceCaches{memo, overlay, ink.get()});
  if (p.face.width != size.width || p.face.height != size.height) return fail("no face");

  if (verb == "pick") {
    p.pick();
    return 0;
  }
  if (verb == "at" && args.size() % 2 == 1) {
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
      const int x = std::atoi(args[i].c_str()), y = std::atoi(args[i + 1].c_str());
      if (x < 0 || y < 0 || x >= p.face.width || y >= p.face.height) return fail("point outside the face");
      p.print(nullptr, x, y);
    }
    return 0;
  }
  return fail("unknown verb " + verb);
}
