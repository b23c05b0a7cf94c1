/*
 * Runs one device search on a worker thread and hands its result to the window. The steps are
 * passed in as functions, so clock, pause and enumeration can be replaced. The result goes through
 * a queue and a message merely announces it, which is why the queue is filled first.
 */
#include "settings_window/devices_page/device_scan.h"

#include <chrono>

#include "audio/classification.h"
#include "core/diagnostic_log.h"
#include "core/window_messages.h"
#include "platform/system.h"

namespace tonvari::settings_window {

ScanSteps defaultScanSteps() {
  return ScanSteps{audio::enumerateAudioDevicesTimed, platform::now, platform::sleepMillis};
}

audio::DeviceScanResult runDeviceScan(const ScanSteps& steps) {
  const Time t0 = steps.now();
  audio::TimedScanResult scan = steps.enumerate();
  audio::DeviceScanResult result;
  // Copied ahead of the error check, so a failed search still reports its timings.
  result.Timings = scan.Timings;
  // A list that lacks devices is no answer to the search: the window keeps
  // what it showed, and nothing is saved from it.
  result.Err = scan.Err ? scan.Err : scan.ListErr;
  if (!result.Err) {
    const Time t1 = steps.now();
    result.Auto = audio::classify(scan.Devices);
    result.Timings.Classify = std::chrono::nanoseconds(nanosBetween(t1, steps.now()));
    audio::logClassificationDetails(scan.Devices, result.Auto.Speaker, result.Auto.Headset, result.Auto.USB);
    result.Devices = std::move(scan.Devices);
  }
  const int64_t elapsed = millisBetween(t0, steps.now());
  // A scan of 50 ms sleeps 350 more, one of 650 ms not at all; a failed scan waits as well.
  if (elapsed < kScanFloorMillis) steps.sleep(kScanFloorMillis - elapsed);
  return result;
}

bool postUntilDelivered(const WorkerPost& w, uint32_t message, const char* topic) {
  bool logged = false;
  for (;;) {
    const Error e = w.post(message);
    if (!e) return true;
    if (!logged) {
      core::appendDiagnosticLog("%s.post_message failed error=%q", topic, e.text());
      logged = true;
    }
    // Asked only after a refused post, so the message is tried at least once; there is no limit on
    // attempts while the window exists.
    if (!w.windowExists()) return false;
    w.sleep(kPostRetryMillis);
  }
}

void deliverScanResult(BoundedQueue<audio::DeviceScanResult>& queue, audio::DeviceScanResult result,
                       const WorkerPost& w) {
  // The handler takes the result when the message arrives, so it must already be queued by then.
  queue.put(std::move(result));
  postUntilDelivered(w, core::kMessageScanResult, "scan");
}

}  // namespace tonvari::settings_window
