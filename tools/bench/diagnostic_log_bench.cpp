// The cost of one diagnostic line against the bare system calls it needs
// (status, open for append, one write, close), measured side by side in one
// run; the serialisation of a typical record; and one apply's 32 records
// written one by one against the same records in one log batch (one append
// per log), as items (records) per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/diagnostic_log.h"
#include "core/process.h"
#include "diagnostics/observers.h"
#include "platform/system.h"
#include "support/json.h"

// The program installs the diagnostics' observers at start; so does each bench.
const bool observersInstalled = (tonvari::diagnostics::installObservers(), true);

namespace {

namespace fs = std::filesystem;
using namespace tonvari;

// Emptied on each call, so a benchmark function that the library enters again starts with no log
// file; within one run the file grows with each line. The name keeps the two benchmarks' logs in
// separate folders.
std::string benchFolder(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("tonvari-bench-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// An array rather than a pointer, so that sizeof gives the length in bytes, Korean text included;
// the writer takes off 1 for the closing NUL.
const char kLine[] =
    "2026-12-18T19:00:01.299123456+09:00 pid=4242 run=4242-1797588000000000000 "
    "switcher.apply complete mode=headset result=\"헤드셋 사용 중\"\r\n";

void BM_BareSystemCalls(benchmark::State& state) {
  const std::string path = benchFolder("bare") + "/Tonvari.diagnostic.log";
  for (auto _ : state) {
    struct stat st;
    // On the first pass the file does not exist yet and stat fails; the open below then creates
    // it. Later passes find it.
    benchmark::DoNotOptimize(stat(path.c_str(), &st));
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(write(fd, kLine, sizeof kLine - 1));
    close(fd);
  }
}
BENCHMARK(BM_BareSystemCalls);

void BM_AppendDiagnosticLog(benchmark::State& state) {
  const std::string path = benchFolder("line") + "/Tonvari.diagnostic.log";
  // Set before the loop so that the timed lines go to this benchmark's own folder.
  core::setDiagnosticLogPathForTesting(path);
  for (auto _ : state) {
    core::appendDiagnosticLog("switcher.apply complete mode=%s result=%q", "headset", "헤드셋 사용 중");
  }
  core::setDiagnosticLogPathForTesting("");
}
BENCHMARK(BM_AppendDiagnosticLog);

// Five members, two of them device objects of eight members each, so the writer has to handle
// nesting, booleans, numbers and non-ASCII text.
json::Value typicalRecord() {
  json::Value device = json::Value::object();
  device.set("endpoint", "ba7816bf8f01cfea");
  device.set("name", "헤드셋 (Logitech G435 Gaming Headset)");
  device.set("flow", "output");
  device.set("usb", true);
  device.set("usb_model", "VID_046D&PID_0ACB");
  device.set("form_factor", 3);
  device.set("peer_input", true);
  device.set("peer_output", false);
  json::Value fields = json::Value::object();
  fields.set("mode", "headset");
  fields.set("trigger", "manual_or_agent");
  fields.set("output", device);
  fields.set("input", device);
  fields.set("config_source_observed", "Tonvari.config.json");
  return fields;
}

void BM_RecordSerialisation(benchmark::State& state) {
  // Read once, so that the clock call is not part of the timing.
  const Time at = platform::now();
  for (auto _ : state) {
    // Built anew in each pass, so that addRecordFields is handed the same five members every time.
    // The measured time therefore includes building the tree as well as writing it out.
    json::Value fields = typicalRecord();
    core::addRecordFields("app.apply.begin", 12, at, 3, fields);
    benchmark::DoNotOptimize(json::writeCompact(fields));
  }
}
BENCHMARK(BM_RecordSerialisation);

// An apply's records: the bracket, six default writes, volumes and the
// observations after it, written by kind so that both logs are fed.
void writeApplyRecords(int64_t operation) {
  static const char* const kNames[] = {"app.apply.begin", "app.default_write", "app.input_skipped", "app.volume"};
  for (int i = 0; i < 32; i++) {
    json::Value fields = json::Value::object();
    fields.set("mode", "headset");
    fields.set("n", i);
    core::audioDiagnosticRecord(kNames[i % 4], operation, platform::now(), fields);
  }
}

void applyRecords(benchmark::State& state, bool batched) {
  const std::string path = benchFolder(batched ? "batched" : "single") + "/Tonvari.diagnostic.log";
  core::setDiagnosticLogPathForTesting(path);
  int64_t operation = 0;
  for (auto _ : state) {
    if (batched) {
      core::LogBatch batch;
      writeApplyRecords(++operation);
    } else {
      writeApplyRecords(++operation);
    }
    // Both logs stay far below the rotation size.
    if (operation % 2000 == 0) {
      state.PauseTiming();
      fs::remove(path);
      fs::remove(fs::path(path).parent_path() / "Tonvari.log");
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * 32);
  core::setDiagnosticLogPathForTesting("");
}

void BM_ApplyRecordsOneByOne(benchmark::State& state) { applyRecords(state, false); }
void BM_ApplyRecordsInOneBatch(benchmark::State& state) { applyRecords(state, true); }
BENCHMARK(BM_ApplyRecordsOneByOne);
BENCHMARK(BM_ApplyRecordsInOneBatch);

}  // namespace

BENCHMARK_MAIN();
