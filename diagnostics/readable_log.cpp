#include "diagnostics/readable_log.h"

namespace tonvari::diagnostics {

// The prose log for shop staff is written from these records once its
// sentences exist; until then the records reach only the diagnostic log.
void appendReadableAudio(std::string_view, int64_t, const Time&, const json::Value&) {}

}  // namespace tonvari::diagnostics
