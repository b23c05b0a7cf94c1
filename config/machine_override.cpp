#include "config/machine_override.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "config/config_source.h"
#include "config/file_io.h"
#include "config/ip_address.h"
#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "core/records.h"
#include "core/storage.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/parallel.h"
#include "support/paths.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari {

namespace fs = std::filesystem;

namespace {

// ---- decoding (the rules of config.cpp: keys without regard to case, the last
// of repeated keys counts and replaces, unknown keys skipped unbuilt) ----------

std::string_view kindOf(const json::Value& v) { return json::kindName(v); }

// The key may carry an index, as in "local_ips[2]", so the message can point at one element of a
// list.
Error fieldError(std::string_view key, std::string_view expected, std::string_view found) {
  return errorf("json: MachineOverride.%s: expected %s, found %s", key, expected, found);
}

// A null leaves out as it was, so the value already in the rule stays. The list and optional
// decoders below treat null differently: they clear the field.
Error decodeBool(const json::Value& v, std::string_view key, bool& out) {
  if (v.isNull()) return {};
  if (!v.isBool()) return fieldError(key, "a boolean", kindOf(v));
  out = v.boolValue();
  return {};
}

Error decodeString(const json::Value& v, std::string_view key, std::string& out) {
  if (v.isNull()) return {};
  if (!v.isString()) return fieldError(key, "a string", kindOf(v));
  out = v.stringValue();
  return {};
}

// The list replaces the old one only after each element has passed, so a bad element leaves out
// untouched.
Error decodeStrings(const json::Value& v, std::string_view key, std::vector<std::string>& out) {
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isArray()) return fieldError(key, "an array of strings", kindOf(v));
  std::vector<std::string> items;
  for (const json::Value& item : v.items()) {
    if (!item.isString()) {
      // Each earlier element has been pushed by now, so the size is the index of the failing one:
      // a bad third element gives [2].
      return fieldError(format("%s[%d]", key, items.size()), "a string", kindOf(item));
    }
    items.push_back(item.stringValue());
  }
  out = std::move(items);
  return {};
}

Error decodeVersion(const json::Value& v, int64_t& out) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return fieldError("version", "an integer", kindOf(v));
  Result<int64_t> n = v.asInt64();
  // The kind is right here but the value does not fit, so the error quotes the number's own text
  // instead of its kind.
  if (!n.ok()) return fieldError("version", "an integer", json::clipForError(v.numberText()));
  out = *n;
  return {};
}

// Null and {} mean different things: null leaves the optional without a value, while {} stores an
// empty map.
Error decodeProfiles(const json::Value& v, std::optional<std::map<std::string, Profile>>& out) {
  if (v.isNull()) {
    out.reset();
    return {};
  }
  if (!v.isObject()) return fieldError("profiles", "an object", kindOf(v));
  std::map<std::string, Profile> fresh;
  if (Error e = profilesFromJson(v, fresh, "MachineOverride.profiles")) return e;
  out = std::move(fresh);
  return {};
}

Error decodeSettings(const json::Value& v, std::optional<Config>& out) {
  if (v.isNull()) {
    out.reset();
    return {};
  }
  if (!v.isObject()) return fieldError("settings", "an object", kindOf(v));
  // Decoding starts from a default Config, not from the settings already in out, so nothing of an
  // earlier value is merged in.
  Config c;
  if (Error e = configFromJson(v, c, "MachineOverride.settings")) return e;
  out = std::move(c);
  return {};
}

// The kind of the value is not checked here; an error from fromJson is passed on and out keeps its
// old value.
Error decodePlacement(const json::Value& v, std::optional<SwitcherPlacement>& out) {
  if (v.isNull()) {
    out.reset();
    return {};
  }
  SwitcherPlacement fresh;
  if (Error e = fromJson(v, fresh, "MachineOverride.switcher_placement")) return e;
  out = std::move(fresh);
  return {};
}

// One row ties a key to its decoder and to the shape given to the parser, so a new field needs one
// row here plus its line in machineOverrideToJson. Row order also decides which error is reported
// when several fields are bad. Shapes are reached through functions, so filling the table does not
// depend on another file's static data being ready.
struct RuleField {
  std::string_view key;
  Error (*decode)(const json::Value& v, MachineOverride& r);
  const json::Shape& (*shape)();
};

// The shape must outlive its callers because other shapes keep its address; the function-local
// static ensures that and is built on first use.
const json::Shape& leafShape() {
  static const json::Shape shape;
  return shape;
}

const json::Shape& stringListShape() {
  static const json::Shape shape = [] {
    json::Shape s;
    s.items = &leafShape();
    return s;
  }();
  return shape;
}

const RuleField kRuleFields[] = {
    {"version", [](const json::Value& v, MachineOverride& r) { return decodeVersion(v, r.Version); }, leafShape},
    {"enabled", [](const json::Value& v, MachineOverride& r) { return decodeBool(v, "enabled", r.Enabled); },
     leafShape},
    {"machine_name",
     [](const json::Value& v, MachineOverride& r) { return decodeString(v, "machine_name", r.MachineName); },
     leafShape},
    {"local_ips", [](const json::Value& v, MachineOverride& r) { return decodeStrings(v, "local_ips", r.LocalIPs); },
     stringListShape},
    {"profiles", [](const json::Value& v, MachineOverride& r) { return decodeProfiles(v, r.Profiles); },
     profileMapShape},
    {"settings", [](const json::Value& v, MachineOverride& r) { return decodeSettings(v, r.Settings); }, configShape},
    {"switcher_placement", [](const json::Value& v, MachineOverride& r) { return decodePlacement(v, r.Placement); },
     placementShape},
    {"target_mode",
     [](const json::Value& v, MachineOverride& r) { return decodeString(v, "target_mode", r.TargetMode); }, leafShape},
    {"target_values",
     [](const json::Value& v, MachineOverride& r) { return decodeStrings(v, "target_values", r.TargetValues); },
     stringListShape},
    {"use_shared", [](const json::Value& v, MachineOverride& r) { return decodeBool(v, "use_shared", r.UseShared); },
     leafShape},
};

// Only addresses of the field shapes are stored, so each shape function in the table has to return
// a reference to a long-lived object.
const json::Shape& ruleShape() {
  static const json::Shape shape = [] {
    json::Shape s;
    for (const RuleField& f : kRuleFields) s.fields.emplace_back(f.key, &f.shape());
    return s;
  }();
  return shape;
}

json::Value stringList(const std::vector<std::string>& items) {
  json::Value a = json::Value::array();
  for (const std::string& s : items) a.push(s);
  return a;
}

// Appends without looking for an existing key, so callers must write each key once. The order of
// the calls is the order of the members.
void put(json::Value& obj, std::string_view key, json::Value v) {
  obj.members().emplace_back(std::string(key), std::move(v));
}

bool containsExactly(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Addresses are compared as text, and one in common is enough. An empty rule list matches nothing.
bool sharesAddress(const std::vector<std::string>& ruleIPs, const std::vector<std::string>& current) {
  for (const std::string& ip : ruleIPs) {
    if (containsExactly(current, ip)) return true;
  }
  return false;
}

// ---- paths -------------------------------------------------------------------------

std::string absoluteClean(const std::string& p) {
  fs::path path = pathFromUtf8(p);
  if (!path.is_absolute()) {
    // If the current folder cannot be determined, the path stays relative and is only cleaned.
    Result<std::string> cwd = platform::currentDir();
    if (cwd.ok()) path = pathFromUtf8(*cwd) / path;
  }
  return cleanPath(pathToUtf8(path));
}

// Takes the file name from machineOverridePath but the folder from machineOverridesReadDir, which
// is also the folder that is listed. The own file can therefore be recognised there by its path.
std::string ownReadPath() { return joinPath(core::machineOverridesReadDir(), baseName(core::machineOverridePath())); }

std::string normalizedMode(const std::string& mode) { return toLower(trimSpace(mode)); }

}  // namespace

// A higher number wins. Rules without a mode, which are matched by address list, rank between
// "seat" and "ip". The text is compared exactly as stored, and anything else ranks 0.
int ruleTargetPriority(const std::string& storedMode) {
  if (storedMode == "seat") return 300;
  if (storedMode == "ip") return 200;
  if (storedMode == "resolution") return 100;
  if (storedMode.empty()) return 250;
  return 0;
}

// ---- JSON form ---------------------------------------------------------------------

Error decodeMachineOverride(std::string_view text, MachineOverride& target) {
  Result<json::Value> parsed = json::parse(text, ruleShape());
  if (!parsed.ok()) return parsed.error();
  const json::Value& v = *parsed;
  if (v.isNull()) return Error("자리 설정은 JSON 객체여야 합니다");
  if (!v.isObject()) return errorf("json: MachineOverride: expected an object, found %s", kindOf(v));
  // Each field from the last member that names it.
  std::array<const json::Value*, std::size(kRuleFields)> last{};
  for (const json::Member& m : v.members()) {
    // An exact match first, as in config.cpp.
    size_t i = 0;
    while (i < last.size() && kRuleFields[i].key != m.first) ++i;
    if (i == last.size()) {
      for (i = 0; i < last.size() && !equalFold(kRuleFields[i].key, m.first); ++i) {
      }
    }
    if (i < last.size()) last[i] = &m.second;
  }
  MachineOverride r = target;
  for (size_t i = 0; i < last.size(); ++i) {
    if (last[i] == nullptr) continue;
    if (Error e = kRuleFields[i].decode(*last[i], r)) return e;
  }
  target = std::move(r);
  return {};
}

// Version, enabled, machine_name and profiles are written each time; the other fields are left out
// when empty, unset or false. Settings that cannot be converted fail the whole call, so no partial
// object is returned.
Result<json::Value> machineOverrideToJson(const MachineOverride& rule) {
  json::Value o = json::Value::object();
  put(o, "version", rule.Version);
  put(o, "enabled", rule.Enabled);
  put(o, "machine_name", rule.MachineName);
  if (!rule.LocalIPs.empty()) put(o, "local_ips", stringList(rule.LocalIPs));
  if (rule.Profiles) {
    json::Value profiles = json::Value::object();
    for (const auto& [mode, p] : *rule.Profiles) put(profiles, mode, toJson(p));
    put(o, "profiles", std::move(profiles));
  } else {
    // An explicit null keeps "no profiles" apart from an empty object when the file is read back.
    put(o, "profiles", json::Value());
  }
  if (rule.Settings) {
    Result<json::Value> settings = configToJson(*rule.Settings);
    if (!settings.ok()) return settings.error();
    put(o, "settings", std::move(settings).value());
  }
  if (rule.Placement) put(o, "switcher_placement", toJson(*rule.Placement));
  if (!rule.TargetMode.empty()) put(o, "target_mode", rule.TargetMode);
  if (!rule.TargetValues.empty()) put(o, "target_values", stringList(rule.TargetValues));
  if (rule.UseShared) put(o, "use_shared", true);
  return o;
}

Result<std::string> encodeMachineOverrideIndented(const MachineOverride& rule) {
  Result<json::Value> v = machineOverrideToJson(rule);
  if (!v.ok()) return v.error();
  return json::writeIndented(*v);
}

// ---- names and values --------------------------------------------------------------

std::string machineGroupOverrideFileName(const std::string& mode, const std::vector<std::string>& values) {
  const std::string m = normalizedMode(mode);
  const std::vector<std::string> vals = normalizedTargetValues(values);
  std::string input = m;
  input += '\0';
  input += toLower(join(vals, std::string_view("\0", 1)));
  const std::array<uint8_t, 32> digest = platform::sha256(input);
  const std::string first6(reinterpret_cast<const char*>(digest.data()), 6);
  return format("GROUP-%s-%X.json", toUpper(m), first6);
}

std::string machineGroupOverridePath(const std::string& mode, const std::vector<std::string>& values) {
  return joinPath(core::machineOverridesDir(), machineGroupOverrideFileName(mode, values));
}

// Keeps the order and the first spelling of each value: {"A1 ", "", "a1"} becomes {"A1"}.
std::vector<std::string> normalizedTargetValues(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const std::string& raw : values) {
    const std::string v(trimSpace(raw));
    if (v.empty()) continue;
    bool seen = false;
    for (const std::string& earlier : out) {
      if (equalFold(earlier, v)) {
        seen = true;
        break;
      }
    }
    if (!seen) out.push_back(v);
  }
  return out;
}

std::vector<std::string> localIPv4Addresses() {
  Result<std::vector<std::string>> addrs = platform::interfaceAddresses();
  if (!addrs.ok()) return {};
  std::set<std::string> unique;
  for (const std::string& a : *addrs) {
    std::optional<std::array<uint8_t, 4>> b = parseIPv4Bytes(a);
    if (!b) continue;
    if ((*b)[0] == 127) continue;                    // loopback
    if ((*b)[0] == 169 && (*b)[1] == 254) continue;  // link-local
    unique.insert(dottedIPv4(*b));
  }
  return {unique.begin(), unique.end()};
}

std::string currentResolution() {
  Result<std::pair<int32_t, int32_t>> size = platform::primaryScreenSize();
  // A failed query becomes "0x0", which validateTargetValues refuses as a target, so no validated
  // rule matches it.
  const std::pair<int32_t, int32_t> wh = size.ok() ? *size : std::make_pair(0, 0);
  return format("%dx%d", wh.first, wh.second);
}

// "PC-07" gives 7. A name that does not end in a digit gives nothing, and so does a number too
// large for int64_t.
std::optional<int64_t> trailingSeatNumber(std::string_view name) {
  size_t start = name.size();
  while (start > 0 && isAsciiDigit(name[start - 1])) start--;
  if (start == name.size()) return std::nullopt;
  return parseDecimal(name.substr(start));
}

Result<std::vector<std::string>> validateTargetValues(const std::string& mode, const std::vector<std::string>& values) {
  if (mode == "current") return std::vector<std::string>{};
  std::vector<std::string> vals = normalizedTargetValues(values);
  if (vals.empty() || vals.size() > 100) {
    return Error("같이 적용할 대상을 1개 이상 100개 이하로 입력하세요");
  }
  for (std::string& v : vals) {
    if (mode == "ip") {
      std::optional<std::string> ip = parseIPv4(v);
      if (!ip) return errorf("IPv4 주소가 올바르지 않습니다: %s", v);
      v = *ip;
    } else if (mode == "seat") {
      if (v.size() > 128 || core::machineFileKey(v) == "UNKNOWN-PC") {
        return errorf("자리 번호 또는 PC명이 올바르지 않습니다: %s", v);
      }
    } else if (mode == "resolution") {
      const std::string compact = toLower(replaceAll(withoutSpaces(v), "×", "x"));
      const size_t x = compact.find('x');
      if (x == std::string::npos || compact.find('x', x + 1) != std::string::npos) {
        return errorf("해상도는 1920x1080 형식으로 입력하세요: %s", v);
      }
      const std::optional<int64_t> w = parseDecimal(std::string_view(compact).substr(0, x));
      const std::optional<int64_t> h = parseDecimal(std::string_view(compact).substr(x + 1));
      if (!w || !h || *w < 320 || *w > 16384 || *h < 200 || *h > 16384) {
        return errorf("해상도 값이 올바르지 않습니다: %s", v);
      }
      v = format("%dx%d", *w, *h);
    }
  }
  return normalizedTargetValues(vals);
}

// ---- matching and choosing -----------------------------------------------------------

CurrentSeat currentSeatFacts() {
  CurrentSeat s;
  s.machineName = core::currentMachineName();
  s.seatNumber = trailingSeatNumber(s.machineName);
  s.ips = localIPv4Addresses();
  s.resolution = currentResolution();
  return s;
}

std::optional<std::string> overrideMatchingValue(const MachineOverride& rule, const CurrentSeat& seat) {
  const std::string mode = normalizedMode(rule.TargetMode);
  if (mode != "seat" && mode != "ip" && mode != "resolution") return std::nullopt;
  for (const std::string& v : normalizedTargetValues(rule.TargetValues)) {
    if (mode == "seat") {
      if (equalFold(v, seat.machineName)) return v;
      if (seat.seatNumber) {
        std::optional<int64_t> n = parseDecimal(v);
        if (n && *n == *seat.seatNumber) return v;
      }
    } else if (mode == "ip") {
      if (containsExactly(seat.ips, v)) return v;
    } else if (equalFold(withoutSpaces(v), seat.resolution)) {
      return v;
    }
  }
  return std::nullopt;
}

bool overrideMatches(const MachineOverride& rule, const CurrentSeat& seat) {
  return overrideMatchingValue(rule, seat).has_value();
}

bool overrideMatchesCurrent(const MachineOverride& rule) { return overrideMatches(rule, currentSeatFacts()); }

MachineOverrideRead readMachineOverride(const std::string& path) {
  MachineOverrideRead out;
  Result<MachineOverride> r = readMachineOverrideFile(path);
  if (r.ok()) {
    out.rule = std::move(r).value();
    out.read = true;
  } else if (!r.error().is(ErrorKind::notExist)) {
    out.error = configReadFailure(path, r.error());
  }
  return out;
}

std::optional<RuleCandidate> ruleCandidateFor(const MachineOverride& rule, const std::string& path,
                                              const CurrentSeat& seat) {
  std::optional<std::string> how = overrideMatchingValue(rule, seat);
  if (!how && rule.TargetMode.empty()) {
    for (const std::string& ip : rule.LocalIPs) {
      if (containsExactly(seat.ips, ip)) {
        how = ip;
        break;
      }
    }
  }
  if (!how) return std::nullopt;
  return RuleCandidate{path, rule.TargetMode, std::move(*how), ruleTargetPriority(rule.TargetMode)};
}

RuleChoice decideMachineOverride(std::vector<MatchedRule> matched, const std::optional<MachineOverride>& own,
                                 const std::string& ownPath) {
  std::stable_sort(matched.begin(), matched.end(),
                   [](const MatchedRule& a, const MatchedRule& b) { return a.how.priority > b.how.priority; });
  RuleChoice out;
  out.candidates.reserve(matched.size());
  for (const MatchedRule& m : matched) out.candidates.push_back(m.how);
  if (matched.size() == 1 || (matched.size() > 1 && matched[0].how.priority > matched[1].how.priority)) {
    out.decision = RuleDecision::strongest;
    out.lookup = {std::move(matched[0].rule), matched[0].how.path, true, {}};
    if (own && own->Placement) out.lookup.rule.Placement = own->Placement;
    return out;
  }
  out.decision = matched.empty() ? RuleDecision::none : RuleDecision::tie;
  if (own) {
    out.lookup = {*own, ownPath, true, {}};
  } else {
    out.lookup = {{}, ownPath, false, {}};
  }
  return out;
}

RuleFolder readRuleFiles(const std::string& dir, const std::string& skipPath) {
  RuleFolder folder;
  folder.dir = dir;
  Result<std::vector<std::string>> files = listJsonFiles(dir);
  if (!files.ok()) {
    folder.error = files.error();
    return folder;
  }
  folder.files.reserve(files->size());
  for (std::string& path : *files) {
    if (!skipPath.empty() && equalFold(path, skipPath)) continue;
    folder.files.push_back({std::move(path), std::nullopt, {}});
  }
  // A big folder is shared out among a few threads, never more than the
  // processors this process may use.
  parallelFor(folder.files.size(), ParallelOptions{64, 32, 8, platform::usableProcessors()}, [&](size_t i) {
    RuleFolderFile& f = folder.files[i];
    Result<MachineOverride> r = readMachineOverrideFile(f.path);
    if (r.ok()) {
      f.rule = std::move(r).value();
    } else {
      f.error = r.error();
    }
  });
  return folder;
}

RuleChoice chooseMachineOverride(const RuleFolder& folder, const CurrentSeat& seat, const std::string& ownPath) {
  auto failed = [](const std::string& path, const Error& e) {
    RuleChoice out;
    out.decision = RuleDecision::error;
    out.lookup = {{}, path, false, e};
    return out;
  };
  std::optional<MachineOverride> own;
  for (const RuleFolderFile& f : folder.files) {
    if (!equalFold(f.path, ownPath)) continue;
    if (f.error) return failed(ownPath, f.error);
    own = f.rule;
    break;
  }
  if (own && (own->Enabled || own->UseShared)) {
    RuleChoice out;
    out.decision = own->Enabled ? RuleDecision::ownRule : RuleDecision::ownShared;
    out.lookup = {*own, ownPath, true, {}};
    return out;
  }
  if (folder.error) return failed(folder.dir, folder.error);
  std::vector<MatchedRule> matched;
  for (const RuleFolderFile& f : folder.files) {
    if (equalFold(f.path, ownPath)) continue;
    // The first failure in name order stops the choice.
    if (f.error) return failed(f.path, f.error);
    if (!f.rule) continue;
    if (std::optional<RuleCandidate> how = ruleCandidateFor(*f.rule, f.path, seat)) {
      matched.push_back({*f.rule, std::move(*how)});
    }
  }
  return decideMachineOverride(std::move(matched), own, ownPath);
}

MachineOverrideLookup loadMachineOverrideChecked() { return readRuleFolder(false).lookup; }

RuleFolderReading readRuleFolder(bool withCounts) {
  RuleFolderReading out;
  const std::string ownPath = ownReadPath();
  std::optional<MachineOverride> own;
  bool decided = false;  // the own file applies or cannot be read
  {
    Result<MachineOverride> r = readMachineOverrideFile(ownPath);
    if (r.ok()) {
      own = std::move(r).value();
      if (own->Enabled || own->UseShared) {
        out.lookup = {*own, ownPath, true, {}};
        decided = true;
      }
    } else if (!r.error().is(ErrorKind::notExist)) {
      out.lookup = {{}, ownPath, false, r.error()};
      decided = true;
    }
  }
  if (decided && !withCounts) return out;

  const CurrentSeat seat = currentSeatFacts();
  const std::string dir = core::machineOverridesReadDir();
  Result<std::vector<std::string>> files = listJsonFiles(dir);
  if (!files.ok()) {
    if (!decided) out.lookup = {{}, dir, false, files.error()};
    out.counts.emplace();
    return out;
  }

  // Every file is read and decoded once (on a few threads for a big folder);
  // the first failure in name order stops the choice.
  struct FileResult {
    Error error;
    bool read = false;
    bool shared = false, enabled = false;
    std::string mode;  // trimmed, lower case
    std::optional<MatchedRule> candidate;
  };
  std::vector<FileResult> results(files->size());
  std::vector<char> isOwn(files->size(), 0);
  // Never more threads than the processors this process may use: more only
  // take turns on them.
  parallelFor(files->size(), ParallelOptions{64, 32, 8, platform::usableProcessors()}, [&](size_t i) {
    const std::string& path = (*files)[i];
    FileResult& res = results[i];
    const MachineOverride* rule = nullptr;
    Result<MachineOverride> r = Error();
    if (equalFold(path, ownPath)) {
      // Read above; it counts, but it is no candidate.
      isOwn[i] = 1;
      rule = own ? &*own : nullptr;
    } else {
      // Most files are only matched and counted: the profiles are completed
      // for the candidates alone.
      r = readMachineOverrideFileAsWritten(path);
      if (!r.ok()) {
        res.error = r.error();
        return;
      }
      rule = &*r;
    }
    if (rule == nullptr) return;
    res.read = true;
    res.shared = rule->UseShared;
    res.enabled = rule->Enabled;
    res.mode = normalizedMode(rule->TargetMode);
    if (isOwn[i]) return;
    std::optional<RuleCandidate> how = ruleCandidateFor(*rule, path, seat);
    if (!how) return;
    res.candidate = MatchedRule{std::move(r).value(), std::move(*how)};
    completeMachineOverrideProfiles(res.candidate->rule);
  });

  RuleCounts counts;
  for (const FileResult& res : results) {
    if (!res.read) continue;
    if (res.shared) {
      counts.shared++;
    } else if (res.enabled) {
      if (res.mode == "seat") counts.seat++;
      else if (res.mode == "ip") counts.ip++;
      else if (res.mode == "resolution") counts.resolution++;
      else counts.pc++;
    }
  }
  out.counts = counts;
  if (decided) return out;

  std::vector<MatchedRule> matched;
  for (size_t i = 0; i < results.size(); i++) {
    if (isOwn[i]) continue;
    if (results[i].error) {
      out.lookup = {{}, (*files)[i], false, results[i].error};
      return out;
    }
    if (results[i].candidate) matched.push_back(std::move(*results[i].candidate));
  }
  out.lookup = decideMachineOverride(std::move(matched), own, ownPath).lookup;
  return out;
}

MachineOverrideLookup loadMachineOverride() {
  MachineOverrideLookup r = loadMachineOverrideChecked();
  if (r.error) {
    (void)configReadFailure(r.path, r.error);
    return {{}, r.path, false, {}};
  }
  return r;
}

// The reference path itself counts as a match whatever the rule says. For other paths the rule
// decides, by its mode or, without one, by a shared address.
bool ruleMatchesCurrentPath(const std::string& path, const std::string& referencePath, const MachineOverride& rule) {
  if (equalFold(cleanPath(path), cleanPath(referencePath))) return true;
  if (!rule.TargetMode.empty()) return overrideMatchesCurrent(rule);
  return sharesAddress(rule.LocalIPs, localIPv4Addresses());
}

Result<std::string> machineOverrideRelative(const std::string& path) {
  const std::string file = absoluteClean(path);
  const std::string dir = absoluteClean(core::machineOverridesDir());
  const std::string name = baseName(file);
  // Only a file directly inside the overrides folder is accepted. Both sides were made absolute
  // and cleaned first, so folders can be compared as text, ignoring case.
  if (name.empty() || name == "." || name == ".." || !equalFold(dirName(file), dir)) {
    return Error("삭제할 자리 설정 경로가 올바르지 않습니다");
  }
  return "Tonvari/MachineOverrides/" + name;
}

// ---- what a start waits for -------------------------------------------------------------

ResolutionTargets savedResolutionTargets() {
  const std::string ownPath = ownReadPath();
  Result<MachineOverride> own = readMachineOverrideFile(ownPath);
  if (own.ok() && (own->Enabled || own->UseShared)) return {{}, true};

  Result<std::vector<std::string>> files = listJsonFiles(core::machineOverridesReadDir());
  if (!files.ok()) return {};
  const CurrentSeat seat = currentSeatFacts();
  std::set<std::string> targets;
  for (const std::string& path : *files) {
    if (equalFold(path, ownPath)) continue;
    Result<MachineOverride> r = readMachineOverrideFile(path);
    if (!r.ok()) continue;  // reported when the configuration is loaded
    if (normalizedMode(r->TargetMode) != "resolution") {
      if (overrideMatches(*r, seat)) return {{}, true};
      continue;
    }
    for (const std::string& v : normalizedTargetValues(r->TargetValues)) {
      targets.insert(toLower(withoutSpaces(v)));
    }
  }
  return {{targets.begin(), targets.end()}, false};
}

}  // namespace tonvari
