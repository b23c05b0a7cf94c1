/*
 * Holds the start back until the screen shows a resolution that the saved rules name, or until the
 * limit runs out. The first overload does the polling with a reader and a sleeper passed in, so a
 * test can script both; the second binds them to the real screen and a real sleep.
 */
#include "app/resolution_wait.h"

#include <algorithm>

#include "config/machine_override.h"
#include "core/diagnostic_log.h"
#include "platform/system.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari::app {

bool waitForSavedResolution(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
                            const std::function<std::string()>& resolution,
                            const std::function<void(std::chrono::milliseconds)>& sleeper) {
  const ResolutionTargets t = savedResolutionTargets();
  if (t.skip || t.resolutions.empty()) return true;
  auto wanted = [&](const std::string& r) {
    // The binary search needs t.resolutions sorted and in the same form as the reading: "1920 X
    // 1080" is looked up as "1920x1080".
    return std::binary_search(t.resolutions.begin(), t.resolutions.end(), toLower(withoutSpaces(r)));
  };
  const std::string initial = resolution();
  if (wanted(initial)) return true;
  const std::string targets = join(t.resolutions, ",");
  core::appendDiagnosticLog("resolution.wait begin current=%q targets=%q timeout_seconds=%d", initial, targets,
                            std::chrono::duration_cast<std::chrono::seconds>(limit).count());
  // With a zero or negative step, slept would never reach the limit and the loop would not end.
  if (interval <= std::chrono::milliseconds::zero()) interval = std::chrono::milliseconds(1);
  for (std::chrono::milliseconds slept{0}; slept < limit; slept += interval) {
    sleeper(interval);
    const std::string now = resolution();
    if (wanted(now)) {
      core::appendDiagnosticLog("resolution.wait matched initial=%q current=%q", initial, now);
      return true;
    }
  }
  core::appendDiagnosticLog("resolution.wait timeout current=%q targets=%q", resolution(), targets);
  return false;
}

bool waitForSavedResolution(int limitSeconds, int pollMillis) {
  return waitForSavedResolution(std::chrono::seconds(limitSeconds), std::chrono::milliseconds(pollMillis),
                                currentResolution,
                                [](std::chrono::milliseconds d) { platform::sleepMillis(d.count()); });
}

}  // namespace tonvari::app
