// The settings window's costs, each beside its baseline in the same run:
//  - the controller's creation of every control with its initial values
//    and page 0 (on the in-memory view) and the first paint plan, vs
//    building the control table alone;
//  - a page switch (visibility, layout and repaint of 74 controls) vs
//    reading the page's id list;
//  - the paint plan of each page vs copying a plan of the same length.

#include <benchmark/benchmark.h>

#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/frame/settings_controller.h"

namespace {

using namespace tonvari;
using namespace tonvari::settings_window;

// A theme picture of the real thumbnail's size.
class BenchPictures final : public ThemePictures {
 public:
  Result<SettingsRaster> loadPicture(std::string_view) override {
    SettingsRaster r;
    r.width = 1240;
    r.height = 338;
    r.bgra.assign(static_cast<size_t>(r.width) * r.height * 4, 128);
    return r;
  }
};

SettingsServices benchServices() {
  static BenchPictures pictures;
  SettingsServices s;
  s.loadConfig = [] { return Config(); };
  s.locationText = [] { return std::string("설정 폴더: C:\\Varno\\Settings\\Tonvari"); };
  s.engineAvailable = [] { return true; };
  s.loadRule = [] { return MachineOverrideLookup{}; };
  s.pictures = &pictures;
  return s;
}

struct Bench {
  SettingsState state;
  testing::FakeSettingsView view;
  UnavailableStoreActions store;
  UnavailablePreviewChannel preview;
  SettingsController ctl{state, view, store, preview, benchServices()};
  Bench() {
    view.notify = [this](int id, int code) { ctl.onCommand(id, code); };
  }
};

void BM_CreateAndFirstPaint(benchmark::State& st) {
  for (auto _ : st) {
    Bench b;
    Error e = b.ctl.onCreate();
    benchmark::DoNotOptimize(e);
    std::vector<PaintOp> plan = b.ctl.paintPlan();
    benchmark::DoNotOptimize(plan.data());
  }
}
BENCHMARK(BM_CreateAndFirstPaint)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ControlTable(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<ControlEntry> all = settingsControls(true);
    benchmark::DoNotOptimize(all.data());
  }
}
BENCHMARK(BM_Baseline_ControlTable)->Unit(benchmark::kMicrosecond);

void BM_PageSwitch(benchmark::State& st) {
  Bench b;
  (void)b.ctl.onCreate();
  int page = 0;
  for (auto _ : st) {
    page = (page + 1) % 3;
    b.ctl.onCommand(ids::kPageDevices + page, notify::kClicked);
  }
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMicrosecond);

void BM_Baseline_PageIds(benchmark::State& st) {
  int page = 0;
  for (auto _ : st) {
    page = (page + 1) % 3;
    std::vector<int> ids = settingsTabControls(page, true);
    benchmark::DoNotOptimize(ids.data());
  }
}
BENCHMARK(BM_Baseline_PageIds)->Unit(benchmark::kMicrosecond);

void BM_PaintPlan(benchmark::State& st) {
  Bench b;
  (void)b.ctl.onCreate();
  b.ctl.selectPage(static_cast<int>(st.range(0)));
  (void)b.ctl.paintPlan();  // the thumbnail decoded once
  size_t ops = 0;
  for (auto _ : st) {
    std::vector<PaintOp> plan = b.ctl.paintPlan();
    ops = plan.size();
    benchmark::DoNotOptimize(plan.data());
  }
  st.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_PaintPlan)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Baseline_PlanCopy(benchmark::State& st) {
  Bench b;
  (void)b.ctl.onCreate();
  const std::vector<PaintOp> plan = b.ctl.paintPlan();
  for (auto _ : st) {
    std::vector<PaintOp> copy = plan;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_Baseline_PlanCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
