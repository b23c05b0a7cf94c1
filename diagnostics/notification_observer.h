#pragma once
// Endpoint notifications (device added, removed, state changed, default
// changed) recorded as diagnostic events while a window of the program is
// open. Read-only: a notification never changes devices. Notifications arrive
// on a system thread and are only queued there; the window's thread turns
// them into records when it drains the queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/window_messages.h"
#include "platform/ui.h"
#include "support/time.h"

namespace tonvari::diagnostics {

// Posted to the registered window when a notification was queued.
using core::kAudioObservationMessage;
inline constexpr size_t kAudioObservationCapacity = 128;
// An endpoint id is copied up to this many UTF-16 units.
inline constexpr size_t kObservedIdUnits = 512;

struct AudioObservedEvent {
  std::string kind;        // "state", "added", "removed" or "default"
  std::string id;          // endpoint id of the notification
  int flow = 0;            // default notifications only
  uint32_t role = 0;       // default notifications only
  uint32_t state = 0;      // state notifications only
  Time at;                 // when the notification arrived
  uint64_t operation = 0;  // apply in progress at arrival, 0 when none
  uint64_t sequence = 0;   // process-wide arrival counter, first notification 1
};

// From the notification callbacks: stamps the arrival time, the sequence and
// the current operation, and queues the event without waiting. A full queue
// counts the event as dropped.
void enqueueAudioObservation(AudioObservedEvent event);

// On the window thread: the overflow record first (when events were dropped),
// then the records of at most 128 queued events. Returns how many of them
// moved a default to a value this process did not know yet (each written as
// "default.notification"): a notification of a change that the process's own
// apply or scan has already seen counts for nothing.
size_t drainAudioObservations();

// Registers for endpoint notifications on behalf of `window`, which is then
// told of queued events. Returns the unregister step, which runs when the
// window's message loop ends; after a failed registration it does nothing.
std::function<void()> registerAudioDiagnostics(platform::WindowHandle window);

// Empties the queue, the counters and the device-state memory (tests).
void resetAudioObservationsForTesting();

}  // namespace tonvari::diagnostics
