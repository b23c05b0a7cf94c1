// A helper process for the Windows tests of the two logs.
//   log_append_probe append FOLDER COUNT FIRST
//     writes COUNT records "app.input_skipped" with the operation numbers
//     FIRST, FIRST+1, ... to the diagnostic log in FOLDER (and so to the user
//     log beside it), then exits 0.
//   log_append_probe batch FOLDER COUNT FIRST
//     the same records, 32 at a time in one log batch (one append per log),
//     as one apply writes them.
//   log_append_probe notify FOLDER
//     scans the endpoints, registers for endpoint notifications, prints the ids of the render
//     endpoints (the default first) to FOLDER\endpoints, creates
//     FOLDER\registered, drains the queued notifications into the logs until
//     FOLDER\go appears (a minute at most), unregisters and exits 0.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "audio/inventory.h"
#include "core/diagnostic_log.h"
#include "core/process.h"
#include "diagnostics/notification_observer.h"
#include "diagnostics/observers.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "platform/system.h"
#include "support/json.h"
#include "support/paths.h"

namespace {

using namespace tonvari;

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(pathFromUtf8(path), ec);
}

int append(int count, int first, int perBatch = 1) {
  for (int i = 0; i < count;) {
    std::optional<core::LogBatch> batch;
    if (perBatch > 1) batch.emplace();
    for (int n = 0; n < perBatch && i < count; n++, i++) {
      json::Value fields = json::Value::object();
      fields.set("mode", "headset");
      core::audioDiagnosticRecord("app.input_skipped", first + i, platform::now(), fields);
    }
  }
  return 0;
}

// The render endpoints' ids, the default of output/multimedia first.
std::string renderEndpoints() {
  std::unique_ptr<platform::AudioDeviceEnumerator> enumerator;
  if (!platform::succeeded(platform::createDeviceEnumerator(enumerator)) || !enumerator) return "";
  std::string out;
  std::string defaultId;
  std::unique_ptr<platform::AudioEndpoint> def;
  if (platform::succeeded(
          enumerator->getDefaultEndpoint(platform::kEDataFlowRender, platform::kERoleMultimedia, def)) &&
      def && platform::succeeded(def->getId(defaultId))) {
    out += defaultId + "\n";
  }
  std::unique_ptr<platform::AudioEndpointCollection> all;
  uint32_t n = 0;
  if (platform::succeeded(enumerator->enumActiveEndpoints(platform::kEDataFlowRender, all)) && all &&
      platform::succeeded(all->getCount(n))) {
    for (uint32_t i = 0; i < n; i++) {
      std::unique_ptr<platform::AudioEndpoint> e;
      std::string id;
      if (platform::succeeded(all->item(i, e)) && e && platform::succeeded(e->getId(id)) && id != defaultId) {
        out += id + "\n";
      }
    }
  }
  return out;
}

int notify(const std::string& folder) {
  platform::ScopedApartment apartment;
  // A scan first, so that the defaults and the device names are known.
  (void)audio::enumerateAudioDevices();
  std::function<void()> unregister = diagnostics::registerAudioDiagnostics(0);
  {
    std::ofstream(pathFromUtf8(joinPath(folder, "endpoints")), std::ios::binary) << renderEndpoints();
    std::ofstream(pathFromUtf8(joinPath(folder, "registered")), std::ios::binary) << "1";
  }
  // The notifications go to the logs as they come, so the test sees them
  // while it moves the default.
  for (int i = 0; i < 1200 && !exists(joinPath(folder, "go")); i++) {
    platform::sleepMillis(50);
    diagnostics::drainAudioObservations();
  }
  diagnostics::drainAudioObservations();
  unregister();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: log_append_probe append|batch FOLDER COUNT FIRST | notify FOLDER\n");
    return 64;
  }
  const std::string mode = argv[1];
  const std::string folder = argv[2];
  core::initProcessIdentity();
  diagnostics::installObservers();
  core::setDiagnosticLogPathForTesting(joinPath(folder, "Tonvari.diagnostic.log"));
  if (mode == "append" && argc == 5) return append(std::atoi(argv[3]), std::atoi(argv[4]));
  if (mode == "batch" && argc == 5) return append(std::atoi(argv[3]), std::atoi(argv[4]), 32);
  if (mode == "notify") return notify(folder);
  return 64;
}
