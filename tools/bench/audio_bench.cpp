// What one mode switch costs before any device changes: a scan of the
// simulated seat, the automatic classification and the resolution of a mode
// with saved signatures, for a typical seat (6 endpoints) and a crowded one
// (64); and the name normalisation every comparison goes through.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/diagnostic_log.h"
#include "audio/classification.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "diagnostics/observation.h"
#include "diagnostics/observers.h"
#include "platform/sim/seat.h"

// The program installs the diagnostics' observers at start; so does each bench.
const bool observersInstalled = (tonvari::diagnostics::installObservers(), true);

namespace {

namespace fs = std::filesystem;
using namespace tonvari;

std::string benchLog() {
  fs::path dir = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / "audio";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return (dir / "Tonvari.diagnostic.log").string();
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

void BM_ScanClassifyResolve(benchmark::State& state) {
  core::setDiagnosticLogPathForTesting(benchLog());
  sim::resetSeat(seatWith(static_cast<size_t>(state.range(0))));
  diagnostics::resetObservationForTesting();

  // A configuration whose saved headset is present, as on a seat in use.
  Config config = defaultConfig();
  {
    Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
    const audio::DeviceMap automatic = audio::classify(devices.valueOr({}));
    if (automatic.Headset.Output) {
      config.Profiles["headset"].Output = audio::signatureFromDevice("headset", *automatic.Headset.Output);
    }
  }
  for (auto _ : state) {
    Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
    const std::vector<AudioDevice> list = devices.valueOr({});
    benchmark::DoNotOptimize(audio::classify(list));
    benchmark::DoNotOptimize(audio::resolveMode(list, "headset", config));
  }
  state.counters["endpoints"] = static_cast<double>(state.range(0));
  core::setDiagnosticLogPathForTesting("");
}
BENCHMARK(BM_ScanClassifyResolve)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

// The same decisions on a list already scanned: what the core itself costs,
// without the simulated seat's calls.
void BM_ClassifyResolve(benchmark::State& state) {
  core::setDiagnosticLogPathForTesting(benchLog());
  sim::resetSeat(seatWith(static_cast<size_t>(state.range(0))));
  diagnostics::resetObservationForTesting();
  const std::vector<AudioDevice> list = audio::enumerateAudioDevices().valueOr({});
  Config config = defaultConfig();
  if (const audio::DeviceMap automatic = audio::classify(list); automatic.Headset.Output) {
    config.Profiles["headset"].Output = audio::signatureFromDevice("headset", *automatic.Headset.Output);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio::classify(list));
    benchmark::DoNotOptimize(audio::resolveMode(list, "headset", config));
  }
  core::setDiagnosticLogPathForTesting("");
}
BENCHMARK(BM_ClassifyResolve)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_NormalizeDeviceText(benchmark::State& state) {
  const std::string names[] = {
      "Speakers (Realtek(R) Audio)",           "헤드셋 이어폰 (G435 Wireless Gaming Headset)",
      "Headset Earphone (Gamer 7.1 Audio)",    "TV (NVIDIA High Definition Audio)",
      "USB Audio (C-Media USB Headphone Set)",
  };
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(audio::normalizeDeviceText(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(names)));
}
BENCHMARK(BM_NormalizeDeviceText);

}  // namespace

BENCHMARK_MAIN();
