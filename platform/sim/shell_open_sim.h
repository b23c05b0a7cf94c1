#pragma once
// The simulated seat starts no Notepad and no system tool: it records each
// file it was asked to open and each program it was asked to start, in call
// order, for tests to read.

#include <optional>
#include <string>
#include <vector>

namespace tonvari::sim {

std::vector<std::string> notepadLaunches();
void clearNotepadLaunches();
// Makes the next launches fail with this text (nullopt: succeed again).
void failNotepadLaunches(std::optional<std::string> error);

struct SystemProgramLaunch {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const SystemProgramLaunch&) const = default;
};
std::vector<SystemProgramLaunch> systemProgramLaunches();
void clearSystemProgramLaunches();
// Makes the next system-program starts fail with this text (nullopt: succeed).
void failSystemProgramLaunches(std::optional<std::string> error);

}  // namespace tonvari::sim
