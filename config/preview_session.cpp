/*
 * Keeps the preview draft in one session file and turns a packed preview word into a
 * configuration. Writing encodes the whole configuration before touching the disk; reading passes
 * the size limit, decoding and normalisation in turn, and a failure in reading or decoding gives
 * no session. Decoding a word needs no file: it lays table lookups and flags over a copy of the
 * base.
 */
#include "config/preview_session.h"

#include "core/storage.h"
#include "platform/file.h"

namespace tonvari {

namespace {

template <size_t N>
int indexIn(const std::array<ConfigOption, N>& table, std::string_view key) {
  for (size_t i = 0; i < N; i++) {
    if (table[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// The index is signed and 64 bits wide, so that -1 or a value past the table, such as 255 from a
// list without a selection, takes the fallback instead of reading outside the array.
template <size_t N>
std::string keyAt(const std::array<ConfigOption, N>& table, int64_t index, std::string_view fallback) {
  if (index < 0 || index >= static_cast<int64_t>(N)) return std::string(fallback);
  return std::string(table[static_cast<size_t>(index)].key);
}

}  // namespace

std::string previewSessionFile() { return core::previewSessionPath(); }

Error writePreviewSession(const Config& config) {
  // The session is a hand-over between two processes, written compactly.
  Result<std::string> text = encodeConfigCompact(config);
  if (!text.ok()) return text.error();
  // replaceFile renames over the old file (MoveFileEx with REPLACE_EXISTING on
  // Windows) and tries again while a reader holds it; it never removes it.
  platform::ReplaceOptions options;
  options.createFolder = true;
  return platform::replaceFile(previewSessionFile(), ".Tonvari-preview-*", *text, options);
}

std::optional<Config> readPreviewSession() {
  Result<std::string> text = platform::readWholeFile(previewSessionFile(), kPreviewSessionMaxBytes);
  if (!text.ok()) return std::nullopt;
  Config c = defaultConfig();
  if (Error e = decodeConfig(*text, c)) return std::nullopt;
  return normalizeConfig(std::move(c));
}

void clearPreviewSession() { (void)platform::removePath(previewSessionFile()); }

Config decodeSwitcherPreview(uint64_t word, int64_t themeIndex, const Config& base) {
  const core::PreviewWord w = core::unpackPreviewWord(word);
  Config c = base;
  c.SwitcherSize = keyAt(sizeOptions, w.sizeIndex, "small");
  // An index outside the table comes back from previewThemeIndex as -1, which keyAt turns into the
  // first theme.
  c.SwitcherTheme = keyAt(themeOptions, core::previewThemeIndex(themeIndex, themeOptions.size()), themeOptions[0].key);
  c.SwitcherPosition = keyAt(positionOptions, w.positionIndex, "top-center");
  // A mode other than 1 or 2, such as 255, becomes "auto".
  c.UserSpeakerMode = w.speakerMode == 1 ? "speaker" : w.speakerMode == 2 ? "usb" : "auto";
  // Every theme of the table has an earset layout.
  c.ShowEarsetButton = w.earset;
  c.SwitcherAlwaysTop = w.alwaysTop;
  c.SwitcherPositionLocked = w.positionLocked;
  c.DisableSwitcherClose = w.closeDisabled;
  return c;
}

int sizeIndexOf(std::string_view key) { return indexIn(sizeOptions, key); }
int themeIndexOf(std::string_view key) { return indexIn(themeOptions, key); }
int positionIndexOf(std::string_view key) { return indexIn(positionOptions, key); }
int speakerModeIndexOf(std::string_view key) {
  if (key == "speaker") return 1;
  if (key == "usb") return 2;
  return 0;
}

}  // namespace tonvari
