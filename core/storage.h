#pragma once
// Where every file of the program lives. None of these functions fails: where a
// lookup fails they fall back as described beside each.

#include <string>
#include <string_view>
#include <vector>

namespace tonvari::core {

inline constexpr const char* kConfigFileName = "Tonvari.config.json";
inline constexpr const char* kMachineOverridesFolder = "MachineOverrides";
inline constexpr const char* kDiagnosticLogName = "Tonvari.diagnostic.log";
inline constexpr const char* kUserLogName = "Tonvari.log";
inline constexpr const char* kPreviewFileName = "Tonvari.preview.json";

// Folder of the own executable; "." when its path cannot be learned.
std::string exeDir();
std::string settingsDir();
std::string settingsDirForExe(const std::string& exeFolder);
std::string portableConfigPath();
std::string machineOverridesDir();
std::string machineOverridePath();
std::string diagnosticLogPath();
std::string readableUserLogPath();
std::string legacyConfigPath();
std::string previewSessionPath();
std::string shortcutBackupDir();
std::string legacyStartupBackupPath();

// The folder where earlier standalone versions kept their files, or empty.
std::string audioLegacyStandaloneRoot();
// Where the shared configuration is looked for, in order.
std::vector<std::string> audioSharedReadPaths();
// The first of audioSharedReadPaths whose status can be read; empty: built-in defaults.
std::string sharedConfigSource();
// Where rule files are read from.
std::string machineOverridesReadDir();
bool isLegacyAudioRule(const std::string& path);

struct ManagedRoot {
  std::string root;
  bool found = false;
};
ManagedRoot managedVarnoRoot();

// $NAME and ${NAME} replaced by environment values (undefined: nothing), as a
// POSIX shell would; %NAME% is left alone.
std::string expandEnvironment(const std::string& s);

// The PC's host name trimmed and in upper case; "UNKNOWN-PC" when unknown or blank.
std::string currentMachineName();
// A host name as currentMachineName gives it: trimmed, upper case, "UNKNOWN-PC"
// when blank.
std::string machineNameFromHost(std::string_view host);
// A name as a file name: trimmed, upper case, every rune that is not a letter,
// a digit, '-', '.' or '_' replaced by '_'; "UNKNOWN-PC" when empty.
std::string machineFileKey(const std::string& name);

}  // namespace tonvari::core
