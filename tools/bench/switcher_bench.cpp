// The switcher window's costs, each beside its baseline in the same run:
//  - one presentation at size "large": the controller composes the face of
//    its state (cached raster, state marks) and the host copies it into the
//    bitmap it hands over; vs a plain copy of a bitmap of the same size;
//  - after a status change (the overlay drawn again);
//  - the same with the caches emptied first (resample + premultiply +
//    overlay drawn again), as after a theme or size change;
//  - from the role's start to the first presented face (lock, theme pictures
//    decoded, window created, face presented) vs taking and releasing the
//    lock alone;
//  - the state's own heap after start for every theme and layout, reported
//    as counters (bytes of the surface set, the resample memo and the overlay
//    cache);
//  - a preview of the settings window that changes the theme (word decoded,
//    theme pictures loaded or the set shown before taken back, face
//    presented, acknowledged), alternating between two themes and going round
//    three, vs loading the theme's pictures alone; the alternating one's
//    counters give the state's heap after the first two previews and after
//    every preview of the run (no growth);
//  - the heap over 1,000 presentations and 100 switches for every theme and
//    layout, as counters (the allocator's bytes in use before and after).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>

#include "config/config.h"
#include "core/diagnostic_log.h"
#include "core/instance_lock.h"
#include "core/preview_channel.h"
#include "platform/sim/seat.h"
#include "switcher/fake_switcher_host.h"
#include "switcher/switcher_controller.h"

namespace {

using namespace tonvari;
using namespace tonvari::switcher;

// A host that only does what presenting costs on the real one: a copy of the
// face into the bitmap of the window's size.
class BenchHost : public testing::FakeSwitcherHost {
 public:
  std::vector<uint8_t> bitmap;
  PresentOutcome present(const std::vector<uint8_t>& pixels, int32_t, int32_t) override {
    bitmap.resize(pixels.size());
    std::memcpy(bitmap.data(), pixels.data(), pixels.size());
    return PresentOutcome{true, ""};
  }
  void setStatusText(const std::string&) override {}
  void setControlEnabled(int, bool) override {}
};

Config configFor(const std::string& theme, bool earset, const std::string& size = "large") {
  Config c = defaultConfig();
  c.SwitcherTheme = theme;
  c.ShowEarsetButton = earset;
  c.SwitcherSize = size;
  return c;
}

// The log goes nowhere that matters: one file in the temporary folder.
struct QuietLog {
  QuietLog() { core::setDiagnosticLogPathForTesting(platform::tempDir() + "/tonvari-switcher-bench.log"); }
  ~QuietLog() { core::setDiagnosticLogPathForTesting(""); }
};

void BM_Present(benchmark::State& st, std::string theme, bool earset) {
  QuietLog log;
  SwitcherState state;
  state.config = configFor(theme, earset);
  state.mode = "headset";
  BenchHost host;
  testing::FakeSwitcherStore store;
  SwitcherController ctl(state, host, store);
  if (ctl.prepare()) {
    st.SkipWithError("theme did not load");
    return;
  }
  ctl.presentFace();
  for (auto _ : st) benchmark::DoNotOptimize(ctl.presentFace());
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(host.bitmap.size()));
}

void BM_PresentCold(benchmark::State& st, std::string theme) {
  QuietLog log;
  SwitcherState state;
  state.config = configFor(theme, false);
  state.mode = "usb";  // the band is composed too
  BenchHost host;
  testing::FakeSwitcherStore store;
  SwitcherController ctl(state, host, store);
  if (ctl.prepare()) {
    st.SkipWithError("theme did not load");
    return;
  }
  for (auto _ : st) {
    state.memo.clear();
    state.overlay.clear();
    benchmark::DoNotOptimize(ctl.presentFace());
  }
}

// A status change: the overlay is drawn again, the resampled raster is reused.
void BM_PresentStatusChange(benchmark::State& st, std::string theme) {
  QuietLog log;
  SwitcherState state;
  state.config = configFor(theme, false);
  state.mode = "usb";
  BenchHost host;
  testing::FakeSwitcherStore store;
  SwitcherController ctl(state, host, store);
  if (ctl.prepare()) {
    st.SkipWithError("theme did not load");
    return;
  }
  bool busy = false;
  for (auto _ : st) {
    state.busy = busy = !busy;
    benchmark::DoNotOptimize(ctl.presentFace());
  }
}

void BM_CopyBaseline(benchmark::State& st) {
  const Size win = switcherDimensionsFor(FaceLayout{"glass-dock", scaleForSize("large"), false, false});
  std::vector<uint8_t> from(static_cast<size_t>(win.width) * static_cast<size_t>(win.height) * 4, 7), to;
  for (auto _ : st) {
    to.resize(from.size());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(from.size()));
}

void BM_StartToFirstFace(benchmark::State& st) {
  QuietLog log;
  for (auto _ : st) {
    Result<core::InstanceAcquire> lock = core::acquireGUIInstance(core::kSwitcherLockName, core::kSwitcherWindowClass);
    SwitcherState state;
    state.config = configFor("glass-dock", false, "normal");
    BenchHost host;
    testing::FakeSwitcherStore store;
    SwitcherController ctl(state, host, store);
    (void)ctl.prepare();
    ctl.onCreate();
    ctl.onShown();
    benchmark::DoNotOptimize(host.bitmap.data());
  }
}

void BM_LockOnlyBaseline(benchmark::State& st) {
  QuietLog log;
  for (auto _ : st) {
    Result<core::InstanceAcquire> lock = core::acquireGUIInstance(core::kSwitcherLockName, core::kSwitcherWindowClass);
    benchmark::DoNotOptimize(lock.ok());
  }
}

// The heap the state holds after start and one presentation.
void BM_StateHeap(benchmark::State& st, std::string theme, bool earset) {
  QuietLog log;
  int64_t bytes = 0, surfaces = 0, memo = 0, overlay = 0;
  for (auto _ : st) {
    SwitcherState state;
    state.config = configFor(theme, earset);
    BenchHost host;
    testing::FakeSwitcherStore store;
    SwitcherController ctl(state, host, store);
    (void)ctl.prepare();
    ctl.onShown();
    ctl.completeSurfaces();  // as the role does once the start is under way
    surfaces = state.surfaces ? state.surfaces->Bytes : 0;
    memo = state.memo.bytes();
    overlay = state.overlay.bytes();
    bytes = surfaces + memo + overlay;
  }
  st.counters["heap_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  st.counters["surfaces_MB"] = static_cast<double>(surfaces) / (1024.0 * 1024.0);
  st.counters["memo_KB"] = static_cast<double>(memo) / 1024.0;
  st.counters["overlay_KB"] = static_cast<double>(overlay) / 1024.0;
}

// Previews going round `themes` themes at size "large": with two, each
// preview after the first two goes back to the set shown before; with three,
// every one loads its theme's pictures.
void previewThemes(benchmark::State& st, uint32_t themes) {
  QuietLog log;
  SwitcherState state;
  state.config = configFor("glass-dock", false);
  BenchHost host;
  testing::FakeSwitcherStore store;
  SwitcherController ctl(state, host, store);
  if (ctl.prepare()) {
    st.SkipWithError("theme did not load");
    return;
  }
  auto heap = [&] {
    return state.surfaces->Bytes + (state.previousSurfaces ? state.previousSurfaces->Bytes : 0) + state.memo.bytes() +
           state.overlay.bytes();
  };
  uint32_t request = 0;
  auto preview = [&] {
    ++request;
    const uint64_t word = core::packPreviewWord(3, 1, 0, false, false, false, false, request);
    ctl.onPreview(word, request % themes);  // glass-dock, mecha-core (, premium-light) in turn
    host.effects.clear();
  };
  preview();
  preview();
  const int64_t warm = heap();
  for (auto _ : st) preview();
  st.counters["heap_MB_warm"] = static_cast<double>(warm) / (1024.0 * 1024.0);
  st.counters["heap_MB_end"] = static_cast<double>(heap()) / (1024.0 * 1024.0);
}

void BM_PreviewThemeChange(benchmark::State& st) { previewThemes(st, 2); }
void BM_PreviewThemeRound(benchmark::State& st) { previewThemes(st, 3); }

void BM_ThemeLoadBaseline(benchmark::State& st) {
  const Size win = switcherDimensionsFor(FaceLayout{"mecha-core", scaleForSize("large"), false, false});
  int i = 0;
  for (auto _ : st) {
    Result<std::shared_ptr<ThemeSurfaceSet>> set = loadThemeSurfaceSet(nullptr, ++i % 2 ? "mecha-core" : "glass-dock",
                                                                       false, win.width, win.height);
    benchmark::DoNotOptimize(set.ok());
  }
}

// Bytes the allocator has handed out and not got back. The simulated seat
// keeps a log of every call made to it, for tests; it grows with every switch
// and is no part of the switcher, so it is emptied before each reading.
int64_t heapInUse() {
  sim::withSeat([](sim::Seat& s) {
    s.calls.clear();
    s.calls.shrink_to_fit();
  });
  return static_cast<int64_t>(mallinfo2().uordblks);
}

// The switcher started at size "large" (the largest pictures and overlay),
// then 1,000 presentations, each after a change of what the face shows
// (status text, mode, busy, lock: the overlay is drawn again every time), and
// 100 user switches on the simulated seat (the real worker body, run on this
// thread, and its result taken). A few of each run first, so that what is
// made once (tables, the seat, the log) is not counted as growth.
void BM_HeapOverPresentationsAndSwitches(benchmark::State& st, std::string theme, bool earset) {
  QuietLog log;
  int64_t start = 0, presents = 0, switches = 0, own = 0;
  for (auto _ : st) {
    const int64_t before = heapInUse();
    SwitcherState state;
    state.config = configFor(theme, earset);
    BenchHost host;
    testing::FakeSwitcherStore store;
    SwitcherController ctl(state, host, store);
    if (ctl.prepare()) {
      st.SkipWithError("theme did not load");
      return;
    }
    ctl.onCreate();
    ctl.onShown();
    ctl.completeSurfaces();
    start = heapInUse() - before;
    own = (state.surfaces ? state.surfaces->Bytes : 0) + state.memo.bytes() + state.overlay.bytes();

    static const char* const kModes[] = {"speaker", "headset", "usb", ""};
    static const char* const kTexts[] = {"일반 스피커 사용 중", "헤드셋 사용 중", "전환 실패", "READY",
                                         "잠금 저장 실패"};
    int step = 0;
    auto present = [&] {
      state.mode = kModes[step % 4];
      state.status = kTexts[step % 5];
      state.busy = step % 3 == 0;
      state.config.SwitcherPositionLocked = step % 7 == 0;
      ctl.presentFace();
      ++step;
    };
    auto userSwitch = [&](int i) {
      ctl.startUserSwitch(i % 2 == 0 ? "headset" : "speaker");
      while (!host.jobs.empty()) host.runJob();
      ctl.onSwitchResult();
      (void)host.takeEffects();
      (void)host.posts->take();
    };
    for (int i = 0; i < 20; ++i) present();
    for (int i = 0; i < 4; ++i) userSwitch(i);
    (void)host.takeEffects();
    const int64_t settled = heapInUse();
    for (int i = 0; i < 1000; ++i) {
      present();
      (void)host.takeEffects();
    }
    const int64_t afterPresents = heapInUse();
    for (int i = 0; i < 100; ++i) userSwitch(i);
    presents = afterPresents - settled;
    switches = heapInUse() - afterPresents;
  }
  st.counters["own_MB"] = static_cast<double>(own) / (1024.0 * 1024.0);
  st.counters["heap_start_MB"] = static_cast<double>(start) / (1024.0 * 1024.0);
  st.counters["growth_1000_presents_KB"] = static_cast<double>(presents) / 1024.0;
  st.counters["growth_100_switches_KB"] = static_cast<double>(switches) / 1024.0;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BM_PreviewThemeChange/large", BM_PreviewThemeChange)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PreviewThemeRound/large", BM_PreviewThemeRound)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ThemeLoadBaseline/large", BM_ThemeLoadBaseline)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CopyBaseline/large", BM_CopyBaseline);
  for (const char* theme : {"glass-dock", "premium-light"}) {
    benchmark::RegisterBenchmark((std::string("BM_Present/large/") + theme).c_str(), BM_Present, theme, false);
  }
  benchmark::RegisterBenchmark("BM_Present/large/glass-dock/earset3", BM_Present, "glass-dock", true);
  benchmark::RegisterBenchmark("BM_PresentStatusChange/large/glass-dock", BM_PresentStatusChange, "glass-dock");
  benchmark::RegisterBenchmark("BM_PresentCold/large/glass-dock", BM_PresentCold, "glass-dock");
  benchmark::RegisterBenchmark("BM_LockOnlyBaseline", BM_LockOnlyBaseline)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_StartToFirstFace/normal/glass-dock", BM_StartToFirstFace)
      ->Unit(benchmark::kMillisecond);
  for (const ConfigOption& t : themeOptions) {
    for (bool earset : {false, true}) {
      const std::string name = std::string("BM_StateHeap/large/") + std::string(t.key) + (earset ? "/earset3" : "");
      benchmark::RegisterBenchmark(name.c_str(), BM_StateHeap, std::string(t.key), earset)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
      const std::string heap = std::string("BM_HeapOverPresentationsAndSwitches/large/") + std::string(t.key) +
                               (earset ? "/earset3" : "");
      benchmark::RegisterBenchmark(heap.c_str(), BM_HeapOverPresentationsAndSwitches, std::string(t.key), earset)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
