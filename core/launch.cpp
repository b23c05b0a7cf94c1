/*
 * Starts programs without blocking the caller and shows the program's message box. launchSelf
 * finds the own executable and hands over to startDetachedGUI, which reports only whether the
 * start worked, not how the child ended.
 */
#include "core/launch.h"

#include <system_error>
#include <thread>

#include "core/process.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "support/format.h"
#include "support/paths.h"

namespace tonvari::core {

Result<uint32_t> audioProcessSession() {
  Result<uint32_t> s = platform::processSessionId();
  if (!s.ok()) return errorf("실행 세션 확인 실패: %v", s.error());
  return s;
}

Error startDetachedGUI(const std::string& path, const std::vector<std::string>& args) {
  Result<platform::ChildProcess> child = platform::startProcess(path, args, dirName(path));
  if (!child.ok()) return child.error();
  try {
    // The thread owns the child from here on, so its wait may outlast this call and the exit code
    // is dropped.
    std::thread([c = std::move(*child)]() mutable { (void)c.wait(); }).detach();
  } catch (const std::system_error&) {
    // The child runs all the same; its handle is released unwaited.
  }
  return Error();
}

Error launchSelf(const std::string& argument) {
  Result<std::string> exe = platform::executablePath();
  if (!exe.ok()) return exe.error();
  if (exe->empty()) return Error("executable path is unknown");
  // audioSelfArgs passes "--standalone" on when this process was started with it.
  return startDetachedGUI(*exe, audioSelfArgs({argument}));
}

void messageBox(const std::string& text, bool error) {
  platform::messageBox(mainWindow.load(), text, "Tonvari", error);
}

}  // namespace tonvari::core
