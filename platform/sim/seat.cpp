/*
 * Holds the one simulated PC of the process: it builds that seat from a JSON description or from a
 * built-in one, writes it back as JSON, and plays its timed changes. Text goes through the parse
 * functions into a Seat, and the JSON functions turn a Seat back into text, with unknown top-level
 * and endpoint keys carried along. The live seat is created on first use behind seatMutex, and
 * functions ending in Unlocked expect the caller to hold that lock. advanceSeatTimeline applies
 * the steps whose time has come, saves the result and then announces the changes once the lock is
 * released.
 */
#include "platform/sim/seat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/file.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::sim {

namespace {

using platform::kVT_EMPTY;
using platform::kVT_I4;
using platform::kVT_LPWSTR;
using platform::kVT_UI4;

// A seat description, refused before it is read when it is larger than any
// document the program decodes.
Error readFile(const std::string& path, std::string& out) {
  // A failed status call is not reported here: readWholeFile then meets the same path and supplies
  // the error text. The size test runs first so that a huge file is not loaded just to be refused.
  Result<platform::FileStatus> status = platform::fileStatus(path);
  if (status.ok() && status->exists && !status->folder && status->size > json::kMaxDocumentBytes) {
    return json::documentTooLarge(status->size);
  }
  Result<std::string> text = platform::readWholeFile(path);
  if (!text.ok()) return text.error();
  // Checked again on the bytes really read, since the file may have grown after the status call,
  // or the status may not have been available.
  if (text->size() > json::kMaxDocumentBytes) return json::documentTooLarge(text->size());
  out = std::move(text).value();
  // An empty Error means success here; callers test it with "if (Error err = ...)", which is true
  // for a failure.
  return Error();
}

// A variable that is set but empty counts as not set, so both lead to the built-in seat.
std::optional<std::string> descriptionPathFromEnvironment() {
  std::optional<std::string> path = platform::getEnv("TONVARI_SIM_MACHINE");
  if (!path || path->empty()) return std::nullopt;
  return path;
}

// The seat a program runs on, loaded on first use: it keeps no call log.
Seat loadInitialSeat() {
  const std::optional<std::string> path = descriptionPathFromEnvironment();
  if (!path) {
    Seat seat = builtInSeat();
    seat.keepCalls = false;
    return seat;
  }
  Result<Seat> seat = readSeatDescription(*path);
  if (!seat.ok()) {
    // A broken seat description is a mistake of whoever runs the simulation:
    // say so plainly and stop rather than simulate a different PC.
    std::fprintf(stderr, "TONVARI_SIM_MACHINE=%s: %s\n", path->c_str(), seat.error().text().c_str());
    // Ends the whole process with code 2, so no caller of seatUnlocked ever sees a seat that
    // failed to load.
    std::exit(2);
  }
  seat->keepCalls = false;
  return std::move(seat).value();
}

// Returns a reference to the pointer itself, so that callers can replace or clear the live seat
// through it. It does no locking: hold seatMutex around each use.
Seat*& seatPointer() {
  static Seat* seat = nullptr;
  return seat;
}

// Starts at 1 and goes up by one in resetSeat and unloadSeatForTesting, guarded by seatMutex.
// Timeline steps change the seat in place and leave this number alone.
uint64_t& seatGeneration() {
  static uint64_t generation = 1;
  return generation;
}

// ---- description keys ----

constexpr std::array<const char*, 6> kDefaultKeys = {
    "output/console", "output/multimedia", "output/communications",
    "input/console",  "input/multimedia",  "input/communications",
};

// The top-level keys the parsers understand. Keys not listed here go to Seat::extraKeys and are
// written back as found, so a newly supported key must be added here too, or seatJson would write
// it twice.
constexpr std::array<const char*, 14> kTopKeys = {
    "machine_name", "ipv4",     "screen", "work_area",     "session", "session_error", "endpoints",
    "device_tree",  "defaults", "faults", "late_defaults", "slow_ms", "timeline",      "windows",
};

// Plays the same part as kTopKeys, for one endpoint: what is not listed ends up in
// SimEndpoint::extraKeys and endpointJson appends it at the end.
constexpr std::array<const char*, 14> kEndpointKeys = {
    "id",          "flow",           "name",        "name_vt",        "interface_name", "interface_name_vt",
    "instance_id", "instance_id_vt", "form_factor", "form_factor_vt", "property_store", "state",
    "volume",      "muted",
};

// One row of a table used in both directions: readVt looks up the number by name, vtValue the name
// by number.
struct VtName {
  uint16_t vt;
  const char* name;
};
constexpr std::array<VtName, 8> kVtNames = {{
    {kVT_EMPTY, "VT_EMPTY"},
    {kVT_I2, "VT_I2"},
    {kVT_I4, "VT_I4"},
    {kVT_BSTR, "VT_BSTR"},
    {kVT_UI2, "VT_UI2"},
    {kVT_UI4, "VT_UI4"},
    {kVT_LPSTR, "VT_LPSTR"},
    {kVT_LPWSTR, "VT_LPWSTR"},
}};

// Pairs a state value with its word in the description; parseEndpoint searches by word and
// endpointJson by value. States without a row are read and written as plain numbers.
struct StateName {
  uint32_t state;
  const char* name;
};
constexpr std::array<StateName, 4> kStateNames = {{
    {platform::kDeviceStateActive, "active"},
    {platform::kDeviceStateDisabled, "disabled"},
    {platform::kDeviceStateNotPresent, "not_present"},
    {platform::kDeviceStateUnplugged, "unplugged"},
}};

// Compares text, not pointers, because key is a string_view. N is deduced, so one function serves
// the key tables of different lengths.
template <size_t N>
bool isOneOf(const std::array<const char*, N>& names, std::string_view key) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return key == n; });
}

// The what text completes the sentence "... must be ...", so pass a noun phrase: where "screen"
// gives "seat description: screen must be a size like ...".
Error typeError(const std::string& where, const char* what) {
  return Error("seat description: " + where + " must be " + what);
}

// Reads 64 bits wide and then checks the range, so 4294967296 is refused instead of wrapping to 0.
// A value that is not a number gets a placeholder error, which typeError replaces with a message
// naming the place.
Result<uint32_t> readUint32(const json::Value& v, const std::string& where) {
  Result<uint64_t> n = v.isNumber() ? v.asUint64() : Result<uint64_t>(Error("not a number"));
  if (!n.ok() || *n > 0xFFFFFFFFu) return typeError(where, "a 32-bit unsigned integer");
  return static_cast<uint32_t>(*n);
}

Result<int32_t> readInt32(const json::Value& v, const std::string& where) {
  Result<int64_t> n = v.isNumber() ? v.asInt64() : Result<int64_t>(Error("not a number"));
  if (!n.ok() || *n < INT32_MIN || *n > INT32_MAX) return typeError(where, "a 32-bit integer");
  return static_cast<int32_t>(*n);
}

// An HRESULT or CONFIGRET: a number (negative ones as 32-bit signed) or a
// string of hex digits after "0x", or of decimal digits.
Result<uint32_t> readResultCode(const json::Value& v, const std::string& where) {
  const char* what = "a 32-bit number or a string like \"0x80070490\"";
  if (v.isNumber()) {
    // Read as signed 64 bits so that both spellings of a code fit: -2147023728 and 2147943568 both
    // become 0x80070490 after the cast.
    Result<int64_t> n = v.asInt64();
    if (!n.ok() || *n < INT32_MIN || *n > static_cast<int64_t>(UINT32_MAX)) return typeError(where, what);
    return static_cast<uint32_t>(*n);
  }
  if (!v.isString()) return typeError(where, what);
  std::string_view s = v.stringValue();
  int base = 10;
  // The prefix counts when at least one character follows it. A bare "0x" is parsed as decimal,
  // stops at the x and is refused by the check on ptr below.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  uint32_t out = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  // The pointer test demands that the whole string was used, so "12abc" fails although from_chars
  // reads 12 from it. For an unsigned target from_chars takes no minus sign, so negative codes
  // have to be given as JSON numbers.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return typeError(where, what);
  return out;
}

// Takes a table name, the word "none" or a number up to 65535. Numbers need no row in kVtNames, so
// a seat can carry a type this code has no name for.
Result<uint16_t> readVt(const json::Value& v, const std::string& where) {
  const char* what =
      "a variant type name (VT_EMPTY, \"none\", VT_I2, VT_I4, VT_BSTR, VT_UI2, VT_UI4, "
      "VT_LPSTR, VT_LPWSTR) or a number";
  if (v.isNumber()) {
    Result<uint64_t> n = v.asUint64();
    if (!n.ok() || *n > 0xFFFF) return typeError(where, what);
    return static_cast<uint16_t>(*n);
  }
  if (!v.isString()) return typeError(where, what);
  if (v.stringValue() == "none") return kVT_EMPTY;
  for (const VtName& n : kVtNames) {
    if (v.stringValue() == n.name) return n.vt;
  }
  return typeError(where, what);
}

// Reverse of readVt: a type without a name is written as its number, which readVt accepts again.
// An empty type given as "none" comes back as "VT_EMPTY".
json::Value vtValue(uint16_t vt) {
  for (const VtName& n : kVtNames) {
    if (n.vt == vt) return json::Value(n.name);
  }
  return json::Value(static_cast<uint32_t>(vt));
}

// A string property: a string, or null / absent for a missing property.
Error readStringProperty(const json::Value& obj, const char* key, const std::string& where,
                         std::optional<std::string>& out, uint16_t& vt) {
  // When the key is absent or null, out keeps the value it came with, so callers pass a freshly
  // made SimEndpoint to get its defaults.
  if (const json::Value* v = obj.find(key)) {
    if (v->isString()) {
      out = v->stringValue();
    } else if (!v->isNull()) {
      return typeError(where + "." + key, "a string or null");
    }
  }
  // The type has its own key, such as name_vt beside name, and is read even when the string is
  // missing. That lets a description state the type of a property that has no text.
  const std::string vtKey = std::string(key) + "_vt";
  if (const json::Value* v = obj.find(vtKey)) {
    Result<uint16_t> t = readVt(*v, where + "." + vtKey);
    if (!t.ok()) return t.error();
    vt = *t;
  }
  return Error();
}

// This form of to_chars gives the shortest text that reads back to the same float, so a volume of
// 0.1 is written as 0.1 and not as the longer digits its double value would show.
std::string floatText(float f) {
  char buf[32];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// Fills e step by step and stops at the first error, so e may be half filled on failure and the
// callers drop it then. Only id and flow are required; for other absent keys e keeps what it was
// made with.
Error parseEndpoint(const json::Value& v, const std::string& where, SimEndpoint& e) {
  if (!v.isObject()) return typeError(where, "an object");
  const json::Value* id = v.find("id");
  if (id == nullptr || !id->isString() || id->stringValue().empty()) {
    return typeError(where + ".id", "a non-empty string");
  }
  e.id = id->stringValue();
  const json::Value* flow = v.find("flow");
  // A missing flow is turned into a failed Result, so that absent, mistyped and out-of-range
  // values all end in the same message. The text "x" is never shown.
  Result<uint32_t> f = flow ? readUint32(*flow, where + ".flow") : Result<uint32_t>(Error("x"));
  if (!f.ok() || *f > 1) return typeError(where + ".flow", "0 (output) or 1 (input)");
  e.flow = static_cast<int>(*f);
  if (Error err = readStringProperty(v, "name", where, e.name, e.nameVt)) return err;
  if (Error err = readStringProperty(v, "interface_name", where, e.interfaceName, e.interfaceNameVt)) return err;
  if (Error err = readStringProperty(v, "instance_id", where, e.instanceId, e.instanceIdVt)) return err;
  if (const json::Value* ff = v.find("form_factor")) {
    if (!ff->isNull()) {
      Result<uint32_t> n = readUint32(*ff, where + ".form_factor");
      if (!n.ok()) return n.error();
      e.formFactor = *n;
    }
  }
  if (const json::Value* t = v.find("form_factor_vt")) {
    Result<uint16_t> vt = readVt(*t, where + ".form_factor_vt");
    if (!vt.ok()) return vt.error();
    e.formFactorVt = *vt;
  }
  if (const json::Value* p = v.find("property_store")) {
    if (!p->isBool()) return typeError(where + ".property_store", "true or false");
    e.propertyStore = p->boolValue();
  }
  if (const json::Value* s = v.find("state")) {
    const char* what = "\"active\", \"disabled\", \"not_present\", \"unplugged\" or a DEVICE_STATE number";
    if (s->isNumber()) {
      Result<uint32_t> n = readUint32(*s, where + ".state");
      if (!n.ok()) return typeError(where + ".state", what);
      e.state = *n;
    } else if (s->isString()) {
      auto it = std::find_if(kStateNames.begin(), kStateNames.end(),
                             [&](const StateName& n) { return s->stringValue() == n.name; });
      if (it == kStateNames.end()) return typeError(where + ".state", what);
      e.state = it->state;
    } else {
      return typeError(where + ".state", what);
    }
  }
  if (const json::Value* vol = v.find("volume")) {
    // A value that is not a number becomes -1, which lies outside the range. The range test is
    // written as a negated "inside" check so that a NaN would be refused as well.
    const double d = vol->isNumber() ? vol->asDouble() : -1;
    if (!vol->isNumber() || !(d >= 0 && d <= 1)) return typeError(where + ".volume", "a number from 0 to 1");
    e.volume = static_cast<float>(d);
  }
  if (const json::Value* m = v.find("muted")) {
    if (!m->isBool()) return typeError(where + ".muted", "true or false");
    e.muted = m->boolValue();
  }
  for (const json::Member& m : v.members()) {
    if (!isOneOf(kEndpointKeys, m.first)) e.extraKeys.push_back(m);
  }
  return Error();
}

// Requires call and hresult. Without endpoint, f.endpoint keeps its initial value, and without
// count, f.count does; seatJson leaves out an empty endpoint and an unset count when it writes the
// fault.
Error parseFault(const json::Value& v, const std::string& where, SimFault& f) {
  if (!v.isObject()) return typeError(where, "an object");
  const json::Value* call = v.find("call");
  if (call == nullptr || !call->isString() || call->stringValue().empty()) {
    return typeError(where + ".call", "an operation name");
  }
  f.call = call->stringValue();
  if (const json::Value* e = v.find("endpoint")) {
    if (!e->isString()) return typeError(where + ".endpoint", "a string");
    f.endpoint = e->stringValue();
  }
  const json::Value* hr = v.find("hresult");
  // The message reads "faults[0].hresult must be given", so a missing code is told apart from a
  // malformed one, which readResultCode reports.
  if (hr == nullptr) return typeError(where + ".hresult", "given");
  Result<uint32_t> code = readResultCode(*hr, where + ".hresult");
  if (!code.ok()) return code.error();
  f.result = *code;
  if (const json::Value* c = v.find("count")) {
    Result<uint32_t> n = readUint32(*c, where + ".count");
    if (!n.ok()) return n.error();
    f.count = *n;
  }
  return Error();
}

// The endpoints are read first because the defaults below are checked against seat.endpoints. This
// follows the order of the code, so the order of keys in the document does not matter.
Error parseAudio(const json::Value& doc, Seat& seat) {
  if (const json::Value* v = doc.find("endpoints")) {
    if (!v->isArray()) return typeError("endpoints", "an array");
    for (size_t i = 0; i < v->items().size(); ++i) {
      SimEndpoint e;
      const std::string where = "endpoints[" + std::to_string(i) + "]";
      if (Error err = parseEndpoint(v->items()[i], where, e)) return err;
      // Ids must be unique within the list, as defaults, timeline removals and replacements find
      // an endpoint by its id and take the first match.
      for (const SimEndpoint& other : seat.endpoints) {
        if (other.id == e.id) return Error("seat description: " + where + ".id repeats " + json::clipForError(e.id));
      }
      seat.endpoints.push_back(std::move(e));
    }
  }
  if (const json::Value* v = doc.find("device_tree")) {
    if (!v->isObject()) return typeError("device_tree", "an object of instance id to parent instance id");
    for (const json::Member& m : v->members()) {
      if (!m.second.isString() || m.first.empty() || m.second.stringValue().empty()) {
        return typeError("device_tree[\"" + json::clipForError(m.first) + "\"]", "a non-empty parent instance id");
      }
      seat.deviceTree[m.first] = m.second.stringValue();
    }
  }
  if (const json::Value* v = doc.find("defaults")) {
    if (!v->isObject()) return typeError("defaults", "an object");
    for (const json::Member& m : v->members()) {
      if (!isOneOf(kDefaultKeys, m.first)) continue;
      const std::string where = "defaults[\"" + m.first + "\"]";
      if (!m.second.isString()) return typeError(where, "an endpoint id or \"\"");
      const std::string& id = m.second.stringValue();
      // An empty id is accepted without a lookup and stored: it says that this key has no default
      // endpoint. A non-empty id must name an endpoint that also has the flow of the key, so an
      // output key cannot point at a microphone.
      if (!id.empty()) {
        const int flow = m.first.starts_with("output/") ? platform::kEDataFlowRender : platform::kEDataFlowCapture;
        auto it = std::find_if(seat.endpoints.begin(), seat.endpoints.end(),
                               [&](const SimEndpoint& e) { return e.id == id; });
        if (it == seat.endpoints.end() || it->flow != flow) {
          return Error("seat description: " + where + " names no " + (flow == 0 ? "output" : "input") +
                       " endpoint of the list: " + json::clipForError(id));
        }
      }
      seat.defaults[m.first] = id;
    }
  }
  if (const json::Value* v = doc.find("faults")) {
    if (!v->isArray()) return typeError("faults", "an array");
    for (size_t i = 0; i < v->items().size(); ++i) {
      SimFault f;
      if (Error err = parseFault(v->items()[i], "faults[" + std::to_string(i) + "]", f)) return err;
      seat.faults.push_back(std::move(f));
    }
  }
  if (const json::Value* v = doc.find("late_defaults")) {
    Result<uint32_t> n = readUint32(*v, "late_defaults");
    if (!n.ok()) return n.error();
    seat.lateDefaults = *n;
  }
  if (const json::Value* v = doc.find("slow_ms")) {
    if (!v->isObject()) return typeError("slow_ms", "an object of operation name to milliseconds");
    for (const json::Member& m : v->members()) {
      Result<uint32_t> n = readUint32(m.second, "slow_ms[\"" + json::clipForError(m.first) + "\"]");
      if (!n.ok()) return n.error();
      seat.slowMs[m.first] = *n;
    }
  }
  return Error();
}

// ---- timeline ----

Error parseTimeline(const json::Value& doc, Seat& seat) {
  const json::Value* v = doc.find("timeline");
  if (v == nullptr) return Error();
  if (!v->isArray()) return typeError("timeline", "an array of steps");
  // Endpoints known so far, with their flow: a step's defaults may name the
  // seat's endpoints and those added by this or an earlier step.
  std::map<std::string, int> known;
  for (const SimEndpoint& e : seat.endpoints) known[e.id] = e.flow;
  for (size_t i = 0; i < v->items().size(); ++i) {
    const json::Value& item = v->items()[i];
    const std::string where = "timeline[" + std::to_string(i) + "]";
    if (!item.isObject()) return typeError(where, "an object");
    SimTimelineStep step;
    const json::Value* atMs = item.find("at_ms");
    if (atMs == nullptr) return typeError(where + ".at_ms", "a 32-bit unsigned integer");
    Result<uint32_t> ms = readUint32(*atMs, where + ".at_ms");
    if (!ms.ok()) return ms.error();
    step.atMs = *ms;
    if (const json::Value* r = item.find("remove_endpoints")) {
      if (!r->isArray()) return typeError(where + ".remove_endpoints", "an array of endpoint ids");
      for (const json::Value& id : r->items()) {
        if (!id.isString()) return typeError(where + ".remove_endpoints", "an array of endpoint ids");
        step.removeEndpoints.push_back(id.stringValue());
      }
    }
    if (const json::Value* a = item.find("add_endpoints")) {
      if (!a->isArray()) return typeError(where + ".add_endpoints", "an array");
      for (size_t j = 0; j < a->items().size(); ++j) {
        SimEndpoint e;
        if (Error err = parseEndpoint(a->items()[j], where + ".add_endpoints[" + std::to_string(j) + "]", e)) {
          return err;
        }
        // Recorded before this step's own defaults are checked, so one step can add an endpoint
        // and make it the default. If an id is added again, the flow of the latest addition
        // counts.
        known[e.id] = e.flow;
        step.addEndpoints.push_back(std::move(e));
      }
    }
    if (const json::Value* t = item.find("device_tree")) {
      if (!t->isObject()) return typeError(where + ".device_tree", "an object of instance id to parent instance id");
      for (const json::Member& m : t->members()) {
        if (!m.second.isString() || m.first.empty() || m.second.stringValue().empty()) {
          return typeError(where + ".device_tree[\"" + m.first + "\"]", "a non-empty parent instance id");
        }
        step.deviceTree[m.first] = m.second.stringValue();
      }
    }
    if (const json::Value* d = item.find("defaults")) {
      if (!d->isObject()) return typeError(where + ".defaults", "an object");
      for (const json::Member& m : d->members()) {
        const std::string at = where + ".defaults[\"" + m.first + "\"]";
        // An unknown key is refused here, because applyTimelineStep walks kDefaultKeys and would
        // pass over it silently.
        if (!isOneOf(kDefaultKeys, m.first)) return Error("seat description: " + at + " is no default key");
        if (!m.second.isString()) return typeError(at, "an endpoint id or \"\"");
        const std::string& id = m.second.stringValue();
        const int flow = m.first.starts_with("output/") ? platform::kEDataFlowRender : platform::kEDataFlowCapture;
        if (!id.empty()) {
          auto it = known.find(id);
          if (it == known.end() || it->second != flow) {
            return Error("seat description: " + at + " names no " + (flow == 0 ? "output" : "input") +
                         " endpoint of the seat or the timeline: " + id);
          }
        }
        step.defaults[m.first] = id;
      }
    }
    seat.timeline.push_back(std::move(step));
  }
  // advanceSeatTimeline stops at the first step that is not due, so it depends on this order. The
  // sort is stable: steps listed at 500, 200 and 500 ms run as 200, the first 500, then the second
  // 500.
  std::stable_sort(seat.timeline.begin(), seat.timeline.end(),
                   [](const SimTimelineStep& a, const SimTimelineStep& b) { return a.atMs < b.atMs; });
  return Error();
}

// Handles the keys that do not concern audio. An absent key leaves the matching field of the seat
// as it was constructed.
Error parseMachine(const json::Value& doc, Seat& seat) {
  if (const json::Value* v = doc.find("machine_name")) {
    if (!v->isString()) return typeError("machine_name", "a string");
    seat.machineName = v->stringValue();
  }
  if (const json::Value* v = doc.find("ipv4")) {
    if (!v->isArray()) return typeError("ipv4", "an array of strings");
    // Collected apart and assigned at the end, so an empty array gives a list that is present but
    // empty. seatJson keeps the two cases apart: it writes [] for that one and no ipv4 key for an
    // unset list.
    std::vector<std::string> addresses;
    for (const json::Value& a : v->items()) {
      if (!a.isString()) return typeError("ipv4", "an array of strings");
      addresses.push_back(a.stringValue());
    }
    seat.ipv4 = std::move(addresses);
  }
  if (const json::Value* v = doc.find("screen")) {
    const char* what = "a size like \"1920x1080\"";
    if (!v->isString()) return typeError("screen", what);
    const std::string& s = v->stringValue();
    const size_t x = s.find('x');
    int32_t w = 0, h = 0;
    if (x == std::string::npos) return typeError("screen", what);
    // For "1920x1080" the x is at index 4, so the first call reads characters 0 to 3 as 1920 and
    // the second reads from index 5 to the end as 1080. Both must use up their whole part, which
    // refuses "1920x1080p" and "1920 x 1080".
    auto r1 = std::from_chars(s.data(), s.data() + x, w);
    auto r2 = std::from_chars(s.data() + x + 1, s.data() + s.size(), h);
    if (r1.ec != std::errc() || r1.ptr != s.data() + x || r2.ec != std::errc() || r2.ptr != s.data() + s.size() ||
        w <= 0 || h <= 0) {
      return typeError("screen", what);
    }
    seat.screenWidth = w;
    seat.screenHeight = h;
  }
  if (const json::Value* v = doc.find("work_area")) {
    if (!v->isArray() || v->items().size() != 4)
      return typeError("work_area", "four integers: left, top, right, bottom");
    for (size_t i = 0; i < 4; ++i) {
      Result<int32_t> n = readInt32(v->items()[i], "work_area[" + std::to_string(i) + "]");
      if (!n.ok()) return n.error();
      seat.workArea[i] = *n;
    }
  }
  if (const json::Value* v = doc.find("session")) {
    Result<uint64_t> n = v->isNumber() ? v->asUint64() : Result<uint64_t>(Error("not a number"));
    if (!n.ok() || *n > 0xFFFFFFFFu) return Error("seat description: session must be a 32-bit unsigned integer");
    seat.session = static_cast<uint32_t>(*n);
  }
  if (const json::Value* v = doc.find("session_error")) {
    if (!v->isString()) return Error("seat description: session_error must be a string");
    seat.sessionError = v->stringValue();
  }
  if (const json::Value* v = doc.find("windows")) {
    if (!v->isArray()) return typeError("windows", "an array of window class names");
    for (const json::Value& c : v->items()) {
      if (!c.isString()) return typeError("windows", "an array of window class names");
      // The class name is kept twice: describedWindows is what seatJson writes back, and windows
      // is the live table by handle. Windows that come and go at run time touch the live table
      // alone, so they never reach the file.
      seat.describedWindows.push_back(c.stringValue());
      seat.windows[seat.nextHandle++] = SimWindow{c.stringValue()};
    }
  }
  return Error();
}

// ---- writing ----

void putStringProperty(json::Value& obj, const char* key, const std::optional<std::string>& value, uint16_t vt) {
  // A missing string is written as an explicit null, which readStringProperty reads as missing
  // again. The type is added when it differs from VT_LPWSTR, to keep ordinary endpoints short.
  obj.set(key, value ? json::Value(*value) : json::Value());
  if (vt != kVT_LPWSTR) obj.set(std::string(key) + "_vt", vtValue(vt));
}

// Writes the form that parseEndpoint reads. The properties with a usual value, such as
// form_factor_vt and property_store, appear just when they differ from it.
json::Value endpointJson(const SimEndpoint& e) {
  json::Value o = json::Value::object();
  o.set("id", e.id);
  o.set("flow", e.flow);
  putStringProperty(o, "name", e.name, e.nameVt);
  putStringProperty(o, "interface_name", e.interfaceName, e.interfaceNameVt);
  putStringProperty(o, "instance_id", e.instanceId, e.instanceIdVt);
  o.set("form_factor", e.formFactor ? json::Value(*e.formFactor) : json::Value());
  if (e.formFactorVt != kVT_UI4) o.set("form_factor_vt", vtValue(e.formFactorVt));
  if (!e.propertyStore) o.set("property_store", false);
  auto state = std::find_if(kStateNames.begin(), kStateNames.end(),
                            [&](const StateName& n) { return n.state == e.state; });
  o.set("state", state != kStateNames.end() ? json::Value(state->name) : json::Value(e.state));
  o.set("volume", json::Value::numberFromText(floatText(e.volume)));
  o.set("muted", e.muted);
  // Appended straight to the member list, after the known keys. There can be no clash, since
  // parseEndpoint collects only keys that are not in kEndpointKeys.
  for (const json::Member& m : e.extraKeys) o.members().push_back(m);
  return o;
}

// The steps not applied yet, as the description writes them.
json::Value timelineJson(const Seat& seat) {
  // advanceSeatTimeline erases the steps it has applied, so what is left in seat.timeline is
  // exactly what still has to happen. Empty parts of a step are left out.
  json::Value steps = json::Value::array();
  for (const SimTimelineStep& step : seat.timeline) {
    json::Value o = json::Value::object();
    o.set("at_ms", step.atMs);
    if (!step.removeEndpoints.empty()) {
      json::Value r = json::Value::array();
      for (const std::string& id : step.removeEndpoints) r.push(id);
      o.set("remove_endpoints", std::move(r));
    }
    if (!step.addEndpoints.empty()) {
      json::Value a = json::Value::array();
      for (const SimEndpoint& e : step.addEndpoints) a.push(endpointJson(e));
      o.set("add_endpoints", std::move(a));
    }
    if (!step.deviceTree.empty()) {
      json::Value t = json::Value::object();
      for (const auto& [child, parent] : step.deviceTree) t.set(child, parent);
      o.set("device_tree", std::move(t));
    }
    if (!step.defaults.empty()) {
      json::Value d = json::Value::object();
      // Walks the fixed key table rather than the map, so the keys come out in the order of
      // kDefaultKeys, outputs first.
      for (const char* key : kDefaultKeys) {
        if (auto it = step.defaults.find(key); it != step.defaults.end()) d.set(key, it->second);
      }
      o.set("defaults", std::move(d));
    }
    steps.push(std::move(o));
  }
  return steps;
}

// Builds the document in a fixed key order, so writing the same seat twice gives the same text.
// Optional parts appear when they are set or not empty, while screen, work_area, session,
// endpoints, device_tree and defaults are written each time.
json::Value seatJson(const Seat& seat) {
  json::Value doc = json::Value::object();
  if (seat.machineName) doc.set("machine_name", *seat.machineName);
  if (seat.ipv4) {
    json::Value a = json::Value::array();
    for (const std::string& s : *seat.ipv4) a.push(s);
    doc.set("ipv4", std::move(a));
  }
  doc.set("screen", std::to_string(seat.screenWidth) + "x" + std::to_string(seat.screenHeight));
  json::Value wa = json::Value::array();
  for (int32_t n : seat.workArea) wa.push(n);
  doc.set("work_area", std::move(wa));
  doc.set("session", seat.session);
  if (seat.sessionError) doc.set("session_error", *seat.sessionError);
  json::Value eps = json::Value::array();
  for (const SimEndpoint& e : seat.endpoints) eps.push(endpointJson(e));
  doc.set("endpoints", std::move(eps));
  json::Value tree = json::Value::object();
  for (const auto& [child, parent] : seat.deviceTree) tree.set(child, parent);
  doc.set("device_tree", std::move(tree));
  json::Value defaults = json::Value::object();
  for (const char* key : kDefaultKeys) {
    if (auto it = seat.defaults.find(key); it != seat.defaults.end()) defaults.set(key, it->second);
  }
  doc.set("defaults", std::move(defaults));
  if (!seat.faults.empty()) {
    json::Value faults = json::Value::array();
    for (const SimFault& f : seat.faults) {
      json::Value o = json::Value::object();
      o.set("call", f.call);
      if (!f.endpoint.empty()) o.set("endpoint", f.endpoint);
      char hex[16];
      // Eight padded hex digits after 0x make 10 characters and a terminator, which fits the 16
      // bytes. readResultCode takes this string form back.
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(f.result));
      o.set("hresult", std::string(hex));
      if (f.count) o.set("count", *f.count);
      faults.push(std::move(o));
    }
    doc.set("faults", std::move(faults));
  }
  if (seat.lateDefaults != 0) doc.set("late_defaults", seat.lateDefaults);
  if (!seat.slowMs.empty()) {
    json::Value slow = json::Value::object();
    for (const auto& [call, ms] : seat.slowMs) slow.set(call, ms);
    doc.set("slow_ms", std::move(slow));
  }
  if (!seat.timeline.empty()) doc.set("timeline", timelineJson(seat));
  if (!seat.describedWindows.empty()) {
    json::Value windows = json::Value::array();
    for (const std::string& c : seat.describedWindows) windows.push(c);
    doc.set("windows", std::move(windows));
  }
  for (const json::Member& m : seat.extraKeys) doc.members().push_back(m);
  return doc;
}

// The shared writer escapes & < > as \u0026 \u003c \u003e, which makes
// instance ids hard to read; in a file those characters may stand as they are.
std::string unescapeMarkup(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i];
      continue;
    }
    // A view, so that looking ahead copies nothing. The prefixes are matched in lower case, as the
    // writer produces them.
    const std::string_view rest = std::string_view(json).substr(i);
    if (rest.starts_with("\\u0026")) {
      out += '&';
    } else if (rest.starts_with("\\u003c")) {
      out += '<';
    } else if (rest.starts_with("\\u003e")) {
      out += '>';
    } else {
      out.append(json, i, 2);  // any other escape, kept whole
      ++i;
      continue;
    }
    // The escape is six characters long: five are skipped here and the sixth by the loop's own
    // step.
    i += 5;
  }
  return out;
}

// ---- the built-in seat ----

SimEndpoint endpoint(std::string id, int flow, std::string name, std::string interfaceName, std::string instanceId,
                     uint32_t formFactor) {
  SimEndpoint e;
  e.id = std::move(id);
  e.flow = flow;
  e.name = std::move(name);
  e.interfaceName = std::move(interfaceName);
  e.instanceId = std::move(instanceId);
  e.formFactor = formFactor;
  return e;
}

// The timeline's clock: started when a seat is loaded or replaced.
struct TimelineClock {
  std::mutex mu;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<int64_t> testMillis;
  std::atomic<bool> pending{false};  // the seat has steps left
};

TimelineClock& timelineClock() {
  static TimelineClock c;
  return c;
}

// Called with seatMutex held, when a seat is loaded or replaced. It leaves testMillis alone, so a
// time fixed by a test stays in force for the next seat.
void restartTimeline(const Seat& seat) {
  TimelineClock& c = timelineClock();
  {
    std::lock_guard<std::mutex> lock(c.mu);
    c.start = std::chrono::steady_clock::now();
  }
  c.pending.store(!seat.timeline.empty());
}

// A change to announce later, gathered while the seat is locked. flow and role are filled in for
// defaultChanged; the other two kinds use the id alone.
struct TimelineNotice {
  enum Kind { added, removed, defaultChanged } kind;
  std::string id;
  int flow = 0;
  int role = 0;
};

// Gives the numbers that defaultKey takes as role. Callers pass keys from kDefaultKeys, so
// whatever is left after the first two tests ends in /communications.
int roleOfKey(const std::string& key) {
  if (key.ends_with("/console")) return 0;
  if (key.ends_with("/multimedia")) return 1;
  return 2;
}

void setTimelineDefault(Seat& s, const std::string& key, const std::string& id, std::vector<TimelineNotice>& out) {
  // The lookup creates an empty entry for a missing key, so "no entry" and an empty id count as
  // the same and setting "" on either gives no notice.
  std::string& current = s.defaults[key];
  if (current == id) return;
  current = id;
  // The late-default state was gathered for the previous default, so it is dropped and does not
  // carry over to the new one.
  s.lateDefaultState.erase(key);
  const int flow = key.starts_with("output/") ? platform::kEDataFlowRender : platform::kEDataFlowCapture;
  out.push_back({TimelineNotice::defaultChanged, id, flow, roleOfKey(key)});
}

// The order matters: removals first, then additions, the device tree and last the defaults, so
// that a new default can name an endpoint this very step adds. The notices in out follow the same
// order.
void applyTimelineStep(Seat& s, const SimTimelineStep& step, std::vector<TimelineNotice>& out) {
  for (const std::string& id : step.removeEndpoints) {
    auto it = std::find_if(s.endpoints.begin(), s.endpoints.end(), [&](const SimEndpoint& e) { return e.id == id; });
    // An id that is not on the seat is passed over without a notice, so a step may name an
    // endpoint that is already gone.
    if (it == s.endpoints.end()) continue;
    s.endpoints.erase(it);
    out.push_back({TimelineNotice::removed, id});
    // A default that pointed at the endpoint is gone with it, unless the
    // step names the next one.
    for (const char* key : kDefaultKeys) {
      auto d = s.defaults.find(key);
      // If the step names a new default for the key, clearing it here would announce two changes.
      // Take a removed headset that was output/console: with speakers named by the step, listeners
      // hear of one change, to the speakers; with nothing named, they hear of one change to an
      // empty id.
      if (d != s.defaults.end() && d->second == id && step.defaults.count(key) == 0) {
        setTimelineDefault(s, key, "", out);
      }
    }
  }
  for (const SimEndpoint& e : step.addEndpoints) {
    auto it = std::find_if(s.endpoints.begin(), s.endpoints.end(), [&](const SimEndpoint& x) { return x.id == e.id; });
    // An endpoint with a known id is replaced in its place, so the list order stays and ids stay
    // unique. It is still announced as added.
    if (it != s.endpoints.end()) {
      *it = e;
    } else {
      s.endpoints.push_back(e);
    }
    out.push_back({TimelineNotice::added, e.id});
  }
  for (const auto& [child, parent] : step.deviceTree) s.deviceTree[child] = parent;
  for (const char* key : kDefaultKeys) {
    if (auto it = step.defaults.find(key); it != step.defaults.end()) setTimelineDefault(s, key, it->second, out);
  }
}

}  // namespace

// Milliseconds on the timeline's clock, or the fixed value while a test has set one. The steady
// clock keeps changes of the system time from moving the timeline.
int64_t seatTimelineMillis() {
  TimelineClock& c = timelineClock();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.testMillis) return *c.testMillis;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c.start).count();
}

// An empty value returns to the real clock, whose start was not moved in the meantime. Steps are
// not applied by this call; that takes a later advanceSeatTimeline.
void setSeatTimelineMillisForTesting(std::optional<int64_t> ms) {
  TimelineClock& c = timelineClock();
  std::lock_guard<std::mutex> lock(c.mu);
  c.testMillis = ms;
}

// Call it without holding seatMutex, which it takes itself and which is not recursive.
void advanceSeatTimeline() {
  TimelineClock& c = timelineClock();
  // A quick way out without locking for a seat that has no steps left. It also holds before the
  // first load, as pending starts out false, so this call alone does not load a seat.
  if (!c.pending.load()) return;
  std::vector<TimelineNotice> notices;
  {
    std::lock_guard<std::mutex> lock(seatMutex());
    Seat& s = seatUnlocked();
    const int64_t now = seatTimelineMillis();
    // Counts the applied steps. With steps at 100, 500 and 900 ms and now at 600, two are applied,
    // due ends at 2 and the one at 900 stays. The steps are erased after the loop, since each is
    // used by reference while it is applied.
    size_t due = 0;
    while (due < s.timeline.size() && s.timeline[due].atMs <= now) applyTimelineStep(s, s.timeline[due++], notices);
    // Nothing has come due yet, or another thread got the lock first and applied the steps.
    // Leaving here avoids writing the file for no change.
    if (due == 0) return;
    s.timeline.erase(s.timeline.begin(), s.timeline.begin() + static_cast<ptrdiff_t>(due));
    c.pending.store(!s.timeline.empty());
    // Saved after the erase, so that the file no longer lists the applied steps and a program that
    // loads it later does not run them again.
    persistSeatUnlocked(s);
  }
  // Outside the seat lock, as a real arrival is announced: a sink may read
  // the seat back at once.
  for (const TimelineNotice& n : notices) {
    switch (n.kind) {
      case TimelineNotice::added: raiseDeviceAdded(n.id); break;
      case TimelineNotice::removed: raiseDeviceRemoved(n.id); break;
      case TimelineNotice::defaultChanged: raiseDefaultDeviceChanged(n.flow, n.role, n.id); break;
    }
  }
}

// Guards the live seat, its pointer and its generation. It is not recursive: code that holds it
// must not call resetSeat, unloadSeatForTesting or advanceSeatTimeline.
std::mutex& seatMutex() {
  static std::mutex mu;
  return mu;
}

// The caller holds seatMutex, which also keeps two threads from loading the seat at once. Do not
// keep the reference after unlocking, because resetSeat and unloadSeatForTesting delete the object
// behind it.
Seat& seatUnlocked() {
  Seat*& s = seatPointer();
  if (s == nullptr) {
    s = new Seat(loadInitialSeat());
    restartTimeline(*s);
  }
  return *s;
}

// Lets a caller that holds seatMutex compare with a number it noted earlier and so notice that the
// seat has been replaced or unloaded since.
uint64_t seatGenerationUnlocked() { return seatGeneration(); }

// Takes over the given seat, deletes the old one and starts the timeline from zero. Unlike
// loadInitialSeat it does not touch keepCalls, so the seat's own setting counts.
void resetSeat(Seat seat) {
  std::lock_guard<std::mutex> lock(seatMutex());
  Seat*& s = seatPointer();
  delete s;
  s = new Seat(std::move(seat));
  seatGeneration()++;
  restartTimeline(*s);
}

// Leaves no seat behind: the next seatUnlocked reads the environment variable again, and its
// timeline clock starts at that moment.
void unloadSeatForTesting() {
  std::lock_guard<std::mutex> lock(seatMutex());
  Seat*& s = seatPointer();
  delete s;
  s = nullptr;
  seatGeneration()++;
}

Seat builtInSeat() {
  // These ids tie the endpoints to the device tree. The same constant is used as an endpoint's
  // instance id and as a key of the tree, since a lookup upwards works only if both spellings
  // agree.
  constexpr const char* kRealtekCodec =
      "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897&SUBSYS_10438733&REV_1003\\4&2F3A1B7C&0&0001";
  constexpr const char* kHeadsetOut = "USB\\VID_046D&PID_0ACB&MI_00\\7&1A2B3C4D&0&0000";
  constexpr const char* kHeadsetMic = "USB\\VID_046D&PID_0ACB&MI_03\\7&1A2B3C4D&0&0003";
  constexpr const char* kHeadsetParent = "USB\\VID_046D&PID_0ACB\\2146MH00A1B2";
  constexpr const char* kHdmiCodec = "HDAUDIO\\FUNC_01&VEN_10DE&DEV_0084&SUBSYS_38421462&REV_1001\\5&1B2C3D4E&0&0001";
  constexpr const char* kUsbSpeaker = "USB\\VID_0D8C&PID_0014&MI_00\\6&2C4A7E1&0&0000";
  constexpr const char* kUsbSpeakerParent = "USB\\VID_0D8C&PID_0014\\5&1F0C3D2&0&4";
  constexpr const char* kRootHub = "USB\\ROOT_HUB30\\4&2C5E3A1&0&0";
  constexpr const char* kXhci = "PCI\\VEN_8086&DEV_7AE0&SUBSYS_86941043&REV_11\\3&11583659&0&A0";
  constexpr const char* kHdaController = "PCI\\VEN_8086&DEV_7AD0&SUBSYS_87331043&REV_11\\3&11583659&0&FB";
  constexpr const char* kGpuAudio = "PCI\\VEN_10DE&DEV_22BC&SUBSYS_38421462&REV_A1\\4&2A7B9C11&0&0108";
  constexpr const char* kRootPort = "PCI\\VEN_8086&DEV_A70D&SUBSYS_86941043&REV_01\\3&11583659&0&08";
  constexpr const char* kPciBus = "ACPI\\PNP0A08\\0";
  constexpr const char* kAcpiHal = "ROOT\\ACPI_HAL\\0000";
  constexpr const char* kRoot = "HTREE\\ROOT\\0";

  Seat seat;
  const std::string speakers = "{0.0.0.00000000}.{8d3f6a1e-2b7c-4e59-a0d4-6c1b9e27f3a5}";
  const std::string realtekMic = "{0.0.1.00000000}.{b41e7c92-5d0a-4f3b-9e68-21c4a7d5e0f9}";
  const std::string headsetOut = "{0.0.0.00000000}.{2c9e5b17-f4a8-4d61-8b3e-7a0f6d2c91e4}";
  const std::string headsetMic = "{0.0.1.00000000}.{e7a24d3b-91c6-4b0e-a5f2-3d8c6e1b7a40}";
  const std::string hdmi = "{0.0.0.00000000}.{5f1c8e3a-6b2d-4a97-8e04-c9d3b7a1f265}";
  const std::string usbSpeaker = "{0.0.0.00000000}.{a93b2f6d-0e4c-4815-b7da-58e1c0f49b23}";
  // Four outputs and two inputs. The flow passed here agrees with the id, where outputs begin with
  // {0.0.0. and inputs with {0.0.1. in this list. The first speakers and the first microphone
  // share one instance id, as two endpoints of the same codec.
  seat.endpoints = {
      endpoint(speakers, 0, "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekCodec, 1),
      endpoint(headsetOut, 0, "헤드셋 이어폰 (G435 Wireless Gaming Headset)", "G435 Wireless Gaming Headset",
               kHeadsetOut, 5),
      endpoint(hdmi, 0, "LG ULTRAGEAR (NVIDIA High Definition Audio)", "NVIDIA High Definition Audio", kHdmiCodec, 9),
      endpoint(usbSpeaker, 0, "스피커 (USB Audio Device)", "USB Audio Device", kUsbSpeaker, 1),
      endpoint(realtekMic, 1, "마이크 (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekCodec, 4),
      endpoint(headsetMic, 1, "헤드셋 마이크 (G435 Wireless Gaming Headset)", "G435 Wireless Gaming Headset",
               kHeadsetMic, 5),
  };
  // Maps each device to its parent. The headset's output goes up through kHeadsetParent, kRootHub,
  // kXhci, kPciBus and kAcpiHal to kRoot, which has no entry and so ends the walk. Its microphone
  // has the same parent, which shows that the two belong to one device.
  seat.deviceTree = {
      {kRealtekCodec, kHdaController},
      {kHdaController, kPciBus},
      {kHeadsetOut, kHeadsetParent},
      {kHeadsetMic, kHeadsetParent},
      {kHeadsetParent, kRootHub},
      {kUsbSpeaker, kUsbSpeakerParent},
      {kUsbSpeakerParent, kRootHub},
      {kRootHub, kXhci},
      {kXhci, kPciBus},
      {kHdmiCodec, kGpuAudio},
      {kGpuAudio, kRootPort},
      {kRootPort, kPciBus},
      {kPciBus, kAcpiHal},
      {kAcpiHal, kRoot},
  };
  // All three output roles start on the speakers and all three input roles on the microphone of
  // the same codec, so none of the six keys is left empty.
  for (const char* key : kDefaultKeys) {
    seat.defaults[key] = std::string_view(key).starts_with("output/") ? speakers : realtekMic;
  }
  return seat;
}

// Works on a local seat, so a failure returns an error and no partly read seat. The result has no
// descriptionPath, which means that changes to it are not written to disk.
Result<Seat> parseSeatDescription(std::string_view text) {
  Result<json::Value> doc = json::parse(text);
  if (!doc.ok()) return Error("seat description: " + doc.error().text(), doc.error());
  if (!doc->isObject()) return Error("seat description: not a JSON object");
  Seat seat;
  if (Error err = parseMachine(*doc, seat)) return err;
  if (Error err = parseAudio(*doc, seat)) return err;
  // Last of the three, because the steps are checked against the endpoints parseAudio has read.
  if (Error err = parseTimeline(*doc, seat)) return err;
  for (const json::Member& m : doc->members()) {
    if (!isOneOf(kTopKeys, m.first)) seat.extraKeys.push_back(m);
  }
  return seat;
}

Result<Seat> readSeatDescription(const std::string& path) {
  std::string text;
  if (Error err = readFile(path, text)) return err;
  Result<Seat> seat = parseSeatDescription(text);
  // Remembering the path is what turns on saving: persistSeatUnlocked writes later changes back to
  // this same file.
  if (seat.ok()) seat->descriptionPath = path;
  return seat;
}

std::string seatDescriptionText(const Seat& seat) { return unescapeMarkup(json::writeIndented(seatJson(seat))) + "\n"; }

Error writeSeatDescription(const Seat& seat, const std::string& path) {
  // The default retries cover a reader of another process that has the file
  // open without delete sharing (Windows): such a reader is done quickly.
  return platform::replaceFile(path, baseName(path) + ".*.tmp", seatDescriptionText(seat));
}

// Call it with seatMutex held. A seat without a path, such as the built-in one, is skipped. A
// failed write is printed and otherwise ignored, so the seat in memory keeps its change, and
// descriptionWrites counts the successful writes.
void persistSeatUnlocked(Seat& seat) {
  if (!seat.descriptionPath) return;
  if (Error err = writeSeatDescription(seat, *seat.descriptionPath)) {
    std::fprintf(stderr, "TONVARI_SIM_MACHINE=%s: %s\n", seat.descriptionPath->c_str(), err.text().c_str());
    return;
  }
  seat.descriptionWrites++;
}

void SimDeviceTree::touch() {
  // One counter for all trees of the process, so two calls never give the same number, even on
  // different trees. Being atomic, it needs no lock of its own.
  static std::atomic<uint64_t> versions{0};
  version_ = ++versions;
}

std::string defaultKey(int flow, int role) {
  if (flow < 0 || flow > 1 || role < 0 || role > 2) return "";
  // The table holds three roles for each flow: flow 1 with role 2 gives index 1 * 3 + 2 = 5,
  // input/communications. The range check above keeps the index within 0 to 5.
  return kDefaultKeys[static_cast<size_t>(flow) * 3 + static_cast<size_t>(role)];
}

// Returns the handle that removeWindow needs. Handles come from the seat's shared counter, which
// the windows of the description and the named mutexes use too, so their numbers do not collide.
uintptr_t addWindow(const std::string& className) {
  return withSeat([&](Seat& s) {
    const uintptr_t h = s.nextHandle++;
    SimWindow w;
    w.className = className;
    s.windows[h] = std::move(w);
    return h;
  });
}

void removeWindow(uintptr_t handle) {
  // An unknown handle erases nothing, so removing a window twice does no harm. describedWindows is
  // not changed, so a window from the description is still written to the file.
  withSeat([&](Seat& s) { s.windows.erase(handle); });
}

}  // namespace tonvari::sim
