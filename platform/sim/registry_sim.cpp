// The simulated seat's registry: the current user's Run key in memory. See
// shell_sim.h.
#include <functional>

#include "platform/registry.h"
#include "platform/sim/shell_sim.h"
#include "support/format.h"
#include "support/utf.h"

namespace tonvari::sim {

namespace {

// Takes no lock itself: callers must hold registrySimMutex() while they use the result.
RegistrySim& state() {
  static RegistrySim s;
  return s;
}

// Gate that the simulated registry calls pass first: it runs the hook, logs the call and looks for
// a fault. A returned code means the caller must fail with it; nullopt means carry on.
std::optional<int32_t> enter(const std::string& call, const std::string& detail = {}) {
  std::function<void(const std::string&)> hook;
  {
    // The hook is copied under the lock but run after release, because the mutex is not recursive
    // and a hook that locks it would deadlock.
    std::lock_guard<std::mutex> lock(registrySimMutex());
    hook = state().beforeCall;
  }
  if (hook) hook(call);
  std::lock_guard<std::mutex> lock(registrySimMutex());
  RegistrySim& r = state();
  r.calls.push_back(detail.empty() ? call : call + " " + detail);
  for (SimCallFault& f : r.faults) {
    if (f.call != call) continue;
    // A fault without a count keeps firing. With a count of 2 it fails two calls, then the search
    // moves on to later faults.
    if (f.count && f.used >= *f.count) continue;
    f.used++;
    return f.result;
  }
  return std::nullopt;
}

class SimRunKey final : public platform::RegistryKey {
 public:
  SimRunKey() {
    withRegistrySim([](RegistrySim& r) { r.openKeys++; });
  }
  // The result is ignored, so an injected fault is logged and used up but openKeys still goes
  // down.
  ~SimRunKey() override {
    (void)enter("RegCloseKey");
    withRegistrySim([](RegistrySim& r) { r.openKeys--; });
  }

  int32_t queryValue(const std::string& name, uint32_t maxBytes, platform::RegistryValue& out) override {
    out = platform::RegistryValue{};
    if (auto st = enter("RegQueryValueExW", name)) return *st;
    return withRegistrySim([&](RegistrySim& r) {
      if (!r.runKeyExists) return platform::kERROR_FILE_NOT_FOUND;
      const platform::RegistryValue* v = findRunValueUnlocked(r, name);
      if (v == nullptr) return platform::kERROR_FILE_NOT_FOUND;
      out.type = v->type;
      out.size = static_cast<uint32_t>(v->data.size());
      // A value larger than maxBytes still succeeds, with its size but no data: 600 bytes against
      // a limit of 512 gives size 600 and empty data.
      if (out.size <= maxBytes) out.data = v->data;
      return platform::kERROR_SUCCESS;
    });
  }

  int32_t deleteValue(const std::string& name) override {
    if (auto st = enter("RegDeleteValueW", name)) return *st;
    return withRegistrySim([&](RegistrySim& r) {
      for (auto it = r.runValues.begin(); it != r.runValues.end(); ++it) {
        if (equalFold(it->first, name)) {
          r.runValues.erase(it);
          return platform::kERROR_SUCCESS;
        }
      }
      return platform::kERROR_FILE_NOT_FOUND;
    });
  }

  int32_t setValue(const std::string& name, uint32_t type, const std::string& data) override {
    if (auto st = enter("RegSetValueExW", name)) return *st;
    return withRegistrySim([&](RegistrySim& r) {
      platform::RegistryValue* v = findRunValueUnlocked(r, name);
      // Names match without regard to case, so writing "APP" over "App" changes that entry and
      // keeps its first spelling.
      if (v == nullptr) v = &r.runValues[name];
      v->type = type;
      v->size = static_cast<uint32_t>(data.size());
      v->data = data;
      return platform::kERROR_SUCCESS;
    });
  }
};

}  // namespace

std::mutex& registrySimMutex() {
  static std::mutex m;
  return m;
}

RegistrySim& registrySimUnlocked() { return state(); }

void resetRegistrySim(RegistrySim s) {
  withRegistrySim([&](RegistrySim& cur) { cur = std::move(s); });
}

// The pointer leads into r.runValues, so hold the lock for as long as it is used.
platform::RegistryValue* findRunValueUnlocked(RegistrySim& r, const std::string& name) {
  for (auto& [key, value] : r.runValues) {
    if (equalFold(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace tonvari::sim

namespace tonvari::platform {

int32_t openCurrentUserRunKey(std::unique_ptr<RegistryKey>& out) {
  // Cleared first, so a failed open leaves the caller with no key.
  out.reset();
  // An injected fault wins over the check for a missing key.
  if (auto st = sim::enter("RegOpenKeyExW")) return *st;
  if (!sim::withRegistrySim([](sim::RegistrySim& r) { return r.runKeyExists; })) return kERROR_FILE_NOT_FOUND;
  out = std::make_unique<sim::SimRunKey>();
  return kERROR_SUCCESS;
}

int32_t createCurrentUserRunKey(std::unique_ptr<RegistryKey>& out) {
  out.reset();
  if (auto st = sim::enter("RegCreateKeyExW")) return *st;
  // Values already under the key stay; creating an existing key just opens it.
  sim::withRegistrySim([](sim::RegistrySim& r) { r.runKeyExists = true; });
  out = std::make_unique<sim::SimRunKey>();
  return kERROR_SUCCESS;
}

std::string registryErrorText(int32_t code) {
  switch (code) {
    case kERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case kERROR_ACCESS_DENIED: return "Access is denied.";
    case kERROR_MORE_DATA: return "More data is available.";
    default: return format("winapi error #%d", code);
  }
}

}  // namespace tonvari::platform
