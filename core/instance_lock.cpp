#include "core/instance_lock.h"

#include "core/diagnostic_log.h"
#include "platform/instance.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "support/format.h"

namespace tonvari::core {

GuiInstanceLock& GuiInstanceLock::operator=(GuiInstanceLock&& o) noexcept {
  if (this != &o) {
    close();
    mutexes_ = std::move(o.mutexes_);
    o.mutexes_.clear();
  }
  return *this;
}

void GuiInstanceLock::close() {
  for (platform::NamedMutex& m : mutexes_) m.close();  // in the order they were taken
  mutexes_.clear();
}

std::string globalLockName(std::string_view name) {
  constexpr std::string_view kLocal = "Local\\";
  if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
  return "Global\\" + std::string(name);
}

Result<InstanceAcquire> acquireInstanceLocks(const std::vector<std::string>& names) {
  std::vector<platform::NamedMutex> mutexes;
  for (const std::string& name : names) {
    Result<platform::NamedMutex> m = platform::createNamedMutex(name);
    if (!m.ok()) {
      GuiInstanceLock(std::move(mutexes)).close();
      return errorf("중복 실행 잠금 확인 실패: %v", m.error());
    }
    if (m->alreadyExisted()) {
      m->close();
      GuiInstanceLock(std::move(mutexes)).close();
      return InstanceAcquire{};
    }
    mutexes.push_back(std::move(*m));
  }
  return InstanceAcquire{GuiInstanceLock(std::move(mutexes)), true};
}

void focusExistingWindow(std::string_view windowClass) {
  // 79 pauses of 25 ms, about two seconds, for an instance that holds its lock but has no window
  // yet.
  for (int attempt = 0; attempt < 80; attempt++) {
    if (attempt > 0) platform::sleepMillis(25);
    const platform::WindowHandle w = platform::findWindow(windowClass);
    if (w == 0) continue;
    platform::showWindowRestore(w);
    // An open dialog of that window gets the focus instead of the window behind it.
    platform::setForegroundWindow(platform::lastActivePopup(w));
    return;
  }
  appendDiagnosticLog("instance.focus existing_window_not_found class=%q", windowClass);
}

Result<InstanceAcquire> acquireGUIInstance(std::string_view lockName, std::string_view windowClass) {
  if (platform::findWindow(windowClass) != 0) {
    focusExistingWindow(windowClass);
    appendDiagnosticLog("instance.duplicate existing_window class=%q", windowClass);
    return InstanceAcquire{};
  }
  const std::string global = globalLockName(lockName);
  Result<InstanceAcquire> r = acquireInstanceLocks({global, std::string(lockName)});
  if (!r.ok()) {
    appendDiagnosticLog("instance.lock failed role=%q error=%q", windowClass, r.error().text());
    return r.error();
  }
  if (r->acquired) return r;
  focusExistingWindow(windowClass);
  appendDiagnosticLog("instance.duplicate ignored global=%q", global);
  return InstanceAcquire{};
}

}  // namespace tonvari::core
