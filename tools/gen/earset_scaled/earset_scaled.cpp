// earset_scaled OUT_DIR: writes the scaled copies of the earset layout's
// pictures that the program embeds (assets/earset-scaled): for every theme and
// state, the large picture decoded and scaled to 620 × 207 by the program's
// own code (scaleEarsetPicture), as a PNG of 8-bit RGBA. Run it after a change
// of the large pictures or of the scaling:
//   build/native/tools/gen/earset_scaled/earset_scaled assets/earset-scaled
// The switcher tests check that every copy is what this writes.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "config/config.h"
#include "switcher/theme_surfaces.h"

int main(int argc, char** argv) {
  using namespace tonvari;
  if (argc != 2) {
    std::fprintf(stderr, "usage: earset_scaled OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Rows stored unfiltered, as every committed picture: they cost the decoder
  // nothing to restore at each start.
  stbi_write_force_png_filter = 0;
  for (const ConfigOption& theme : themeOptions) {
    for (std::string_view state : {"base", "speaker", "headset", "earset"}) {
      Result<switcher::ThemeRaster> r = switcher::scaleEarsetPicture(theme.key, state);
      if (!r.ok()) {
        std::fprintf(stderr, "earset_scaled: %s %s: %s\n", std::string(theme.key).c_str(), std::string(state).c_str(),
                     r.error().text().c_str());
        return 1;
      }
      std::vector<uint8_t> rgba(r->Pixels.size());
      for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = r->Pixels[i + 2];
        rgba[i + 1] = r->Pixels[i + 1];
        rgba[i + 2] = r->Pixels[i];
        rgba[i + 3] = r->Pixels[i + 3];
      }
      const std::string path = switcher::earsetScaledPath(theme.key, state);
      const std::string out = dir + "/" + path.substr(path.rfind('/') + 1);
      std::string png;
      auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      };
      if (stbi_write_png_to_func(append, &png, r->Width, r->Height, 4, rgba.data(), r->Width * 4) == 0 ||
          !(std::ofstream(out, std::ios::binary | std::ios::trunc) << png)) {
        std::fprintf(stderr, "earset_scaled: could not write %s\n", out.c_str());
        return 1;
      }
    }
  }
  return 0;
}
