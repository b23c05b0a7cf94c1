#pragma once
// Retirement of the log-on start-up entry of earlier versions: the value
// "Tonvari" of the current user's Run key, removed only when it is exactly
// this executable's own "--startup" command and only after its text is kept in
// a backup file.

#include <string>
#include <string_view>

#include "support/error.h"

namespace tonvari::shell {

inline constexpr const char* kLegacyRunValueName = "Tonvari";
// String values larger than this read as an empty text.
inline constexpr uint32_t kLegacyRunValueMaxBytes = 65536;

Error retireLegacyLoginStartup();

// Whether `value`, trimmed, is `executable` in double quotes followed by a
// space and "--startup", without regard to case.
bool ownsLegacyLoginCommand(std::string_view value, std::string_view executable);

// The text of a REG_SZ value's bytes (UTF-16LE, up to its first terminator).
std::string registryStringText(std::string_view bytes);
// The bytes of a REG_SZ value holding `text`, terminator included.
std::string registryStringBytes(std::string_view text);

}  // namespace tonvari::shell
