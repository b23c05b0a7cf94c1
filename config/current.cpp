/*
 * Keeps one process-wide configuration behind a mutex; readers get a copy made under the lock, so
 * no reference to the shared object escapes.
 */
#include "config/current.h"

#include <mutex>

namespace tonvari {

namespace {
std::mutex& configMutex() {
  static std::mutex mu;
  return mu;
}

Config& configSlot() {
  static Config c = defaultConfig();
  return c;
}
}  // namespace

Config currentConfigCopy() {
  std::lock_guard<std::mutex> lock(configMutex());
  return configSlot();
}

void setCurrentConfig(Config config) {
  std::lock_guard<std::mutex> lock(configMutex());
  configSlot() = std::move(config);
}

}  // namespace tonvari
