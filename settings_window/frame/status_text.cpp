/*
 * Shortens an overlong status to its head and tail before the view gets it, then scrolls the log
 * to its end.
 */
#include "settings_window/frame/status_text.h"

#include "settings_window/frame/control_ids.h"
#include "support/utf.h"

namespace tonvari::settings_window {

std::string boundedStatusText(std::string_view text) {
  // A character takes at least one byte, so a byte size within the limit settles it without
  // counting.
  if (text.size() <= kStatusTextLimit) return std::string(text);
  const size_t runes = runeCount(text);
  if (runes <= kStatusTextLimit) return std::string(text);
  const size_t half = kStatusTextLimit / 2;
  std::string out(firstRunes(text, half));
  size_t pos = 0;
  // Skipping all but the last half leaves `pos` on a character boundary: of 10000 characters, 5904
  // are skipped and 4096 kept.
  for (size_t skipped = 0; skipped < runes - half; ++skipped) (void)decodeRune(text, pos);
  out += "\r\n…\r\n";
  out.append(text.substr(pos));
  return out;
}

void showStatus(SettingsView& view, std::string_view text) {
  view.setText(ids::kStatusLog, boundedStatusText(text));
  view.showLastLine(ids::kStatusLog);
}

}  // namespace tonvari::settings_window
