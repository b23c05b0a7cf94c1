// What the settings window's thread spends on a device search result: the
// six device combos filled from the snapshot, each preselected from a saved
// signature, the status and the "scan.complete" line, for a typical seat (6
// endpoints) and a crowded one (64). Beside it the baseline: the same rows
// written into the same combos with nothing decided.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/classification.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "core/diagnostic_log.h"
#include "diagnostics/observation.h"
#include "platform/sim/seat.h"
#include "settings_window/devices_page/devices_page.h"
#include "settings_window/frame/fake_settings_view.h"

namespace {

namespace fs = std::filesystem;
using namespace tonvari;
using namespace tonvari::settings_window;

std::string benchDir() {
  fs::path dir = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / "settings";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

// The built-in seat, padded with USB headsets (an output and a microphone
// under one composite node each) up to `count` endpoints.
sim::Seat seatWith(size_t count) {
  sim::Seat seat = sim::builtInSeat();
  for (size_t i = 0; seat.endpoints.size() < count; ++i) {
    const std::string n = std::to_string(i);
    char pid[8];
    std::snprintf(pid, sizeof pid, "%04zu", i % 10000);
    const std::string parent = std::string("USB\\VID_1B1C&PID_") + pid + "\\SERIAL" + n;
    for (int flow : {0, 1}) {
      if (seat.endpoints.size() >= count) break;
      sim::SimEndpoint e;
      e.id = "{0.0." + std::to_string(flow) + ".00000000}.{bench-" + n + "}";
      e.flow = flow;
      e.name = std::string(flow == 0 ? "Headphones" : "Microphone") + " (Gaming Headset " + n + ")";
      e.interfaceName = "Gaming Headset " + n;
      const std::string node = std::string("USB\\VID_1B1C&PID_") + pid + "&MI_0" + std::to_string(flow) + "\\7&" + n +
                               "&0&000" + std::to_string(flow);
      e.instanceId = node;
      e.formFactor = flow == 0 ? 3 : 4;
      seat.deviceTree[node] = parent;
      seat.deviceTree[parent] = "USB\\ROOT_HUB30\\4&2C5E3A1&0&0";
      seat.endpoints.push_back(e);
    }
  }
  return seat;
}

struct Fixture {
  explicit Fixture(size_t endpoints) {
    const std::string dir = benchDir();
    core::setDiagnosticLogPathForTesting(dir + "/Tonvari.diagnostic.log");
    setenv("TONVARI_SETTINGS_DIR", (dir + "/Settings").c_str(), 1);
    sim::resetSeat(seatWith(endpoints));
    diagnostics::resetObservationForTesting();
    audio::TimedScanResult scan = audio::enumerateAudioDevicesTimed();
    result.Devices = scan.Devices;
    result.Timings = scan.Timings;
    result.Auto = audio::classify(result.Devices);
    // Every combo has a saved choice that is present, as on a seat in use.
    state.config = defaultConfig();
    for (const ModeCard& card : kModeCards) {
      const std::string mode(card.mode);
      if (const auto& out = automaticDevice(result.Auto, mode, kFlowOutput)) {
        state.config.Profiles[mode].Output = audio::signatureFromDevice(mode, *out);
      }
      if (const auto& in = automaticDevice(result.Auto, mode, kFlowInput)) {
        state.config.Profiles[mode].Input = audio::signatureFromDevice(mode, *in);
      }
    }
    for (const ControlEntry& entry : settingsControls(false)) {
      view.createControl(entry);
      state.controls.insert(entry.id);
    }
    page = std::make_unique<DevicesPage>(state, view);
  }
  ~Fixture() { core::setDiagnosticLogPathForTesting(""); }

  audio::DeviceScanResult result;
  SettingsState state;
  testing::FakeSettingsView view;
  std::unique_ptr<DevicesPage> page;
};

void BM_PopulateDevices(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    f.page->populateDevices(f.result);
    f.view.effects.clear();
  }
  state.counters["endpoints"] = static_cast<double>(state.range(0));
  state.counters["rows_110"] = static_cast<double>(f.view.comboCount(110));
}
BENCHMARK(BM_PopulateDevices)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

// The baseline: the same texts into the same six combos, nothing resolved,
// nothing logged.
void BM_FillCombosBaseline(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  f.page->populateDevices(f.result);
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  for (const ModeCard& card : kModeCards) {
    for (int id : {card.outputCombo, card.inputCombo}) rows.emplace_back(id, f.view.at(id).rows);
  }
  for (auto _ : state) {
    for (const auto& [id, texts] : rows) {
      f.view.comboReset(id);
      for (const std::string& t : texts) f.view.comboAdd(id, t);
      f.view.comboSelect(id, 0);
    }
  }
  state.counters["endpoints"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FillCombosBaseline)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
