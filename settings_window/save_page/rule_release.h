#pragma once
// Releasing this seat from the rule that applies to it (button 318): this
// seat is marked as one that uses the shared configuration, and its audio is
// switched to the shared configuration's start-up mode. Local only: making
// the release store-wide is a store save.

#include <string>

#include "support/error.h"

namespace tonvari::settings_window {

inline constexpr std::string_view kRuleReleasedText = "이 PC 별도 설정 해제 완료 · 매장 공용 설정 사용";

struct RuleReleaseResult {
  std::string text;
  Error error;
};
// Writes the shared-use marker, reloads the configuration and applies its
// start-up mode (under the switch lock). The marker's write error comes back
// alone; a scan or apply error comes back with the release text, since the
// marker is written then.
RuleReleaseResult clearCurrentRuleAndApply();

}  // namespace tonvari::settings_window
