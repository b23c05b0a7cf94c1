#pragma once
// The six default endpoints (both flows, three roles) as record values.

#include <map>
#include <string>

#include "platform/audio.h"

namespace tonvari::audio {

// Six keys "output/console" ... "input/communications" -> endpoint key or
// "unavailable:0x%08x"; a failed read is the one key "error" -> "0x%08x".
using DefaultsSnapshot = std::map<std::string, std::string>;

// Reads the six defaults with an enumerator the caller owns.
DefaultsSnapshot diagnosticDefaultsFromEnumerator(platform::AudioDeviceEnumerator& enumerator);
// The same with its own COM initialisation and enumerator (the session's,
// when this thread has one).
DefaultsSnapshot readDiagnosticDefaults();

}  // namespace tonvari::audio
