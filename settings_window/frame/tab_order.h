#pragma once
// The keyboard order of the settings window: Tab moves through the controls
// of the page in reading order (rows top to bottom, each row left to right),
// Shift+Tab backwards, and both wrap around. The window's own placement of
// each control decides, not the order in which the controls were made.

#include <cstdint>
#include <vector>

#include "settings_window/frame/control_ids.h"

namespace tonvari::settings_window {

// A control that can take the focus, at its logical box.
struct TabStop {
  int id = 0;
  Box box;
};

// The most of a control's height that counts for its row: a combo box's box
// holds its dropped list, of which only the closed field is on the page.
inline constexpr int32_t kTabRowHeight = 28;

// The reading order of `stops`: sorted by top; a control belongs to the row
// of the first control above it when its top lies above that control's
// middle (its height counted up to kTabRowHeight); each row left to right,
// then by id.
std::vector<int> readingOrder(std::vector<TabStop> stops);

// The stop after `current` in `order` (backwards: the one before),
// wrapping. A current control not in the order starts from the first
// (backwards: the last). 0 for an empty order.
int nextTabStop(const std::vector<int>& order, int current, bool backwards);

}  // namespace tonvari::settings_window
