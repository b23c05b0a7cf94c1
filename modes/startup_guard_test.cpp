/*
 * Checks the startup guard layer by layer: the fingerprint and deviation decision, the pass loop,
 * the restore of moved roles, the parsing of the guard time, and the controller the window talks
 * to. Devices and seedFor give these tests a common seat and a seed describing what the apply set.
 * Timeline runs the loop synchronously on a fake clock that moves only in pauses, so expected
 * times are exact to the millisecond. ControllerFixture instead supplies steps that run on the
 * controller's own thread, so its shared state is locked or atomic and tests wait for results or
 * join before checking them.
 */
#include "modes/startup_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/signatures.h"
#include "audio/test_devices.h"
#include "core/records.h"
#include "platform/system.h"

namespace tonvari::modes {
namespace {

using audio::testing::input;
using audio::testing::output;
using audio::testing::withPeer;

// Nanoseconds in one millisecond, used both to build a Time and to turn a pause length back into
// fake-clock milliseconds.
constexpr int64_t kMs = 1000000;

// Moves the wall and monotonic readings by the same amount, so a deadline check gives one answer
// whichever reading it uses.
Time at(int64_t ms) {
  Time t = Time::fromUnixNanos(1'800'000'000'000'000'000LL + ms * kMs, 32400);
  t.hasMono = true;
  t.monoNanos = ms * kMs;
  return t;
}

// Snapshots hold these keys while the write lists hold the raw d.ID. Comparing a snapshot value
// with a raw ID would mix the two forms.
std::string key(const AudioDevice& d) { return core::audioEndpointKey(d.ID); }

// A PC-room seat: onboard speakers and microphone, a USB headset that
// arrives late, a second (non-headset) USB speaker.
struct Devices {
  AudioDevice speakers = output("{0.0.0.00000000}.{spk}", "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", 1);
  AudioDevice mic = input("{0.0.1.00000000}.{mic}", "마이크 (Realtek(R) Audio)", "Realtek(R) Audio", 4);
  AudioDevice headset = withPeer(output("{0.0.0.00000000}.{hs}", "Headset Earphone", "G435 Gaming Headset", 5, true));
  AudioDevice headsetMic = withPeer(
      input("{0.0.1.00000000}.{hsmic}", "Headset Microphone", "G435 Gaming Headset", 5, true));
  // The counterexample to the headset: it can take every output role and still must not count as a
  // deviation.
  AudioDevice pebble = output("{0.0.0.00000000}.{peb}", "Speakers", "Creative Pebble", 1, true);
};

// One microphone key fills all three input roles. A test that wants a single input role moved
// edits the returned map afterwards.
audio::DefaultsSnapshot snapshotOf(const std::string& console, const std::string& multimedia,
                                   const std::string& communications, const std::string& in) {
  return {{"output/console", console}, {"output/multimedia", multimedia}, {"output/communications", communications},
          {"input/console", in},       {"input/multimedia", in},          {"input/communications", in}};
}

// A configuration the guard accepts: applying at start is on and the guard time is above zero.
// SeedsThatMayNotStart switches these off one at a time to show that each is needed.
Config speakerConfig() {
  Config c = defaultConfig();
  c.StartupMode = "speaker";
  c.ApplyOnStart = true;
  c.StartupModeGuardSeconds = 30;
  return c;
}

// Describes the moment right after the apply: the target is resolved from the onboard devices
// alone, and the speakers and microphone hold their roles. The generation is 1, so a test with a
// new controller, which is at generation 0, has to overwrite it.
StartupGuardSeed seedFor(const Devices& d, Config cfg, int64_t expiresMs = 30000) {
  StartupGuardSeed s;
  s.cfg = std::move(cfg);
  // Reads s.cfg and not cfg, which was moved from on the line above.
  s.target = audio::resolveMode({d.speakers, d.mic}, s.cfg.StartupMode, s.cfg);
  s.defaults = snapshotOf(key(d.speakers), key(d.speakers), key(d.speakers), key(d.mic));
  s.expires = at(expiresMs);
  s.generation = 1;
  return s;
}

// A missing role leaves its place empty between the bars, so the remaining values keep their
// positions: without input/multimedia the result ends in "d||d". An unknown key such as zzz adds
// nothing.
TEST(StartupGuardFingerprint, SixValuesInRoleOrderMissingAsEmpty) {
  audio::DefaultsSnapshot s = snapshotOf("a", "b", "c", "d");
  s.erase("input/multimedia");
  s["zzz"] = "ignored";
  EXPECT_EQ(startupDefaultFingerprint(s), "a|b|c|d||d");
}

// target(): which default-role pictures count as a headset taking the
// speakers' roles.
TEST(StartupGuardTarget, DeviationNeedsHeadsetEvidenceAndReadableRoles) {
  Devices d;
  const std::string spk = key(d.speakers), hs = key(d.headset), peb = key(d.pebble), mic = key(d.mic);
  const std::vector<AudioDevice> all = {d.speakers, d.headset, d.pebble, d.mic, d.headsetMic};
  // The last two rows show that one role that can't be read, or is empty, cancels the whole
  // deviation, even where the headset plainly holds console.
  struct Row {
    const char* name;
    audio::DefaultsSnapshot snapshot;
    bool deviation;
  } rows[] = {
      {"unchanged", snapshotOf(spk, spk, spk, mic), false},
      {"usb headset took console", snapshotOf(hs, spk, spk, mic), true},
      {"usb headset took communications only", snapshotOf(spk, spk, hs, mic), true},
      {"non-headset speaker took all", snapshotOf(peb, peb, peb, mic), false},
      {"later role unavailable masks the deviation", snapshotOf(hs, hs, "unavailable:0x88890004", mic), false},
      {"empty role masks the deviation", snapshotOf(hs, "", spk, mic), false},
  };
  // All rows share this state, so the expected values also require that target() carries nothing
  // over from one picture to the next.
  StartupGuardState state(seedFor(d, speakerConfig()));
  for (const Row& r : rows) {
    StartupGuardTarget t = state.target(all, r.snapshot);
    EXPECT_EQ(t.deviation, r.deviation) << r.name;
    ASSERT_TRUE(t.output) << r.name;
    // The output is resolved whether or not there is a deviation, so a caller has to test the
    // deviation flag and not just the pointer.
    EXPECT_EQ(t.output->ID, d.speakers.ID) << r.name;
  }
}

// A non-USB device with headset evidence (the automatic headset) counts only
// for the roles it took from the target output; role evidence is per role.
TEST(StartupGuardTarget, RoleEvidenceIsKeyedByRole) {
  Devices d;
  const AudioDevice phones = output("{0.0.0.00000000}.{ph}", "Headphones", "Sennheiser Audio", 3);
  const std::vector<AudioDevice> all = {d.speakers, phones, d.mic};
  StartupGuardSeed seed = seedFor(d, speakerConfig());
  // At the apply the headphones already held communications.
  seed.defaults["output/communications"] = key(phones);
  StartupGuardState state(seed);
  // Communications belonged to the headphones in the seed, so finding them there now is no change
  // and no evidence.
  EXPECT_FALSE(state.target(all, snapshotOf(key(d.speakers), key(d.speakers), key(phones), key(d.mic))).deviation);
  // Console belonged to the speakers in the seed and is now with the headphones. That single role
  // is enough, although communications still gives no evidence.
  EXPECT_TRUE(state.target(all, snapshotOf(key(phones), key(d.speakers), key(phones), key(d.mic))).deviation);
}

TEST(StartupGuardTarget, OnlyTheDevicesItSetAreDefended) {
  Devices d;
  // The saved speakers (Creative) were absent at the apply, so the onboard
  // speakers were set; now the saved device is back and resolves instead.
  Config cfg = speakerConfig();
  // The saved signature names the Creative speakers, but seedFor resolves against the onboard
  // devices only, so the seed's target falls back to the Realtek speakers. The assertion below
  // confirms this starting point.
  cfg.Profiles["speaker"].Output = audio::signatureFromDevice("speaker", d.pebble);
  StartupGuardState state(seedFor(d, cfg));
  ASSERT_EQ(state.seed().target.Output->ID, d.speakers.ID);
  const std::vector<AudioDevice> all = {d.speakers, d.pebble, d.headset, d.mic};
  // The headset holds two roles, which would normally count. Here the mode now resolves to a
  // different output from the one the apply set, so there is no deviation, and the returned output
  // is the newly resolved one.
  StartupGuardTarget t = state.target(all, snapshotOf(key(d.headset), key(d.headset), key(d.speakers), key(d.mic)));
  EXPECT_FALSE(t.deviation);
  EXPECT_EQ(t.output->ID, d.pebble.ID);
  // No target output at all: nothing to defend.
  StartupGuardSeed empty = seedFor(d, speakerConfig());
  // With no output in the seed, target() returns none either, even though the mode could be
  // resolved from the devices present.
  empty.target = {};
  EXPECT_FALSE(StartupGuardState(empty).target(all, snapshotOf(key(d.headset), "", "", "")).output);
}

// ---- the loop on a fake clock ---------------------------------------------------

// A seat whose defaults change on a timeline; the clock only moves in pauses.
struct Timeline {
  struct Event {
    int64_t atMs;
    std::function<void(Timeline&)> apply;
  };
  // Has to stay above devices and snapshot: members are initialised in declaration order, and both
  // initialisers read it.
  Devices d;
  int64_t nowMs = 0;
  std::vector<AudioDevice> devices{d.speakers, d.mic};
  audio::DefaultsSnapshot snapshot = snapshotOf(key(d.speakers), key(d.speakers), key(d.speakers), key(d.mic));
  // Must be in ascending order of time, because advanceTo stops at the first event that is not due
  // yet.
  std::vector<Event> events;
  // Index of the first event not applied yet. It only grows, so an event takes effect once.
  size_t next = 0;
  bool windowsTakesRestore = true;                       // a write changes the defaults
  std::vector<std::pair<std::string, int64_t>> records;  // name, ms
  std::vector<json::Value> fields;
  std::vector<std::string> writes;  // "<device id> <role>"
  std::vector<int64_t> scans;       // ms of every scan
  // Optional hook that runs after each role the setter writes.
  std::function<void()> afterWrite;
  // Optional hook that runs before the scan notes its time, so scans.back() inside it is still the
  // previous scan.
  std::function<void(Timeline&)> beforeScan;

  // Applies the events that have come due, in order. An event between two passes takes effect at
  // the later one: one set for 5600 is first applied when the clock goes from 5500 to 5750.
  void advanceTo(int64_t ms) {
    nowMs = ms;
    while (next < events.size() && events[next].atMs <= nowMs) events[next++].apply(*this);
  }
  // Changes only the named output roles. The others keep their holder, which is how a partial
  // takeover is set up.
  void takeOutput(const AudioDevice& dev, std::initializer_list<const char*> roles) {
    for (const char* r : roles) snapshot[std::string("output/") + r] = key(dev);
  }
  std::vector<std::string> recordNames() const {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.first);
    return out;
  }
  // Returns -1 when the name was never recorded. The fake clock starts at 0, so this can't be
  // mistaken for a real time.
  int64_t firstAt(const std::string& name) const {
    for (const auto& r : records) {
      if (r.first == name) return r.second;
    }
    return -1;
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const auto& r : records) n += r.first == name;
    return n;
  }

  // Wires the fake steps to this object and runs the guard to its end. The lambdas refer to locals
  // and to this, which works because the loop finishes before run returns.
  void run(const StartupGuardSeed& seed) {
    // The context and the loop's clock read the same nowMs, so they agree on when the deadline is
    // reached.
    StartupGuardContext ctx(seed.expires, [this] { return at(nowMs); });
    GuardClock clock = [this] { return at(nowMs); };
    GuardScanStep scan = [this] {
      if (beforeScan) beforeScan(*this);
      scans.push_back(nowMs);
      return StartupGuardScanResult{devices, snapshot, Error()};
    };
    GuardPauseStep pause = [this](const StartupGuardContext& c, std::chrono::nanoseconds n) {
      // Moving the clock also applies the events due by then, so the next scan sees the changed
      // seat.
      advanceTo(nowMs + n.count() / kMs);
      // After the move the context may have expired. Returning its error is what ends the loop:
      // the pause from 29750 reaches 30000 and no further scan follows.
      return c.err();
    };
    // Stands in for the guarded default write: it skips roles the filter rejects, asks the guard,
    // and then writes. An empty filter means all three roles.
    GuardSetter setter = [this](const std::string& id, const audio::DefaultGuard& guard,
                                const audio::RoleFilter& filter) {
      for (int role = 0; role < 3; role++) {
        if (filter && !filter(role)) continue;
        // Asked before each role and not once per call, so a cancel or expiry between two roles
        // stops the rest while the roles already written stay written.
        if (Error e = guard()) return e;
        writes.push_back(id + " " + audio::roleName(role));
        for (const AudioDevice& dev : devices) {
          // The write is listed either way, but the snapshot changes only for a device that is
          // present and only while windowsTakesRestore is on.
          if (windowsTakesRestore && dev.ID == id) {
            snapshot[std::string(dev.Flow == kFlowOutput ? "output/" : "input/") + audio::roleName(role)] = key(dev);
          }
        }
        if (afterWrite) afterWrite();
      }
      return Error();
    };
    // Accepts every write, so a restore here can fail only before verification.
    GuardVerifier verifier = [](const std::string&, int) { return Error(); };
    GuardRestoreStep restore = [&](const StartupGuardContext& c, const Time& expires, const AudioDevice* out,
                                   const AudioDevice* in, const audio::DefaultsSnapshot& s) {
      return restoreStartupGuardDefaultsWith(c, expires, out, in, s, clock, setter, verifier);
    };
    GuardRecordStep record = [this](std::string_view name, json::Value f) {
      records.emplace_back(std::string(name), nowMs);
      fields.push_back(std::move(f));
    };
    // Applies events set for time 0 before the first scan. Without this they would wait for the
    // first pause.
    advanceTo(nowMs);
    runStartupModeGuard(ctx, clock, scan, pause, restore, record, seed);
  }
};

TEST(StartupModeGuard, StableDeviationRestoredAfterHalfASecondForTheMovedRolesOnly) {
  Timeline t;
  t.events = {{5000, [](Timeline& w) {
                 w.devices.push_back(w.d.headset);
                 w.devices.push_back(w.d.headsetMic);
                 w.takeOutput(w.d.headset, {"console", "multimedia"});
               }}};
  t.run(seedFor(t.d, speakerConfig()));

  // The second default_observed is the guard seeing the result of its own restore: the fingerprint
  // changes back once the speakers hold the roles again.
  EXPECT_EQ(t.recordNames(),
            (std::vector<std::string>{"startup.guard.default_observed", "startup.guard.restore_request",
                                      "startup.guard.restore_result", "startup.guard.default_observed"}));
  EXPECT_EQ(t.firstAt("startup.guard.default_observed"), 5000);
  EXPECT_EQ(t.firstAt("startup.guard.restore_request"), 5500);
  // The record states what was seen and leaves the cause open.
  EXPECT_EQ(t.fields[0].find("attribution")->stringValue(), "observation_only_cause_unknown");
  // Fields are stored in step with records, so index 0 is the first observation, 1 the request and
  // 2 the result.
  EXPECT_EQ(t.fields[0].find("defaults")->find("output/console")->stringValue(), key(t.d.headset));
  EXPECT_EQ(t.fields[1].find("mode")->stringValue(), "speaker");
  EXPECT_EQ(t.fields[1].find("output")->find("endpoint")->stringValue(), key(t.d.speakers));
  EXPECT_TRUE(t.fields[2].find("success")->boolValue());
  EXPECT_EQ(t.fields[2].find("error")->stringValue(), "");
  // Communications still pointed at the speakers and is not rewritten; the
  // microphone never moved.
  EXPECT_EQ(t.writes, (std::vector<std::string>{t.d.speakers.ID + " console", t.d.speakers.ID + " multimedia"}));
  // Passes every 250 ms up to the last one before the deadline, none at it.
  EXPECT_EQ(t.scans.back(), 29750);
}

TEST(StartupModeGuard, SameFingerprintIsNeverRestoredTwiceButANewOneIs) {
  Timeline t;
  t.windowsTakesRestore = false;  // the headset keeps the roles whatever is written
  t.events = {{5000,
               [](Timeline& w) {
                 w.devices.push_back(w.d.headset);
                 w.takeOutput(w.d.headset, {"console", "multimedia"});
               }},
              {12000, [](Timeline& w) { w.takeOutput(w.d.headset, {"communications"}); }}};
  // The takeover at 5000 is restored at 5500. The write has no effect, so the fingerprint stays
  // the same and is left alone until communications moves at 12000, which makes a new fingerprint
  // and a second restore at 12500.
  t.run(seedFor(t.d, speakerConfig()));
  EXPECT_EQ(t.count("startup.guard.restore_request"), 2);
  std::vector<int64_t> requests;
  for (const auto& r : t.records) {
    if (r.first == "startup.guard.restore_request") requests.push_back(r.second);
  }
  EXPECT_EQ(requests, (std::vector<int64_t>{5500, 12500}));
  // The second restore writes all three roles: all moved.
  EXPECT_EQ(t.writes.size(), 5u);
}

TEST(StartupModeGuard, RestoresAreAtLeastOneSecondApart) {
  Timeline t;
  t.events = {{5000,
               [](Timeline& w) {
                 w.devices.push_back(w.d.headset);
                 w.takeOutput(w.d.headset, {"console"});
               }},
              {5600, [](Timeline& w) {
                 w.takeOutput(w.d.headset, {"console", "multimedia", "communications"});
               }}};
  // The change at 5600 falls between passes and is first scanned at 5750. It has been stable for
  // 500 ms at 6250, only 750 ms after the first restore, so the pass at 6500 is the first to meet
  // both conditions.
  t.run(seedFor(t.d, speakerConfig()));
  std::vector<int64_t> requests;
  for (const auto& r : t.records) {
    if (r.first == "startup.guard.restore_request") requests.push_back(r.second);
  }
  // Pending from 5750 and stable from 6250, but the first restore was at 5500.
  EXPECT_EQ(requests, (std::vector<int64_t>{5500, 6500}));
}

TEST(StartupModeGuard, NoRestoreWithoutEvidenceOrWithAnUnreadableRole) {
  struct Row {
    const char* name;
    std::function<void(Timeline&)> change;
  } rows[] = {
      {"second speaker",
       [](Timeline& w) {
         w.devices.push_back(w.d.pebble);
         w.takeOutput(w.d.pebble, {"console", "multimedia", "communications"});
       }},
      {"unavailable later role",
       [](Timeline& w) {
         w.devices.push_back(w.d.headset);
         w.takeOutput(w.d.headset, {"console", "multimedia"});
         w.snapshot["output/communications"] = "unavailable:0x88890004";
       }},
  };
  for (const Row& r : rows) {
    Timeline t;
    t.events = {{3000, r.change}};
    t.run(seedFor(t.d, speakerConfig()));
    // One observation and nothing else: the change is recorded when it appears, but it leads to no
    // request in the 27 seconds that remain.
    EXPECT_EQ(t.recordNames(), std::vector<std::string>{"startup.guard.default_observed"}) << r.name;
    EXPECT_TRUE(t.writes.empty()) << r.name;
  }
}

TEST(StartupModeGuard, DeviationGoneAtTheRescanIsNotRestored) {
  Timeline t;
  t.events = {{5000, [](Timeline& w) {
                 w.devices.push_back(w.d.headset);
                 w.takeOutput(w.d.headset, {"console"});
               }}};
  // Windows hands the role back between the deciding scan and the rescan.
  t.beforeScan = [](Timeline& w) {
    // The guard scans twice at 5500, once to decide and once more before it writes. A previous
    // scan with the same time marks the second one, so the role goes back exactly between the two.
    if (w.nowMs == 5500 && !w.scans.empty() && w.scans.back() == 5500) w.takeOutput(w.d.speakers, {"console"});
  };
  t.run(seedFor(t.d, speakerConfig()));
  // Not even a request is recorded, so the rescan must come before the request record and not
  // merely before the write.
  EXPECT_EQ(t.count("startup.guard.restore_request"), 0);
  EXPECT_TRUE(t.writes.empty());
}

TEST(StartupModeGuard, ScanErrorIsRecordedAndEndsTheGuard) {
  Timeline t;
  int scans = 0;
  StartupGuardSeed seed = seedFor(t.d, speakerConfig());
  StartupGuardContext ctx(seed.expires, [&] { return at(t.nowMs); });
  std::vector<std::string> names;
  std::vector<json::Value> fields;
  runStartupModeGuard(
      ctx, [&] { return at(t.nowMs); },
      [&] {
        // The third pass fails through the real scan function: the device list is readable, but
        // the defaults snapshot holds an "error" entry, which has to become a scan error.
        if (++scans == 3) {
          return scanForStartupGuard([] { return Result<std::vector<AudioDevice>>(std::vector<AudioDevice>{}); },
                                     [] {
                                       return audio::DefaultsSnapshot{{"error", "0x80040154"}};
                                     });
        }
        return StartupGuardScanResult{t.devices, t.snapshot, Error()};
      },
      [&](const StartupGuardContext& c, std::chrono::nanoseconds n) {
        t.nowMs += n.count() / kMs;
        return c.err();
      },
      [](const StartupGuardContext&, const Time&, const AudioDevice*, const AudioDevice*,
         const audio::DefaultsSnapshot&) { return Error("unexpected restore"); },
      [&](std::string_view name, json::Value f) {
        names.emplace_back(name);
        fields.push_back(std::move(f));
      },
      seed);
  EXPECT_EQ(scans, 3);
  ASSERT_EQ(names, std::vector<std::string>{"startup.guard.error"});
  // The record carries the guard's own message and not the code from the snapshot.
  EXPECT_EQ(fields[0].find("error")->stringValue(), "기본 장치 확인 실패");
  // Scans ran at 0, 250 and 500 ms. The clock still stands at 500, so the guard ended without
  // another pause.
  EXPECT_EQ(t.nowMs, 500);
}

TEST(StartupGuardAllowed, DeadlineIsExclusiveAndCancelWins) {
  // Captured by reference, so the context's own time can be moved separately from the time passed
  // to startupGuardAllowed.
  Time now = at(1000);
  StartupGuardContext ctx(at(2000), [&] { return now; });
  EXPECT_FALSE(startupGuardAllowed(ctx, at(2000), at(1999)));
  // The context itself is still at 1000 ms here, so this refusal comes from the time argument
  // being equal to the expiry.
  EXPECT_EQ(startupGuardAllowed(ctx, at(2000), at(2000)).text(), "context deadline exceeded");
  now = at(2000);
  EXPECT_EQ(ctx.err().text(), "context deadline exceeded");
  ctx.cancel();
  // The context is both expired and cancelled by now, and the cancel is what gets reported, even
  // though the arguments alone (1000 against 5000) would be allowed.
  EXPECT_EQ(startupGuardAllowed(ctx, at(5000), at(1000)).text(), "context canceled");
  // consider never restores at the expiry itself.
  Devices d;
  StartupGuardState state(seedFor(d, speakerConfig(), 2000));
  const std::vector<AudioDevice> all = {d.speakers, d.headset, d.mic};
  const auto taken = snapshotOf(key(d.headset), key(d.headset), key(d.headset), key(d.mic));
  // The first sight of a deviation only starts the stability wait, so its result is not used.
  state.consider(at(1000), all, taken);
  // The deviation has stood for 999 ms, above the 500 ms needed, and 1999 is still one millisecond
  // before the expiry.
  EXPECT_TRUE(state.consider(at(1999), all, taken).restore);
  EXPECT_FALSE(state.consider(at(2000), all, taken).restore);
}

TEST(StartupGuardPause, ACancelInterruptsTheWait) {
  // Uses the real clock, as the pause really waits. The deadline is a minute away, so a prompt end
  // can come only from the cancel.
  StartupGuardContext ctx(timeAfter(platform::now(), 60LL * 1000 * kMs), [] { return platform::now(); });
  // The cancel may land before the wait begins or during it, and the expected error is the same in
  // both cases.
  std::thread canceller([&] { ctx.cancel(); });
  const Error e = pauseStartupGuard(ctx, std::chrono::seconds(60));
  // The thread refers to ctx, and destroying a std::thread that has not been joined ends the
  // process, so the join comes before the check.
  canceller.join();
  EXPECT_EQ(e.text(), "context canceled");
  // A short pause of a live context ends without an error.
  StartupGuardContext live(timeAfter(platform::now(), 60LL * 1000 * kMs), [] { return platform::now(); });
  EXPECT_FALSE(pauseStartupGuard(live, std::chrono::milliseconds(1)));
}

// ---- restore --------------------------------------------------------------------

TEST(RestoreStartupGuardDefaults, CancelBetweenRolesStopsTheWrite) {
  // Used only for its devices, snapshot and clock value. The restore is called directly, without
  // the loop.
  Timeline t;
  t.devices.push_back(t.d.headset);
  t.takeOutput(t.d.headset, {"console", "multimedia", "communications"});
  StartupGuardContext ctx(at(30000), [&] { return at(t.nowMs); });
  std::vector<std::string> writes;
  int verified = 0;
  const Error e = restoreStartupGuardDefaultsWith(
      ctx, at(30000), &t.d.speakers, &t.d.mic, t.snapshot, [&] { return at(t.nowMs); },
      [&](const std::string& id, const audio::DefaultGuard& guard, const audio::RoleFilter& filter) {
        for (int role = 0; role < 3; role++) {
          if (filter && !filter(role)) continue;
          if (Error g = guard()) return g;
          writes.push_back(id + " " + audio::roleName(role));
          // The cancel takes effect at the guard call for the next role, so console is written
          // while multimedia and communications are not.
          ctx.cancel();  // the user clicked while the first role was written
        }
        return Error();
      },
      [&](const std::string&, int) {
        verified++;
        return Error();
      });
  EXPECT_EQ(e.text(), "context canceled");
  EXPECT_EQ(writes, std::vector<std::string>{t.d.speakers.ID + " console"});
  // A failed write returns at once, and nothing is verified after it.
  EXPECT_EQ(verified, 0);
}

TEST(RestoreStartupGuardDefaults, SidesInPlaceAreSkippedAndAMissingOutputFails) {
  Devices d;
  StartupGuardContext ctx(at(30000), [] { return at(0); });
  std::vector<std::string> calls;
  // Lists the roles it is asked to write and ignores the guard, so the calls show which roles the
  // restore selects.
  auto setter = [&](const std::string& id, const audio::DefaultGuard&, const audio::RoleFilter& filter) {
    for (int role = 0; role < 3; role++) {
      if (!filter || filter(role)) calls.push_back("set " + id + " " + audio::roleName(role));
    }
    return Error();
  };
  auto verifier = [&](const std::string& id, int flow) {
    calls.push_back("verify " + id + " " + std::to_string(flow));
    return Error();
  };
  auto clock = [] { return at(0); };
  // Output in place, the microphone moved on one role.
  audio::DefaultsSnapshot s = snapshotOf(key(d.speakers), key(d.speakers), key(d.speakers), key(d.mic));
  // Only one of the six roles differs from its target, so a single role should be written.
  s["input/communications"] = key(d.headsetMic);
  EXPECT_FALSE(restoreStartupGuardDefaultsWith(ctx, at(30000), &d.speakers, &d.mic, s, clock, setter, verifier));
  // The output side is in place and is neither written nor verified. Flow 1 in the verify call is
  // the input side.
  EXPECT_EQ(calls, (std::vector<std::string>{"set " + d.mic.ID + " communications", "verify " + d.mic.ID + " 1"}));
  // A missing output fails the restore even though the microphone still has a role to put back.
  EXPECT_EQ(restoreStartupGuardDefaultsWith(ctx, at(30000), nullptr, &d.mic, s, clock, setter, verifier).text(),
            "시작 모드 출력 장치 없음");
  // A verification failure is returned as it is.
  s["output/console"] = key(d.headset);
  // A missing input is allowed, in contrast to a missing output: that side is left out. The output
  // has one moved role, so the verifier runs and its error comes back without added text.
  const Error e = restoreStartupGuardDefaultsWith(ctx, at(30000), &d.speakers, nullptr, s, clock, setter,
                                                  [](const std::string&, int) { return Error("검증 실패"); });
  EXPECT_EQ(e.text(), "검증 실패");
}

TEST(ParseStartupModeGuard, WholeSecondsFromZeroTo120) {
  const std::string invalid = "시작 모드 보호 시간은 0~120초의 정수로 입력하세요. 0초는 보호하지 않습니다.";
  struct Row {
    const char* text;
    int64_t seconds;  // -1: invalid
  } rows[] = {{"", 0},     {"   ", 0}, {"0", 0},    {" 30 ", 30}, {"120", 120},
              {"121", -1}, {"-1", -1}, {"1.5", -1}, {"3o", -1},   {"99999999999999999999", -1},
              {"\t5", -1}};
  for (const Row& r : rows) {
    Result<int64_t> got = parseStartupModeGuard(r.text);
    // The negative value is the table's own marker for a rejected text. It is unrelated to the
    // "-1" row, where the minus sign is part of the input.
    if (r.seconds < 0) {
      EXPECT_EQ(got.error().text(), invalid) << r.text;
    } else {
      ASSERT_TRUE(got.ok()) << r.text;
      EXPECT_EQ(*got, r.seconds) << r.text;
    }
  }
}

// ---- window side ------------------------------------------------------------------

// Polls (bounded) until `cond` holds.
template <class F>
bool eventually(F cond) {
  // Sleeps a millisecond between tries, so it gives up after about five seconds or somewhat more.
  // The check after the loop covers a change during the last sleep.
  for (int i = 0; i < 5000; i++) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// Shared between the test and the guard's thread. The runtime's steps hold a pointer to it, so it
// has to outlive the controller; each test declares it first, which makes it the last to be
// destroyed.
struct ControllerFixture {
  std::mutex mu;
  std::vector<std::string> records;
  std::atomic<int> announced{0};
  std::atomic<int64_t> clockMs{0};
  // Must be set before start, since the runtime calls it through the fixture on each pass and an
  // empty std::function would throw.
  std::function<StartupGuardScanResult()> scan;
  Devices d;

  StartupGuardRuntime runtime() {
    StartupGuardRuntime r;
    r.clock = [this] { return at(clockMs.load()); };
    r.scan = [this] { return scan(); };
    // Moves the clock without waiting, so a whole guard period passes in a few iterations.
    r.pause = [this](const StartupGuardContext& c, std::chrono::nanoseconds n) {
      clockMs += n.count() / kMs;
      return c.err();
    };
    r.restore = [](const StartupGuardContext&, const Time&, const AudioDevice*, const AudioDevice*,
                   const audio::DefaultsSnapshot&) { return Error(); };
    r.record = [this](std::string_view name, json::Value f) {
      // A record can arrive from the guard's thread while the test reads the list.
      std::lock_guard<std::mutex> lock(mu);
      std::string line(name);
      // Adds the reason, where there is one, so the expected list also checks what the cancel was
      // called with.
      if (const json::Value* reason = f.find("reason")) line += " " + reason->stringValue();
      records.push_back(line);
    };
    return r;
  }
  // Returns a copy made under the lock, so the caller can compare it while the guard is still
  // running.
  std::vector<std::string> recorded() {
    std::lock_guard<std::mutex> lock(mu);
    return records;
  }
};

// The first pass is held until the cancel is done, so the order of cancel and scan failure does
// not depend on thread timing.
TEST(StartupGuardController, CancelOfALiveGuardRecordsAndLaterStatusesAreIgnored) {
  ControllerFixture f;
  std::atomic<bool> release{false};
  f.scan = [&] {
    // Holds the first pass until the test lets it go.
    while (!release.load()) std::this_thread::yield();
    return StartupGuardScanResult{{f.d.speakers}, {}, Error("장치 목록 실패")};
  };
  StartupGuardController c([&] { f.announced++; }, f.runtime());
  StartupGuardSeed seed = seedFor(f.d, speakerConfig());
  // A new controller is at generation 0 and takes only a seed of its own generation.
  seed.generation = 0;
  std::optional<StartupGuardEffect> e = c.start(seed, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status, "일반 스피커 사용 중 · 시작 모드 보호 중");
  EXPECT_TRUE(c.active());
  c.cancel("manual_selection");
  // The cancel moves the generation on and makes the controller inactive at once, while the
  // guard's thread is still held in its scan.
  EXPECT_EQ(c.generation(), 1u);
  EXPECT_FALSE(c.active());
  // Has to come before the join, which would otherwise wait for a scan that never returns.
  release = true;
  c.join();
  // The cancelled guard's own end (its scan failed after the cancel) is not
  // shown: it never passed the allowed check, and an old generation is ignored.
  EXPECT_FALSE(c.drain(false, false));
  EXPECT_EQ(f.recorded(),
            (std::vector<std::string>{"startup.guard.begin", "startup.guard.cancelled manual_selection"}));
  // A second cancel records nothing.
  c.cancel("close");
  EXPECT_EQ(f.recorded().size(), 2u);
}

TEST(StartupGuardController, DroppedFinishedStatusStillEndsTheGuard) {
  ControllerFixture f;
  f.scan = [&] { return StartupGuardScanResult{{}, {}, Error("장치 목록 실패")}; };
  StartupGuardController c([&] { f.announced++; }, f.runtime());
  // The queue is full of statuses the window has not taken yet.
  for (size_t i = 0; i < kStartupGuardStatusCapacity; i++) {
    // Fills the queue to its capacity, so the guard has no room for its finished status.
    c.statuses().tryPut(StartupGuardStatus{0, "old", "", false});
  }
  ASSERT_TRUE(c.start(seedFor(f.d, speakerConfig()), false) == std::nullopt);  // seed of generation 1: stale
  StartupGuardSeed seed = seedFor(f.d, speakerConfig());
  seed.generation = 0;
  ASSERT_TRUE(c.start(seed, false));
  // The guard counts as ended even though its status never reached the queue. Otherwise a dropped
  // status would leave the controller active with no guard running.
  ASSERT_TRUE(eventually([&] { return !c.active(); }));
  EXPECT_EQ(f.announced.load(), 0);  // the finished status was dropped
  // The guard has already ended, so this cancel must leave no record. The list below has none.
  c.cancel("manual_selection");
  c.join();
  EXPECT_EQ(f.recorded(), (std::vector<std::string>{"startup.guard.begin", "startup.guard.error"}));
}

TEST(StartupGuardController, ErrorStatusIsShownAndFinishesTheGuard) {
  ControllerFixture f;
  f.scan = [&] { return StartupGuardScanResult{{}, {}, Error("장치 목록 실패")}; };
  StartupGuardController c([&] { f.announced++; }, f.runtime());
  StartupGuardSeed seed = seedFor(f.d, speakerConfig());
  seed.generation = 0;
  ASSERT_TRUE(c.start(seed, false));
  // The announcement tells the window that a status is waiting, so the take below finds one.
  ASSERT_TRUE(eventually([&] { return f.announced.load() == 1; }));
  // Busy or preview: the status is ignored.
  std::optional<StartupGuardStatus> s = c.statuses().tryTake();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->finished);
  // Refusing while busy does not use the status up: the same one is accepted on the next line.
  EXPECT_FALSE(c.accept(*s, true, false));
  std::optional<StartupGuardEffect> e = c.accept(*s, false, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status, "시작 모드 보호 중단 · 장치 확인 실패");
  // The error changes only the status text and names no mode.
  EXPECT_EQ(e->mode, "");
  c.cancel("close");
  c.join();
  EXPECT_EQ(f.recorded(), (std::vector<std::string>{"startup.guard.begin", "startup.guard.error"}));
}

TEST(StartupGuardController, ExpiryIsRecordedOnceWithTheEndedStatus) {
  ControllerFixture f;
  // The defaults match the seed on each pass, so there is nothing to observe or restore, and only
  // the beginning and the expiry are recorded.
  f.scan = [&] {
    return StartupGuardScanResult{{f.d.speakers, f.d.mic},
                                  snapshotOf(key(f.d.speakers), key(f.d.speakers), key(f.d.speakers), key(f.d.mic)),
                                  Error()};
  };
  StartupGuardController c([&] { f.announced++; }, f.runtime());
  // A deadline of 1000 ms is reached after four pauses of 250 ms.
  StartupGuardSeed seed = seedFor(f.d, speakerConfig(), 1000);
  seed.generation = 0;
  ASSERT_TRUE(c.start(seed, false));
  ASSERT_TRUE(eventually([&] { return f.announced.load() == 1; }));
  // Takes the waiting status from the queue and accepts it in one call, where the error test does
  // the two steps separately.
  std::optional<StartupGuardEffect> e = c.drain(false, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status, "시작 모드 보호 종료 · 이후 강제 복원 없음");
  c.join();
  EXPECT_EQ(f.recorded(), (std::vector<std::string>{"startup.guard.begin", "startup.guard.expired"}));
  EXPECT_EQ(f.announced.load(), 1);
  // The clock stops exactly at the deadline, so the guard made no further pause after it expired.
  EXPECT_EQ(f.clockMs.load(), 1000);
}

TEST(StartupGuardController, SeedsThatMayNotStart) {
  ControllerFixture f;
  f.scan = [&] { return StartupGuardScanResult{{}, {}, Error("x")}; };
  struct Row {
    const char* name;
    // Each row spoils one condition of a seed that would otherwise start, so a failing row points
    // at the check concerned. The preview row changes the call and not the seed.
    std::function<void(StartupGuardSeed&)> change;
    bool preview;
  } rows[] = {
      {"preview", [](StartupGuardSeed&) {}, true},
      {"zero seconds", [](StartupGuardSeed& s) { s.cfg.StartupModeGuardSeconds = 0; }, false},
      {"apply off", [](StartupGuardSeed& s) { s.cfg.ApplyOnStart = false; }, false},
      {"load error", [](StartupGuardSeed& s) { s.cfg.loadError = Error("x"); }, false},
      {"expired", [](StartupGuardSeed& s) { s.expires = at(0); }, false},
  };
  for (const Row& r : rows) {
    // A new controller for each row keeps the generation at 0, so no seed is refused merely for
    // being stale.
    StartupGuardController c([] {}, f.runtime());
    StartupGuardSeed seed = seedFor(f.d, speakerConfig());
    seed.generation = 0;
    r.change(seed);
    EXPECT_FALSE(c.start(seed, r.preview)) << r.name;
    EXPECT_FALSE(c.active()) << r.name;
  }
  // A refused seed leaves no trace at all, not even a begin record.
  EXPECT_TRUE(f.recorded().empty());
}

}  // namespace
}  // namespace tonvari::modes
