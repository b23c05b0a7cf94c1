// The simulated seat's shell: shortcut files in the simulation's own format,
// a desktop folder a test or TONVARI_SIM_DESKTOP points at, change notices
// recorded. See shell_sim.h.
#include "platform/sim/shell_sim.h"

#include <filesystem>
#include <fstream>

#include "platform/file.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "support/json.h"
#include "support/paths.h"

namespace tonvari::sim {

namespace {

namespace fs = std::filesystem;
using platform::HResult;

constexpr HResult kFileNotFound = static_cast<HResult>(0x80070002u);  // HRESULT_FROM_WIN32(2)
constexpr HResult kPathNotFound = static_cast<HResult>(0x80070003u);  // HRESULT_FROM_WIN32(3)
constexpr HResult kAccessDenied = static_cast<HResult>(0x80070005u);  // E_ACCESSDENIED
// Key that marks a file as a simulated link. readLinkFile accepts any number under it and doesn't
// compare the value with the 1 that simShellLinkText writes.
constexpr const char* kMarker = "tonvari_sim_shell_link";

// Hands out the state without locking. Code that reads or changes it must hold shellSimMutex().
ShellSim& state() {
  static ShellSim s;
  return s;
}

// Logs the call, runs the test's callback and answers with an injected fault,
// if one matches (nullopt: the call goes on).
std::optional<HResult> enter(const std::string& call, const std::string& detail = {}) {
  // The hook is copied under the lock but called after the lock is released, because std::mutex is
  // not recursive and a hook that locked shellSimMutex() itself would otherwise deadlock.
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(shellSimMutex());
    hook = state().beforeCall;
  }
  if (hook) hook(call);
  // Faults are looked up only after the hook has run, so a fault the hook adds can already hit the
  // call in progress. The call is logged even when a fault then answers it.
  std::lock_guard<std::mutex> lock(shellSimMutex());
  ShellSim& s = state();
  s.calls.push_back(detail.empty() ? call : call + " " + detail);
  for (SimCallFault& f : s.faults) {
    // Matching uses the call name alone: a fault for "Save" applies whatever the path, since the
    // path goes only into the log.
    if (f.call != call) continue;
    // A fault without a count never wears out. With a count of 2 it answers the first two matching
    // calls, and from the third on the loop moves past it to a later matching entry or to nullopt.
    if (f.count && f.used >= *f.count) continue;
    f.used++;
    return f.result;
  }
  return std::nullopt;
}

// Constructors add 1 and destructors take 1 away, so a link or file object that is never released
// shows up as a leftover in liveObjects.
void countObject(int64_t delta) {
  withShellSim([&](ShellSim& s) { s.liveObjects += delta; });
}

// The contents of one link, held in memory and shared between a link and its file objects.
struct LinkFields {
  std::string target, arguments, workingDirectory, description, iconFile;
  int iconIndex = 0;
};

// Fills a fresh LinkFields and assigns it to out only at the end. A failed read therefore leaves
// the link as it was, while a successful one replaces every field, with missing or wrongly typed
// keys falling back to empty or 0.
HResult readLinkFile(const std::string& path, LinkFields& out) {
  Result<std::string> text = platform::readWholeFile(path);
  if (!text.ok()) return text.error().is(ErrorKind::notExist) ? kFileNotFound : kAccessDenied;
  Result<json::Value> doc = json::parse(*text);
  if (!doc.ok() || !doc->isObject()) return platform::kE_FAIL;
  const json::Value* marker = doc->find(kMarker);
  if (marker == nullptr || !marker->isNumber()) return platform::kE_FAIL;
  auto str = [&](const char* key, std::string& field) {
    const json::Value* v = doc->find(key);
    if (v != nullptr && v->isString()) field = v->stringValue();
  };
  LinkFields f;
  str("target", f.target);
  str("arguments", f.arguments);
  str("working_directory", f.workingDirectory);
  str("description", f.description);
  str("icon", f.iconFile);
  if (const json::Value* v = doc->find("icon_index"); v != nullptr && v->isNumber()) {
    // atoi stops at the first character that can't continue an integer, so number text of 3.7
    // gives 3.
    f.iconIndex = std::atoi(v->numberText().c_str());
  }
  out = f;
  return platform::kS_OK;
}

HResult writeLinkFile(const std::string& path, const LinkFields& f) {
  const fs::path p = pathFromUtf8(path);
  std::error_code ec;
  // The folder must already exist, as nothing here creates it. A bare file name has an empty
  // parent path and so also ends in kPathNotFound.
  if (!fs::is_directory(p.parent_path(), ec)) return kPathNotFound;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return kAccessDenied;
  const std::string text = simShellLinkText(f.target, f.arguments, f.workingDirectory, f.description, f.iconFile,
                                            f.iconIndex);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered text, so a write error that appears only then still sets the
  // stream state tested on the next line.
  out.close();
  return out ? platform::kS_OK : kAccessDenied;
}

// Holds the same LinkFields as the SimLink that made it, not a copy. Save thus writes whatever the
// setters stored last, load changes what the link's getters return, and the fields survive if the
// link is destroyed first.
class SimLinkFile final : public platform::ShellLinkFile {
 public:
  explicit SimLinkFile(std::shared_ptr<LinkFields> fields) : fields_(std::move(fields)) { countObject(1); }
  // A destructor can't report failure, so an injected result is dropped and the object count still
  // falls.
  ~SimLinkFile() override {
    (void)enter("Release(IPersistFile)");
    countObject(-1);
  }
  HResult save(const std::string& path) override {
    if (auto hr = enter("Save", path)) return *hr;
    return writeLinkFile(path, *fields_);
  }
  HResult load(const std::string& path) override {
    if (auto hr = enter("Load", path)) return *hr;
    return readLinkFile(path, *fields_);
  }

 private:
  std::shared_ptr<LinkFields> fields_;
};

class SimLink final : public platform::ShellLink {
 public:
  SimLink() : fields_(std::make_shared<LinkFields>()) { countObject(1); }
  ~SimLink() override {
    (void)enter("Release(IShellLinkW)");
    countObject(-1);
  }
  HResult setPath(const std::string& v) override { return set("SetPath", fields_->target, v); }
  HResult setArguments(const std::string& v) override { return set("SetArguments", fields_->arguments, v); }
  HResult setWorkingDirectory(const std::string& v) override {
    return set("SetWorkingDirectory", fields_->workingDirectory, v);
  }
  HResult setDescription(const std::string& v) override { return set("SetDescription", fields_->description, v); }
  HResult setIconLocation(const std::string& file, int index) override {
    if (auto hr = enter("SetIconLocation")) return *hr;
    fields_->iconFile = file;
    fields_->iconIndex = index;
    return platform::kS_OK;
  }
  HResult getRawPath(std::string& out) override { return get("GetPath", fields_->target, out); }
  HResult getArguments(std::string& out) override { return get("GetArguments", fields_->arguments, out); }
  HResult getWorkingDirectory(std::string& out) override {
    return get("GetWorkingDirectory", fields_->workingDirectory, out);
  }
  HResult getDescription(std::string& out) override { return get("GetDescription", fields_->description, out); }
  // Both outputs are reset before the fault check, so a failing call leaves an empty file and
  // index 0 rather than stale values.
  HResult getIconLocation(std::string& file, int& index) override {
    file.clear();
    index = 0;
    if (auto hr = enter("GetIconLocation")) return *hr;
    file = fields_->iconFile;
    index = fields_->iconIndex;
    return platform::kS_OK;
  }
  // Each call makes a new file object, counted separately in liveObjects, over the same shared
  // fields.
  HResult persistFile(std::unique_ptr<platform::ShellLinkFile>& out) override {
    out.reset();
    if (auto hr = enter("QueryInterface(IPersistFile)")) return *hr;
    out = std::make_unique<SimLinkFile>(fields_);
    return platform::kS_OK;
  }

 private:
  // Shared path of the string setters: an injected fault returns before the assignment, so the
  // field keeps its old value.
  static HResult set(const char* call, std::string& field, const std::string& v) {
    if (auto hr = enter(call)) return *hr;
    field = v;
    return platform::kS_OK;
  }
  static HResult get(const char* call, const std::string& field, std::string& out) {
    out.clear();
    if (auto hr = enter(call)) return *hr;
    out = field;
    return platform::kS_OK;
  }

  std::shared_ptr<LinkFields> fields_;
};

}  // namespace

// A function-local static is built on first use, so the lock is ready even for callers that run
// during static initialization.
std::mutex& shellSimMutex() {
  static std::mutex m;
  return m;
}

// The caller must already hold shellSimMutex() and keep it for as long as it uses the reference.
ShellSim& shellSimUnlocked() { return state(); }

// Swaps the whole state, including the log, faults and counters. A link that outlives the reset
// still takes 1 from the new liveObjects when it is destroyed.
void resetShellSim(ShellSim s) {
  withShellSim([&](ShellSim& cur) { cur = std::move(s); });
}

// The keys here must match those readLinkFile looks up, because a key it doesn't find is silently
// read as empty or 0.
std::string simShellLinkText(const std::string& target, const std::string& arguments,
                             const std::string& workingDirectory, const std::string& description,
                             const std::string& iconFile, int iconIndex) {
  json::Value v = json::Value::object();
  v.set("arguments", arguments);
  v.set("description", description);
  v.set("icon", iconFile);
  v.set("icon_index", iconIndex);
  v.set("target", target);
  v.set(kMarker, 1);
  v.set("working_directory", workingDirectory);
  return json::writeCompact(v) + "\n";
}

}  // namespace tonvari::sim

namespace tonvari::platform {

// Counts only successful calls, so after an injected fault the caller owes no
// shellCoUninitialize() to bring the counter back to balance.
HResult shellCoInitialize() {
  if (auto hr = sim::enter("CoInitializeEx")) return *hr;
  sim::withShellSim([](sim::ShellSim& s) { s.comInitializations++; });
  return kS_OK;
}

// Lowers the counter even when a fault matches, as there is no result through which to report it.
void shellCoUninitialize() {
  (void)sim::enter("CoUninitialize");
  sim::withShellSim([](sim::ShellSim& s) { s.comInitializations--; });
}

HResult createShellLink(std::unique_ptr<ShellLink>& out) {
  out.reset();
  if (auto hr = sim::enter("CoCreateInstance(ShellLink)")) return *hr;
  out = std::make_unique<sim::SimLink>();
  return kS_OK;
}

HResult desktopKnownFolder(std::string& path) {
  path.clear();
  if (auto hr = sim::enter("SHGetKnownFolderPath")) return *hr;
  // A desktop set in the state wins. The environment variable is read only when none is set, and
  // an empty variable counts as absent, which leads to kFileNotFound.
  std::optional<std::string> desktop = sim::withShellSim([](sim::ShellSim& s) { return s.desktop; });
  if (!desktop) {
    std::optional<std::string> env = getEnv("TONVARI_SIM_DESKTOP");
    if (env && !env->empty()) desktop = *env;
  }
  if (!desktop) return sim::kFileNotFound;
  path = *desktop;
  return kS_OK;
}

// The notice is recorded after the hook has run and regardless of any injected fault, so a hook on
// this call doesn't yet see it in notices.
void shellChangeNotify(ShellChange event, const std::string& path) {
  (void)sim::enter("SHChangeNotify", path);
  sim::withShellSim([&](sim::ShellSim& s) { s.notices.push_back(sim::ShellNotice{event, path}); });
}

}  // namespace tonvari::platform
