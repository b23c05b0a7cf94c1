// What loading the configuration in force costs with 0, 100, 1,000 and 10,000
// rule files in the rule folder, side by side with the floor: reading the same
// files raw (open, read whole, close) without listing, parsing or matching.
// Every folder holds store-like rules (seat and IP groups for other seats,
// other PCs' seat files, each with a full settings block); one IP rule
// matches this seat, so the merge and its log line are part of the cost.
// The load spreads the reads over the processors the process may use: both
// count their time in real time (UseRealTime) and, in the CPU column, the
// whole process's (MeasureProcessCPUTime), helpers included. Compare them
// pinned, e.g. `taskset -c 0,1 config_bench --benchmark_filter='/1000$'
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true`.
//
// Decoding a configuration whose unknown member holds an array of 10,000 to
// 1,000,000 numbers, side by side with building the whole tree of the same
// text: the decoder skips the array unbuilt.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/loading.h"
#include "config/machine_override.h"
#include "core/diagnostic_log.h"
#include "platform/sim/seat.h"
#include "support/json.h"

namespace {

namespace fs = std::filesystem;
using namespace tonvari;

// The static is filled on the first call and kept for the process, so the rule folders and the log
// share one directory. The process id in its name keeps two bench runs at the same time apart;
// remove_all clears what an earlier process with the same id left there.
const fs::path& benchRoot() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / "config";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
  }();
  return root;
}

// A fragment, not a whole JSON text: the callers put the opening brace and the rule's own members
// before it and the closing brace after it. The raw string needs its json delimiter because the
// text itself contains )" after device names, which would end a plain R"( string.
const char* kSettings =
    R"json("settings": {"version": 3, "startup_mode": "headset", "auto_start": true,
  "volume": {"apply_on_start": true, "modes": {"headset": {"output": 40, "input": 70, "input_mute": "unmute"},
  "speaker": {"output": 25}}},
  "profiles": {"headset": {"output": {"flow": 0, "form_factor": 3, "is_usb": true, "usb_model": "VID_1B1C&PID_0A51",
  "name_hint": "Headphones (Gaming Headset)", "interface_hint": "Gaming Headset"}},
  "speaker": {"output": {"flow": 0, "form_factor": 1, "is_usb": false, "name_hint": "Speakers (Realtek(R) Audio)"}}},
  "show_switcher": true, "switcher_always_on_top": true, "switcher_position": "bottom-right",
  "user_speaker_mode": "auto", "switcher_size": "small", "switcher_theme": "gaming-deck"})json";

std::string ruleText(size_t i) {
  const std::string n = std::to_string(i);
  switch (i % 3) {
    case 0:
      return "{\"version\": 1, \"enabled\": true, \"machine_name\": \"ADMIN\", \"target_mode\": \"seat\", "
             "\"target_values\": [\"" +
             std::to_string(1000 + i) + "\", \"PC-" + n + "-B\"], " + kSettings + "}";
    case 1:
      // Both numbers stay below 250, so the address is well formed for any i: 9997 gives
      // 10.1.39.247. The second octet 1 keeps it apart from the seat's 10.0.0.7.
      return "{\"version\": 1, \"enabled\": true, \"machine_name\": \"ADMIN\", \"target_mode\": \"ip\", "
             "\"target_values\": [\"10.1." +
             std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) + "\"], " + kSettings + "}";
    default:
      return "{\"version\": 1, \"enabled\": true, \"machine_name\": \"SEAT-" + n +
             "\", \"local_ips\": [\"10.2.0.1\"], \"switcher_placement\": {\"position\": \"custom\", \"x\": 12, "
             "\"y\": 34, \"locked\": false}, " +
             kSettings + "}";
  }
}

struct RuleFolder {
  std::string settingsDir;
  // Paths of the rule files in index order, without Tonvari.config.json, so the raw read covers
  // the rules alone.
  std::vector<std::string> files;
};

// A settings folder with `count` rule files (one of them matching this seat).
const RuleFolder& folderWith(size_t count) {
  static std::map<size_t, RuleFolder> folders;
  auto it = folders.find(count);
  if (it != folders.end()) return it->second;
  RuleFolder f;
  const fs::path settings = benchRoot() / ("rules-" + std::to_string(count));
  const fs::path rules = settings / "MachineOverrides";
  fs::create_directories(rules);
  std::ofstream(settings / "Tonvari.config.json") << "{\"startup_mode\": \"speaker\"}";
  for (size_t i = 0; i < count; i++) {
    const fs::path p = rules / ("GROUP-" + std::to_string(100000 + i) + ".json");
    std::ofstream(p) << (i == count / 2 ? "{\"version\": 1, \"enabled\": true, \"target_mode\": \"ip\", "
                                          "\"target_values\": [\"10.0.0.7\"], " +
                                              std::string(kSettings) + "}"
                                        : ruleText(i));
    f.files.push_back(p.string());
  }
  f.settingsDir = settings.string();
  return folders.emplace(count, std::move(f)).first->second;
}

void useSeat() {
  static bool once = [] {
    core::setDiagnosticLogPathForTesting((benchRoot() / "Tonvari.diagnostic.log").string());
    sim::resetSeat();
    sim::withSeat([](sim::Seat& s) {
      s.machineName = "PC-007";
      s.ipv4 = std::vector<std::string>{"10.0.0.7"};
    });
    return true;
  }();
  (void)once;
}

void BM_LoadConfig(benchmark::State& state) {
  useSeat();
  const RuleFolder& f = folderWith(static_cast<size_t>(state.range(0)));
  setenv("TONVARI_SETTINGS_DIR", f.settingsDir.c_str(), 1);
  for (auto _ : state) {
    Config c = loadConfig();
    if (c.loadError || (state.range(0) > 0 && c.StartupMode != "headset")) {
      state.SkipWithError("unexpected configuration");
      break;
    }
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadConfig)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RawReadSameFiles(benchmark::State& state) {
  const RuleFolder& f = folderWith(static_cast<size_t>(state.range(0)));
  std::string buf(65536, '\0');
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& p : f.files) {
      const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) total += static_cast<size_t>(n);
      close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawReadSameFiles)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The decoding alone of the texts of BM_LoadConfig/1000, in memory.
void BM_DecodeRuleTexts(benchmark::State& state) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < 1000; i++) texts.push_back(ruleText(i));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      MachineOverride rule;
      if (decodeMachineOverride(text, rule)) {
        state.SkipWithError("unexpected rule");
        return;
      }
      benchmark::DoNotOptimize(rule);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DecodeRuleTexts)->Unit(benchmark::kMillisecond);

void BM_ParseRuleTexts(benchmark::State& state) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < 1000; i++) texts.push_back(ruleText(i));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      Result<json::Value> v = json::parse(text);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseRuleTexts)->Unit(benchmark::kMillisecond);

// For n = 3 the text is {"note": [0,0,0], "startup_mode": "usb"}. The known member stands after
// the array, so a decoder that finds "usb" has got past all of it.
std::string configWithUnknownArray(size_t n) {
  std::string text = R"({"note": [)";
  for (size_t i = 0; i < n; ++i) text += i == 0 ? "0" : ",0";
  return text + R"(], "startup_mode": "usb"})";
}

void BM_DecodeConfigSkippingUnknownArray(benchmark::State& state) {
  const std::string text = configWithUnknownArray(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Starts from the defaults in each pass, so the "usb" of an earlier pass cannot satisfy the
    // check below.
    Config c = defaultConfig();
    if (decodeConfig(text, c) || c.StartupMode != "usb") {
      state.SkipWithError("unexpected configuration");
      break;
    }
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeConfigSkippingUnknownArray)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Builds the same text as the decoding benchmark for the same argument, so their byte rates
// compare directly. The tree is destroyed at the end of each pass, and that is timed as well.
void BM_ParseWholeTreeSameText(benchmark::State& state) {
  const std::string text = configWithUnknownArray(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Result<json::Value> v = json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseWholeTreeSameText)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
