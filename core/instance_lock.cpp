#include "core/instance_lock.h"

#include "core/diagnostic_log.h"
#include "platform/instance.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "support/format.h"

namespace tonvari::app {

guiInstanceLock& guiInstanceLock::operator=(guiInstanceLock&& o) noexcept {
  if (this != &o) {
    close();
    handles_ = std::move(o.handles_);
    o.handles_.clear();
  }
  return *this;
}

void guiInstanceLock::close() {
  for (uintptr_t h : handles_) platform::closeHandle(h);
  handles_.clear();
}

std::string globalLockName(std::string_view name) {
  constexpr std::string_view kLocal = "Local\\";
  if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
  return "Global\\" + std::string(name);
}

Result<instanceAcquire> acquireInstanceLocks(const std::vector<std::string>& names) {
  std::vector<uintptr_t> taken;
  auto closeTaken = [&] {
    for (uintptr_t h : taken) platform::closeHandle(h);
  };
  for (const std::string& name : names) {
    Result<platform::NamedMutex> m = platform::createNamedMutex(name);
    if (!m.ok()) {
      closeTaken();
      return errorf("중복 실행 잠금 확인 실패: %v", m.error());
    }
    if (m->alreadyExisted) {
      platform::closeHandle(m->handle);
      closeTaken();
      return instanceAcquire{};
    }
    taken.push_back(m->handle);
  }
  return instanceAcquire{guiInstanceLock(std::move(taken)), true};
}

void focusExistingWindow(std::string_view windowClass) {
  for (int attempt = 0; attempt < 80; attempt++) {
    if (attempt > 0) platform::sleepMillis(25);
    const platform::WindowHandle w = platform::findWindow(windowClass);
    if (w == 0) continue;
    platform::showWindowRestore(w);
    platform::setForegroundWindow(platform::lastActivePopup(w));
    return;
  }
  appendDiagnosticLog("instance.focus existing_window_not_found class=%q", windowClass);
}

Result<instanceAcquire> acquireGUIInstance(std::string_view lockName, std::string_view windowClass) {
  if (platform::findWindow(windowClass) != 0) {
    focusExistingWindow(windowClass);
    appendDiagnosticLog("instance.duplicate existing_window class=%q", windowClass);
    return instanceAcquire{};
  }
  const std::string global = globalLockName(lockName);
  Result<instanceAcquire> r = acquireInstanceLocks({global, std::string(lockName)});
  if (!r.ok()) {
    appendDiagnosticLog("instance.lock failed role=%q error=%q", windowClass, r.error().text());
    return r.error();
  }
  if (r->acquired) return r;
  focusExistingWindow(windowClass);
  appendDiagnosticLog("instance.duplicate ignored global=%q", global);
  return instanceAcquire{};
}

}  // namespace tonvari::app
