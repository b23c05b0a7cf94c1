#pragma once
// Seat rules: one JSON file of type MachineOverride per rule in the rule
// folder. A PC's own seat file (named after its machine file key), group rules
// for seat numbers or PC names, IP addresses or screen resolutions (named
// "GROUP-<MODE>-<digest>.json"), shared-use markers and placement holders.
// This file names rule files, checks and normalises target values, matches a
// rule against the PC it runs on and chooses the one rule that applies.
//
// The machine name and the machine file key are core::currentMachineName and
// core::machineFileKey; the own seat file is core::machineOverridePath
// (core/storage.h).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/error.h"
#include "support/json.h"

namespace tonvari {

struct MachineOverride {
  int64_t Version = 0;
  bool Enabled = false;
  std::string MachineName;
  std::vector<std::string> LocalIPs;
  // Absent and empty differ: an enabled rule without profiles keeps the
  // shared configuration's device choices.
  std::optional<std::map<std::string, Profile>> Profiles;
  std::optional<Config> Settings;
  std::optional<SwitcherPlacement> Placement;
  std::string TargetMode;
  std::vector<std::string> TargetValues;
  bool UseShared = false;
};

// ---- JSON form ---------------------------------------------------------------

// Decodes a rule file's text over `target` (changed only on success). Keys
// match without regard to case, the last of repeated keys counts and replaces
// what an earlier one gave, unknown keys are ignored whatever they hold (and
// never built); "settings" decodes as a configuration over the defaults. The
// literal null fails with "자리 설정은 JSON 객체여야 합니다"; other errors
// name the field ("json: MachineOverride.enabled: expected a boolean, found a
// string").
Error decodeMachineOverride(std::string_view text, MachineOverride& target);
// Fields in file order; local_ips, settings, switcher_placement, target_mode,
// target_values and use_shared left out when empty, profiles always written.
Result<json::Value> machineOverrideToJson(const MachineOverride& rule);
// Two-space indentation, no newline after the closing brace.
Result<std::string> encodeMachineOverrideIndented(const MachineOverride& rule);

// ---- names and values --------------------------------------------------------

// "GROUP-<MODE>-<12 hex digits>.json" for a target mode and its values: the
// digits are the first 6 bytes of SHA-256 over the lower-cased mode, a zero
// byte and the lower-cased normalised values separated by zero bytes.
std::string machineGroupOverrideFileName(const std::string& mode, const std::vector<std::string>& values);
// The group rule file in the settings folder's rule folder.
std::string machineGroupOverridePath(const std::string& mode, const std::vector<std::string>& values);

// Trimmed, empty ones dropped, later duplicates (without regard to case)
// dropped; order kept.
std::vector<std::string> normalizedTargetValues(const std::vector<std::string>& values);

// This PC's IPv4 addresses (loopback and link-local left out), without
// duplicates, sorted as text; empty when the interfaces cannot be listed.
std::vector<std::string> localIPv4Addresses();
// "%dx%d" of the primary screen as this thread sees it.
std::string currentResolution();
// The decimal number the name ends in ("PC-012" gives 12); nullopt when it
// does not end in an ASCII digit.
std::optional<int64_t> trailingSeatNumber(std::string_view name);

// Checks and canonicalises target values typed by the user for `mode`
// ("current", "seat", "ip", "resolution"; other modes pass values unchanged).
Result<std::vector<std::string>> validateTargetValues(const std::string& mode, const std::vector<std::string>& values);

// ---- matching and choosing -----------------------------------------------------

// What a rule is matched against: this PC's name, seat number, addresses and
// screen resolution.
struct CurrentSeat {
  std::string machineName;
  std::optional<int64_t> seatNumber;
  std::vector<std::string> ips;
  std::string resolution;
};
CurrentSeat currentSeatFacts();

// How strongly a matching rule of this target mode wins over another that
// matches too: seat 300, shared (no mode) 250, ip 200, resolution 100, any
// other 0. The higher applies.
int ruleTargetPriority(const std::string& storedMode);

// Whether a group rule's target includes this PC.
bool overrideMatchesCurrent(const MachineOverride& rule);
bool overrideMatches(const MachineOverride& rule, const CurrentSeat& seat);
// The first target value of a group rule that includes `seat`, as the rule
// writes it; nullopt when none does (overrideMatches is true exactly when
// this has a value).
std::optional<std::string> overrideMatchingValue(const MachineOverride& rule, const CurrentSeat& seat);

struct MachineOverrideRead {
  MachineOverride rule;
  bool read = false;  // the file was read and decoded
  Error error;        // the file exists but could not be read (already reported)
};
// One rule file; a file that exists but cannot be read or decoded is reported
// through configReadFailure ("config.read.failed"), a missing one is not.
MachineOverrideRead readMachineOverride(const std::string& path);

struct MachineOverrideLookup {
  MachineOverride rule;
  std::string path;
  bool found = false;
  Error error;  // a rule file that could not be read (not reported); path names it
};
// The rule that applies to this PC: its own seat file when it is enabled or
// marks shared use; else the strongest matching rule of the read folder (seat
// 300, another PC's seat file by address 250, IP 200, resolution 100), with the
// own file's placement; two equally strong rules cancel each other out.
MachineOverrideLookup loadMachineOverrideChecked();

// The rules of the read folder that the settings window counts: files read
// and decoded that mark shared use, and the enabled ones by target mode (an
// empty or unknown mode counts as a PC's own rule).
struct RuleCounts {
  int pc = 0, seat = 0, ip = 0, resolution = 0, shared = 0;
};

// One pass over the rule folder: the rule that applies (as
// loadMachineOverrideChecked) and, when the pass listed the folder, the
// counts. Each file is read once. An own seat file that applies or cannot be
// read decides without the folder unless `withCounts`, which lists and reads
// every file for the counts; a file that cannot be read is left out of them
// and reported by nobody here.
struct RuleFolderReading {
  MachineOverrideLookup lookup;
  std::optional<RuleCounts> counts;
};
RuleFolderReading readRuleFolder(bool withCounts);
// The same for display: an error is reported through configReadFailure
// and reads as not found.
MachineOverrideLookup loadMachineOverride();

// ---- the choice, for any seat ----------------------------------------------------

// A rule that matched a seat, and how.
struct RuleCandidate {
  std::string path;
  std::string targetMode;  // as stored; empty for another PC's seat file
  std::string matched;     // the target value, or the shared address of a seat file
  int priority = 0;
};
// Whether a rule file of the folder (not the seat's own file) is a candidate
// for `seat`: a group rule by its target, another PC's seat file without a
// target by one of its addresses (`enabled` is not consulted).
std::optional<RuleCandidate> ruleCandidateFor(const MachineOverride& rule, const std::string& path,
                                              const CurrentSeat& seat);

enum class RuleDecision {
  error,      // a rule file could not be read: the seat gets a load error (lookup.path names it)
  ownRule,    // the seat's own file is enabled
  ownShared,  // the seat's own file marks shared use: no group rule applies
  strongest,  // one candidate is stronger than every other
  tie,        // the strongest candidates are equally strong and cancel each other out
  none,       // nothing matched
};
struct RuleChoice {
  MachineOverrideLookup lookup;
  RuleDecision decision = RuleDecision::none;
  std::vector<RuleCandidate> candidates;  // strongest first, name order among equals
};

// The last steps of the choice, once the own file (read, neither enabled nor
// marking shared use, or absent) and the candidates in name order are known:
// the strongest applies, with the own file's placement; equally strong ones
// cancel each other out and leave the own file.
struct MatchedRule {
  MachineOverride rule;
  RuleCandidate how;
};
RuleChoice decideMachineOverride(std::vector<MatchedRule> matched, const std::optional<MachineOverride>& own,
                                 const std::string& ownPath);

// Every "*.json" file of a rule folder, read and decoded once (a few threads
// for a big folder), for choosing the rule of many seats.
struct RuleFolderFile {
  std::string path;
  std::optional<MachineOverride> rule;  // read and decoded
  Error error;                          // could not be read or decoded (not reported)
};
struct RuleFolder {
  std::string dir;
  Error error;                        // the folder could not be listed; a missing folder is an empty one
  std::vector<RuleFolderFile> files;  // in name order
};
// `skipPath` (compared without case) is left out of the result.
RuleFolder readRuleFiles(const std::string& dir, const std::string& skipPath = {});

// The choice of loadMachineOverrideChecked, with its reasons, for a seat that
// need not be this PC: `ownPath` is its own seat file in the folder (the read
// folder and its machine file key + ".json").
RuleChoice chooseMachineOverride(const RuleFolder& folder, const CurrentSeat& seat, const std::string& ownPath);

// Whether a listed rule file concerns this PC (`referencePath` is this PC's own
// seat file).
bool ruleMatchesCurrentPath(const std::string& path, const std::string& referencePath, const MachineOverride& rule);

// The name under which the store knows a rule file: "Tonvari/MachineOverrides/<file>".
Result<std::string> machineOverrideRelative(const std::string& path);

// ---- what a start waits for ------------------------------------------------------

// The screen resolutions that the read folder's resolution rules expect, for
// the start's wait (app/resolution_wait.h).
struct ResolutionTargets {
  std::vector<std::string> resolutions;  // sorted, lower case, no spaces
  bool skip = false;                     // another rule decides regardless of resolution
};
ResolutionTargets savedResolutionTargets();

}  // namespace tonvari
