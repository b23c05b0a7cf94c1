/*
 * Turns control boxes into the id sequence that Tab walks. readingOrder sorts the stops by top,
 * cuts the sorted list into rows and sorts each row by x; nextTabStop then steps through the
 * resulting ids.
 */
#include "settings_window/frame/tab_order.h"

#include <algorithm>

namespace tonvari::settings_window {

std::vector<int> readingOrder(std::vector<TabStop> stops) {
  std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) {
    if (a.box.y != b.box.y) return a.box.y < b.box.y;
    return a.box.x < b.box.x;
  });
  std::vector<int> order;
  order.reserve(stops.size());
  for (size_t start = 0; start < stops.size();) {
    const Box& first = stops[start].box;
    // The cap keeps a tall box from drawing in the row below: top 202 and height 160 give 202 + 28
    // / 2 = 216, where the full height would give 282.
    const int32_t middle = first.y + std::min(std::max(first.h, 0), kTabRowHeight) / 2;
    // Counting from the second stop gives each row at least one, so the loop advances even for a
    // box of zero height.
    size_t end = start + 1;
    while (end < stops.size() && stops[end].box.y < middle) ++end;
    std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(start),
                     stops.begin() + static_cast<std::ptrdiff_t>(end), [](const TabStop& a, const TabStop& b) {
                       if (a.box.x != b.box.x) return a.box.x < b.box.x;
                       return a.id < b.id;
                     });
    for (size_t i = start; i < end; ++i) order.push_back(stops[i].id);
    start = end;
  }
  return order;
}

int nextTabStop(const std::vector<int>& order, int current, bool backwards) {
  if (order.empty()) return 0;
  const auto at = std::find(order.begin(), order.end(), current);
  if (at == order.end()) return backwards ? order.back() : order.front();
  const size_t i = static_cast<size_t>(at - order.begin());
  // Adding the size first keeps the unsigned index from wrapping below zero: position 0 of 6 goes
  // to 5.
  if (backwards) return order[(i + order.size() - 1) % order.size()];
  return order[(i + 1) % order.size()];
}

}  // namespace tonvari::settings_window
