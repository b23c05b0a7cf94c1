#pragma once
// The names under which the store knows this program's files, and what a
// name coming from the engine must look like before it may become a path.

#include <string>
#include <string_view>

#include "support/error.h"

namespace tonvari::store {

inline constexpr const char* kSharedStoreName = "Tonvari/Tonvari.config.json";
// One file name: the file systems' 255 UTF-16 units, each at most 3 bytes
// of UTF-8 (4 bytes for two units).
inline constexpr size_t kMaxFileNameUnits = 255;
inline constexpr size_t kMaxStoreFileNameBytes = 3 * kMaxFileNameUnits;
// The longest temporary name a write puts beside its target
// (".audio-server-" + 20 digits + ".tmp").
inline constexpr size_t kLongestTemporaryNameUnits = 38;

struct StoreName {
  bool shared = false;   // the shared configuration
  std::string fileName;  // a rule file's name as written (empty for the shared one)
};

// `raw` trimmed, with backslashes turned into "/".
std::string normalizedStoreName(std::string_view raw);

// Checks a store name from the engine. The shared configuration's name
// matches without regard to case; anything else must be
// "Tonvari/MachineOverrides/<file>.json" (the prefix and the extension in any
// case) with one file name that Windows keeps as written: valid UTF-8, at
// most 255 UTF-16 units, no control characters and none of <>:"|?*, ending
// in ".json" after at least one character other than a dot (so never in a
// dot or a space),
// and whose part before the first dot (spaces at its end ignored) is no
// Windows device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with
// a superscript 1, 2 or 3, CONIN$, CONOUT$). Spaces, brackets, "+", ",",
// "@", "'", ".." inside the name and the letters of any script are fine.
// The errors name the normalised name.
Result<StoreName> checkStoreName(std::string_view raw);

// Whether a file of this name in `folder` (and the temporary files of its
// write beside it) stays within `maxLength` UTF-16 units, the longest path
// the system's file calls take (platform::kMaxPathLength).
bool storeTargetWithinPathLimit(std::string_view folder, std::string_view fileName, size_t maxLength);

}  // namespace tonvari::store
