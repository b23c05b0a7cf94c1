#pragma once
// Starting the program again and the application's message box.

#include <string>
#include <vector>

#include "support/error.h"

namespace tonvari::core {

// The Remote Desktop session of this process. Error: "실행 세션 확인 실패: %v".
Result<uint32_t> audioProcessSession();

// Starts `path` with `args` in the folder of `path` without waiting; a worker
// waits for the child so that its handle is released.
Error startDetachedGUI(const std::string& path, const std::vector<std::string>& args);
// Starts the own executable with audioSelfArgs({argument}).
Error launchSelf(const std::string& argument);

// The message box of the program: owner mainWindow, caption "Tonvari", OK,
// error or information icon. Blocks until dismissed.
void messageBox(const std::string& text, bool error);

}  // namespace tonvari::core
