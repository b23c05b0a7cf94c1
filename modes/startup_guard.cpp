/*
 * Watches the default audio endpoints for a limited time after start-up and puts the start-up
 * devices back when a headset takes over an output role. A loop thread alternates scan, decision
 * and pause. StartupGuardState remembers which deviation it has seen and which it has already
 * tried to undo, so a restore needs a stable deviation and a second, matching scan.
 * StartupGuardContext carries cancellation and deadline to both workers, while a watcher thread
 * reports expiry even if the loop is busy. The controller belongs to the window thread and shares
 * with its workers a status queue, a context and an atomic end flag. A generation number separates
 * current statuses and seeds from outdated ones.
 */
#include "modes/startup_guard.h"

#include <algorithm>
#include <array>

#include "audio/inventory.h"
#include "audio/signatures.h"
#include "core/diagnostic_log.h"
#include "core/records.h"
#include "diagnostics/descriptions.h"
#include "modes/switch_lock.h"
#include "platform/system.h"

namespace tonvari::modes {

namespace {

// The order is part of the fingerprint, because fingerprints are compared as whole strings.
constexpr std::array<const char*, 6> kFingerprintKeys = {"output/console", "output/multimedia", "output/communications",
                                                         "input/console",  "input/multimedia",  "input/communications"};
constexpr std::array<const char*, 3> kRoles = {"console", "multimedia", "communications"};

constexpr int64_t kNanosPerMilli = 1000000;

// A missing key reads as empty, which unreadable() then treats like a value that could not be
// read.
std::string valueOf(const audio::DefaultsSnapshot& snapshot, const std::string& key) {
  auto it = snapshot.find(key);
  return it == snapshot.end() ? std::string() : it->second;
}

bool unreadable(const std::string& value) { return value.empty() || value.rfind("unavailable:", 0) == 0; }

// Returns null both for a missing profile and for a profile with no signature for that flow. The
// pointer refers into `config`, so it must not outlive it.
const std::optional<DeviceSignature>* savedSignature(const Config& config, const std::string& mode, int flow) {
  auto it = config.Profiles.find(mode);
  if (it == config.Profiles.end()) return nullptr;
  const std::optional<DeviceSignature>& s = flow == kFlowOutput ? it->second.Output : it->second.Input;
  return s ? &s : nullptr;
}

std::string shortError(const Error& e) { return e ? core::audioShort(e.text()) : std::string(); }

}  // namespace

// The monotonic reading moves only if there is one; moving both keeps later comparisons consistent
// whichever reading they use.
Time timeAfter(const Time& t, int64_t nanos) {
  Time r = t;
  r.unixNanos += nanos;
  if (r.hasMono) r.monoNanos += nanos;
  return r;
}

// Input defaults are included, so a change of only an input role also gives a new fingerprint.
// With only output/console set to A, the result is "A|||||".
std::string startupDefaultFingerprint(const audio::DefaultsSnapshot& snapshot) {
  std::string out;
  for (size_t i = 0; i < kFingerprintKeys.size(); i++) {
    if (i > 0) out += '|';
    out += valueOf(snapshot, kFingerprintKeys[i]);
  }
  return out;
}

// ---- context ------------------------------------------------------------------

StartupGuardContext::StartupGuardContext(Time deadline, GuardClock clock)
    : deadline_(deadline), clock_(std::move(clock)) {}

// The flag is set under the mutex that waiters hold while testing it, so a waiter cannot miss the
// wake-up between its test and its sleep.
void StartupGuardContext::cancel() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool StartupGuardContext::cancelled() const {
  std::lock_guard<std::mutex> lock(mu_);
  return cancelled_;
}

// Cancellation is tested first, so a context that is both cancelled and past its deadline reports
// the cancellation.
Error StartupGuardContext::err() const {
  if (cancelled()) return Error(std::string(kGuardCanceledText));
  if (!timeBefore(clock_(), deadline_)) return Error(std::string(kGuardDeadlineText));
  return Error();
}

// Sleeps for the shorter of `duration` and the time left, never a negative time. With 100 ms left
// and a 250 ms request it sleeps 100 ms and then checks the clock for the deadline; with 1 s left
// it sleeps 250 ms and returns false unless cancelled.
bool StartupGuardContext::waitFor(std::chrono::nanoseconds duration) const {
  const int64_t untilDeadline = nanosBetween(clock_(), deadline_);
  const bool deadlineFirst = untilDeadline <= duration.count();
  const std::chrono::nanoseconds wait{std::max<int64_t>(0, std::min<int64_t>(untilDeadline, duration.count()))};
  std::unique_lock<std::mutex> lock(mu_);
  if (changed_.wait_for(lock, wait, [&] { return cancelled_; })) return true;
  // Releases the mutex before calling the supplied clock, so cancel() is not held up by it.
  lock.unlock();
  return deadlineFirst && !timeBefore(clock_(), deadline_);
}

void StartupGuardContext::wait() const {
  // The deadline is re-read after every wake: a clock that was set back or a
  // spurious wake never ends the wait early.
  while (!waitFor(std::chrono::milliseconds(kStartupGuardPassMillis * 2))) {
  }
}

Error startupGuardAllowed(const StartupGuardContext& ctx, const Time& expires, const Time& now) {
  if (Error e = ctx.err()) return e;
  if (!timeBefore(now, expires)) return Error(std::string(kGuardDeadlineText));
  return Error();
}

// Once waitFor reports an end, the result must be an error. If the clock was set back in between
// and err() finds nothing, the deadline text is returned instead of success.
Error pauseStartupGuard(const StartupGuardContext& ctx, std::chrono::nanoseconds duration) {
  if (!ctx.waitFor(duration)) return Error();
  if (Error e = ctx.err()) return e;
  return Error(std::string(kGuardDeadlineText));
}

// ---- state ----------------------------------------------------------------------

StartupGuardState::StartupGuardState(StartupGuardSeed seed) : seed_(std::move(seed)) {
  // Starts from the defaults read after the apply, so that state is not itself recorded as an
  // observed change.
  lastObserved_ = startupDefaultFingerprint(seed_.defaults);
}

// Resolves the start-up mode against the present devices and reports a deviation only if that
// still yields the applied output. Without an applied output, or when the mode now resolves
// elsewhere, `deviation` stays false and nothing is restored.
StartupGuardTarget StartupGuardState::target(const std::vector<AudioDevice>& devices,
                                             const audio::DefaultsSnapshot& snapshot) const {
  const std::optional<AudioDevice>& seedOutput = seed_.target.Output;
  if (!seedOutput) return {};
  const Config& cfg = seed_.cfg;
  audio::ModeMapping resolved = audio::resolveMode(devices, cfg.StartupMode, cfg);
  // The guard only defends the devices it set.
  if (!resolved.Output || resolved.Output->ID != seedOutput->ID) {
    return {std::move(resolved.Output), std::move(resolved.Input), false};
  }
  StartupGuardTarget out;
  out.output = resolved.Output;
  if (seed_.target.Input) {
    if (!resolved.Input || resolved.Input->ID != seed_.target.Input->ID) {
      // A changed or absent input stops the pass only when the profile has a saved input
      // signature. Otherwise `out.input` stays empty and the output alone is defended.
      if (savedSignature(cfg, cfg.StartupMode, kFlowInput) != nullptr) {
        return {std::move(resolved.Output), std::move(resolved.Input), false};
      }
    } else {
      out.input = resolved.Input;
    }
  }

  // Evidence: (role, endpoint key) pairs a headset is seen to hold. A USB
  // headset counts for every role; another device with headset evidence only
  // for a role it took from the target output.
  const std::string targetKey = core::audioEndpointKey(seedOutput->ID);
  // Two sources describe the headset: the automatic classification and the signature saved for the
  // "headset" mode. Either may be missing, and then a null pointer or an empty signature is passed
  // on.
  const audio::DeviceMap automatic = audio::classify(devices);
  const AudioDevice* automaticHeadset = audio::mappingOutput(automatic.Headset);
  const std::optional<DeviceSignature>* savedHeadset = savedSignature(cfg, "headset", kFlowOutput);
  const std::optional<DeviceSignature>* savedUSB = savedSignature(cfg, "usb", kFlowOutput);
  const std::optional<DeviceSignature> noSignature;
  std::set<std::pair<std::string, std::string>> evidence;
  for (const AudioDevice& d : devices) {
    const std::string key = core::audioEndpointKey(d.ID);
    if (audio::isStartupUSBHeadset(d)) {
      for (const char* role : kRoles) evidence.insert({role, key});
      continue;
    }
    if (!audio::startupHeadsetRoleEvidence(automaticHeadset, savedHeadset ? *savedHeadset : noSignature, d)) continue;
    // A device matching the saved output of the "usb" mode is not counted as headset evidence.
    if (savedUSB != nullptr && audio::signatureIdentityMatches(&d, &**savedUSB)) continue;
    for (const char* role : kRoles) {
      const std::string roleKey = std::string("output/") + role;
      // The target must have held the role in the seed defaults and this device must hold it now.
      // If console went from target T to device H, (console, H) is evidence; if communications was
      // already on H after the apply, that role is not.
      if (valueOf(seed_.defaults, roleKey) == targetKey && valueOf(snapshot, roleKey) == key) {
        evidence.insert({role, key});
      }
    }
  }

  for (const char* role : kRoles) {
    const std::string value = valueOf(snapshot, std::string("output/") + role);
    // One role that cannot be read makes the whole pass inconclusive.
    if (unreadable(value)) return {std::move(out.output), std::move(out.input), false};
    // A role on some other device without evidence is not a deviation, so a default moved to
    // ordinary speakers does not trigger a restore by itself.
    if (value != targetKey && evidence.count({role, value}) > 0) out.deviation = true;
  }
  return out;
}

// Called once per pass and changes the state: it starts, continues or clears the timing of a
// deviation. It only decides; the caller must report an actual attempt through markRestored().
StartupGuardDecision StartupGuardState::consider(const Time& now, const std::vector<AudioDevice>& devices,
                                                 const audio::DefaultsSnapshot& snapshot) {
  if (!timeBefore(now, seed_.expires)) return {};
  StartupGuardTarget t = target(devices, snapshot);
  const std::string fingerprint = startupDefaultFingerprint(snapshot);
  StartupGuardDecision d{std::move(t.output), std::move(t.input), false};
  // Clearing `restored_` lets the same deviation be restored again if it returns after a pass
  // without one. `lastRestoreAt_` is kept, so the gap between restores still applies.
  if (!t.deviation) {
    pending_.clear();
    restored_.clear();
    return d;
  }
  // A new fingerprint only starts the timer. Since all six defaults are compared, any further
  // change among them starts it again.
  if (fingerprint != pending_) {
    pending_ = fingerprint;
    pendingSince_ = now;
    return d;
  }
  // With passes at 0, 250 and 500 ms showing the same deviation, the one at 500 ms is the first to
  // count as stable.
  const bool stable = nanosBetween(pendingSince_, now) >= kStartupGuardStableMillis * kNanosPerMilli;
  // After a restore at 1000 ms, a different deviation first seen at 1250 ms is stable at 1750 ms
  // but has to wait until 2000 ms.
  const bool spaced = !lastRestoreAt_ ||
                      nanosBetween(*lastRestoreAt_, now) >= kStartupGuardRestoreGapMillis * kNanosPerMilli;
  // The comparison with `restored_` prevents repeated attempts when a restore left the defaults as
  // they were.
  d.restore = stable && fingerprint != restored_ && spaced;
  return d;
}

void StartupGuardState::markRestored(const std::string& fingerprint, const Time& at) {
  restored_ = fingerprint;
  lastRestoreAt_ = at;
}

// ---- loop -----------------------------------------------------------------------

void runStartupModeGuard(const StartupGuardContext& ctx, const GuardClock& clock, const GuardScanStep& scan,
                         const GuardPauseStep& pause, const GuardRestoreStep& restore, const GuardRecordStep& record,
                         const StartupGuardSeed& seed) {
  StartupGuardState state(seed);
  const Time& expires = seed.expires;
  const std::string& mode = seed.cfg.StartupMode;
  auto recordError = [&](const Error& e) {
    json::Value fields = json::Value::object();
    fields.set("error", shortError(e));
    record("startup.guard.error", std::move(fields));
  };
  auto snapshotValue = [](const audio::DefaultsSnapshot& s) {
    json::Value v = json::Value::object();
    for (const auto& [k, value] : s) v.set(k, value);
    return v;
  };

  for (;;) {
    // Taken before the scan and passed to consider(), so a deviation's age is measured from pass
    // start to pass start.
    const Time now = clock();
    if (startupGuardAllowed(ctx, expires, now)) return;
    StartupGuardScanResult seen = scan();
    // A scan can take time, so its result is dropped if the guard was cancelled or expired
    // meanwhile.
    if (startupGuardAllowed(ctx, expires, clock())) return;
    // One failed scan ends the loop; there is no retry.
    if (seen.err) {
      recordError(seen.err);
      return;
    }
    const std::string fingerprint = startupDefaultFingerprint(seen.snapshot);
    if (fingerprint != state.lastObserved()) {
      state.setLastObserved(fingerprint);
      json::Value fields = json::Value::object();
      fields.set("defaults", snapshotValue(seen.snapshot));
      fields.set("attribution", "observation_only_cause_unknown");
      record("startup.guard.default_observed", std::move(fields));
    }

    if (state.consider(now, seen.devices, seen.snapshot).restore) {
      // Looks again just before acting, because the first scan may be out of date. If the
      // deviation is gone or the fingerprint differs, nothing is marked and the next pass decides
      // afresh.
      StartupGuardScanResult again = scan();
      if (startupGuardAllowed(ctx, expires, clock())) return;
      if (again.err) {
        recordError(again.err);
        return;
      }
      StartupGuardTarget t = state.target(again.devices, again.snapshot);
      if (t.deviation && startupDefaultFingerprint(again.snapshot) == fingerprint) {
        Error restoreError;
        {
          std::lock_guard<std::mutex> lock(switchLock());
          // Read only after the lock is held: waiting for another switch may have used up the
          // window or brought a cancellation.
          const Time at = clock();
          if (startupGuardAllowed(ctx, expires, at)) return;
          // Marked before the attempt, so a failed restore also counts for the gap and is not
          // repeated for the same fingerprint.
          state.markRestored(fingerprint, at);
          json::Value request = json::Value::object();
          request.set("mode", mode);
          request.set("output", diagnostics::audioResolvedDevice(t.output ? &*t.output : nullptr));
          record("startup.guard.restore_request", std::move(request));
          restoreError = restore(ctx, expires, t.output ? &*t.output : nullptr, t.input ? &*t.input : nullptr,
                                 again.snapshot);
        }
        json::Value result = json::Value::object();
        result.set("mode", mode);
        result.set("success", !restoreError);
        result.set("error", shortError(restoreError));
        record("startup.guard.restore_result", std::move(result));
      }
    }

    const int64_t remaining = nanosBetween(clock(), expires);
    if (remaining <= 0) return;
    // The last pause is cut to the time left: with 100 ms remaining it lasts 100 ms, not 250 ms.
    const int64_t step = std::min<int64_t>(remaining, kStartupGuardPassMillis * kNanosPerMilli);
    if (pause(ctx, std::chrono::nanoseconds(step))) return;
  }
}

// ---- restore --------------------------------------------------------------------

Error restoreStartupGuardDefaultsWith(const StartupGuardContext& ctx, const Time& expires, const AudioDevice* output,
                                      const AudioDevice* input, const audio::DefaultsSnapshot& snapshot,
                                      const GuardClock& clock, const GuardSetter& setter,
                                      const GuardVerifier& verifier) {
  struct Side {
    int flow;
    const AudioDevice* device;
    const char* prefix;
  };
  // Output comes first, and an error there returns before the input is touched.
  for (const Side& s : {Side{kFlowOutput, output, "output/"}, Side{kFlowInput, input, "input/"}}) {
    if (s.device == nullptr) {
      // A missing output is an error, while a missing input just means there is none to restore.
      if (s.flow == kFlowOutput) return Error("시작 모드 출력 장치 없음");
      continue;
    }
    const std::string key = core::audioEndpointKey(s.device->ID);
    bool inPlace = true;
    // If all three roles already point to the device, neither the setter nor the verifier is
    // called for this side.
    for (const char* role : kRoles) inPlace = inPlace && valueOf(snapshot, std::string(s.prefix) + role) == key;
    if (inPlace) continue;
    if (Error e = startupGuardAllowed(ctx, expires, clock())) return e;
    const std::string prefix = s.prefix;
    // Evaluated afresh at each call, so the setter can stop midway once the guard has ended. Both
    // this and `moved` refer to locals of this iteration and must not be kept after the setter
    // returns.
    const audio::DefaultGuard guard = [&] { return startupGuardAllowed(ctx, expires, clock()); };
    // Compares with the snapshot, not with the live defaults. If only console left the device, the
    // filter accepts console and rejects the two others. It also accepts roles that moved to a
    // device without headset evidence.
    const audio::RoleFilter moved = [&](int role) { return valueOf(snapshot, prefix + audio::roleName(role)) != key; };
    if (Error e = setter(s.device->ID, guard, moved)) return e;
    if (Error e = startupGuardAllowed(ctx, expires, clock())) return e;
    if (Error e = verifier(s.device->ID, s.flow)) return e;
  }
  return Error();
}

Error restoreStartupGuardDefaults(const StartupGuardContext& ctx, const Time& expires, const AudioDevice* output,
                                  const AudioDevice* input, const audio::DefaultsSnapshot& snapshot) {
  return restoreStartupGuardDefaultsWith(
      ctx, expires, output, input, snapshot, [] { return platform::now(); },
      [](const std::string& id, const audio::DefaultGuard& guard, const audio::RoleFilter& filter) {
        return audio::setDefaultEndpointGuarded(id, guard, filter);
      },
      [](const std::string& id, int flow) { return audio::verifyDefaultEndpoint(id, flow); });
}

// ---- scan -----------------------------------------------------------------------

StartupGuardScanResult scanForStartupGuard(const std::function<Result<std::vector<AudioDevice>>()>& scan,
                                           const std::function<audio::DefaultsSnapshot()>& readDefaults) {
  StartupGuardScanResult out;
  Result<std::vector<AudioDevice>> devices = scan();
  // On failure the defaults are not read, and the result carries just the error.
  if (!devices.ok()) {
    out.err = devices.error();
    return out;
  }
  out.devices = std::move(*devices);
  out.snapshot = readDefaults();
  // The devices and snapshot stay filled in here, so callers must test `err` before using them.
  if (out.snapshot.count("error") > 0) out.err = Error("기본 장치 확인 실패");
  return out;
}

StartupGuardScanResult realStartupGuardScan() {
  return scanForStartupGuard([] { return audio::enumerateAudioDevices(); },
                             [] { return audio::readDiagnosticDefaults(); });
}

// ---- seconds field ----------------------------------------------------------------

Result<int64_t> parseStartupModeGuard(std::string_view text) {
  const Error invalid("시작 모드 보호 시간은 0~120초의 정수로 입력하세요. 0초는 보호하지 않습니다.");
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return int64_t{0};
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Four digits at most keep the value within 9999, so the sum below cannot overflow. "0120" gives
  // 120, "00120" is rejected for its length, and a lone sign has no digits left.
  if (digits.empty() || digits.size() > 4) return invalid;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return invalid;
    v = v * 10 + (c - '0');
  }
  // The sign is applied before the range check, so "-0" is accepted as 0 and "-5" is rejected.
  if (negative) v = -v;
  if (v < 0 || v > kStartupGuardMaxSeconds) return invalid;
  return v;
}

// cancel() raises the generation, so a seed from an apply decided before a cancellation no longer
// matches and cannot start a guard.
bool startupGuardSeedStartable(const StartupGuardSeed& seed, uint64_t generation, bool preview, const Time& now) {
  return seed.generation == generation && !preview && !seed.cfg.loadError && startupModeApplies(seed.cfg) &&
         seed.cfg.StartupModeGuardSeconds >= 1 && seed.cfg.StartupModeGuardSeconds <= kStartupGuardMaxSeconds &&
         timeBefore(now, seed.expires);
}

StartupGuardRuntime realStartupGuardRuntime() {
  StartupGuardRuntime r;
  r.clock = [] { return platform::now(); };
  r.scan = realStartupGuardScan;
  r.pause = pauseStartupGuard;
  r.restore = restoreStartupGuardDefaults;
  r.record = [](std::string_view name, json::Value fields) {
    core::audioDiagnosticRecord(name, 0, platform::now(), fields);
  };
  return r;
}

// ---- window side ------------------------------------------------------------------

StartupGuardController::StartupGuardController(std::function<void()> announce, StartupGuardRuntime runtime)
    : shared_(std::make_shared<Shared>()) {
  // Each step left empty falls back to the real one on its own, so a caller can replace a single
  // step.
  const StartupGuardRuntime real = realStartupGuardRuntime();
  runtime_.clock = runtime.clock ? std::move(runtime.clock) : real.clock;
  runtime_.scan = runtime.scan ? std::move(runtime.scan) : real.scan;
  runtime_.pause = runtime.pause ? std::move(runtime.pause) : real.pause;
  runtime_.restore = runtime.restore ? std::move(runtime.restore) : real.restore;
  runtime_.record = runtime.record ? std::move(runtime.record) : real.record;
  shared_->announce = std::move(announce);
}

StartupGuardController::~StartupGuardController() {
  if (guard_) {
    // The end flag is set before the cancellation wakes the workers. The expiry step stays silent
    // only when it sees both, so the reverse order could let it announce an expiry.
    guard_->ended->store(true);
    guard_->ctx->cancel();
    finishedGuards_.push_back(std::move(*guard_));
    guard_.reset();
  }
  join();
}

bool StartupGuardController::active() const { return guard_.has_value() && !guard_->ended->load(); }

std::optional<StartupGuardEffect> StartupGuardController::start(const StartupGuardSeed& seed, bool preview) {
  // The workers capture copies of this runtime and do not reach back into the controller.
  const StartupGuardRuntime rt = runtime_;
  if (!startupGuardSeedStartable(seed, generation_, preview, rt.clock())) return std::nullopt;
  if (guard_) {
    if (!guard_->ended->load()) return std::nullopt;  // one guard at a time
    // The threads are parked rather than dropped, since destroying a joinable std::thread
    // terminates the program; join() collects them.
    finishedGuards_.push_back(std::move(*guard_));    // ended; its finished status was dropped
    guard_.reset();
  }

  Running g;
  g.ctx = std::make_shared<StartupGuardContext>(seed.expires, rt.clock);
  g.ended = std::make_shared<std::atomic<bool>>(false);
  // Shared by both workers' copies of the expiry step, which makes its exchange() work as a single
  // claim between them.
  auto expiryDone = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<Shared> sh = shared_;
  const uint64_t generation = seed.generation;
  const std::string mode = seed.cfg.StartupMode;

  // A status that does not fit in the queue is dropped without an announcement, so a worker does
  // not wait for the window.
  auto send = [sh, generation](std::string text, std::string statusMode, bool finished) {
    StartupGuardStatus s{generation, std::move(text), std::move(statusMode), finished};
    if (sh->statuses.tryPut(s) && sh->announce) sh->announce();
  };
  // Runs once, whichever worker reaches it first.
  auto expiryStep = [rt, send, expiryDone, ended = g.ended, ctx = g.ctx] {
    if (expiryDone->exchange(true)) return;
    // A cancelled guard ended for its canceller; it does not announce its end.
    if (ctx->cancelled() && ended->load()) return;
    // Set before the status is sent, so active() is already false when the window handles it.
    ended->store(true);
    rt.record("startup.guard.expired", json::Value::object());
    send(std::string(kGuardEndedText), "", true);
  };

  json::Value begin = json::Value::object();
  begin.set("mode", mode);
  begin.set("seconds", seed.cfg.StartupModeGuardSeconds);
  // Recorded before the threads start, so it precedes the records they make.
  rt.record("startup.guard.begin", std::move(begin));

  // Needed because the loop may be inside a scan or restore at expiry. When woken by a
  // cancellation with time left, it does nothing.
  g.watcher = std::thread([rt, expiryStep, ctx = g.ctx, expires = seed.expires] {
    ctx->wait();
    if (!timeBefore(rt.clock(), expires)) expiryStep();
  });
  // The loop keeps references into the seed while it runs, so the thread holds its own copy
  // instead of relying on the caller's.
  const auto seedCopy = std::make_shared<const StartupGuardSeed>(seed);
  g.loop = std::thread([rt, send, expiryStep, ctx = g.ctx, ended = g.ended, seedCopy, mode] {
    GuardRecordStep record = [&](std::string_view name, json::Value fields) {
      // Read here because `fields` is moved into the record call below.
      bool success = false;
      if (name == "startup.guard.restore_result") {
        const json::Value* s = fields.find("success");
        success = s != nullptr && s->boolValue();
      }
      rt.record(name, std::move(fields));
      if (name == "startup.guard.restore_result") {
        if (success) {
          send(modeLabel(mode) + std::string(kGuardRestoredSuffix), mode, false);
        } else {
          // An unconfirmed restore does not end the guard: the status is not marked finished and
          // the loop goes on.
          send(std::string(kGuardRestoreUnconfirmedText), "", false);
        }
      } else if (name == "startup.guard.error") {
        ended->store(true);
        send(std::string(kGuardStoppedText), "", true);
      }
    };
    runStartupModeGuard(*ctx, rt.clock, rt.scan, rt.pause, rt.restore, record, *seedCopy);
    if (!timeBefore(rt.clock(), seedCopy->expires)) expiryStep();
    ended->store(true);
    // Wakes the watcher when the loop ends early, for example after a failed scan, so it does not
    // sleep until the deadline.
    ctx->cancel();
  });
  // Moving the struct is fine while the threads run, because they hold the context and flag
  // through their own shared pointers.
  guard_ = std::move(g);
  return StartupGuardEffect{modeLabel(mode) + std::string(kGuardActiveSuffix), ""};
}

void StartupGuardController::cancel(std::string_view reason) {
  // Raised even without a guard, so queued statuses and seeds from before this call become
  // outdated.
  generation_++;
  if (!guard_) return;
  // The exchange tells whether this call ended the guard. The workers are only signalled, not
  // joined, so the window thread is not blocked.
  const bool live = !guard_->ended->exchange(true);
  guard_->ctx->cancel();
  finishedGuards_.push_back(std::move(*guard_));
  guard_.reset();
  if (!live) return;
  json::Value fields = json::Value::object();
  fields.set("reason", reason);
  runtime_.record("startup.guard.cancelled", std::move(fields));
}

std::optional<StartupGuardEffect> StartupGuardController::accept(const StartupGuardStatus& status, bool busy,
                                                                 bool preview) {
  // A rejected status is lost, not put back. If it was the finished one, `guard_` stays set with
  // its end flag raised, and start() clears it later.
  if (status.generation != generation_ || !guard_ || busy || preview) return std::nullopt;
  if (status.finished) {
    // Forget the guard without cancelling it: it ended on its own.
    finishedGuards_.push_back(std::move(*guard_));
    guard_.reset();
  }
  return StartupGuardEffect{status.text, status.mode};
}

// Empties the queue even when statuses are ignored. If a restored status is followed by the ended
// one, only the ended text is returned.
std::optional<StartupGuardEffect> StartupGuardController::drain(bool busy, bool preview) {
  std::optional<StartupGuardEffect> last;
  while (std::optional<StartupGuardStatus> s = shared_->statuses.tryTake()) {
    if (std::optional<StartupGuardEffect> e = accept(*s, busy, preview)) last = std::move(e);
  }
  return last;
}

void StartupGuardController::join() {
  if (guard_) {
    // The message loop is over: stop the guard. The switcher records the
    // close itself through cancel("close") before this.
    guard_->ended->store(true);
    guard_->ctx->cancel();
    finishedGuards_.push_back(std::move(*guard_));
    guard_.reset();
  }
  for (Running& r : finishedGuards_) {
    // Cancelling again is harmless and wakes waiting workers. A scan takes no context, so one in
    // progress has to finish before its thread can be joined.
    r.ctx->cancel();
    if (r.watcher.joinable()) r.watcher.join();
    if (r.loop.joinable()) r.loop.join();
  }
  finishedGuards_.clear();
}

}  // namespace tonvari::modes
