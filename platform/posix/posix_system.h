#pragma once
// Real Linux services behind the parts of the seam that Linux has.

#include <string>
#include <vector>

#include "support/error.h"

namespace tonvari::platform::posix {

Result<std::string> realHostName();
Result<std::string> realExecutablePath();
Result<std::vector<std::string>> realInterfaceAddresses();

}  // namespace tonvari::platform::posix
