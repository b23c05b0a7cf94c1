// The rule check of "--explain-rules": 1,000 listed seats against a rule folder
// of 1,000 store-like rules (seat, IP and resolution groups and other PCs' seat
// files, each with a full settings block), side by side with the same folder's
// loadConfig done once for this seat, the work a start does. The check reads
// the folder once and chooses for every seat in memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/explain_rules.h"
#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "platform/sim/seat.h"

namespace {

namespace fs = std::filesystem;
using namespace tonvari;

const char* kSettings =
    R"json("settings": {"version": 3, "startup_mode": "headset", "auto_start": true,
  "volume": {"apply_on_start": true, "modes": {"headset": {"output": 40, "input": 70, "input_mute": "unmute"}}},
  "profiles": {"headset": {"output": {"flow": 0, "form_factor": 3, "is_usb": true, "usb_model": "VID_1B1C&PID_0A51",
  "name_hint": "Headphones (Gaming Headset)", "interface_hint": "Gaming Headset"}}},
  "show_switcher": true, "switcher_position": "bottom-right", "switcher_theme": "gaming-deck"})json";

// Rule i of the folder: a seat group of two seats, an IP group of two
// addresses, a resolution group, or another PC's seat file.
std::string ruleText(size_t i) {
  const std::string a = std::to_string(i % 250);
  switch (i % 4) {
    case 0:
      return "{\"enabled\": true, \"target_mode\": \"seat\", \"target_values\": [\"" + std::to_string(i) + "\", \"" +
             std::to_string(i + 1) + "\"], " + kSettings + "}";
    case 1:
      return "{\"enabled\": true, \"target_mode\": \"ip\", \"target_values\": [\"10.0." + std::to_string(i / 250) +
             "." + a + "\", \"10.9.0." + a + "\"], " + kSettings + "}";
    case 2:
      return "{\"enabled\": true, \"target_mode\": \"resolution\", \"target_values\": [\"" + std::to_string(800 + i) +
             "x600\"], " + kSettings + "}";
    default:
      return "{\"enabled\": true, \"machine_name\": \"SEAT-" + std::to_string(i) + "\", \"local_ips\": [\"10.1.0." + a +
             "\"], " + kSettings + "}";
  }
}

constexpr size_t kRules = 1000;
constexpr size_t kSeats = 1000;

const std::string& settingsDir() {
  static const std::string dir = [] {
    const fs::path root = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / "explain";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "MachineOverrides");
    std::ofstream(root / "Tonvari.config.json") << "{\"startup_mode\": \"speaker\"}";
    for (size_t i = 0; i < kRules; i++) {
      std::ofstream(root / "MachineOverrides" / ("RULE-" + std::to_string(100000 + i) + ".json")) << ruleText(i);
    }
    core::setDiagnosticLogPathForTesting((root / "Tonvari.diagnostic.log").string());
    sim::resetSeat();
    sim::withSeat([](sim::Seat& s) {
      s.machineName = "PC-0500";
      s.ipv4 = std::vector<std::string>{"10.0.2.1"};
    });
    setenv("TONVARI_SETTINGS_DIR", root.string().c_str(), 1);
    return root.string();
  }();
  return dir;
}

// 1,000 seats PC-0001.. with one address each in 10.0.x.y and a few screens.
std::string seatList() {
  std::string text = "name,ips,resolution\n";
  for (size_t i = 1; i <= kSeats; i++) {
    text += "PC-" + std::to_string(10000 + i).substr(1) + ",10.0." + std::to_string(i / 250) + "." +
            std::to_string(i % 250) + ";192.168.0." + std::to_string(i % 200) + "," +
            (i % 3 == 0 ? "1920x1080" : std::to_string(800 + i) + "x600") + "\n";
  }
  return text;
}

void BM_LoadConfigOnce(benchmark::State& state) {
  (void)settingsDir();
  for (auto _ : state) {
    Config c = loadConfig();
    if (c.loadError) {
      state.SkipWithError("unexpected load error");
      break;
    }
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_LoadConfigOnce)->Unit(benchmark::kMillisecond);

// The whole check: the list parsed, the folder read once, every seat chosen
// and merged and its line written.
void BM_ExplainThousandSeats(benchmark::State& state) {
  (void)settingsDir();
  const std::string list = seatList();
  for (auto _ : state) {
    Result<std::vector<app::ListedSeat>> seats = app::parseSeatList(list, "seats.csv");
    if (!seats.ok() || seats->size() != kSeats) {
      state.SkipWithError("seat list refused");
      break;
    }
    const app::StoreView store = app::readStoreView();
    size_t bytes = 0;
    for (const app::ListedSeat& s : *seats) bytes += app::seatLine(app::explainSeat(store, s)).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSeats));
}
BENCHMARK(BM_ExplainThousandSeats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
