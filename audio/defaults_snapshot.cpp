/*
 * Turns the current default of each flow and role into text for diagnostic records.
 * readDiagnosticDefaults prepares the apartment and enumerator and passes on to
 * diagnosticDefaultsFromEnumerator, which a scan calls directly with the enumerator it already
 * holds. A role that cannot be read becomes a value of its own, and the remaining roles are still
 * read.
 */
#include "audio/defaults_snapshot.h"

#include <memory>

#include "audio/audio_session.h"
#include "core/records.h"
#include "platform/com.h"
#include "support/format.h"

namespace tonvari::audio {

namespace {
// Indexed by the same flow and role numbers that are passed to Windows, so the order of both
// tables is fixed.
const char* const kFlowNames[] = {"output", "input"};
const char* const kRoleNames[] = {"console", "multimedia", "communications"};
}  // namespace

DefaultsSnapshot diagnosticDefaultsFromEnumerator(platform::AudioDeviceEnumerator& enumerator) {
  DefaultsSnapshot snapshot;
  for (int flow = 0; flow < 2; flow++) {
    for (int role = 0; role < 3; role++) {
      const std::string key = std::string(kFlowNames[flow]) + "/" + kRoleNames[role];
      std::unique_ptr<platform::AudioEndpoint> endpoint;
      platform::HResult hr = enumerator.getDefaultEndpoint(flow, role, endpoint);
      std::string id;
      // From here hr holds the first failure of the two steps; success without an endpoint counts
      // as E_POINTER.
      if (platform::succeeded(hr) && endpoint) hr = endpoint->getId(id);
      else if (platform::succeeded(hr)) hr = platform::kE_POINTER;
      snapshot[key] = platform::succeeded(hr) ? core::audioEndpointKey(id)
                                              : format("unavailable:0x%08x", static_cast<uint32_t>(hr));
    }
  }
  return snapshot;
}

DefaultsSnapshot readDiagnosticDefaults() {
  platform::ScopedApartment apartment;
  ComLease<platform::AudioDeviceEnumerator> enumerator;
  platform::HResult hr = leaseDeviceEnumerator(enumerator);
  if (!platform::succeeded(hr) || !enumerator) {
    if (platform::succeeded(hr)) hr = platform::kE_POINTER;
    return {{"error", format("0x%08x", static_cast<uint32_t>(hr))}};
  }
  return diagnosticDefaultsFromEnumerator(*enumerator);
}

}  // namespace tonvari::audio
