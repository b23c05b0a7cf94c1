#pragma once
// The start's wait for the screen resolution that the seat's resolution rules
// expect (the start-up role waits before it reads the configuration, so that
// a PC whose screen comes up late still gets its resolution rule).

#include <chrono>
#include <functional>
#include <string>

namespace tonvari::app {

// Waits until the screen resolution is one that saved resolution rules expect
// (savedResolutionTargets). Returns true at once without targets, on skip or
// on a match; otherwise polls every `interval` (the limit counts the
// intervals slept) and returns false when `limit` has passed.
bool waitForSavedResolution(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
                            const std::function<std::string()>& resolution,
                            const std::function<void(std::chrono::milliseconds)>& sleeper);
// The same on the screen of this PC, sleeping `pollMillis` between looks.
bool waitForSavedResolution(int limitSeconds, int pollMillis);

}  // namespace tonvari::app
