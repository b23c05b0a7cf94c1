#pragma once
// The command line: which role this process plays.

#include <string>
#include <string_view>
#include <vector>

namespace tonvari::app {

enum class Role {
  switcher,       // switcher window
  preview,        // switcher window with the preview flag set
  settings,       // settings window
  silentApply,    // --speaker / --headset / --usb
  agentApply,     // --apply-current
  legacyStartup,  // --startup
  explainRules,   // --explain-rules: which rule each seat of a list gets; changes nothing
};

struct Command {
  std::string value;  // what process.start and process.exit carry
  Role role = Role::switcher;
  std::string mode;  // for silentApply: "speaker", "headset" or "usb"
  bool interactiveCheck = true;
  bool resolutionWait = false;
  // The arguments after the first ("--standalone" removed); only
  // --explain-rules reads them.
  std::vector<std::string> rest;
};

// The command of the arguments after the program path.
Command selectCommand(const std::vector<std::string>& argsAfterProgram);

}  // namespace tonvari::app
