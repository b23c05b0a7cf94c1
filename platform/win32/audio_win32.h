#pragma once
// Pieces of the Core Audio backend that its tests reach directly: the copy
// of a property value, the notification client and the policy-configuration
// wrapper. Included by platform/win32 sources only.

#include "platform/win32/win32.h"
#include <mmdeviceapi.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace tonvari::platform::win32 {

// The longest text read out of a property value or an endpoint id.
inline constexpr size_t kMaxTextUnits = 32768;

// UTF-8 of `text`, read up to its first zero unit and at most `maxUnits`
// units; null gives "".
std::string readWideBounded(const wchar_t* text, size_t maxUnits);

// Copies a property value into `out` (reset first): the text of VT_LPWSTR,
// the number of VT_UI4 and VT_I4, and for any other type only vt.
void copyPropertyValue(const PROPVARIANT& value, AudioPropertyValue& out);

// A property key as "{A45C254E-DF1C-4EFD-8020-67D146A850E0},14".
std::string propertyKeyText(const PROPERTYKEY& key);

// A new IMMNotificationClient that forwards every notification to `sink`.
// The caller holds its one reference.
IMMNotificationClient* createNotificationClient(AudioNotificationSink* sink);

// Wraps an object of the policy-configuration interface, adopting one
// reference to it.
std::unique_ptr<AudioPolicyConfig> wrapPolicyConfig(IUnknown* object);

}  // namespace tonvari::platform::win32
