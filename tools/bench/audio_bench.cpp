// What one mode switch costs before any device changes: a scan of the
// simulated seat, the automatic classification and the resolution of a mode
// with saved signatures, for a typical seat (6 endpoints) and a crowded one
// (64); the classification alone of a seat of mixed real products (headsets,
// a sound bar, webcams, controllers, Bluetooth, virtual and loopback
// endpoints); and the name normalisation every comparison goes through.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/classification.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "core/diagnostic_log.h"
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

// Onboard audio and an HDMI monitor, then products of every kind the
// classification tells apart, repeated (with numbered names) up to `count`.
std::vector<AudioDevice> mixedSeat(size_t count) {
  struct Endpoint {
    int flow;
    const char* name;
    const char* adapter;
    uint32_t formFactor;
    bool usb;
  };
  const Endpoint products[] = {
      {0, "Headphones (Arctis 7 Game)", "Arctis 7 Game", 3, true},
      {0, "Headset Earphone (Arctis 7 Chat)", "Arctis 7 Chat", 5, true},
      {1, "Headset Microphone (Arctis 7 Chat)", "Arctis 7 Chat", 5, true},
      {0, "Speakers (AC511 Sound Bar)", "AC511 Sound Bar", 1, true},
      {1, "Microphone (AC511 Sound Bar)", "AC511 Sound Bar", 4, true},
      {0, "Speakers (DualSense wireless controller (PS5))", "DualSense wireless controller (PS5)", 1, true},
      {1, "Microphone (DualSense wireless controller (PS5))", "DualSense wireless controller (PS5)", 4, true},
      {1, "Microphone (HD Pro Webcam C920)", "HD Pro Webcam C920", 4, true},
      {0, "Headphones (WH-1000XM4 Stereo)", "WH-1000XM4 Stereo", 3, false},
      {0, "Headset (WH-1000XM4 Hands-Free AG Audio)", "WH-1000XM4 Hands-Free AG Audio", 5, false},
      {1, "Headset (WH-1000XM4 Hands-Free AG Audio)", "WH-1000XM4 Hands-Free AG Audio", 5, false},
      {0, "Speakers (NVIDIA Broadcast)", "NVIDIA Broadcast", 1, false},
      {1, "Microphone (NVIDIA Broadcast)", "NVIDIA Broadcast", 4, false},
      {1, "스테레오 믹스 (Realtek(R) Audio)", "Realtek(R) Audio", 10, false},
      {0, "Speakers (HyperX 7.1 Audio)", "HyperX 7.1 Audio", 1, true},
      {1, "Microphone (HyperX 7.1 Audio)", "HyperX 7.1 Audio", 4, true},
  };
  auto device = [](const std::string& id, int flow, std::string name, std::string adapter, uint32_t ff, bool usb) {
    AudioDevice d;
    d.ID = id;
    d.Flow = flow;
    d.Name = std::move(name);
    d.InterfaceName = std::move(adapter);
    d.FormFactor = ff;
    d.IsUSB = usb;
    return d;
  };
  std::vector<AudioDevice> list = {
      device("rt-out", 0, "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1, false),
      device("tv-out", 0, "DELL U2720Q (NVIDIA High Definition Audio)", "NVIDIA High Definition Audio", 9, false),
      device("rt-in", 1, "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4, false),
  };
  for (size_t i = 0; list.size() < count; ++i) {
    const Endpoint& e = products[i % std::size(products)];
    const std::string round = i < std::size(products) ? "" : " " + std::to_string(i / std::size(products) + 1);
    list.push_back(device("p" + std::to_string(i), e.flow, std::string(e.name) + round, std::string(e.adapter) + round,
                          e.formFactor, e.usb));
  }
  std::stable_partition(list.begin(), list.end(), [](const AudioDevice& d) { return d.Flow == 0; });
  audio::pairPhysicalEndpoints(list);
  return list;
}

void BM_ClassifyMixedSeat(benchmark::State& state) {
  const std::vector<AudioDevice> list = mixedSeat(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(audio::classify(list));
  state.counters["endpoints"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ClassifyMixedSeat)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

// The baseline: lower-casing every device's label once, the least any choice by
// name does.
void BM_ClassifyMixedSeatBaseline(benchmark::State& state) {
  const std::vector<AudioDevice> list = mixedSeat(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (const AudioDevice& d : list) benchmark::DoNotOptimize(audio::deviceLabel(d));
  }
  state.counters["endpoints"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ClassifyMixedSeatBaseline)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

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
