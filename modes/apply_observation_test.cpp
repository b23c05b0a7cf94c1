/*
 * Checks the structured log records that audio observation writes while the simulated seat is
 * scanned, changed or has a mode applied to it. Each test prepares a seat, a config or a
 * hand-built device list, triggers an observation, then looks at the records added since the
 * previous read; the last test examines a returned snapshot instead. The observer remembers what
 * it has reported and the fixture remembers how much of the log it has read, so the order of scans
 * and reads decides what a test sees.
 */
#include "diagnostics/observation.h"

#include <gtest/gtest.h>

#include "audio/inventory.h"
#include "audio/signatures.h"
#include "core/test_support.h"
#include "modes/mode_application.h"
#include "platform/sim/seat.h"
#include "platform/system.h"

namespace tonvari::diagnostics {
namespace {

using core::testing::LogFixture;
using core::testing::recordsIn;

class ObservationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::resetSeat(sim::builtInSeat());
    resetObservationForTesting();
  }
  // Observation state outlives a single test, so it is cleared on the way out as well; otherwise
  // later tests in the same process would inherit endpoints already marked as reported.
  void TearDown() override { resetObservationForTesting(); }

  // Records written since the last call, named.
  std::vector<json::Value> newRecords() {
    std::vector<json::Value> all = recordsIn(log_.logPath());
    // The whole log is parsed again and the first seen_ records are skipped: with 13 read before
    // and 15 now, the last two are returned. This relies on the log only growing during a test.
    std::vector<json::Value> out(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return out;
  }
  // The returned pointers refer into the vector passed in, so it must outlive them. Passing a
  // temporary is fine only when the result is used within the same expression, as with an empty()
  // check. Every record must carry an event field, since it is dereferenced unchecked.
  static std::vector<const json::Value*> named(const std::vector<json::Value>& records, const std::string& name) {
    std::vector<const json::Value*> out;
    for (const json::Value& r : records) {
      if (r.find("event")->stringValue() == name) out.push_back(&r);
    }
    return out;
  }
  // Enumerating is enough to produce records, because the scan observation is installed at program
  // start; no test calls the observer for a scan itself.
  std::vector<AudioDevice> scan() {
    Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
    // An ASSERT cannot be used in a function that returns a value, so a failed scan is recorded
    // here and the caller goes on with an empty list.
    EXPECT_TRUE(devices.ok());
    return devices.ok() ? *devices : std::vector<AudioDevice>{};
  }

  LogFixture log_;
  size_t seen_ = 0;
};

TEST_F(ObservationTest, FirstScanReportsEveryEndpointAndDefaultThenNothingTwice) {
  sim::resetSeat(sim::builtInSeat());
  const std::vector<AudioDevice> devices = scan();
  ASSERT_EQ(devices.size(), 6u);
  std::vector<json::Value> records = newRecords();

  const auto changes = named(records, "inventory.change");
  ASSERT_EQ(changes.size(), 6u);
  for (const json::Value* r : changes) {
    // An empty before marks an endpoint that had not been seen until this scan.
    EXPECT_EQ(r->find("before")->stringValue(), "");
    EXPECT_EQ(r->find("state")->stringValue(), "active_observed");
    EXPECT_EQ(r->find("physical_connection_time")->stringValue(), "unknown");
    EXPECT_EQ(r->find("order")->stringValue(), "enumeration_order_is_not_connection_order");
  }
  // Change records come in ascending endpoint order; the first pair is compared as a sample.
  EXPECT_LT(changes[0]->find("endpoint")->stringValue(), changes[1]->find("endpoint")->stringValue());

  const auto summaries = named(records, "inventory.summary");
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_TRUE(summaries[0]->find("first_observation")->boolValue());
  EXPECT_EQ(summaries[0]->find("active_count")->numberText(), "6");
  EXPECT_EQ(summaries[0]->find("output_count")->numberText(), "4");
  EXPECT_EQ(summaries[0]->find("input_count")->numberText(), "2");
  EXPECT_EQ(summaries[0]->find("devices")->items().size(), 6u);
  EXPECT_TRUE(summaries[0]->find("headset")->find("output")->isObject());
  // A mode with no matching device is written as null, while a resolved one is an object.
  EXPECT_TRUE(summaries[0]->find("usb")->find("input")->isNull());

  const auto defaults = named(records, "default.change");
  // One record for each pair of flow and role: two flows times three roles.
  ASSERT_EQ(defaults.size(), 6u);
  for (const json::Value* r : defaults) {
    EXPECT_EQ(r->find("before")->stringValue(), "");
    EXPECT_EQ(r->find("source")->stringValue(), "enumeration");
    EXPECT_EQ(r->find("attribution")->stringValue(), "unattributed_external_or_delayed_app");
    EXPECT_EQ(r->find("after")->stringValue().size(), 16u);
  }
  EXPECT_FALSE(named(records, "device.headset_observed").empty());

  // The seat is unchanged, so a second scan must add nothing. The earlier read already moved past
  // the first scan's records.
  scan();
  records = newRecords();
  EXPECT_TRUE(named(records, "inventory.change").empty());
  EXPECT_TRUE(named(records, "inventory.summary").empty());
  EXPECT_TRUE(named(records, "default.change").empty());
  EXPECT_TRUE(named(records, "device.headset_observed").empty());
}

TEST_F(ObservationTest, UnpluggedHeadsetAndExternalDefaultChange) {
  // This scan sets the baseline and its records are discarded. Without it, the next scan would
  // count as the first observation and report every endpoint as new.
  scan();
  newRecords();
  std::string headsetMic;
  sim::withSeat([&](sim::Seat& s) {
    for (size_t i = 0; i < s.endpoints.size(); i++) {
      // Flow 1 is input. The instance id may be absent, so it is tested before its USB prefix is.
      if (s.endpoints[i].flow == 1 && s.endpoints[i].instanceId && s.endpoints[i].instanceId->find("USB") == 0) {
        // The id is copied before the erase destroys its element, and the loop stops there because
        // erasing shifts the later indexes.
        headsetMic = s.endpoints[i].id;
        s.endpoints.erase(s.endpoints.begin() + static_cast<long>(i));
        break;
      }
    }
    // Index 1 is taken after the erase. The single default change expected below needs this
    // endpoint not to hold the role already.
    s.defaults["output/multimedia"] = s.endpoints[1].id;
  });
  ASSERT_FALSE(headsetMic.empty());
  scan();
  const std::vector<json::Value> records = newRecords();
  const auto changes = named(records, "inventory.change");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->find("state")->stringValue(), "active_not_enumerated");
  // A vanished endpoint mirrors a new one: before is filled and after is empty.
  EXPECT_EQ(changes[0]->find("after")->stringValue(), "");
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(changes[0]->find("before")->stringValue().rfind("input:", 0), 0u);
  const auto summaries = named(records, "inventory.summary");
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_FALSE(summaries[0]->find("first_observation")->boolValue());
  const auto defaults = named(records, "default.change");
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_EQ(defaults[0]->find("role")->stringValue(), "output/multimedia");
  EXPECT_EQ(defaults[0]->find("attribution")->stringValue(), "unattributed_external_or_delayed_app");
}

TEST_F(ObservationTest, AnApplysRecordsShareItsOperationNumber) {
  const std::vector<AudioDevice> devices = scan();
  // Drops the scan's records so that the first one read later is the start of the apply.
  newRecords();
  Config config = defaultConfig();
  ModeVolume v;
  v.Output = 35;
  // Volume has to be given a value before its Modes can be reached through it.
  config.Volume = VolumeSettings{};
  config.Volume->Modes["headset"] = v;
  const audio::ModeMapping mapping = audio::resolveMode(devices, "headset", config);
  ASSERT_NE(audio::mappingOutput(mapping), nullptr);
  const modes::ApplyResult r = modes::applyConfiguredMapping(
      "headset", audio::mappingOutput(mapping), audio::mappingInput(mapping), audio::VolumeTrigger::userSwitch,
      "switcher_button", config);
  ASSERT_FALSE(r.error) << r.error.text();
  // The expected Korean text says that output is at 35% and unmuted.
  EXPECT_NE(r.text.find("출력 35% · 음소거 해제"), std::string::npos) << r.text;

  const std::vector<json::Value> records = newRecords();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().find("event")->stringValue(), "app.apply.begin");
  // Operation 0 means that no apply is running, so a real apply must have another number. It is
  // compared as text with every record up to the end of the apply.
  const std::string op = records.front().find("operation")->numberText();
  EXPECT_NE(op, "0");
  EXPECT_EQ(records.front().find("trigger")->stringValue(), "switcher_button");
  EXPECT_EQ(records.front().find("configured_output_signature")->stringValue(), "auto");
  EXPECT_EQ(records.front().find("defaults_before")->members().size(), 6u);
  size_t writes = 0, volumes = 0, completions = 0;
  for (const json::Value& rec : records) {
    const std::string event = rec.find("event")->stringValue();
    EXPECT_EQ(rec.find("operation")->numberText(), op) << event;
    if (event == "app.default_write") writes++;
    if (event == "app.volume") volumes++;
    if (event == "default.change") {
      completions++;
      // Default changes noticed as an apply completes carry this source instead of the enumeration
      // one used for plain scans, and their attribution claims only coincidence, not cause.
      EXPECT_EQ(rec.find("source")->stringValue(), "app_apply_completion");
      EXPECT_EQ(rec.find("attribution")->stringValue(), "app_request_in_flight_observation_not_cause_proof");
    }
  }
  EXPECT_EQ(writes, 6u);  // output and input, three roles each
  // Only an output level is configured, so input gets no volume record.
  EXPECT_EQ(volumes, 1u);
  EXPECT_EQ(completions, 6u);
  const auto ends = named(records, "app.apply.end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0]->find("success")->boolValue());
  // Finishing the apply returns the current operation to 0, so later records are not tied to it.
  EXPECT_EQ(currentAudioOperation(), 0);
}

// The saved choices an apply record names are the ones the mode resolves
// from: earset takes the speakers' output and the headset's microphone.
TEST_F(ObservationTest, ApplyRecordNamesTheSavedChoicesTheModeUses) {
  // Flow 0 is output and 1 is input. The distinct hints show which profile a signature was taken
  // from.
  auto saved = [](int flow, const char* hint) {
    DeviceSignature s;
    s.Flow = flow;
    s.NameHint = hint;
    return s;
  };
  Config config = defaultConfig();
  config.Profiles["speaker"].Output = saved(0, "speaker out");
  config.Profiles["speaker"].Input = saved(1, "speaker in");
  config.Profiles["headset"].Output = saved(0, "headset out");
  config.Profiles["headset"].Input = saved(1, "headset in");
  config.Profiles["earset"].Output = saved(0, "earset out");
  config.Profiles["earset"].Input = saved(1, "earset in");
  // With only an earset profile saved, both sides must fall back to auto, which shows that
  // earset's own choices are not consulted.
  Config onlyEarset = defaultConfig();
  onlyEarset.Profiles["earset"] = config.Profiles["earset"];
  struct Case {
    std::string mode;
    const Config* config;
    std::string output, input;  // name hints, or "auto"
  };
  const Case cases[] = {
      {"speaker", &config, "speaker out", "speaker in"},
      {"headset", &config, "headset out", "headset in"},
      {"earset", &config, "speaker out", "headset in"},
      {"earset", &onlyEarset, "auto", "auto"},
      {"usb", &config, "auto", "auto"},
  };
  // A signature is logged either as a plain string such as auto or as an object with a name hint.
  // A missing field becomes a readable mismatch rather than a null dereference.
  auto shown = [](const json::Value* v) {
    if (v == nullptr) return std::string("missing");
    if (v->isString()) return v->stringValue();
    return v->find("name_hint")->stringValue();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + (c.config == &onlyEarset ? " (only an earset profile)" : ""));
    newRecords();
    // The devices are null because only the configured signatures matter here. Each begin is
    // paired with a finish so that no operation stays open for the next case.
    const int64_t op = beginAudioDiagnosticApply({c.mode, nullptr, nullptr, "manual_or_agent", ""}, *c.config);
    finishAudioDiagnosticApply(op, Error());
    const std::vector<json::Value> records = newRecords();
    const auto begins = named(records, "app.apply.begin");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(shown(begins[0]->find("configured_output_signature")), c.output);
    EXPECT_EQ(shown(begins[0]->find("configured_input_signature")), c.input);
  }
}

TEST_F(ObservationTest, HeadsetsAreReportedOnceUpTo256) {
  // Four more than the cap of 256, so the limit is really reached.
  std::vector<AudioDevice> devices(260);
  for (size_t i = 0; i < devices.size(); i++) {
    devices[i].ID = "{0.0.0.00000000}.{hs" + std::to_string(i) + "}";
    devices[i].Name = "Headset " + std::to_string(i);
    devices[i].FormFactor = 5;
    devices[i].IsUSB = true;
  }
  // Not a headset: no USB, no headset evidence.
  devices.push_back(devices[0]);
  // The copy starts out as the first headset, so all four fields set in the loop are replaced.
  devices.back().ID = "{0.0.0.00000000}.{spk}";
  devices.back().Name = "Speakers";
  devices.back().FormFactor = 1;
  devices.back().IsUSB = false;

  observeStartupHeadsets(devices, true, platform::now());
  const std::vector<json::Value> records = newRecords();
  const auto observed = named(records, "device.headset_observed");
  ASSERT_EQ(observed.size(), 256u);
  EXPECT_EQ(observed[0]->find("name")->stringValue(), "Headset 0");
  EXPECT_EQ(observed[0]->find("operation")->numberText(), "0");
  EXPECT_TRUE(observed[0]->find("first_inventory")->boolValue());
  EXPECT_TRUE(observed[0]->find("usb_confirmed")->boolValue());
  EXPECT_EQ(observed[0]->find("recognition")->stringValue(), "headset_role_evidence");
  EXPECT_EQ(observed[0]->find("physical_connection_time")->stringValue(), "unknown");
  // Devices are reported in list order: 0 to 255 appear and 256 to 259 are left out.
  EXPECT_EQ(observed.back()->find("name")->stringValue(), "Headset 255");

  // Neither the reported ones nor those beyond the cap come again.
  observeStartupHeadsets(devices, false, platform::now());
  EXPECT_TRUE(named(newRecords(), "device.headset_observed").empty());
}

TEST_F(ObservationTest, SnapshotOfAFailedEnumerator) {
  sim::withSeat([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"CoCreateInstance(MMDeviceEnumerator)", "", 0x80040154u, std::nullopt});
  });
  const DefaultsSnapshot snapshot = readDiagnosticDefaults();
  // When the enumerator cannot be created, the snapshot holds a single error entry and no role
  // keys.
  EXPECT_EQ(snapshot, (DefaultsSnapshot{{"error", "0x80040154"}}));
  sim::withSeat([](sim::Seat& s) {
    // Assigning replaces the earlier fault, so the enumerator can be created again and only the
    // default lookups fail.
    s.faults = {sim::SimFault{"GetDefaultAudioEndpoint", "", 0x80070490u, std::nullopt}};
  });
  const DefaultsSnapshot unavailable = readDiagnosticDefaults();
  // A failed lookup keeps its role key and stores the error code as the value, so all six roles
  // remain present.
  ASSERT_EQ(unavailable.size(), 6u);
  EXPECT_EQ(unavailable.at("input/communications"), "unavailable:0x80070490");
}

}  // namespace
}  // namespace tonvari::diagnostics
