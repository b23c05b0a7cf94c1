/*
 * Works out which rule wins and what configuration results, for each seat of a list or for this
 * PC, and prints that as text or JSON lines. runExplainRules drives it: parseSeatList turns the
 * list into ListedSeat values, readStoreView then loads the shared configuration and the rule
 * folder once, and explainSeat combines the two for one seat. The line and JSON builders only
 * format a StoreView or SeatExplanation, so both output forms rest on the same results.
 */
#include "app/explain_rules.h"

#include <algorithm>
#include <utility>

#include "config/config_source.h"
#include "config/loading.h"
#include "core/storage.h"
#include "platform/file.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari::app {

namespace {

// A seat list larger than this is refused before it is read.
constexpr uint64_t kMaxSeatListBytes = 16u << 20;

// The fields of one line: split at commas, a field in double quotes may hold
// commas and "" for a quote. nullopt for an unterminated quote or text after
// a closing quote.
std::optional<std::vector<std::string>> splitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  // Each round reads one field and stops at a comma or at the end. A trailing comma gives one
  // more, empty field: for "a," the first round stops at the comma, the step past it lands on the
  // end, and the second round adds "" before it breaks.
  while (true) {
    std::string field;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) pos++;
    if (pos < line.size() && line[pos] == '"') {
      pos++;
      bool closed = false;
      while (pos < line.size()) {
        if (line[pos] == '"') {
          // The doubled quote has to be tested before the closing one. In "a""b" the first inner
          // quote is followed by another, so one quote is kept and both are skipped; a quote
          // followed by anything else ends the field.
          if (pos + 1 < line.size() && line[pos + 1] == '"') {
            field += '"';
            pos += 2;
            continue;
          }
          pos++;
          closed = true;
          break;
        }
        field += line[pos++];
      }
      if (!closed) return std::nullopt;
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) pos++;
      if (pos < line.size() && line[pos] != ',') return std::nullopt;
    } else {
      // A field that doesn't begin with a quote runs to the next comma, and a quote further inside
      // it is ordinary text.
      const size_t comma = line.find(',', pos);
      field = std::string(line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
      pos = comma == std::string_view::npos ? line.size() : comma;
    }
    // Quoted fields are trimmed as well, so quotes don't preserve spaces at either end of a value.
    fields.push_back(std::string(trimSpace(field)));
    if (pos >= line.size()) break;
    pos++;  // the comma
  }
  return fields;
}

// Splits a field of addresses at ";" and white space.
std::vector<std::string> splitAddresses(std::string_view field) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : field) {
    if (c == ';' || c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Only the first field decides; the titles of the other columns are free.
bool isHeader(const std::vector<std::string>& fields) {
  return !fields.empty() && (equalFold(fields[0], "name") || equalFold(fields[0], "PC명"));
}

std::string fileOf(const std::string& path) { return path.empty() ? std::string() : baseName(path); }

// The comparison uses a trimmed, lower-case copy, while an unknown mode is shown as it was stored.
// An empty mode stands for another seat's file that matched by address.
std::string targetLabel(const std::string& storedMode) {
  const std::string mode = toLower(trimSpace(storedMode));
  if (mode == "seat") return "자리 번호/PC명";
  if (mode == "ip") return "IP";
  if (mode == "resolution") return "해상도";
  if (mode.empty()) return "다른 자리 파일의 IP";
  return "알 수 없는 방식 " + storedMode;
}

std::string candidateText(const RuleCandidate& c) {
  return format("%s (%s %s, 우선순위 %d)", fileOf(c.path), targetLabel(c.targetMode), c.matched, c.priority);
}

// These names are the values of "decision" in the JSON output, so changing one changes what its
// readers see.
std::string decisionName(RuleDecision d) {
  switch (d) {
    case RuleDecision::error: return "error";
    case RuleDecision::ownRule: return "own_rule";
    case RuleDecision::ownShared: return "own_shared";
    case RuleDecision::strongest: return "strongest";
    case RuleDecision::tie: return "tie";
    case RuleDecision::none: return "none";
  }
  return "none";
}

// The saved device choice of a mode's output or input, as loadConfig leaves it
// (the start-up mode is speaker, headset or usb, each with a profile of its own).
const DeviceSignature* savedDevice(const Config& c, const std::string& mode, bool output) {
  auto it = c.Profiles.find(mode);
  if (it == c.Profiles.end()) return nullptr;
  const std::optional<DeviceSignature>& s = output ? it->second.Output : it->second.Input;
  // The pointer refers into c, so it is valid only while that Config lives and its profiles stay
  // unchanged. nullptr covers both a missing profile and a device that was not saved.
  return s ? &*s : nullptr;
}

// Falls back from the name hint to the interface hint to a fixed text, so a saved device without
// any name is still told apart from automatic selection.
std::string deviceText(const DeviceSignature* s) {
  if (s == nullptr) return "자동 선택";
  if (!s->NameHint.empty()) return s->NameHint;
  if (!s->InterfaceHint.empty()) return s->InterfaceHint;
  return "저장된 장치 (이름 없음)";
}

// With automatic selection the object holds "selection" alone, so a reader has to check that
// before looking for a name.
json::Value deviceJson(const DeviceSignature* s) {
  json::Value v = json::Value::object();
  v.set("selection", s == nullptr ? "auto" : "saved");
  if (s != nullptr) {
    v.set("name", s->NameHint);
    v.set("interface", s->InterfaceHint);
    v.set("usb", s->IsUSB);
    v.set("usb_model", s->USBModel);
  }
  return v;
}

json::Value stringArray(const std::vector<std::string>& items) {
  json::Value a = json::Value::array();
  for (const std::string& s : items) a.push(s);
  return a;
}

// Why the seat gets what it gets, in words.
std::string reasonText(const SeatExplanation& e) {
  const RuleChoice& ch = e.choice;
  switch (ch.decision) {
    case RuleDecision::error: return "설정 파일을 읽지 못함: " + fileOf(ch.lookup.path);
    case RuleDecision::ownRule: return "자리 파일을 직접 적용 (다른 규칙은 보지 않음)";
    case RuleDecision::ownShared: return "자리 파일이 매장 공용 설정 사용을 지정 (조건 규칙 제외)";
    case RuleDecision::none: return "일치하는 규칙 없음";
    // Only candidates that share the first one's priority are named: with 300, 300 and 200 the
    // text lists two. Both this case and the next need at least one candidate.
    case RuleDecision::tie: {
      std::vector<std::string> tied;
      for (const RuleCandidate& c : ch.candidates) {
        if (c.priority == ch.candidates[0].priority) tied.push_back(candidateText(c));
      }
      return "우선순위가 같은 규칙끼리 서로 상쇄되어 적용하지 않음: " + join(tied, ", ");
    }
    // Candidate 0 is taken as the winner and the others are called lower, so the text relies on
    // the list being ordered strongest first.
    case RuleDecision::strongest: {
      std::string text = targetLabel(ch.candidates[0].targetMode) + " " + ch.candidates[0].matched +
                         " 일치, 우선순위 " + std::to_string(ch.candidates[0].priority);
      if (ch.candidates.size() > 1) {
        std::vector<std::string> beaten;
        for (size_t i = 1; i < ch.candidates.size(); i++) beaten.push_back(candidateText(ch.candidates[i]));
        text += "; 더 낮은 후보: " + join(beaten, ", ");
      }
      return text;
    }
  }
  return {};
}

// For ownShared the file stands in brackets, because it made the choice but the shared settings
// are what applies. A tie and no match both end at the plain shared text.
std::string appliedRuleText(const SeatExplanation& e) {
  const RuleChoice& ch = e.choice;
  if (ch.decision == RuleDecision::error) return "없음";
  if (ch.decision == RuleDecision::ownRule || ch.decision == RuleDecision::strongest) {
    // A rule that is not enabled wins like any other but brings only its placement.
    if (!ch.lookup.rule.Enabled) return "매장 공용 설정 (선택된 " + fileOf(ch.lookup.path) + " 꺼짐)";
    return fileOf(ch.lookup.path);
  }
  if (ch.decision == RuleDecision::ownShared) return "매장 공용 설정 (" + fileOf(ch.lookup.path) + ")";
  return "매장 공용 설정";
}

}  // namespace

// Returns at the first fault, so a caller gets either the whole list or one error. Text without
// any seat line gives an empty list, not an error.
Result<std::vector<ListedSeat>> parseSeatList(std::string_view text, const std::string& fileName) {
  // The mark has to go before the first line is split, or it would stick to the first field and a
  // header would not be recognised.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<ListedSeat> seats;
  int number = 0;
  bool first = true;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // Counts blank, comment and header lines too, so the number matches the line shown in an
    // editor.
    number++;
    // Without this, a line ending in a quoted field would fail in splitFields, which accepts only
    // blanks, a comma or the end after the closing quote.
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto fail = [&](const std::string& why) { return errorf("%s %d번째 줄: %s", fileName, number, why); };
    // Runs before comments are skipped, so a comment line with invalid bytes also refuses the
    // list.
    if (!isValidUtf8(line) || line.find('\0') != std::string_view::npos) {
      return fail("UTF-8 글자가 아닙니다. 목록을 UTF-8(CSV UTF-8)로 저장하세요");
    }
    const std::string_view trimmed = trimSpace(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    std::optional<std::vector<std::string>> fields = splitFields(line);
    if (!fields) return fail("따옴표가 맞지 않습니다");
    // Skipped lines leave `first` set, so a header may follow comments. It is tested before the
    // column count and may therefore have more than three columns.
    if (first && isHeader(*fields)) {
      first = false;
      continue;
    }
    first = false;
    if (fields->size() > 3) {
      return fail(format("칸이 %d개입니다. PC명,IP 주소,해상도의 3칸 이하로 적으세요", fields->size()));
    }
    // Pads missing columns so that indexes 1 and 2 exist below: "SEAT5" becomes "SEAT5", "", "".
    fields->resize(3);
    const std::string& name = (*fields)[0];
    if (name.empty()) return fail("PC명이 비어 있습니다");
    // Serves as a check only; the machine name below is built from the field itself.
    Result<std::vector<std::string>> checkedName = validateTargetValues("seat", {name});
    if (!checkedName.ok()) return fail(checkedName.error().text());

    ListedSeat seat;
    seat.line = number;
    seat.facts.machineName = core::machineNameFromHost(name);
    // Taken from the converted name, so "pc-07" first becomes "PC-07" and then gives 7.
    seat.facts.seatNumber = trailingSeatNumber(seat.facts.machineName);
    const std::vector<std::string> ips = splitAddresses((*fields)[1]);
    // A field holding only separators counts as no addresses, the same as an empty one.
    if (!ips.empty()) {
      Result<std::vector<std::string>> checked = validateTargetValues("ip", ips);
      if (!checked.ok()) return fail(checked.error().text());
      seat.facts.ips = std::move(checked).value();
      // As localIPv4Addresses gives them: sorted as text, each once.
      std::sort(seat.facts.ips.begin(), seat.facts.ips.end());
      seat.facts.ips.erase(std::unique(seat.facts.ips.begin(), seat.facts.ips.end()), seat.facts.ips.end());
    }
    if (!(*fields)[2].empty()) {
      Result<std::vector<std::string>> checked = validateTargetValues("resolution", {(*fields)[2]});
      if (!checked.ok()) return fail(checked.error().text());
      // One value goes in, so the front is its checked form: "1920 × 1080" is stored as
      // "1920x1080".
      seat.facts.resolution = checked->front();
    }
    seats.push_back(std::move(seat));
  }
  return seats;
}

// Gathers what doesn't depend on the seat. Failures are not returned but stay in shared.loadError,
// folder.error and the error of each file, where the functions below look for them.
StoreView readStoreView() {
  StoreView store;
  store.shared = loadSharedConfig();
  store.sharedSource = core::sharedConfigSource();
  store.folder = readRuleFiles(core::machineOverridesReadDir());
  return store;
}

SeatExplanation explainSeat(const StoreView& store, const ListedSeat& seat) {
  SeatExplanation e;
  e.seat = seat;
  // Starting from the shared configuration means the early return below already carries its load
  // error.
  e.config = store.shared;
  // As loadConfig: an unreadable shared file leaves the rules unread.
  if (store.shared.loadError) {
    e.choice.decision = RuleDecision::error;
    // reasonText names the file from lookup.path, so the shared file is entered there.
    e.choice.lookup.path = store.sharedSource;
    return e;
  }
  const std::string ownPath = joinPath(store.folder.dir, core::machineFileKey(seat.facts.machineName) + ".json");
  e.choice = chooseMachineOverride(store.folder, seat.facts, ownPath);
  if (e.choice.lookup.error) {
    // The error goes into the configuration because seatLine and seatJson test config.loadError,
    // whichever file caused it.
    e.config.loadError = configReadError(e.choice.lookup.error);
    return e;
  }
  // Runs for every decision that is left, a tie and no match included.
  e.config = mergeMachineOverride(std::move(e.config), e.choice.lookup);
  return e;
}

std::string storeLine(const StoreView& store) {
  const std::string source = store.sharedSource.empty() ? "내장 기본값 (저장 파일 없음)" : store.sharedSource;
  return format("매장 · 공용 설정 %s · 자리별 설정 폴더 %s · 규칙 파일 %d개", source, store.folder.dir,
                store.folder.files.size());
}

// Reports the shared file, then the folder, then its files in folder order. ruleErrorJson and the
// exit code of runExplainRules test the same three places; keep them in step, or the code could be
// 1 with no line saying why.
std::vector<std::string> ruleErrorLines(const StoreView& store) {
  std::vector<std::string> out;
  if (store.shared.loadError) {
    out.push_back(format("오류 · 공용 설정 %s · %s", store.sharedSource, store.shared.loadError.text()));
  }
  if (store.folder.error) {
    out.push_back(format("오류 · 자리별 설정 폴더 %s · %s", store.folder.dir, store.folder.error.text()));
  }
  for (const RuleFolderFile& f : store.folder.files) {
    if (f.error) out.push_back(format("오류 · 규칙 파일 %s · %s", fileOf(f.path), f.error.text()));
  }
  return out;
}

std::string seatLine(const SeatExplanation& e) {
  const CurrentSeat& s = e.seat.facts;
  std::string line = format("자리 %s · IP %s · 해상도 %s · 적용 %s · 이유 %s", s.machineName,
                            s.ips.empty() ? std::string("없음") : join(s.ips, ", "),
                            s.resolution.empty() ? std::string("모름") : s.resolution, appliedRuleText(e),
                            reasonText(e));
  // Mode and devices are left out here, since no start-up mode is applied after a load error.
  if (e.config.loadError) {
    return line + " · 설정을 읽지 못함: " + e.config.loadError.text() + " · 시작 모드 적용 안 함";
  }
  const Config& c = e.config;
  // Zero and negative values both read as no guard, while seatJson passes the number on unchanged.
  const std::string guard = c.StartupModeGuardSeconds >= 1 ? format("보호 %d초", c.StartupModeGuardSeconds)
                                                           : std::string("보호 안 함");
  line += format(" · 시작 모드 %s (%s, %s) · 출력 %s · 입력 %s", modeLabel(c.StartupMode),
                 startupModeApplies(c) ? "시작할 때 적용" : "시작할 때 적용 안 함", guard,
                 deviceText(savedDevice(c, c.StartupMode, true)), deviceText(savedDevice(c, c.StartupMode, false)));
  return line;
}

json::Value storeJson(const StoreView& store) {
  json::Value v = json::Value::object();
  // "kind" tells the JSON lines apart: "store", "error" or "seat".
  v.set("kind", "store");
  v.set("shared_source", store.sharedSource);
  v.set("rule_folder", store.folder.dir);
  v.set("rule_files", static_cast<int64_t>(store.folder.files.size()));
  return v;
}

std::vector<json::Value> ruleErrorJson(const StoreView& store) {
  std::vector<json::Value> out;
  // `what` names the source of the error. The path is given as stored, where ruleErrorLines
  // shortens a rule file's path to its name.
  auto add = [&](const std::string& what, const std::string& path, const Error& e) {
    json::Value v = json::Value::object();
    v.set("kind", "error");
    v.set("what", what);
    v.set("path", path);
    v.set("error", e.text());
    out.push_back(std::move(v));
  };
  if (store.shared.loadError) add("shared", store.sharedSource, store.shared.loadError);
  if (store.folder.error) add("rule_folder", store.folder.dir, store.folder.error);
  for (const RuleFolderFile& f : store.folder.files) {
    if (f.error) add("rule_file", f.path, f.error);
  }
  return out;
}

json::Value seatJson(const SeatExplanation& e) {
  const CurrentSeat& s = e.seat.facts;
  const RuleChoice& ch = e.choice;
  json::Value v = json::Value::object();
  v.set("kind", "seat");
  v.set("line", e.seat.line);
  v.set("name", s.machineName);
  v.set("ips", stringArray(s.ips));
  v.set("resolution", s.resolution);
  v.set("decision", decisionName(ch.decision));
  // ownShared counts because the seat's own file decided, although it brings the shared settings.
  // A winning rule that is not enabled is listed too. For a tie, no match or an error "rule" is
  // empty.
  const bool ruleApplies = ch.decision == RuleDecision::ownRule || ch.decision == RuleDecision::strongest ||
                           ch.decision == RuleDecision::ownShared;
  v.set("rule", ruleApplies ? ch.lookup.path : std::string());
  json::Value candidates = json::Value::array();
  for (const RuleCandidate& c : ch.candidates) {
    json::Value cv = json::Value::object();
    cv.set("path", c.path);
    cv.set("target_mode", c.targetMode);
    cv.set("matched", c.matched);
    cv.set("priority", c.priority);
    candidates.push(std::move(cv));
  }
  v.set("candidates", std::move(candidates));
  v.set("reason", reasonText(e));
  v.set("error", e.config.loadError ? e.config.loadError.text() : std::string());
  // After a load error "guard_seconds", "output" and "input" are absent, so a reader has to look
  // at "error" first.
  if (e.config.loadError) {
    v.set("startup_mode", json::Value());
    v.set("startup_applies", false);
    return v;
  }
  const Config& c = e.config;
  v.set("startup_mode", c.StartupMode);
  v.set("startup_applies", startupModeApplies(c));
  v.set("guard_seconds", c.StartupModeGuardSeconds);
  v.set("output", deviceJson(savedDevice(c, c.StartupMode, true)));
  v.set("input", deviceJson(savedDevice(c, c.StartupMode, false)));
  return v;
}

int runExplainRules(const std::vector<std::string>& args) {
  bool asJson = false;
  std::optional<std::string> listPath;
  for (const std::string& a : args) {
    // --json may stand anywhere and in any case. The first other word is taken as the list's path,
    // even if it begins with dashes.
    if (equalFold(a, "--json")) {
      asJson = true;
    } else if (!listPath) {
      listPath = a;
    } else {
      platform::writeStandardOutput(format("오류 · 자리 목록은 하나만 줄 수 있습니다: %s\n", a));
      return 2;
    }
  }

  std::vector<ListedSeat> seats;
  if (listPath) {
    Result<std::string> text = platform::readWholeFile(*listPath, kMaxSeatListBytes);
    // The text is parsed only if it could be read. A read error is wrapped in the same Result
    // type, so the one branch below reports both kinds of failure.
    Result<std::vector<ListedSeat>> parsed = text.ok() ? parseSeatList(*text, baseName(*listPath))
                                                       : Result<std::vector<ListedSeat>>(
                                                             errorf("자리 목록을 읽지 못했습니다: %w", text.error()));
    if (!parsed.ok()) {
      if (asJson) {
        json::Value v = json::Value::object();
        v.set("kind", "error");
        v.set("what", "seat_list");
        v.set("path", *listPath);
        v.set("error", parsed.error().text());
        platform::writeStandardOutput(json::writeCompact(v) + "\n");
      } else {
        platform::writeStandardOutput("오류 · " + parsed.error().text() + "\n");
      }
      // Leaves before the store is read, so a refused list prints its error and nothing about the
      // rules.
      return 2;
    }
    seats = std::move(parsed).value();
  } else {
    seats.push_back({0, currentSeatFacts()});
  }

  const StoreView store = readStoreView();
  std::string out;
  if (asJson) {
    out += json::writeCompact(storeJson(store)) + "\n";
    for (const json::Value& v : ruleErrorJson(store)) out += json::writeCompact(v) + "\n";
  } else {
    out += storeLine(store) + "\n";
    for (const std::string& l : ruleErrorLines(store)) out += l + "\n";
  }
  // Seats come out in list order, one line each, after the store line and any errors.
  for (const ListedSeat& seat : seats) {
    const SeatExplanation e = explainSeat(store, seat);
    out += (asJson ? json::writeCompact(seatJson(e)) : seatLine(e)) + "\n";
  }
  platform::writeStandardOutput(out);
  // The exit code depends on the store, not on the seats: one broken rule file gives 1 even if
  // each listed seat has an enabled file of its own and is explained without error.
  const bool unreadable = store.shared.loadError || store.folder.error ||
                          std::any_of(store.folder.files.begin(), store.folder.files.end(),
                                      [](const RuleFolderFile& f) { return static_cast<bool>(f.error); });
  return unreadable ? 1 : 0;
}

}  // namespace tonvari::app
