#pragma once
// The names under which the store knows this program's files, and what a
// name coming from the engine must look like before it may become a path.

#include <string>
#include <string_view>

#include "support/error.h"

namespace tonvari::store {

inline constexpr const char* kSharedStoreName = "Tonvari/Tonvari.config.json";
inline constexpr size_t kMaxStoreFileNameBytes = 200;

struct storeName {
  bool shared = false;   // the shared configuration
  std::string fileName;  // a rule file's name as written (empty for the shared one)
};

// `raw` trimmed, with backslashes turned into "/".
std::string normalizedStoreName(std::string_view raw);

// Checks a store name from the engine. The shared configuration's name
// matches without regard to case; anything else must be
// "Tonvari/MachineOverrides/<file>.json" (the prefix and the extension in any
// case) with a file name of letters of any script, digits, "-", "_" and ".",
// at most 200 bytes, without "..", and whose part before the first dot is no
// Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9). The errors name
// the normalised name.
Result<storeName> checkStoreName(std::string_view raw);

}  // namespace tonvari::store
