#pragma once
// The preview session: the settings window's unsaved draft of the whole
// configuration, in the file "Tonvari.preview.json" of the temporary folder,
// which the switcher shows instead of the saved configuration while a preview
// runs. Also the decoding of the packed preview word against a configuration.

#include <cstdint>
#include <optional>
#include <string>

#include "config/config.h"
#include "core/preview_channel.h"
#include "support/error.h"

namespace tonvari {

// Larger session files count as unreadable.
inline constexpr uint64_t kPreviewSessionMaxBytes = 1024 * 1024;

// Where the session lives (core::previewSessionPath).
std::string previewSessionFile();

// Writes `config` as the session: a temporary file ".Tonvari-preview-*" beside
// it, then a rename over the old session, retried while a reader holds the old
// one open. The old file is never removed first, so a reader always finds the
// old or the new draft whole. A configuration carrying a load error is not
// written (its error is returned).
Error writePreviewSession(const Config& config);
// The session's configuration, decoded over the defaults and normalised as
// loaded configurations are; none when the file is missing, over the size
// limit, no JSON or of the wrong shape.
std::optional<Config> readPreviewSession();
// Removes the session; a failure is ignored.
void clearPreviewSession();

// The configuration a packed preview describes: `base` with the switcher's
// size, theme, position, speaker-button mode, earset button, always-on-top,
// lock and close settings replaced. An index outside its table falls back to
// "small", theme index 0 ("glass-dock") and "top-center". The coordinates stay
// those of `base`.
Config decodeSwitcherPreview(uint64_t word, int64_t themeIndex, const Config& base);

// The index of `key` in a table; -1 when it is not there.
int sizeIndexOf(std::string_view key);
int themeIndexOf(std::string_view key);
int positionIndexOf(std::string_view key);
// 1 "speaker", 2 "usb", 0 otherwise ("auto").
int speakerModeIndexOf(std::string_view key);

}  // namespace tonvari
