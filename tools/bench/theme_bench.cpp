// Theme pictures: a whole surface load (decode + scale) for every theme in
// both layouts at size "small", its first face's part and the rest on their
// own, and the resampler against its plain transcription on an earset
// picture.

#include <benchmark/benchmark.h>

#include "config/config.h"
#include "switcher/geometry.h"
#include "switcher/theme_decode.h"
#include "switcher/theme_resample.h"
#include "switcher/theme_surfaces.h"

namespace {

using namespace tonvari;
using namespace tonvari::switcher;

void loadTheme(benchmark::State& state, const std::string& theme, bool earset) {
  const Size win = switcherDimensionsFor({theme, scaleForSize("small"), earset, false});
  for (auto _ : state) {
    // no reuse: every iteration decodes and scales
    benchmark::DoNotOptimize(loadThemeSurfaceSet(nullptr, theme, earset, win.width, win.height));
  }
}

// The first face's part of a load (what the base face needs), and the rest
// made afterwards, each on its own.
void loadFirstFace(benchmark::State& state, const std::string& theme, bool earset) {
  const Size win = switcherDimensionsFor({theme, scaleForSize("small"), earset, false});
  for (auto _ : state) {
    Result<std::shared_ptr<ThemeSurfaceSet>> set = loadFirstThemeSurfaces(nullptr, theme, earset, win.width, win.height,
                                                                          "");
    state.PauseTiming();
    if (set.ok()) (void)completeThemeSurfaceSet(**set);
    state.ResumeTiming();
  }
}
void completeAfterFirstFace(benchmark::State& state, const std::string& theme, bool earset) {
  const Size win = switcherDimensionsFor({theme, scaleForSize("small"), earset, false});
  for (auto _ : state) {
    state.PauseTiming();
    Result<std::shared_ptr<ThemeSurfaceSet>> set = loadFirstThemeSurfaces(nullptr, theme, earset, win.width, win.height,
                                                                          "");
    state.ResumeTiming();
    if (set.ok()) (void)completeThemeSurfaceSet(**set);
  }
}

const ThemeRaster& earsetPicture() {
  static const ThemeRaster r = *decodeThemeRaster("assets/themes/earset3-glass-dock-speaker.png");
  return r;
}

void BM_resampleTheme(benchmark::State& state) {
  const ThemeRaster& src = earsetPicture();
  for (auto _ : state) benchmark::DoNotOptimize(resampleTheme(src, 620, 207));
}
void BM_resampleThemeReference(benchmark::State& state) {
  const ThemeRaster& src = earsetPicture();
  for (auto _ : state) benchmark::DoNotOptimize(resampleThemeReference(src, 620, 207));
}
// The presentation pass: a same-size premultiply of an integrated raster.
void BM_resampleSameSize(benchmark::State& state) {
  const ThemeRaster src = resizeIntegratedRaster(earsetPicture(), 483, 161);
  for (auto _ : state) benchmark::DoNotOptimize(resampleTheme(src, 483, 161));
}
void BM_resampleSameSizeReference(benchmark::State& state) {
  const ThemeRaster src = resizeIntegratedRaster(earsetPicture(), 483, 161);
  for (auto _ : state) benchmark::DoNotOptimize(resampleThemeReference(src, 483, 161));
}
// One integrated picture decoded, and scaled to the window at size "small".
const ThemeRaster& integratedPicture() {
  static const ThemeRaster r = *decodeThemeRaster("assets/themes/integrated-glass-dock-speaker.png");
  return r;
}
void BM_decodeIntegratedPng(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodeThemeRaster("assets/themes/integrated-glass-dock-speaker.png"));
}
void BM_scaleIntegratedPicture(benchmark::State& state) {
  const ThemeRaster& src = integratedPicture();
  for (auto _ : state) benchmark::DoNotOptimize(resizeIntegratedRaster(src, 483, 161));
}
void BM_decodeEarsetPng(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodeThemeRaster("assets/themes/earset3-glass-dock-speaker.png"));
}

BENCHMARK(BM_resampleTheme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resampleThemeReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resampleSameSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resampleSameSizeReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decodeEarsetPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decodeIntegratedPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scaleIntegratedPicture)->Unit(benchmark::kMillisecond);

const int registered = [] {
  for (const ConfigOption& o : themeOptions) {
    for (bool earset : {false, true}) {
      std::string name = std::string("BM_loadThemeSurfaces/") + std::string(o.key) + (earset ? "/earset3" : "");
      benchmark::RegisterBenchmark(name.c_str(), loadTheme, std::string(o.key), earset)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();  // the pictures are decoded on worker threads
      const std::string suffix = std::string(o.key) + (earset ? "/earset3" : "");
      benchmark::RegisterBenchmark(("BM_loadFirstFaceSurfaces/" + suffix).c_str(), loadFirstFace, std::string(o.key),
                                   earset)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_completeSurfacesAfterFirstFace/" + suffix).c_str(), completeAfterFirstFace,
                                   std::string(o.key), earset)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
