#pragma once
// The startup mode guard: for a configured number of seconds after the
// program-start apply it watches the default endpoints and puts the start-up
// mode's devices back when, and only when, a USB headset or a device with
// headset evidence took a default output role away from them.
//
// The loop and the restore take their clock, scan, pause, setter, verifier
// and record steps as parameters; `StartupGuardController` is the window
// side (generation, active guard, status queue) that the switcher owns and
// calls on its window thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "audio/classification.h"
#include "audio/default_endpoint.h"
#include "audio/defaults_snapshot.h"
#include "audio/device.h"
#include "config/config.h"
#include "support/bounded_queue.h"
#include "support/error.h"
#include "support/json.h"
#include "support/time.h"

namespace tonvari::modes {

inline constexpr int64_t kStartupGuardMaxSeconds = 120;
inline constexpr int64_t kStartupGuardPassMillis = 250;         // longest pause between passes
inline constexpr int64_t kStartupGuardStableMillis = 500;       // a deviation must hold this long
inline constexpr int64_t kStartupGuardRestoreGapMillis = 1000;  // at most one restore per second
inline constexpr size_t kStartupGuardStatusCapacity = 8;

// Status texts of the switcher's label.
inline constexpr std::string_view kGuardActiveSuffix = " 사용 중 · 시작 모드 보호 중";
inline constexpr std::string_view kGuardRestoredSuffix = " 복원 확인 · 시작 모드 보호 중";
// The part of both that says the guard runs.
inline constexpr std::string_view kGuardRunningTail = " · 시작 모드 보호 중";
static_assert(kGuardActiveSuffix.ends_with(kGuardRunningTail) && kGuardRestoredSuffix.ends_with(kGuardRunningTail));
inline constexpr std::string_view kGuardRestoreUnconfirmedText = "시작 모드 복원 미확인 · 사용 로그 확인";
inline constexpr std::string_view kGuardStoppedText = "시작 모드 보호 중단 · 장치 확인 실패";
inline constexpr std::string_view kGuardEndedText = "시작 모드 보호 종료 · 이후 강제 복원 없음";

inline constexpr std::string_view kGuardCanceledText = "context canceled";
inline constexpr std::string_view kGuardDeadlineText = "context deadline exceeded";

// `t` moved by `nanos` (wall and monotonic reading alike).
Time timeAfter(const Time& t, int64_t nanos);
// Whether `a` is strictly before `b`.
inline bool timeBefore(const Time& a, const Time& b) { return nanosBetween(a, b) > 0; }

using GuardClock = std::function<Time()>;

// What the program-start apply hands to the guard.
struct StartupGuardSeed {
  Config cfg;                        // the configuration of the start-up apply
  audio::ModeMapping target;         // the output and input that were applied
  audio::DefaultsSnapshot defaults;  // the six defaults read right after the apply
  Time expires;                      // end of the guard window
  uint64_t generation = 0;           // the guard generation when the apply was decided
};

// From the guard's workers to the window.
struct StartupGuardStatus {
  uint64_t generation = 0;
  std::string text;
  std::string mode;  // the mode to show as current, or empty
  bool finished = false;
};

// The six values in the order output/console, output/multimedia,
// output/communications, input/console, input/multimedia,
// input/communications, joined with "|"; missing values count as empty.
std::string startupDefaultFingerprint(const audio::DefaultsSnapshot& snapshot);

// A cancellation and a deadline that waiting threads can watch. The deadline
// is read against the given clock.
class StartupGuardContext {
 public:
  StartupGuardContext(Time deadline, GuardClock clock);
  StartupGuardContext(const StartupGuardContext&) = delete;
  StartupGuardContext& operator=(const StartupGuardContext&) = delete;

  void cancel();
  bool cancelled() const;
  // "context canceled" after a cancellation, "context deadline exceeded" once
  // the deadline has passed, else none.
  Error err() const;
  // Waits until the context ends or `duration` of real time has passed;
  // true when it ended.
  bool waitFor(std::chrono::nanoseconds duration) const;
  // Waits until the context ends (cancelled, or the clock reaches the deadline).
  void wait() const;
  const Time& deadline() const { return deadline_; }
  Time now() const { return clock_(); }

 private:
  const Time deadline_;
  const GuardClock clock_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool cancelled_ = false;
};

// The context's error when it has ended, "context deadline exceeded" when
// `now` is not before `expires`, otherwise none.
Error startupGuardAllowed(const StartupGuardContext& ctx, const Time& expires, const Time& now);
// Waits for `duration` or until the context ends (then its error).
Error pauseStartupGuard(const StartupGuardContext& ctx, std::chrono::nanoseconds duration);

// One look at the seat: the device list and the default snapshot.
struct StartupGuardScanResult {
  std::vector<AudioDevice> devices;
  audio::DefaultsSnapshot snapshot;
  Error err;
};

struct StartupGuardTarget {
  std::optional<AudioDevice> output;
  std::optional<AudioDevice> input;
  bool deviation = false;
};

struct StartupGuardDecision {
  std::optional<AudioDevice> output;
  std::optional<AudioDevice> input;
  bool restore = false;
};

// The running guard's memory.
class StartupGuardState {
 public:
  explicit StartupGuardState(StartupGuardSeed seed);

  // The devices the start-up mode resolves to now, and whether a headset
  // took a default output role from the target output.
  StartupGuardTarget target(const std::vector<AudioDevice>& devices, const audio::DefaultsSnapshot& snapshot) const;
  // Whether to restore now: a deviation whose fingerprint has held for
  // 500 ms, was not restored before, with no restore in the last second.
  StartupGuardDecision consider(const Time& now, const std::vector<AudioDevice>& devices,
                                const audio::DefaultsSnapshot& snapshot);
  // A restore of `fingerprint` was requested at `at`.
  void markRestored(const std::string& fingerprint, const Time& at);

  const StartupGuardSeed& seed() const { return seed_; }
  const std::string& lastObserved() const { return lastObserved_; }
  void setLastObserved(std::string fingerprint) { lastObserved_ = std::move(fingerprint); }
  const std::string& pending() const { return pending_; }
  const std::string& restored() const { return restored_; }

 private:
  StartupGuardSeed seed_;
  std::string lastObserved_;
  std::string pending_;
  std::string restored_;
  Time pendingSince_;
  std::optional<Time> lastRestoreAt_;
};

using GuardScanStep = std::function<StartupGuardScanResult()>;
using GuardPauseStep = std::function<Error(const StartupGuardContext&, std::chrono::nanoseconds)>;
using GuardRestoreStep = std::function<Error(const StartupGuardContext&, const Time& expires, const AudioDevice* output,
                                             const AudioDevice* input, const audio::DefaultsSnapshot& snapshot)>;
using GuardRecordStep = std::function<void(std::string_view name, json::Value fields)>;
using GuardSetter =
    std::function<Error(const std::string& id, const audio::DefaultGuard& guard, const audio::RoleFilter& filter)>;
using GuardVerifier = std::function<Error(const std::string& id, int flow)>;

// The guard loop: passes until cancelled, expired, or a scan fails. Records
// "startup.guard.error", "startup.guard.default_observed",
// "startup.guard.restore_request" and "startup.guard.restore_result" through
// `record`; holds the switch lock around each restore.
void runStartupModeGuard(const StartupGuardContext& ctx, const GuardClock& clock, const GuardScanStep& scan,
                         const GuardPauseStep& pause, const GuardRestoreStep& restore, const GuardRecordStep& record,
                         const StartupGuardSeed& seed);

// Puts the output, then the input, back as default for the roles of the
// snapshot that moved away from them, then verifies each.
Error restoreStartupGuardDefaultsWith(const StartupGuardContext& ctx, const Time& expires, const AudioDevice* output,
                                      const AudioDevice* input, const audio::DefaultsSnapshot& snapshot,
                                      const GuardClock& clock, const GuardSetter& setter,
                                      const GuardVerifier& verifier);
// The same with the real clock, setDefaultEndpointGuarded and verifyDefaultEndpoint.
Error restoreStartupGuardDefaults(const StartupGuardContext& ctx, const Time& expires, const AudioDevice* output,
                                  const AudioDevice* input, const audio::DefaultsSnapshot& snapshot);

// enumerateAudioDevices, then the defaults reader; a snapshot with the
// "error" key fails the scan with "기본 장치 확인 실패".
StartupGuardScanResult scanForStartupGuard(const std::function<Result<std::vector<AudioDevice>>()>& scan,
                                           const std::function<audio::DefaultsSnapshot()>& readDefaults);
StartupGuardScanResult realStartupGuardScan();

// The guard's seconds field: trimmed, empty is 0, an integer 0..120.
Result<int64_t> parseStartupModeGuard(std::string_view text);

// Whether a seed may start a guard now: it belongs to `generation`, no
// preview, no load error, the start-up apply on, 1..120 guard seconds and
// `now` before its expiry.
bool startupGuardSeedStartable(const StartupGuardSeed& seed, uint64_t generation, bool preview, const Time& now);

// The steps a started guard runs with. The defaults are the real ones: the
// platform clock, realStartupGuardScan, pauseStartupGuard,
// restoreStartupGuardDefaults and an event record (operation 0).
struct StartupGuardRuntime {
  GuardClock clock;
  GuardScanStep scan;
  GuardPauseStep pause;
  GuardRestoreStep restore;
  GuardRecordStep record;
};
StartupGuardRuntime realStartupGuardRuntime();

// What the window shows after a guard call.
struct StartupGuardEffect {
  std::string status;  // the status label's new text
  std::string mode;    // the mode to make current, or empty
};

// The window side of the guard. Every method but the workers' status step
// runs on the window thread. The guard's workers put their statuses into
// `statuses()` without waiting and then call `announce` (which posts 0x8052).
class StartupGuardController {
 public:
  explicit StartupGuardController(std::function<void()> announce, StartupGuardRuntime runtime = {});
  ~StartupGuardController();  // stops and joins a running guard without a record
  StartupGuardController(const StartupGuardController&) = delete;
  StartupGuardController& operator=(const StartupGuardController&) = delete;

  uint64_t generation() const { return generation_; }
  // Whether a guard was started and has neither ended nor been cancelled.
  bool active() const;

  // startStartupModeGuard: starts the guard when the seed is startable
  // (startupGuardSeedStartable); records "startup.guard.begin" and returns
  // the status label text. Nothing (and no effect) otherwise.
  std::optional<StartupGuardEffect> start(const StartupGuardSeed& seed, bool preview);
  // Always raises the generation; stops a live guard and records
  // "startup.guard.cancelled" with `reason` ("manual_selection", "preview",
  // "settings_change", "close"). A guard that already ended records nothing.
  void cancel(std::string_view reason);
  // acceptStartupGuardStatus for one status taken from the queue: ignored
  // (none) when of another generation, no guard is active, busy or preview.
  std::optional<StartupGuardEffect> accept(const StartupGuardStatus& status, bool busy, bool preview);
  // Takes and accepts every queued status; the last effect, if any.
  std::optional<StartupGuardEffect> drain(bool busy, bool preview);

  // Waits for the guard's workers (after the message loop). Each of their
  // waits is interruptible; a guard still live is stopped first.
  void join();

  BoundedQueue<StartupGuardStatus>& statuses() { return shared_->statuses; }

 private:
  struct Shared {
    BoundedQueue<StartupGuardStatus> statuses{kStartupGuardStatusCapacity};
    std::function<void()> announce;
  };
  struct Running {
    std::shared_ptr<StartupGuardContext> ctx;
    std::shared_ptr<std::atomic<bool>> ended;  // set once when the guard ends, by whoever ends it
    std::thread watcher;                       // waits for the context to end, then the expiry step
    std::thread loop;                          // the guard loop
  };

  StartupGuardRuntime runtime_;
  std::shared_ptr<Shared> shared_;
  uint64_t generation_ = 0;
  std::optional<Running> guard_;         // the active guard (window thread)
  std::vector<Running> finishedGuards_;  // ended or cancelled, not joined yet
};

}  // namespace tonvari::modes
