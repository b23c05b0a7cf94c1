#include "diagnostics/notification_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/diagnostic_log.h"
#include "core/records.h"
#include "core/test_support.h"
#include "diagnostics/observation.h"
#include "diagnostics/readable_log.h"
#include "platform/sim/seat.h"
#include "platform/system.h"

namespace tonvari::diagnostics {
namespace {

using core::testing::LogFixture;
using core::testing::linesIn;
using core::testing::readFile;
using core::testing::recordsIn;

AudioObservedEvent stateEvent(const std::string& id, uint32_t state) {
  AudioObservedEvent e;
  e.kind = "state";
  e.id = id;
  e.state = state;
  return e;
}

AudioObservedEvent kindEvent(const std::string& kind, const std::string& id) {
  AudioObservedEvent e;
  e.kind = kind;
  e.id = id;
  return e;
}

AudioObservedEvent defaultEvent(int flow, uint32_t role, const std::string& id) {
  AudioObservedEvent e;
  e.kind = "default";
  e.flow = flow;
  e.role = role;
  e.id = id;
  return e;
}

class NotificationObserverTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // The queue, counters and last known values are statics that outlive a test. Resetting them
  // makes the first event of a test number 1 and its first default unknown.
  static void reset() {
    resetAudioObservationsForTesting();
    resetObservationForTesting();
    resetReadableLogForTesting();
  }

  // Records written since the last call.
  std::vector<json::Value> newRecords() {
    // Reads the whole log again and skips the records already returned, which relies on the log
    // only growing during a test.
    std::vector<json::Value> all = recordsIn(log_.logPath());
    std::vector<json::Value> out(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return out;
  }
  static std::string str(const json::Value& r, const char* key) {
    const json::Value* v = r.find(key);
    // A missing key gives "<missing>", so that a check for an empty string cannot pass on an
    // absent field. Numbers are compared as text.
    return v == nullptr ? "<missing>" : v->isString() ? v->stringValue() : v->numberText();
  }

  LogFixture log_;
  size_t seen_ = 0;
};

TEST_F(NotificationObserverTest, OverflowIsCountedAndReportedBeforeTheNextDrainsRecords) {
  // Each record is limited by the second its event was queued in: on a
  // loaded machine the 130 events may take longer than a second to queue,
  // and the next second's budget lets more of them through.
  const int64_t queueStart = platform::now().unixNanos;
  // The queue holds 128, so events 129 and 130 are refused, which is the count of 2 expected
  // below.
  for (int i = 0; i < 130; i++) enqueueAudioObservation(stateEvent("ep" + std::to_string(i), 1));
  const bool queuedInOneSecond = platform::now().unixNanos - queueStart < 1000000000;
  drainAudioObservations();
  std::vector<json::Value> records = newRecords();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(str(records[0], "event"), "notification.overflow");
  EXPECT_EQ(str(records[0], "dropped"), "2");
  EXPECT_EQ(str(records[0], "operation"), "0");
  // The rate limit lets 63 more through in this second; they are the oldest,
  // in order (and any of a later second come after them, in order too).
  if (queuedInOneSecond) {
    // One overflow record and 63 device records.
    ASSERT_EQ(records.size(), 64u);
  } else {
    ASSERT_GE(records.size(), 64u);
    // At most one overflow record and the 128 queued events.
    ASSERT_LE(records.size(), 129u);
  }
  int previous = 0;
  for (size_t i = 1; i < records.size(); i++) {
    EXPECT_EQ(str(records[i], "event"), "device.notification");
    const int sequence = std::stoi(str(records[i], "notification_sequence"));
    // Record 0 is the overflow, so record i carries sequence i as long as none was skipped. Past
    // 63 the limiter may have left a gap, and only the order is certain.
    if (i <= 63) EXPECT_EQ(sequence, static_cast<int>(i));
    else EXPECT_GT(sequence, previous);
    // Names count from 0 and sequences from 1: sequence 5 belongs to "ep4".
    EXPECT_EQ(str(records[i], "endpoint"), core::audioEndpointKey("ep" + std::to_string(sequence - 1)));
    previous = sequence;
  }

  // The queue was emptied (128 taken) and the counter reset: nothing more.
  core::resetRecordLimiterForTesting();
  drainAudioObservations();
  EXPECT_TRUE(newRecords().empty());
  enqueueAudioObservation(stateEvent("late", 1));
  drainAudioObservations();
  records = newRecords();
  ASSERT_EQ(records.size(), 1u);
  // The two dropped events used up 129 and 130.
  EXPECT_EQ(str(records[0], "notification_sequence"), "131");
}

TEST_F(NotificationObserverTest, StateMemoryRecordsChangesOnlyAndStartsOverPast255Endpoints) {
  auto drainCount = [&] {
    // With the limiter reset, the count shows what the state memory let through.
    core::resetRecordLimiterForTesting();
    drainAudioObservations();
    return newRecords().size();
  };
  enqueueAudioObservation(stateEvent("a", platform::kDeviceStateActive));
  enqueueAudioObservation(stateEvent("a", platform::kDeviceStateActive));
  // The second event has the same text as the first, so only one record is written.
  EXPECT_EQ(drainCount(), 1u);
  enqueueAudioObservation(stateEvent("a", platform::kDeviceStateUnplugged));
  std::vector<json::Value> records;
  core::resetRecordLimiterForTesting();
  drainAudioObservations();
  records = newRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(str(records[0], "kind"), "state");
  EXPECT_EQ(str(records[0], "state"), "8");
  EXPECT_EQ(str(records[0], "physical_connection_time"), "unknown");
  // No inventory was observed in this test, so there is no entry to name the endpoint.
  EXPECT_EQ(str(records[0], "last_enumerated_flow_name"), "");
  // "added" for the same endpoint is a different text.
  enqueueAudioObservation(kindEvent("added", "a"));
  EXPECT_EQ(drainCount(), 1u);

  // 254 more endpoints: 255 remembered, "a" is still known.
  for (int i = 1; i < 255; i++) {
    enqueueAudioObservation(stateEvent("e" + std::to_string(i), 1));
    // Draining at 100 and 200 keeps the queue below its 128 places. Endpoints whose records are
    // rate limited are still remembered, since recordDevice updates its map before it writes the
    // record.
    if (i % 100 == 0) drainCount();
  }
  drainCount();
  enqueueAudioObservation(kindEvent("added", "a"));
  // With exactly 255 entries the map is not emptied yet, and "a" still holds "added:0".
  EXPECT_EQ(drainCount(), 0u);
  // One more makes 256; the next insertion starts a new map, so "a" is new again.
  enqueueAudioObservation(stateEvent("e255", 1));
  enqueueAudioObservation(kindEvent("added", "a"));
  // "e255" is the 256th entry. The event for "a" then finds more than 255, empties the map and is
  // recorded as new.
  EXPECT_EQ(drainCount(), 2u);
}

TEST_F(NotificationObserverTest, DefaultNotificationsAgainstTheLastKnownDefaults) {
  const std::string spk = core::audioEndpointKey("{spk}");
  const std::string hs = core::audioEndpointKey("{hs}");
  // Unknown before: recorded with an empty "before".
  enqueueAudioObservation(defaultEvent(platform::kEDataFlowRender, platform::kERoleMultimedia, "{spk}"));
  // The same value again: nothing.
  enqueueAudioObservation(defaultEvent(platform::kEDataFlowRender, platform::kERoleMultimedia, "{spk}"));
  enqueueAudioObservation(defaultEvent(platform::kEDataFlowRender, platform::kERoleMultimedia, "{hs}"));
  enqueueAudioObservation(defaultEvent(7, 9, "{hs}"));
  // The drain counts the defaults that moved to a value not known before.
  EXPECT_EQ(drainAudioObservations(), 3u);
  std::vector<json::Value> records = newRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(str(records[0], "event"), "default.notification");
  EXPECT_EQ(str(records[0], "role"), "output/multimedia");
  EXPECT_EQ(str(records[0], "before"), "");
  EXPECT_EQ(str(records[0], "after"), spk);
  EXPECT_EQ(str(records[0], "notification_sequence"), "1");
  EXPECT_EQ(str(records[0], "attribution"), "observed_external_or_app_notification_not_cause_proof");
  EXPECT_EQ(str(records[1], "before"), spk);
  EXPECT_EQ(str(records[1], "after"), hs);
  EXPECT_EQ(str(records[1], "notification_sequence"), "3");
  EXPECT_EQ(str(records[2], "role"), "unknown/unknown");

  // Only operation 0 and "/multimedia" reach the user log, named "장치 이름 확인 안 됨" when unseen.
  const std::string user = readFile(log_.dir().file("Tonvari.log"));
  EXPECT_NE(
      user.find("| 변경 감지 | 프로그램 · 음악·게임 출력: 장치 이름 확인 안 됨 → 장치 이름 확인 안 됨 (변경 원인은"),
      std::string::npos)
      << user;
}

TEST_F(NotificationObserverTest, ANotificationOlderThanALaterScanIsDelayedAndKeepsTheScannedValue) {
  const std::string spk = core::audioEndpointKey("{spk}");
  enqueueAudioObservation(defaultEvent(platform::kEDataFlowRender, platform::kERoleConsole, "{spk}"));
  // A scan learns a newer value after the notification arrived.
  observeAudioDefaults({{"output/console", core::audioEndpointKey("{hs}")}}, "enumeration", 0);
  newRecords();
  EXPECT_EQ(drainAudioObservations(), 0u);
  std::vector<json::Value> records = newRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(str(records[0], "event"), "default.notification.delayed");
  EXPECT_EQ(str(records[0], "role"), "output/console");
  EXPECT_EQ(str(records[0], "before"), "unknown_past");
  EXPECT_EQ(str(records[0], "after"), spk);
  EXPECT_EQ(str(records[0], "notification_sequence"), "1");
  EXPECT_EQ(str(records[0], "attribution"), "queued_notification_before_later_snapshot_not_cause_proof");

  // The scanned value is still the last known one: a notification of it
  // changes nothing (the echo of the process's own apply).
  enqueueAudioObservation(defaultEvent(platform::kEDataFlowRender, platform::kERoleConsole, "{hs}"));
  EXPECT_EQ(drainAudioObservations(), 0u);
  EXPECT_TRUE(newRecords().empty());
}

TEST_F(NotificationObserverTest, RegistrationDeliversNotificationsAndUnregisterDrainsTheRest) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows and messages");
  const uintptr_t window = sim::addWindow("TonvariSwitcher");
  std::function<void()> unregister = registerAudioDiagnostics(window);
  EXPECT_EQ(linesIn(log_.logPath()).back(), "audio.notifications registered read_only=true");
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.notificationSinks.size(); }), 1u);

  sim::raiseDeviceAdded("{usb}");
  sim::raisePropertyValueChanged("{usb}", "PKEY_Device_FriendlyName");
  sim::raiseDeviceStateChanged("{usb}", platform::kDeviceStateActive);
  // Counts only messages posted to this window, not sent ones, since the callbacks must not wait
  // for the window thread.
  const auto posted = sim::withSeat([&](sim::Seat& s) {
    return std::count_if(s.messages.begin(), s.messages.end(), [&](const sim::PostedMessage& m) {
      return m.window == window && m.message == kAudioObservationMessage && !m.sent;
    });
  });
  EXPECT_EQ(posted, 2);  // property changes are not queued
  drainAudioObservations();
  std::vector<json::Value> records = newRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(str(records[0], "kind"), "added");
  // Only state notifications carry a state; the others keep the default 0.
  EXPECT_EQ(str(records[0], "state"), "0");
  EXPECT_EQ(str(records[1], "kind"), "state");
  EXPECT_EQ(str(records[1], "endpoint"), core::audioEndpointKey("{usb}"));

  // Left in the queue at unregistration: drained by it.
  sim::raiseDeviceRemoved("{usb}");
  unregister();
  records = newRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(str(records[0], "kind"), "removed");
  const std::vector<std::string> lines = linesIn(log_.logPath());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "audio.notifications unregister HRESULT=0x00000000"), lines.end());
  // Checks that the sink is gone, the enumerator released and the COM apartment left.
  sim::withSeat([](sim::Seat& s) {
    EXPECT_TRUE(s.notificationSinks.empty());
    EXPECT_EQ(s.liveAudioObjects, 0);
    EXPECT_EQ(s.comInitializations, 0);
  });
  // After unregistration nothing arrives, and a second call does nothing.
  sim::raiseDeviceAdded("{other}");
  unregister();
  drainAudioObservations();
  EXPECT_TRUE(newRecords().empty());
}

TEST_F(NotificationObserverTest, FailedRegistrationIsLoggedAndLeavesNothingBehind) {
  struct Case {
    const char* call;
    uint32_t hr;
    std::string line;
  };
  // The first fault strikes before an enumerator exists, the second once it has been created, so
  // the second also shows that the enumerator is released on failure.
  const std::vector<Case> cases = {
      {"CoCreateInstance(MMDeviceEnumerator)", 0x80040154u, "audio.notifications unavailable HRESULT=0x80040154"},
      {"RegisterEndpointNotificationCallback", 0x80004005u, "audio.notifications register_failed HRESULT=0x80004005"},
  };
  for (const Case& c : cases) {
    sim::resetSeat();
    sim::withSeat([&](sim::Seat& s) {
      sim::SimFault fault;
      fault.call = c.call;
      fault.result = c.hr;
      s.faults.push_back(fault);
    });
    std::function<void()> unregister = registerAudioDiagnostics(sim::addWindow("TonvariSwitcher"));
    EXPECT_EQ(linesIn(log_.logPath()).back(), c.line);
    unregister();
    // The last line being unchanged shows that no "unregister" line was added.
    EXPECT_EQ(linesIn(log_.logPath()).back(), c.line) << "the unregister step must do nothing";
    sim::withSeat([](sim::Seat& s) {
      EXPECT_TRUE(s.notificationSinks.empty());
      EXPECT_EQ(s.liveAudioObjects, 0);
      EXPECT_EQ(s.comInitializations, 0);
    });
  }
}

}  // namespace
}  // namespace tonvari::diagnostics
