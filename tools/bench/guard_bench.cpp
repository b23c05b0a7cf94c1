// What one pass of the startup mode guard costs on the simulated seat: the
// guard's scan (the device list and the six defaults) and its comparison with
// the start-up mode's devices, beside a bare scan, for a typical seat
// (6 endpoints) and a crowded one (64). The seat's defaults show a USB
// headset holding two output roles, so each pass takes the deviation path.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/inventory.h"
#include "audio/signatures.h"
#include "core/diagnostic_log.h"
#include "diagnostics/observation.h"
#include "diagnostics/observers.h"
#include "modes/startup_guard.h"
#include "platform/sim/seat.h"
#include "platform/system.h"

const bool observersInstalled = (tonvari::diagnostics::installObservers(), true);

namespace {

namespace fs = std::filesystem;
using namespace tonvari;

std::string benchLog() {
  fs::path dir = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / "guard";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return (dir / "Tonvari.diagnostic.log").string();
}

// The built-in seat, padded with USB headsets up to `count` endpoints.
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

// The seat with the speakers applied, then a USB headset on two output roles;
// the seed as the program-start apply would have made it.
modes::StartupGuardSeed prepare(size_t endpoints) {
  core::setDiagnosticLogPathForTesting(benchLog());
  sim::resetSeat(seatWith(endpoints));
  diagnostics::resetObservationForTesting();
  Config cfg = defaultConfig();
  cfg.StartupMode = "speaker";
  cfg.ApplyOnStart = true;
  cfg.StartupModeGuardSeconds = 120;
  const std::vector<AudioDevice> devices = audio::enumerateAudioDevices().valueOr({});
  modes::StartupGuardSeed seed;
  seed.cfg = cfg;
  seed.target = audio::resolveMode(devices, "speaker", cfg);
  const audio::ModeMapping headset = audio::resolveMode(devices, "headset", cfg);
  seed.expires = modes::timeAfter(platform::now(), 3600LL * 1000000000);
  sim::withSeat([&](sim::Seat& s) {
    for (int role = 0; role < 3; role++) s.defaults[sim::defaultKey(0, role)] = seed.target.Output->ID;
  });
  seed.defaults = audio::readDiagnosticDefaults();
  sim::withSeat([&](sim::Seat& s) {
    s.defaults["output/console"] = headset.Output->ID;
    s.defaults["output/multimedia"] = headset.Output->ID;
    s.calls.clear();
  });
  return seed;
}

void BM_BareScan(benchmark::State& state) {
  prepare(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
    benchmark::DoNotOptimize(devices);
    sim::withSeat([](sim::Seat& s) { s.calls.clear(); });
  }
}
BENCHMARK(BM_BareScan)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_GuardPass(benchmark::State& state) {
  modes::StartupGuardState guard(prepare(static_cast<size_t>(state.range(0))));
  const Time now = platform::now();
  bool deviation = false;
  for (auto _ : state) {
    modes::StartupGuardScanResult seen = modes::realStartupGuardScan();
    const modes::StartupGuardDecision d = guard.consider(now, seen.devices, seen.snapshot);
    deviation = !guard.pending().empty();
    benchmark::DoNotOptimize(d);
    sim::withSeat([](sim::Seat& s) { s.calls.clear(); });
  }
  if (!deviation) state.SkipWithError("the pass did not see the headset's deviation");
}
BENCHMARK(BM_GuardPass)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The comparison alone, on one scan's devices and snapshot.
void BM_GuardCompare(benchmark::State& state) {
  modes::StartupGuardState guard(prepare(static_cast<size_t>(state.range(0))));
  const modes::StartupGuardScanResult seen = modes::realStartupGuardScan();
  const Time now = platform::now();
  for (auto _ : state) {
    const modes::StartupGuardDecision d = guard.consider(now, seen.devices, seen.snapshot);
    benchmark::DoNotOptimize(d);
  }
  if (guard.pending().empty()) state.SkipWithError("the comparison did not see the headset's deviation");
}
BENCHMARK(BM_GuardCompare)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
