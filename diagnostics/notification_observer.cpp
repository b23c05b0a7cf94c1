/*
 * Carries endpoint notifications from system threads to the diagnostic log. The sink's callbacks
 * copy each event into a bounded queue and a message wakes the registered window, whose thread
 * drains the queue into records. Default changes are compared with the last known defaults and the
 * other events with a small memory per endpoint, so repeats are not written. Registration returns
 * the step that undoes it, which ends with a last drain.
 */
#include "diagnostics/notification_observer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/diagnostic_log.h"
#include "core/records.h"
#include "diagnostics/observation.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "platform/system.h"
#include "support/bounded_queue.h"
#include "support/json.h"
#include "support/utf.h"

namespace tonvari::diagnostics {

namespace {

constexpr size_t kMaxDeviceStates = 255;

// Never destroyed, like the sink: a notification may still arrive while the
// process runs its exit handlers, when a window did not get to unregister.
BoundedQueue<AudioObservedEvent>& queue() {
  static auto* q = new BoundedQueue<AudioObservedEvent>(kAudioObservationCapacity);
  return *q;
}

// Raised where events arrive and set back to zero by the drain that reports it.
std::atomic<uint64_t> dropped{0};
// Dropped events use up numbers too, so a gap in the recorded sequence can show a loss: after 130
// events into an empty queue of 128, the next one is 131.
std::atomic<uint64_t> sequenceCounter{0};
// With 0 here events are still queued, but no window is told.
std::atomic<platform::WindowHandle> notifiedWindow{0};

// Endpoint key -> "kind:state" of its last notification. Window thread, under
// the diagnostic lock.
std::map<std::string, std::string>& deviceStates() {
  static std::map<std::string, std::string> states;
  return states;
}

// At most `units` UTF-16 units of `id`, never cutting a character.
std::string cutToUnits(const std::string& id, size_t units) {
  size_t used = 0;
  size_t pos = 0;
  while (pos < id.size()) {
    size_t next = pos;
    const char32_t r = decodeRune(id, next);
    // Characters from U+10000 up take two UTF-16 units. With a limit of 3, two such characters are
    // cut to one, because the second would bring the count to 4.
    const size_t width = r >= 0x10000 ? 2 : 1;
    if (used + width > units) break;
    used += width;
    pos = next;
  }
  return id.substr(0, pos);
}

// The callbacks only copy and hand over: they run on a thread of the system.
class ObserverSink final : public platform::AudioNotificationSink {
 public:
  void onDeviceStateChanged(const std::string& id, uint32_t state) override { enqueue("state", id, 0, 0, state); }
  void onDeviceAdded(const std::string& id) override { enqueue("added", id, 0, 0, 0); }
  void onDeviceRemoved(const std::string& id) override { enqueue("removed", id, 0, 0, 0); }
  void onDefaultDeviceChanged(int flow, int role, const std::string& id) override {
    // A role outside the known values is kept as it is, and roleKeyName later calls it "unknown";
    // -1 wraps to a large number and ends the same way.
    enqueue("default", id, flow, static_cast<uint32_t>(role), 0);
  }
  // Property changes take no place in the queue and no sequence number.
  void onPropertyValueChanged(const std::string&, const std::string&) override {}

 private:
  static void enqueue(const char* kind, const std::string& id, int flow, uint32_t role, uint32_t state) {
    AudioObservedEvent e;
    e.kind = kind;
    // The endpoint key is later made from this shortened id, so ids that agree in their first 512
    // units count as one endpoint.
    e.id = cutToUnits(id, kObservedIdUnits);
    e.flow = flow;
    e.role = role;
    e.state = state;
    enqueueAudioObservation(std::move(e));
  }
};

// One per process, never freed: the system may still hold it while the
// process ends.
ObserverSink& sink() {
  static ObserverSink* s = new ObserverSink();
  return *s;
}

std::string flowKeyName(int flow) {
  if (flow == platform::kEDataFlowRender) return "output";
  if (flow == platform::kEDataFlowCapture) return "input";
  return "unknown";
}

std::string roleKeyName(uint32_t role) {
  switch (role) {
    case platform::kERoleConsole: return "console";
    case platform::kERoleMultimedia: return "multimedia";
    case platform::kERoleCommunications: return "communications";
    default: return "unknown";
  }
}

// True when the default moved to a value this process did not know.
bool recordDefault(const AudioObservedEvent& e) {
  const std::string role = flowKeyName(e.flow) + "/" + roleKeyName(e.role);
  const std::string after = core::audioEndpointKey(e.id);
  // Judged by the arrival time, not the time of the drain: a scan made in between knows a newer
  // value, and this event is then only reported as delayed.
  const NotifiedDefault seen = observeNotifiedDefault(role, after, e.at);
  json::Value fields = json::Value::object();
  fields.set("role", role);
  if (seen.delayed) {
    fields.set("before", "unknown_past");
    fields.set("after", after);
    fields.set("notification_sequence", e.sequence);
    fields.set("attribution", "queued_notification_before_later_snapshot_not_cause_proof");
    core::audioDiagnosticRecord("default.notification.delayed", static_cast<int64_t>(e.operation), e.at, fields);
    // Written to the log, yet not counted as a move.
    return false;
  }
  // The echo of a change already known. When nothing was known the record is still written, with
  // an empty "before".
  if (seen.known && seen.before == after) return false;
  fields.set("before", seen.before);
  fields.set("after", after);
  fields.set("notification_sequence", e.sequence);
  fields.set("attribution", "observed_external_or_app_notification_not_cause_proof");
  core::audioDiagnosticRecord("default.notification", static_cast<int64_t>(e.operation), e.at, fields);
  return true;
}

// Only the last text per endpoint is remembered: "state:1" twice gives one record, but "state:1",
// "state:8", "state:1" gives three.
void recordDevice(const AudioObservedEvent& e) {
  const std::string key = core::audioEndpointKey(e.id);
  const std::string text = e.kind + ":" + std::to_string(e.state);
  bool changed = false;
  {
    // Held for the memory only. A std::mutex cannot be locked twice by one thread, so nothing
    // inside this block may take the diagnostic lock again.
    std::lock_guard<std::mutex> lock(core::diagnosticLock());
    std::map<std::string, std::string>& states = deviceStates();
    // Tested before the insertion, so the map can reach 256 entries. The next event then empties
    // it, even for a known endpoint, and each endpoint's next notification is recorded as new.
    if (states.size() > kMaxDeviceStates) states = {};
    auto it = states.find(key);
    changed = it == states.end() || it->second != text;
    states[key] = text;
  }
  if (!changed) return;
  json::Value fields = json::Value::object();
  fields.set("kind", e.kind);
  fields.set("endpoint", key);
  fields.set("state", e.state);
  fields.set("notification_sequence", e.sequence);
  fields.set("last_enumerated_flow_name", lastInventoryEntry(key));
  fields.set("physical_connection_time", "unknown");
  core::audioDiagnosticRecord("device.notification", static_cast<int64_t>(e.operation), e.at, fields);
}

}  // namespace

void enqueueAudioObservation(AudioObservedEvent event) {
  // Stamped here because the drain may run much later, when the time and the current operation are
  // different.
  event.at = platform::now();
  event.sequence = ++sequenceCounter;
  event.operation = static_cast<uint64_t>(currentAudioOperation());
  // A full queue keeps its older events and loses the new one, without posting a message.
  if (!queue().tryPut(event)) {
    dropped.fetch_add(1);
    return;
  }
  // Read once, so the test and the post use the same window even if unregistering clears it in
  // between.
  if (platform::WindowHandle w = notifiedWindow.load(); w != 0) {
    (void)platform::postMessage(w, kAudioObservationMessage, 0, 0);
  }
}

size_t drainAudioObservations() {
  // The records of one drain (up to the queue's capacity) reach each log in one append.
  core::LogBatch batch;
  // Reads and clears in one step, so a drop counted at this moment goes into the next report
  // instead of vanishing.
  if (const uint64_t lost = dropped.exchange(0); lost > 0) {
    json::Value fields = json::Value::object();
    fields.set("dropped", lost);
    core::audioDiagnosticRecord("notification.overflow", 0, platform::now(), fields);
  }
  size_t moved = 0;
  // The bound keeps a steady stream of new events from holding the window's thread here; what is
  // left waits for a later drain.
  for (size_t i = 0; i < kAudioObservationCapacity; i++) {
    std::optional<AudioObservedEvent> e = queue().tryTake();
    if (!e) break;
    if (e->kind == "default") {
      if (recordDefault(*e)) moved++;
    } else {
      recordDevice(*e);
    }
  }
  return moved;
}

std::function<void()> registerAudioDiagnostics(platform::WindowHandle window) {
  // Held until the returned function unregisters (or until a failed
  // registration returns).
  auto apartment = std::make_shared<platform::ScopedApartment>();
  auto leave = [apartment] { apartment->leave(); };

  std::unique_ptr<platform::AudioDeviceEnumerator> created;
  platform::HResult hr = platform::createDeviceEnumerator(created);
  // Success without an object is treated as a failure, since the code below calls through the
  // pointer.
  if (platform::succeeded(hr) && !created) hr = platform::kE_POINTER;
  if (!platform::succeeded(hr)) {
    core::appendDiagnosticLog("audio.notifications unavailable HRESULT=0x%08x", static_cast<uint32_t>(hr));
    // The enumerator is a COM object and must be released before its apartment is left; the other
    // exits keep the same order.
    created.reset();
    leave();
    return [] {};
  }
  // Shared because std::function needs a callable that can be copied, which a captured unique_ptr
  // would prevent.
  std::shared_ptr<platform::AudioDeviceEnumerator> enumerator(std::move(created));
  hr = enumerator->registerNotifications(&sink());
  if (!platform::succeeded(hr)) {
    core::appendDiagnosticLog("audio.notifications register_failed HRESULT=0x%08x", static_cast<uint32_t>(hr));
    enumerator.reset();
    leave();
    return [] {};
  }
  // Set only after success. Events that arrive just before this are queued without a message and
  // come out with the next drain. There is one slot, so a later registration takes over the
  // messages.
  notifiedWindow.store(window);
  core::appendDiagnosticLog("audio.notifications registered read_only=true");

  // Shared by all copies of the returned function, so calling two copies still unregisters once.
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [enumerator, leave, done]() mutable {
    // Runs once, even when called again.
    if (!enumerator || done->exchange(true)) return;
    // Cleared first, so that events arriving during the steps below no longer post to a window
    // that is closing.
    notifiedWindow.store(0);
    const platform::HResult result = enumerator->unregisterNotifications(&sink());
    core::appendDiagnosticLog("audio.notifications unregister HRESULT=0x%08x", static_cast<uint32_t>(result));
    // Comes after unregistering, to record what was still queued, and after the window was
    // cleared, when no message would prompt another drain.
    drainAudioObservations();
    enumerator.reset();
    leave();
  };
}

void resetAudioObservationsForTesting() {
  while (queue().tryTake()) {
  }
  // A leftover count would make the next test's first drain begin with an overflow record.
  dropped.store(0);
  sequenceCounter.store(0);
  notifiedWindow.store(0);
  std::lock_guard<std::mutex> lock(core::diagnosticLock());
  deviceStates().clear();
}

}  // namespace tonvari::diagnostics
