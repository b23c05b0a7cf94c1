// The program-start apply and the startup guard on the simulated seat: a USB
// headset arrives on the seat's timeline, the guard sees it take two output
// roles and puts the speakers back through the real default writes.
#include <gtest/gtest.h>

#include "audio/default_endpoint.h"
#include "audio/inventory.h"
#include "core/test_support.h"
#include "modes/mode_application.h"
#include "modes/program_start.h"
#include "modes/startup_guard.h"
#include "platform/sim/seat.h"

namespace tonvari::modes {
namespace {

using core::testing::LogFixture;
using core::testing::recordsIn;

// Builds a Time whose wall and monotonic readings move by the same number of milliseconds, so
// comparing or subtracting two of them gives the same answer on either reading.
Time at(int64_t ms) {
  Time t = Time::fromUnixNanos(1'800'000'000'000'000'000LL + ms * 1000000, 32400);
  t.hasMono = true;
  t.monoNanos = ms * 1000000;
  return t;
}

// The built-in seat without its headset, which arrives at 5 s and takes the
// console and multimedia output roles, and leaves at 9 s.
sim::Seat lateHeadsetSeat() {
  sim::Seat seat = sim::builtInSeat();
  sim::SimTimelineStep arrive;
  arrive.atMs = 5000;
  // erase returns the iterator after the removed endpoint, so only the other branch steps forward.
  // Advancing in both would skip the endpoint that follows each match, such as the headset's
  // second one.
  for (auto it = seat.endpoints.begin(); it != seat.endpoints.end();) {
    if (it->interfaceName && it->interfaceName->find("G435") != std::string::npos) {
      arrive.addEndpoints.push_back(*it);
      it = seat.endpoints.erase(it);
    } else {
      ++it;
    }
  }
  // Index 0 needs at least one endpoint to have matched above, and since its id goes into output
  // roles, the first match has to be the headset's output.
  arrive.defaults["output/console"] = arrive.addEndpoints[0].id;
  arrive.defaults["output/multimedia"] = arrive.addEndpoints[0].id;
  sim::SimTimelineStep leave;
  leave.atMs = 9000;
  // Removal works by id, so whatever the arrival step added is taken away again, with no list to
  // keep in step by hand.
  for (const sim::SimEndpoint& e : arrive.addEndpoints) leave.removeEndpoints.push_back(e.id);
  seat.timeline = {arrive, leave};
  return seat;
}

TEST(StartupGuardOnTheSeat, LateUsbHeadsetIsPutBackForTheRolesItTook) {
  LogFixture f;
  int64_t nowMs = 0;
  // The timeline time is pinned to 0 before the seat is installed, which leaves both the 5 s and
  // the 9 s step ahead of the program start.
  sim::setSeatTimelineMillisForTesting(0);
  sim::resetSeat(lateHeadsetSeat());
  // Read while the headset is still absent. This id is the expected restore target, the id in both
  // expected writes and the final default.
  const std::string speakers = sim::withSeat([](sim::Seat& s) { return s.defaults["output/console"]; });

  Config cfg = defaultConfig();
  cfg.StartupMode = "speaker";
  cfg.ApplyOnStart = true;
  cfg.StartupModeGuardSeconds = 30;
  const SwitchResult start = performProgramStart(
      0, at(30000), [] { return audio::enumerateAudioDevices(); }, applyConfiguredMapping,
      [] { return audio::readDiagnosticDefaults(); }, cfg);
  ASSERT_FALSE(start.error) << start.error.text();
  ASSERT_TRUE(start.startupGuard);
  const StartupGuardSeed& seed = *start.startupGuard;
  EXPECT_EQ(seed.target.Output->ID, speakers);

  // The clock reads nowMs by reference, and only the pause step below changes it, so no real time
  // passes and the recorded milliseconds are exact.
  GuardClock clock = [&] { return at(nowMs); };
  StartupGuardContext ctx(seed.expires, clock);
  std::vector<std::pair<std::string, int64_t>> records;
  size_t callsFrom = 0;
  runStartupModeGuard(
      ctx, clock, realStartupGuardScan,
      [&](const StartupGuardContext& c, std::chrono::nanoseconds n) {
        // The guard's clock and the seat's timeline move together. If only one moved, the headset
        // would arrive at a different time from the one the guard measures.
        nowMs += n.count() / 1000000;
        sim::setSeatTimelineMillisForTesting(nowMs);
        return c.err();
      },
      [&](const StartupGuardContext& c, const Time& expires, const AudioDevice* out, const AudioDevice* in,
          const audio::DefaultsSnapshot& s) {
        // Marks where the seat's call log stands when the restore begins, so writes made earlier
        // by the program-start apply are not counted below.
        callsFrom = sim::withSeat([](sim::Seat& seat) { return seat.calls.size(); });
        return restoreStartupGuardDefaultsWith(
            c, expires, out, in, s, clock,
            [](const std::string& id, const audio::DefaultGuard& g, const audio::RoleFilter& r) {
              return audio::setDefaultEndpointGuarded(id, g, r);
            },
            audio::verifyDefaultEndpoint);
      },
      [&](std::string_view name, json::Value) { records.emplace_back(std::string(name), nowMs); }, seed);
  sim::setSeatTimelineMillisForTesting(std::nullopt);

  // Passes are 250 ms apart and a deviation must stand for 500 ms: seen at 5000, restored at 5500.
  // The request and the result share a time because the clock stands still during a restore. The
  // next pass, at 5750, sees the changed defaults.
  std::vector<std::pair<std::string, int64_t>> expected = {
      {"startup.guard.default_observed", 5000},  // the headset took two roles
      {"startup.guard.restore_request", 5500},
      {"startup.guard.restore_result", 5500},
      {"startup.guard.default_observed", 5750},  // the speakers again
  };
  EXPECT_EQ(records, expected);
  std::vector<std::string> writes;
  sim::withSeat([&](sim::Seat& s) {
    for (size_t i = callsFrom; i < s.calls.size(); i++) {
      // rfind with position 0 is a prefix test, so other logged calls are left out.
      if (s.calls[i].rfind("SetDefaultEndpoint ", 0) == 0) writes.push_back(s.calls[i]);
    }
  });
  // Roles 0 and 1 are the console and multimedia roles the headset took. Communications, role 2,
  // stayed with the speakers and must not be written.
  EXPECT_EQ(writes, (std::vector<std::string>{"SetDefaultEndpoint " + speakers + " 0",
                                              "SetDefaultEndpoint " + speakers + " 1"}));
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.defaults["output/multimedia"]; }), speakers);
  // The headset left at 9 s without changing the speakers' roles.
  EXPECT_TRUE(sim::withSeat([](sim::Seat& s) { return s.timeline.empty(); }));
  // The seat is shared through the sim functions, so it is put back for whichever test runs next.
  sim::resetSeat();
}

TEST(ProgramStartWorker, HeadsetFallbackIsRecordedWithBothModes) {
  LogFixture f;
  sim::Seat seat = lateHeadsetSeat();
  seat.timeline.clear();  // no headset at all
  sim::resetSeat(seat);
  Config cfg = defaultConfig();
  cfg.StartupMode = "headset";
  cfg.ApplyOnStart = true;
  cfg.StartupModeGuardSeconds = 30;
  const ProgramStartPlan plan = decideProgramStart(cfg, false, false, 0, at(0));
  ASSERT_EQ(plan.action, ProgramStartAction::apply);
  const SwitchResult r = programStartWorker(plan, cfg);
  EXPECT_FALSE(r.error) << r.error.text();
  EXPECT_EQ(r.mode, "speaker");
  // A fallback carries no guard seed, although the configuration asks for 30 seconds of guarding.
  EXPECT_EQ(r.startupGuard, nullptr);
  const json::Value* result = nullptr;
  std::vector<json::Value> records = recordsIn(f.logPath());
  for (const json::Value& rec : records) {
    // Keeps the last matching record. The pointer refers into the records vector, which therefore
    // has to stay alive and unchanged until the checks below are done.
    if (rec.find("event") && rec.find("event")->stringValue() == "program.start.result") result = &rec;
  }
  // Stops the test here if no record matched, because the lines below dereference the pointer.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->find("requested_mode")->stringValue(), "headset");
  EXPECT_EQ(result->find("applied_mode")->stringValue(), "speaker");
  EXPECT_TRUE(result->find("success")->boolValue());
  // The error field is present and empty on success, not left out.
  EXPECT_EQ(result->find("error")->stringValue(), "");
  sim::resetSeat();
}

}  // namespace
}  // namespace tonvari::modes
