/*
 * Keeps the last seen endpoint inventory and default endpoints, compares new readings with them
 * and writes diagnostic records for the differences. A scan enters at observeAudioInventory, which
 * swaps in the new inventory, reports headsets, changed endpoints and a summary, and passes the
 * defaults on to observeAudioDefaults. An apply is bracketed by beginAudioDiagnosticApply and
 * finishAudioDiagnosticApply, joined by the operation number the first one returns. The state is
 * shared by the whole process under core::diagnosticLock(), which is released before a record is
 * written.
 */
#include "diagnostics/observation.h"

#include <set>

#include "audio/classification.h"
#include "audio/signatures.h"
#include "config/config_source.h"
#include "core/diagnostic_log.h"
#include "core/operation.h"
#include "core/records.h"
#include "diagnostics/descriptions.h"
#include "platform/com.h"
#include "platform/system.h"
#include "support/format.h"

namespace tonvari::diagnostics {

namespace {

// Once this many keys are stored, further headsets are neither stored nor recorded, so the set
// stays bounded in a long-running process.
constexpr size_t kMaxObservedHeadsets = 256;

struct ObservationState {
  // Needed beside lastInventory, because an empty map could mean either no scan yet or a scan that
  // found no endpoint.
  bool inventorySeen = false;
  std::map<std::string, std::string> lastInventory;
  std::map<std::string, std::string> lastDefaults;
  // Set together with lastDefaults; observeNotifiedDefault compares it with a notification's time
  // to detect a late one.
  std::map<std::string, Time> lastDefaultsTime;
  // Keys are not removed when a headset disappears, so one that leaves and returns is recorded
  // once per process.
  std::set<std::string> observedHeadsets;
};

// Callers hold core::diagnosticLock() for as long as they use the returned reference.
ObservationState& state() {
  static ObservationState s;
  return s;
}

std::map<std::string, std::string> inventoryEntries(const std::vector<AudioDevice>& devices) {
  std::map<std::string, std::string> out;
  for (const AudioDevice& d : devices) {
    // Flow and name are both part of the text, so a renamed endpoint compares as changed. Devices
    // with the same key share one entry and the last one wins.
    out[core::audioEndpointKey(d.ID)] = format("%s:%s", core::flowName(d.Flow), core::audioShort(d.Name));
  }
  return out;
}

json::Value mappingJson(const audio::ModeMapping& m) {
  json::Value v = json::Value::object();
  v.set("output", audioResolvedDevice(audio::mappingOutput(m)));
  v.set("input", audioResolvedDevice(audio::mappingInput(m)));
  return v;
}

}  // namespace

json::Value snapshotJson(const DefaultsSnapshot& s) {
  json::Value v = json::Value::object();
  for (const auto& [key, value] : s) v.set(key, value);
  return v;
}

void observeAudioInventory(const std::vector<AudioDevice>& devices, const DefaultsSnapshot& snapshot) {
  // The records of one scan reach each log in one append.
  core::LogBatch batch;
  std::map<std::string, std::string> entries = inventoryEntries(devices);
  bool seenBefore = false;
  bool countChanged = false;
  std::map<std::string, std::string> previous;
  {
    std::lock_guard<std::mutex> lock(core::diagnosticLock());
    ObservationState& s = state();
    seenBefore = s.inventorySeen;
    countChanged = seenBefore && s.lastInventory.size() != entries.size();
    s.inventorySeen = true;
    // The old map is moved out and replaced under one lock, so two scans cannot compare against
    // the same predecessor. The new entries are copied because the comparison below still needs
    // them.
    previous = std::move(s.lastInventory);
    s.lastInventory = entries;
  }
  // Must run after the block above has released the lock: it takes the same non-recursive mutex
  // itself and would otherwise deadlock.
  observeStartupHeadsets(devices, !seenBefore, platform::now());

  // The union of old and new keys is visited, since walking the new entries alone would miss
  // endpoints that vanished.
  std::set<std::string> keys;
  for (const auto& [k, v] : entries) keys.insert(k);
  for (const auto& [k, v] : previous) keys.insert(k);
  const int64_t operation = core::currentAudioOperation();
  bool anyChanged = false;
  for (const std::string& key : keys) {
    auto now = entries.find(key);
    auto before = previous.find(key);
    const bool present = now != entries.end();
    const bool wasPresent = before != previous.end();
    // With "output:A" before and "output:A" now nothing is recorded; "output:B" now gives a record
    // with both texts. On the first scan previous is empty, so the endpoints found are recorded
    // with an empty "before".
    if (present && wasPresent && now->second == before->second) continue;
    anyChanged = true;
    json::Value fields = json::Value::object();
    fields.set("endpoint", key);
    fields.set("before", wasPresent ? before->second : std::string());
    fields.set("after", present ? now->second : std::string());
    fields.set("state", present ? "active_observed" : "active_not_enumerated");
    fields.set("physical_connection_time", "unknown");
    fields.set("order", "enumeration_order_is_not_connection_order");
    core::audioDiagnosticRecord("inventory.change", operation, platform::now(), fields);
  }

  // A repeated scan without differences writes no summary. The first scan writes one even when it
  // found no devices, which leaves anyChanged false.
  if (!seenBefore || countChanged || anyChanged) {
    const audio::DeviceMap map = audio::classify(devices);
    json::Value list = json::Value::array();
    int outputs = 0, inputs = 0;
    for (const AudioDevice& d : devices) {
      list.push(audioResolvedDevice(&d));
      if (d.Flow == kFlowOutput) outputs++;
      if (d.Flow == kFlowInput) inputs++;
    }
    json::Value fields = json::Value::object();
    fields.set("first_observation", !seenBefore);
    fields.set("devices", list);
    fields.set("defaults", snapshotJson(snapshot));
    fields.set("active_count", static_cast<int64_t>(devices.size()));
    fields.set("output_count", outputs);
    fields.set("input_count", inputs);
    fields.set("speaker", mappingJson(map.Speaker));
    fields.set("headset", mappingJson(map.Headset));
    fields.set("usb", mappingJson(map.USB));
    core::audioDiagnosticRecord("inventory.summary", operation, platform::now(), fields);
  }
  // Done on unchanged scans too, because a default can move while the set of endpoints stays the
  // same.
  observeAudioDefaults(snapshot, "enumeration", operation);
}

// A device counts as a headset by isStartupUSBHeadset or by its evidence against the output that
// classify chose for the headset mode. The loop records a device the first time its key is met,
// whichever scan that is.
void observeStartupHeadsets(const std::vector<AudioDevice>& devices, bool firstInventory, const Time& at) {
  const audio::DeviceMap map = audio::classify(devices);
  const AudioDevice* automaticHeadset = audio::mappingOutput(map.Headset);
  for (const AudioDevice& d : devices) {
    const bool headset = audio::isStartupUSBHeadset(d) ||
                         audio::startupHeadsetRoleEvidence(automaticHeadset, std::nullopt, d);
    if (!headset) continue;
    const std::string key = core::audioEndpointKey(d.ID);
    {
      std::lock_guard<std::mutex> lock(core::diagnosticLock());
      std::set<std::string>& seen = state().observedHeadsets;
      // Lookup and insertion share one lock, so two threads observing the same headset cannot both
      // record it.
      if (seen.count(key) > 0 || seen.size() >= kMaxObservedHeadsets) continue;
      seen.insert(key);
    }
    json::Value fields = json::Value::object();
    fields.set("name", core::audioShort(d.Name));
    fields.set("first_inventory", firstInventory);
    fields.set("usb_confirmed", d.IsUSB);
    fields.set("recognition", "headset_role_evidence");
    fields.set("physical_connection_time", "unknown");
    core::audioDiagnosticRecord("device.headset_observed", 0, at, fields);
  }
}

void observeAudioDefaults(const DefaultsSnapshot& snapshot, const std::string& source, int64_t operation) {
  core::LogBatch batch;
  for (const auto& [key, value] : snapshot) {
    // An optional keeps "never seen" apart from a known value that is empty.
    std::optional<std::string> last;
    {
      std::lock_guard<std::mutex> lock(core::diagnosticLock());
      ObservationState& s = state();
      if (auto it = s.lastDefaults.find(key); it != s.lastDefaults.end()) last = it->second;
      s.lastDefaults[key] = value;
      // The time is refreshed even when the value is unchanged, so a notification older than this
      // reading will count as delayed.
      s.lastDefaultsTime[key] = platform::now();
    }
    if (last && *last == value) continue;
    json::Value fields = json::Value::object();
    fields.set("role", key);
    fields.set("before", last.value_or(""));
    fields.set("after", value);
    fields.set("source", source);
    // A nonzero number says that an apply was running when the change was seen, not that the apply
    // caused it.
    fields.set("attribution", operation != 0 ? "app_request_in_flight_observation_not_cause_proof"
                                             : "unattributed_external_or_delayed_app");
    core::audioDiagnosticRecord("default.change", operation, platform::now(), fields);
  }
}

NotifiedDefault observeNotifiedDefault(const std::string& roleKey, const std::string& value, const Time& at) {
  NotifiedDefault out;
  std::lock_guard<std::mutex> lock(core::diagnosticLock());
  ObservationState& s = state();
  auto last = s.lastDefaults.find(roleKey);
  if (last != s.lastDefaults.end()) {
    out.known = true;
    out.before = last->second;
    auto learnt = s.lastDefaultsTime.find(roleKey);
    // A negative span means the notification predates the stored value: learnt at second 5 and
    // notified at second 3, it is dropped and the stored value stays. Equal times are accepted.
    if (learnt != s.lastDefaultsTime.end() && nanosBetween(learnt->second, at) < 0) {
      out.delayed = true;
      return out;
    }
  }
  s.lastDefaults[roleKey] = value;
  s.lastDefaultsTime[roleKey] = at;
  return out;
}

std::string lastInventoryEntry(const std::string& endpointKey) {
  std::lock_guard<std::mutex> lock(core::diagnosticLock());
  const auto& inventory = state().lastInventory;
  auto it = inventory.find(endpointKey);
  return it == inventory.end() ? std::string() : it->second;
}

int64_t beginAudioDiagnosticApply(const ApplyDescription& apply, const Config& config) {
  const int64_t operation = core::beginAudioOperation();
  json::Value fields = audioConfigFields(config);
  fields.set("mode", apply.mode);
  fields.set("trigger", apply.triggerLabel.empty() ? apply.trigger : apply.triggerLabel);
  // Earset has no profile of its own: it plays through the speakers' output
  // and records through the headset's microphone.
  const bool earset = apply.mode == "earset";
  // Returns a pointer into config.Profiles, or null when the mode has no saved profile.
  auto saved = [&config](const std::string& mode) -> const Profile* {
    auto it = config.Profiles.find(mode);
    return it == config.Profiles.end() ? nullptr : &it->second;
  };
  const Profile* outputProfile = saved(earset ? "speaker" : apply.mode);
  const Profile* inputProfile = saved(earset ? "headset" : apply.mode);
  // A missing profile and a profile without a signature both give nullopt here.
  const std::optional<DeviceSignature> savedOutput = outputProfile ? outputProfile->Output : std::nullopt;
  const std::optional<DeviceSignature> savedInput = inputProfile ? inputProfile->Input : std::nullopt;
  fields.set("configured_output_signature", audioSelectedSignature(savedOutput));
  fields.set("configured_input_signature", audioSelectedSignature(savedInput));
  fields.set("resolved_output", audioResolvedDevice(apply.output));
  fields.set("resolved_input", audioResolvedDevice(apply.input));
  fields.set("defaults_before", snapshotJson(readDiagnosticDefaults()));
  core::audioDiagnosticRecord("app.apply.begin", operation, platform::now(), fields);
  return operation;
}

void finishAudioDiagnosticApply(int64_t operation, const Error& error) {
  const DefaultsSnapshot after = readDiagnosticDefaults();
  json::Value fields = json::Value::object();
  fields.set("success", !error);
  fields.set("error", core::audioShort(error.text()));
  fields.set("defaults_after", snapshotJson(after));
  core::audioDiagnosticRecord("app.apply.end", operation, platform::now(), fields);
  // The new defaults are stored under this apply's number before the operation ends. A later scan
  // then finds them already known and does not report the switch as an outside change.
  observeAudioDefaults(after, "app_apply_completion", operation);
  core::endAudioOperation(operation);
}

void resetObservationForTesting() {
  std::lock_guard<std::mutex> lock(core::diagnosticLock());
  state() = ObservationState{};
  core::resetAudioOperationForTesting();
}

}  // namespace tonvari::diagnostics
