#pragma once
// The background device search of the settings window: the worker's body (a
// timed scan, the automatic mapping, a floor of 400 ms so that the search
// indicator never just flickers) and the hand-over of its one result, whose
// message is posted again until it is delivered or the window is gone.

#include <cstdint>
#include <functional>

#include "audio/inventory.h"
#include "support/bounded_queue.h"
#include "support/error.h"
#include "support/time.h"

namespace tonvari::settings_window {

// The shortest time a search shows its indicator.
inline constexpr int64_t kScanFloorMillis = 400;
// The pause between two attempts to post a result message.
inline constexpr int64_t kPostRetryMillis = 50;

// What the worker calls; each member has a real default (defaultScanSteps).
struct ScanSteps {
  std::function<audio::TimedScanResult()> enumerate;  // enumerateAudioDevicesTimed
  std::function<Time()> now;                          // platform::now
  std::function<void(int64_t millis)> sleep;          // platform::sleepMillis
};
ScanSteps defaultScanSteps();

// The worker's body: enumerate; without an error classify and record the
// classification; then wait out the rest of the 400 ms since it began.
audio::DeviceScanResult runDeviceScan(const ScanSteps& steps);

// How a worker tells its window that a result is queued: `post` posts the
// message (an error when the system refused it); `windowExists` whether there
// is still a window to post to. Both are called from the worker's thread.
struct WorkerPost {
  std::function<Error(uint32_t message)> post;
  std::function<bool()> windowExists;
  std::function<void(int64_t millis)> sleep;
};

// Posts `message` until it is posted or the window is gone; the first failure
// writes "<topic>.post_message failed error=%q" with its text. True when posted.
bool postUntilDelivered(const WorkerPost& w, uint32_t message, const char* topic);

// The worker's hand-over: the result into the queue (waiting for room), then
// the scan message, posted until delivered.
void deliverScanResult(BoundedQueue<audio::DeviceScanResult>& queue, audio::DeviceScanResult result,
                       const WorkerPost& w);

}  // namespace tonvari::settings_window
