#pragma once
// The simulated seat's shell and registry (platform/shell.h, platform/registry.h).
//
// Shell links are real files on disk in a small format of the simulation: one
// line of compact JSON,
//   {"arguments":"--switcher","description":"...","icon":"/x/Tonvari.exe",
//    "icon_index":0,"target":"/x/Tonvari.exe","tonvari_sim_shell_link":1,
//    "working_directory":"/x"}
// so that copies, digests and byte-for-byte checks work on them as on real
// .lnk files. Loading a file that is not in this form fails with E_FAIL, a
// missing one with 0x80070002.
//
// The desktop folder is ShellSim::desktop when a test sets it, else the
// environment variable TONVARI_SIM_DESKTOP; with neither, the seat has no
// desktop and SHGetKnownFolderPath fails with 0x80070002.
//
// Registry values of the Run key live in memory (RegistrySim); names are
// compared without regard to case, as Windows does.
//
// Call names, as in the call logs and for faults:
//   shell:    CoInitializeEx CoUninitialize CoCreateInstance(ShellLink)
//             SetPath SetArguments SetWorkingDirectory SetDescription SetIconLocation
//             GetPath GetArguments GetWorkingDirectory GetDescription GetIconLocation
//             QueryInterface(IPersistFile) Save Load SHGetKnownFolderPath SHChangeNotify
//             Release(IShellLinkW) Release(IPersistFile)
//   registry: RegOpenKeyExW RegCreateKeyExW RegQueryValueExW RegDeleteValueW
//             RegSetValueExW RegCloseKey
// A shell call log entry is the call name, followed by a space and the path
// for Save, Load and SHChangeNotify; a registry entry is the call name,
// followed by a space and the value name for the value calls.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/shell.h"

namespace tonvari::sim {

// A result to inject: the next `count` calls named `call` (all when unset)
// return `result` and do nothing else.
struct SimCallFault {
  std::string call;
  int32_t result = 0;
  std::optional<uint32_t> count;
  uint32_t used = 0;
};

struct ShellNotice {
  platform::ShellChange event = platform::ShellChange::create;
  std::string path;
};

struct ShellSim {
  std::optional<std::string> desktop;
  std::vector<SimCallFault> faults;
  std::vector<std::string> calls;
  std::vector<ShellNotice> notices;
  int64_t liveObjects = 0;         // link objects and their IPersistFile, created minus released
  int64_t comInitializations = 0;  // successful CoInitializeEx minus CoUninitialize
  // Called before every shell call with its name, outside the lock (tests
  // change files between two steps of the program).
  std::function<void(const std::string& call)> beforeCall;
};

struct RegistrySim {
  bool runKeyExists = true;
  std::map<std::string, platform::RegistryValue> runValues;
  std::vector<SimCallFault> faults;
  std::vector<std::string> calls;
  int64_t openKeys = 0;  // opened minus closed
  std::function<void(const std::string& call)> beforeCall;
};

// Run `f` on the state under its lock. A callback of the state must not be
// replaced while it runs.
template <class F>
auto withShellSim(F&& f);
template <class F>
auto withRegistrySim(F&& f);

std::mutex& shellSimMutex();
ShellSim& shellSimUnlocked();
std::mutex& registrySimMutex();
RegistrySim& registrySimUnlocked();

void resetShellSim(ShellSim state = ShellSim{});
void resetRegistrySim(RegistrySim state = RegistrySim{});

// The sim's shortcut file for these fields (what Save writes).
std::string simShellLinkText(const std::string& target, const std::string& arguments,
                             const std::string& workingDirectory, const std::string& description,
                             const std::string& iconFile, int iconIndex);

// The registry value `name` of the Run key, looked up without regard to case;
// null when missing. Hold registrySimMutex().
platform::RegistryValue* findRunValueUnlocked(RegistrySim& r, const std::string& name);

template <class F>
auto withShellSim(F&& f) {
  std::lock_guard<std::mutex> lock(shellSimMutex());
  return f(shellSimUnlocked());
}

template <class F>
auto withRegistrySim(F&& f) {
  std::lock_guard<std::mutex> lock(registrySimMutex());
  return f(registrySimUnlocked());
}

}  // namespace tonvari::sim
