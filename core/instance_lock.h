#pragma once
// Single-instance locks of the window roles: a machine-wide Global\ mutex and
// the role's own name, both held until the role ends.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_messages.h"
#include "platform/instance.h"
#include "support/error.h"

namespace tonvari::core {

inline constexpr std::string_view kSwitcherLockName = "Local\\Tonvari.Switcher.v1";
inline constexpr std::string_view kSettingsLockName = "Local\\Tonvari.Settings.v1";

// The mutexes an instance holds; closing releases every one.
class GuiInstanceLock {
 public:
  GuiInstanceLock() = default;
  explicit GuiInstanceLock(std::vector<platform::NamedMutex> mutexes) : mutexes_(std::move(mutexes)) {}
  GuiInstanceLock(GuiInstanceLock&& o) noexcept : mutexes_(std::move(o.mutexes_)) { o.mutexes_.clear(); }
  GuiInstanceLock& operator=(GuiInstanceLock&& o) noexcept;
  GuiInstanceLock(const GuiInstanceLock&) = delete;
  GuiInstanceLock& operator=(const GuiInstanceLock&) = delete;
  ~GuiInstanceLock() { close(); }

  void close();
  // How many mutexes are held.
  size_t held() const { return mutexes_.size(); }

 private:
  std::vector<platform::NamedMutex> mutexes_;
};

struct InstanceAcquire {
  GuiInstanceLock lock;
  bool acquired = false;
};

// "Global\" + the name without its "Local\" prefix.
std::string globalLockName(std::string_view name);

// Takes the role's locks (global twin first). Not acquired with no error means
// another instance runs and was brought forward.
Result<InstanceAcquire> acquireGUIInstance(std::string_view lockName, std::string_view windowClass);
Result<InstanceAcquire> acquireInstanceLocks(const std::vector<std::string>& names);
// Up to 80 tries 25 ms apart: restore the window of the class and bring it forward.
void focusExistingWindow(std::string_view windowClass);

}  // namespace tonvari::core
