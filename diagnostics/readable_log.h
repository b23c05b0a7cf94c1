#pragma once
// The readable Korean user log fed by every event record that is written.

#include <cstdint>
#include <string_view>

#include "support/json.h"
#include "support/time.h"

namespace tonvari::diagnostics {

void appendReadableAudio(std::string_view name, int64_t operation, const Time& at,
                         const json::Value& fields);

}  // namespace tonvari::diagnostics
