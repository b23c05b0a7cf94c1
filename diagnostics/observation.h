#pragma once
// Observation of the endpoint inventory and the default endpoints, and the
// numbering of applies: records of what was seen, never changes to devices.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/defaults_snapshot.h"
#include "audio/device.h"
#include "config/config.h"
#include "core/operation.h"
#include "platform/audio.h"
#include "support/error.h"
#include "support/json.h"
#include "support/time.h"

namespace tonvari::diagnostics {

using audio::DefaultsSnapshot;

json::Value snapshotJson(const DefaultsSnapshot& s);

using audio::diagnosticDefaultsFromEnumerator;
using audio::readDiagnosticDefaults;

// Called at the end of every scan (installObservers hands it to the scan).
void observeAudioInventory(const std::vector<AudioDevice>& devices, const DefaultsSnapshot& snapshot);
void observeStartupHeadsets(const std::vector<AudioDevice>& devices, bool firstInventory, const Time& at);
void observeAudioDefaults(const DefaultsSnapshot& snapshot, const std::string& source, int64_t operation);

// For the notification observer: a default learnt from a notification that
// arrived at `at`. When the last known value for `roleKey` was learnt after
// `at`, the notification is late and the stored value is kept (`delayed`);
// otherwise `value` and `at` are stored and `before` is the previous value
// (empty when unknown). One step under the diagnostic lock.
struct NotifiedDefault {
  bool delayed = false;
  bool known = false;  // a previous value existed
  std::string before;
};
NotifiedDefault observeNotifiedDefault(const std::string& roleKey, const std::string& value, const Time& at);
// The last scan's inventory entry ("flow:name") of an endpoint key, or empty.
std::string lastInventoryEntry(const std::string& endpointKey);

using core::currentAudioOperation;

struct ApplyDescription {
  std::string mode;
  const AudioDevice* output = nullptr;
  const AudioDevice* input = nullptr;
  std::string trigger;       // the volume trigger's name
  std::string triggerLabel;  // replaces the trigger's name when not empty
};
int64_t beginAudioDiagnosticApply(const ApplyDescription& apply, const Config& config);
void finishAudioDiagnosticApply(int64_t operation, const Error& error);

// Forgets everything observed (tests).
void resetObservationForTesting();

}  // namespace tonvari::diagnostics
