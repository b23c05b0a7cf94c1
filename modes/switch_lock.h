#pragma once
// The one lock that keeps device changes of the user switch and of the
// startup guard's restore from interleaving.

#include <mutex>

namespace tonvari::modes {

// The process-wide switch lock. Whoever changes default devices on behalf of
// the user switch or the startup guard holds it for the whole change.
std::mutex& switchLock();

}  // namespace tonvari::modes
