#pragma once
// The process flow: records, session check, shortcut, resolution wait,
// configuration, and the role.

#include <string>
#include <vector>

namespace tonvari::app {

// The whole process for the arguments after the program path; the exit code.
int runAudioMain(const std::vector<std::string>& argsAfterProgram);
// The silent apply of "--speaker", "--headset" and "--usb".
bool applyModeSilent(const std::string& mode, const std::string& source);
// The agent apply of "--apply-current": one JSON line on standard output.
int applyCurrentConfigForAgent();
// The JSON line of the agent apply (without its newline).
std::string agentResultLine(const std::string& appliedAt, const std::string& mode, const std::string& message,
                            const std::string& error, bool ok);

}  // namespace tonvari::app
