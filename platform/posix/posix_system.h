#pragma once
// Real Linux services behind the parts of the seam that Linux has.

#include <string>

#include "support/error.h"

namespace tonvari::platform::posix {

Result<std::string> realHostName();
Result<std::string> realExecutablePath();

}  // namespace tonvari::platform::posix
