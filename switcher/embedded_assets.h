#pragma once
// The files built into the executable (the theme pictures), read by their
// repository path, e.g. "assets/themes/earset3-glass-dock-base.png". The same
// in both builds: the build turns each file into a byte array.

#include <string_view>
#include <vector>

#include "support/error.h"

namespace tonvari::switcher {

// The file's bytes (valid for the whole run); an error of kind notExist for a
// path that is not embedded.
Result<std::string_view> embeddedAsset(std::string_view path);

// Every embedded path, in ascending byte order.
std::vector<std::string_view> embeddedAssetPaths();

}  // namespace tonvari::switcher
