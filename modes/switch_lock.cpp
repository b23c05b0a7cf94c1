/*
 * Hands every caller the same mutex, created on the first call.
 */
#include "modes/switch_lock.h"

namespace tonvari::modes {

std::mutex& switchLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace tonvari::modes
