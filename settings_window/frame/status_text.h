#pragma once
// The status log's text: every status of the window is written here whole,
// bounded, and shown with its newest (last) line in view.

#include <cstddef>
#include <string>
#include <string_view>

#include "settings_window/frame/settings_view.h"

namespace tonvari::settings_window {

// A status longer than this many characters is cut in its middle: its head
// says what happened and its end, the newest line, stays whole. Engine texts
// come bounded already; this keeps any other long text off the window's
// layout as well.
inline constexpr size_t kStatusTextLimit = 8192;
std::string boundedStatusText(std::string_view text);

// Writes the bounded text into the status log and scrolls it to its last
// line. The caller marks the write as the program's own.
void showStatus(SettingsView& view, std::string_view text);

}  // namespace tonvari::settings_window
