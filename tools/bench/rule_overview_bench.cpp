// What collecting the rule overview's rows costs with 100 and 1,000 rule
// files, side by side with loading the configuration in force from the same
// folder (the floor: the same files listed, read and decoded once) and with
// the rows' list-box texts alone; and one rule file's JSON read with the quick
// lexer against nlohmann's, which reads what the quick one does not take. Every folder holds store-like rules (seat
// and IP groups for other seats, other PCs' seat files, each with a full
// settings block); one IP rule matches this seat.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "platform/sim/seat.h"
#include "settings_window/rule_overview/rule_rows.h"
#include "support/json.h"

namespace {

namespace fs = std::filesystem;
using namespace tonvari;

const char* kSettings =
    R"json("settings": {"version": 3, "startup_mode": "headset", "auto_start": true,
  "volume": {"apply_on_start": true, "modes": {"headset": {"output": 40, "input": 70, "input_mute": "unmute"}}},
  "profiles": {"headset": {"output": {"flow": 0, "form_factor": 3, "is_usb": true, "usb_model": "VID_1B1C&PID_0A51",
  "name_hint": "Headphones (Gaming Headset)", "interface_hint": "Gaming Headset"}},
  "speaker": {"output": {"flow": 0, "form_factor": 1, "is_usb": false, "name_hint": "Speakers (Realtek(R) Audio)"}}},
  "show_switcher": true, "switcher_position": "bottom-right", "switcher_theme": "gaming-deck"})json";

std::string ruleText(size_t i) {
  const std::string n = std::to_string(i);
  switch (i % 3) {
    case 0:
      return R"({"version": 1, "enabled": true, "target_mode": "seat", "target_values": [")" +
             std::to_string(1000 + i) + "\", \"PC-" + n + "-B\"], " + kSettings + "}";
    case 1:
      return R"({"version": 1, "enabled": true, "target_mode": "ip", "target_values": ["10.1.)" +
             std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) + "\"], " + kSettings + "}";
    default:
      return "{\"version\": 1, \"enabled\": true, \"machine_name\": \"SEAT-" + n +
             "\", \"local_ips\": [\"10.2.0.1\"], \"switcher_placement\": {\"position\": \"custom\"}, " + kSettings +
             "}";
  }
}

// A settings folder with `count` rule files (one of them matching this seat).
const std::string& folderWith(size_t count) {
  static std::map<size_t, std::string> folders;
  auto it = folders.find(count);
  if (it != folders.end()) return it->second;
  const fs::path settings = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) /
                            ("overview-" + std::to_string(count));
  const fs::path rules = settings / "MachineOverrides";
  fs::create_directories(rules);
  std::ofstream(settings / "Tonvari.config.json") << "{\"startup_mode\": \"speaker\"}";
  for (size_t i = 0; i < count; i++) {
    std::ofstream(rules / ("GROUP-" + std::to_string(100000 + i) + ".json"))
        << (i == count / 2 ? "{\"version\": 1, \"enabled\": true, \"target_mode\": \"ip\", "
                             "\"target_values\": [\"10.0.0.7\"], " +
                                 std::string(kSettings) + "}"
                           : ruleText(i));
  }
  return folders.emplace(count, settings.string()).first->second;
}

void useFolder(size_t count) {
  static bool once = [] {
    core::setDiagnosticLogPathForTesting(
        (fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / "Tonvari.diagnostic.log")
            .string());
    sim::resetSeat();
    sim::withSeat([](sim::Seat& s) {
      s.machineName = "PC-007";
      s.ipv4 = std::vector<std::string>{"10.0.0.7"};
    });
    return true;
  }();
  (void)once;
  setenv("TONVARI_SETTINGS_DIR", folderWith(count).c_str(), 1);
}

void BM_CollectRuleRows(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  useFolder(count);
  for (auto _ : state) {
    std::vector<settings_window::SettingsRuleRow> rows = settings_window::collectSettingsRuleRows();
    if (rows.size() != count + 1) {
      state.SkipWithError("unexpected rows");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectRuleRows)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadConfigSameFolder(benchmark::State& state) {
  useFolder(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Config c = loadConfig();
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadConfigSameFolder)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RowTextsOnly(benchmark::State& state) {
  useFolder(static_cast<size_t>(state.range(0)));
  const std::vector<settings_window::SettingsRuleRow> rows = settings_window::collectSettingsRuleRows();
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& row : rows) total += settings_window::ruleRowText(row).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowTextsOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

// One store-like rule file (a seat group with a full settings block), read
// whole; arg 1: the quick lexer, 0: nlohmann's alone.
void BM_ParseRuleFile(benchmark::State& state) {
  const std::string text = ruleText(0);
  json::Shape whole;
  whole.whole = true;
  const bool quick = state.range(0) != 0;
  for (auto _ : state) {
    Result<json::Value> v = quick ? json::parse(text, whole) : json::parseWithFullLexer(text, whole);
    if (!v.ok()) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRuleFile)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
