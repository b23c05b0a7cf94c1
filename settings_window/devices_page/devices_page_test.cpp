/*
 * Drives a DevicesPage over an in-memory view and a simulated seat, checking what it shows, what
 * it saves and which endpoints become the defaults. Nothing runs in the background: started
 * workers wait in view.jobs and their messages in view.posts, so a test picks the order in which
 * they run and arrive. The fixture's pump() plays both until nothing is left, while tests about
 * overlapping work take single jobs by hand. Time is clockMillis, which moves only when a step
 * sleeps. State, view and page are shared through the fixture, and makePage() must run before a
 * scan.
 */
#include "settings_window/devices_page/devices_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "audio/signatures.h"
#include "config/loading.h"
#include "config/seat_rules_fixture.h"
#include "core/window_messages.h"
#include "diagnostics/observation.h"
#include "platform/sim/seat.h"
#include "platform/sim/shell_open_sim.h"
#include "settings_window/frame/fake_settings_view.h"

namespace tonvari::settings_window {
namespace {

// Endpoint IDs of the built-in seat. The third number of the prefix is the direction: 0 for the
// two outputs, 1 for the two microphones.
const std::string kSpeakers = "{0.0.0.00000000}.{8d3f6a1e-2b7c-4e59-a0d4-6c1b9e27f3a5}";
const std::string kRealtekMic = "{0.0.1.00000000}.{b41e7c92-5d0a-4f3b-9e68-21c4a7d5e0f9}";
const std::string kHeadsetOut = "{0.0.0.00000000}.{2c9e5b17-f4a8-4d61-8b3e-7a0f6d2c91e4}";
const std::string kHeadsetMic = "{0.0.1.00000000}.{e7a24d3b-91c6-4b0e-a5f2-3d8c6e1b7a40}";

// The index k counts the volume rows by mode and direction: 0 and 1 are the speaker's output and
// input, 2 and 3 the headset's, 4 and 5 the USB speaker's. So edit(2) is the headset output and
// mute(4) the USB output.
int track(int k) { return ids::volume(ids::kVolumeTrackBase, k); }
int edit(int k) { return ids::volume(ids::kVolumeEditBase, k); }
int keep(int k) { return ids::volume(ids::kVolumeKeepBase, k); }
int mute(int k) { return ids::volume(ids::kVolumeMuteBase, k); }
int actual(int k) { return ids::volume(ids::kVolumeActualBase, k); }

// The page over the in-memory view on the built-in PC-room seat, with a clock
// that moves only when the page's steps sleep.
class DevicesPageTest : public tonvari::testing::SeatRulesTest {
 protected:
  // The seat, the log of program launches and the forced launch failure live outside the fixture,
  // so they are reset here before each test. The control IDs go into state.controls as well as the
  // view, as the page works with both.
  void SetUp() override {
    sim::resetSeat(sim::builtInSeat());
    SeatRulesTest::SetUp();
    diagnostics::resetObservationForTesting();
    sim::clearSystemProgramLaunches();
    sim::failSystemProgramLaunches(std::nullopt);
    state.config = defaultConfig();
    for (const ControlEntry& entry : settingsControls(false)) {
      ASSERT_TRUE(view.createControl(entry));
      state.controls.insert(entry.id);
    }
  }
  // A test that forces launches to fail would otherwise pass that failure on to whatever runs
  // next.
  void TearDown() override { sim::failSystemProgramLaunches(std::nullopt); }

  // Replaces only the clock, the sleep and the signal to the switcher. The members left empty take
  // the real steps, which here act on the simulated seat.
  DevicePageSteps steps() {
    DevicePageSteps s;
    // Wall and monotonic time come from the same counter, so durations measured either way agree:
    // 5000 ms becomes 5,000,000,000 ns.
    s.now = [this] {
      Time t = Time::fromUnixNanos(clockMillis * 1000000, 0);
      t.hasMono = true;
      t.monoNanos = clockMillis * 1000000;
      return t;
    };
    // Sleeping records the length and moves the clock by it, so a wait passes at once and can
    // still be checked.
    s.sleep = [this](int64_t ms) {
      sleeps.push_back(ms);
      clockMillis += ms;
    };
    s.signalManualSelection = [this] { events.push_back("0x8053"); };
    return s;
  }
  // May be called again within a test. The new page starts without a snapshot or filled combos,
  // while the view and its controls stay as they were.
  void makePage(DevicePageSteps s) {
    page = std::make_unique<DevicesPage>(state, view, std::move(s));
    ASSERT_FALSE(page->createInlineVolumeControls());
  }
  void makePage() { makePage(steps()); }

  // Runs the started workers and hands their messages to the page until
  // nothing is left.
  void pump() {
    // Handling a message can start another worker, so one round is not enough. After a search the
    // first round delivers the scan result, the second the volume levels read because of it, and
    // the loop ends on a round that posts nothing.
    for (;;) {
      view.runJobs();
      const std::vector<uint32_t> posted = view.posts->take();
      if (posted.empty()) return;
      for (uint32_t m : posted) {
        if (m == core::kMessageScanResult) page->onScanResult();
        if (m == core::kMessageApplyResult) page->onApplyResult();
        if (m == core::kMessageVolumesRead) page->onVolumesRead();
      }
    }
  }
  void scan() {
    page->startDeviceRefresh();
    pump();
  }
  std::vector<std::string> rows(int id) { return view.at(id).rows; }
  bool anyLineStartsWith(const std::string& prefix) {
    const std::vector<std::string> lines = logLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }
  // The key joins direction and role, as in "output/console" or "input/communications".
  std::string defaultOf(const char* key) {
    return sim::withSeat([&](sim::Seat& s) { return s.defaults[key]; });
  }

  SettingsState state;
  testing::FakeSettingsView view;
  std::unique_ptr<DevicesPage> page;
  int64_t clockMillis = 5000;
  std::vector<int64_t> sleeps;
  std::vector<std::string> events;
};

// The automatic rows are the classification's choice on real products: a
// controller listed first is never the headset, a sound bar with a microphone
// is the USB speaker, a speaker-named USB headset is the headset.
TEST_F(DevicesPageTest, AutomaticRowsOfRealProducts) {
  sim::Seat seat;
  auto add = [&seat](const std::string& id, int flow, const std::string& role, const std::string& product,
                     const std::string& model, uint32_t formFactor) {
    sim::SimEndpoint e;
    e.id = id;
    e.flow = flow;
    e.name = role + " (" + product + ")";
    e.interfaceName = product;
    e.formFactor = formFactor;
    // A model makes a USB endpoint: its own instance is the MI_00 interface, and the device tree
    // maps that to the device above it, whose path has the same VID and PID. Without a model the
    // endpoint gets an HDAUDIO path and no tree entry.
    if (!model.empty()) {
      e.instanceId = "USB\\" + model + "&MI_00\\7&1&0&0000";
      seat.deviceTree[*e.instanceId] = "USB\\" + model + "\\5&1&0&1";
    } else {
      e.instanceId = "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&" + id;
    }
    seat.endpoints.push_back(e);
  };
  // The four outputs share form factor 1 and the four microphones 4, so the form factor cannot
  // tell them apart. The controller stands first in both directions, so taking the first USB
  // device would pick the wrong headset.
  add("pad", 0, "스피커", "DualSense wireless controller (PS5)", "VID_054C&PID_0CE6", 1);
  add("bar", 0, "스피커", "AC511 Sound Bar", "VID_413C&PID_A503", 1);
  add("hs", 0, "스피커", "HyperX 7.1 Audio", "VID_0951&PID_16A4", 1);
  add("spk", 0, "스피커", "Realtek(R) Audio", "", 1);
  add("padmic", 1, "마이크", "DualSense wireless controller (PS5)", "VID_054C&PID_0CE6", 4);
  add("barmic", 1, "마이크", "AC511 Sound Bar", "VID_413C&PID_A503", 4);
  add("hsmic", 1, "마이크", "HyperX 7.1 Audio", "VID_0951&PID_16A4", 4);
  add("mic", 1, "마이크", "Realtek(R) Audio", "", 4);
  sim::resetSeat(seat);
  makePage();
  scan();
  EXPECT_EQ(rows(110)[0], "자동 판별 → 스피커 (Realtek(R) Audio)");
  EXPECT_EQ(rows(111)[0], "자동 판별 → 마이크 (Realtek(R) Audio)");
  EXPECT_EQ(rows(120)[0], "자동 판별 → 스피커 (HyperX 7.1 Audio) [VID_0951&PID_16A4]");
  EXPECT_EQ(rows(121)[0], "자동 판별 → 마이크 (HyperX 7.1 Audio) [VID_0951&PID_16A4]");
  EXPECT_EQ(rows(130)[0], "자동 판별 → 스피커 (AC511 Sound Bar) [VID_413C&PID_A503]");
  // The sound bar's microphone is in the list, yet the USB mode's automatic input stays undetected
  // instead of borrowing it.
  EXPECT_EQ(rows(131)[0], "자동 판별 → 감지되지 않음");
}

TEST_F(DevicesPageTest, ASearchDisablesItsControlsShowsTheIndicatorAndFillsTheCombos) {
  makePage();
  page->startDeviceRefresh();
  EXPECT_TRUE(state.scanning);
  for (int id : {110, 111, 120, 121, 130, 131, 201, 202, 203, 204, 205}) EXPECT_FALSE(view.enabled(id)) << id;
  EXPECT_EQ(view.text(ids::kRescan), "검색 중...");
  EXPECT_TRUE(view.at(ids::kScanProgress).visible);
  EXPECT_TRUE(view.at(ids::kScanProgress).marquee);
  EXPECT_EQ(view.text(ids::kStatusLog), kScanningStatus);

  // A second request while it runs starts nothing.
  page->startDeviceRefresh();
  // The one job is the first search's; the second request found `scanning` set and only left a log
  // line.
  EXPECT_EQ(view.jobs.size(), 1u);
  EXPECT_TRUE(anyLineStartsWith("scan.request ignored reason=already_in_progress"));

  pump();
  // The simulated scan takes no time on the page's clock: the floor is slept whole.
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.front(), kScanFloorMillis);
  EXPECT_FALSE(state.scanning);
  EXPECT_FALSE(view.at(ids::kScanProgress).visible);
  EXPECT_FALSE(view.at(ids::kScanProgress).marquee);
  EXPECT_EQ(view.text(ids::kRescan), "장치 다시 검색");
  for (int id : {110, 111, 120, 121, 130, 131, 201, 202, 203, 204, 205}) EXPECT_TRUE(view.enabled(id)) << id;

  const std::vector<std::string> outputs = {"스피커 (Realtek(R) Audio)", "헤드셋 이어폰 (G435 Wireless Gaming Headset)",
                                            "LG ULTRAGEAR (NVIDIA High Definition Audio)", "스피커 (USB Audio Device)"};
  std::vector<std::string> r110 = rows(110);
  // One automatic row and the four outputs. The microphone lists hold three rows, automatic and
  // two inputs, which together gives the six devices of the status text.
  ASSERT_EQ(r110.size(), 5u);
  EXPECT_EQ(r110[0], "자동 판별 → 스피커 (Realtek(R) Audio)");
  EXPECT_EQ(r110[1], outputs[0]);
  // USB devices carry their model in brackets, which tells equal names apart. The Realtek and HDMI
  // rows have no such suffix.
  EXPECT_TRUE(r110[2].starts_with(outputs[1] + " [VID_")) << r110[2];
  EXPECT_EQ(r110[3], outputs[2]);
  EXPECT_TRUE(r110[4].starts_with(outputs[3] + " [")) << r110[4];
  // The automatic row repeats the whole label of the device it stands for, model included.
  EXPECT_EQ(rows(120)[0], "자동 판별 → " + r110[2]);
  EXPECT_TRUE(rows(121)[0].starts_with("자동 판별 → 헤드셋 마이크 (G435 Wireless Gaming Headset)"));
  EXPECT_EQ(rows(131).size(), 3u);
  EXPECT_EQ(rows(131)[0], "자동 판별 → 감지되지 않음");
  for (int id : {110, 111, 120, 121, 130, 131}) {
    // Nothing is saved in the default configuration, so each combo starts on the automatic row.
    EXPECT_EQ(view.comboSelection(id), 0) << id;
    // Each list is fitted to the rows it holds now (long names are not cut).
    EXPECT_EQ(view.at(id).fittedRows, rows(id)) << id;
  }
  EXPECT_TRUE(view.text(ids::kStatusLog).starts_with("장치 6개 검색 완료 (")) << view.text(ids::kStatusLog);
  EXPECT_TRUE(anyLineStartsWith("scan.complete enumerate_ms="));

  // The "현재:" lines were read after the search.
  EXPECT_EQ(view.text(actual(0)), "현재: 50% · 음소거 해제");
  EXPECT_EQ(view.text(actual(5)), "현재: 미연결");  // the USB speaker has no input
}

// The location text a search writes comes from the configuration's reading
// of the rule folder, not from the folder.
TEST_F(DevicesPageTest, ASearchShowsTheLocationOfTheConfigurationsLoad) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7"]})");
  rule("GROUP-IP-B.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.9.9.9"]})");
  state.config = loadConfig(true);
  // With the folder gone, a later read would find no rule, so the text below can only come from
  // what loadConfig kept.
  std::filesystem::remove_all(rulesDir());
  makePage();
  scan();
  // Only the seat rule is in force, but the second line counts registered rules, so the IP rule
  // appears there too.
  EXPECT_EQ(view.text(ids::kLocationText),
            "현재 적용: 자리 번호/PC명 조건 · 7 · GROUP-SEAT-A.json\r\n"
            "등록: 공용 1 · PC 0 · 자리 1 · IP 1 · 해상도 0");
}

TEST_F(DevicesPageTest, ARefusedResultPostIsRepeatedUntilTheWindowHasIt) {
  makePage();
  *view.refusedPosts = 2;
  page->startDeviceRefresh();
  pump();
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(rows(110).size(), 5u);
  // Two refused posts cost two retry waits, and the third post gets through. Counting by length
  // leaves out the search's floor, which is slept as well.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), kPostRetryMillis), 2);
  EXPECT_TRUE(anyLineStartsWith("scan.post_message failed error="));
}

TEST_F(DevicesPageTest, SavedChoicesArePreselectedAndARescanResetsUnsavedOnes) {
  makePage();
  scan();
  // Save the headset's output and a stale speaker microphone.
  view.comboSelect(120, 2);
  Config saved = state.config;
  // Row 2 differs from the row the filling preselected, so this writes a signature for the headset
  // output and leaves the other five choices alone.
  page->saveProfilesFromUI(saved);
  ASSERT_TRUE(saved.Profiles["headset"].Output);
  DeviceSignature stale;
  stale.Flow = kFlowInput;
  stale.FormFactor = 4;
  stale.IsUSB = true;
  // No device of the built-in seat has this model, so the next filling has to give the signature a
  // row of its own.
  stale.USBModel = "VID_1532&PID_0527";
  saved.Profiles["speaker"].Input = stale;
  // The combos do not follow the configuration by themselves; the scan below refills them from it.
  state.config = saved;

  view.comboSelect(110, 3);  // an unsaved choice
  scan();
  EXPECT_EQ(view.comboSelection(120), 2);
  // The extra row goes directly below the automatic one, so a list with an absent saved device has
  // its connected devices one row further down.
  EXPECT_EQ(view.comboSelection(111), 1);  // the saved device is absent: its own row
  EXPECT_EQ(rows(111)[1], "저장된 장치 (연결 안 됨) · VID_1532&PID_0527");
  EXPECT_EQ(view.comboSelection(110), 0);  // reset to what is saved
}

// Guard seconds changed while the chosen headset is unplugged: the saved
// choices stay as they were. Only a choice the user changed is written.
TEST_F(DevicesPageTest, AChoiceWhoseDeviceIsUnpluggedIsKeptUntilTheUserChangesIt) {
  // Takes the seat's own headset away, so the automatic choice cannot fill in for the saved one
  // unnoticed.
  sim::withSeat([](sim::Seat& s) {
    std::erase_if(s.endpoints, [](const sim::SimEndpoint& e) { return e.id == kHeadsetOut || e.id == kHeadsetMic; });
  });
  makePage();
  DeviceSignature out;
  out.Flow = kFlowOutput;
  out.FormFactor = 3;
  out.IsUSB = true;
  out.USBModel = "VID_1532&PID_0527";
  out.NameHint = "razer";
  DeviceSignature in = out;
  in.Flow = kFlowInput;
  in.FormFactor = 5;
  // Output and input are both saved and both absent, so each headset combo gets its own row for an
  // unconnected device.
  state.config.Profiles["headset"] = Profile{out, in};
  scan();
  EXPECT_EQ(view.comboSelection(120), 1);
  EXPECT_EQ(rows(120)[1], "저장된 장치 (연결 안 됨) · razer");

  Config saved = state.config;
  page->saveProfilesFromUI(saved);
  // The combos stand on rows without a device behind them. Saving must not read that as "nothing
  // chosen" and clear the profile.
  EXPECT_EQ(saved.Profiles, state.config.Profiles);

  view.comboSelect(121, 0);  // the user picks the automatic microphone
  page->saveProfilesFromUI(saved);
  // The choices are compared combo by combo: the microphone's change to automatic clears its
  // signature, while the output beside it stays.
  EXPECT_EQ(saved.Profiles["headset"].Output, out);
  EXPECT_FALSE(saved.Profiles["headset"].Input);

  // Saved; then the user goes back to the unplugged one: that is a change too.
  state.config = saved;
  // Makes row 0 the microphone's saved row. Without this call the comparison would still be
  // against row 1, and going back to it would count as no change.
  page->takeDeviceChoicesAsSaved();
  // No search ran since the save, so the list still has the row of the unplugged device although
  // the configuration no longer names it. Only the signature remembered from the filling can
  // supply it.
  view.comboSelect(121, 1);
  Config again = state.config;
  page->saveProfilesFromUI(again);
  EXPECT_EQ(again.Profiles["headset"].Input, in);  // the row stands for the signature it was filled with
  EXPECT_EQ(again.Profiles["headset"].Output, out);
}

// A search whose listing failed is a failed search: it says so, keeps what
// was shown, and a save made before any search filled the combos keeps every
// saved choice.
TEST_F(DevicesPageTest, AListingThatFailsIsAFailedSearchAndSavesNothing) {
  const struct {
    const char* call;
    const char* status;
  } cases[] = {
      {"EnumAudioEndpoints", "검색 실패: 재생 장치 목록 읽기 실패 (HRESULT=0x80004005)"},
      {"GetCount", "검색 실패: 재생 장치 개수 읽기 실패 (HRESULT=0x80004005)"},
      {"Item", "검색 실패: 재생 장치 항목 읽기 실패 (HRESULT=0x80004005)"},
  };
  // The rounds share one view but get a fresh seat, state and page. The view already has its
  // controls from SetUp, so only their IDs are put back into the new state.
  for (const auto& c : cases) {
    sim::resetSeat(sim::builtInSeat());
    sim::withSeat([&](sim::Seat& s) { s.faults.push_back(sim::SimFault{c.call, "", 0x80004005u, 1}); });
    state = SettingsState();
    state.config = defaultConfig();
    for (const ControlEntry& entry : settingsControls(false)) state.controls.insert(entry.id);
    DeviceSignature kept;
    kept.NameHint = "realtek";
    // A saved choice shows whether a save would lose it: combos that were never filled read as row
    // 0, which after a filling would mean the automatic device.
    state.config.Profiles["speaker"].Output = kept;
    makePage();
    scan();
    EXPECT_EQ(view.text(ids::kStatusLog), c.status) << c.call;
    EXPECT_TRUE(page->snapshot().devices.empty()) << c.call;
    Config saved = state.config;
    page->saveProfilesFromUI(saved);
    EXPECT_EQ(saved.Profiles, state.config.Profiles) << c.call;
  }
}

TEST_F(DevicesPageTest, ChoicesBecomeTheMappingTheProfilesAndTheApplyDraft) {
  makePage();
  scan();
  // The page has no card for this mode. Its profile must still come through the draft untouched.
  state.config.Profiles["earset"] = Profile{};
  view.comboSelect(120, 3);  // HDMI as the headset's output
  view.comboSelect(121, 0);  // automatic microphone

  const audio::ModeMapping m = page->mappingFromUI("headset");
  ASSERT_TRUE(m.Output && m.Input);
  EXPECT_EQ(m.Output->Name, "LG ULTRAGEAR (NVIDIA High Definition Audio)");
  // The mapping turns the automatic row into the device it stands for at the moment, because an
  // apply needs a real endpoint.
  EXPECT_EQ(m.Input->ID, kHeadsetMic);
  // No selection reads as the automatic row.
  view.comboSelect(111, -1);
  EXPECT_EQ(page->mappingFromUI("speaker").Input->ID, kRealtekMic);
  // The same row saves no signature, so the mode stays automatic instead of being tied to today's
  // device.
  EXPECT_FALSE(page->signatureFromCombo(111, "speaker"));

  const Config before = state.config;
  const Config draft = page->settingsApplyDraft();
  // The draft is a copy with the choices written in; applying must not change the configuration
  // the window holds.
  EXPECT_EQ(state.config, before);
  ASSERT_TRUE(draft.Profiles.at("headset").Output);
  EXPECT_EQ(*draft.Profiles.at("headset").Output, audio::signatureFromDevice("headset", *m.Output));
  // The microphone stands on the row it was filled with, so nothing is written for it.
  EXPECT_FALSE(draft.Profiles.at("headset").Input);
  EXPECT_EQ(draft.Profiles.count("speaker"), 0u);  // nothing changed there, nothing written
  EXPECT_EQ(draft.Profiles.count("earset"), 1u);
  EXPECT_EQ(draft.Volume, before.Volume);  // no volume edit: the configuration's
}

TEST_F(DevicesPageTest, AFailedSearchKeepsTheListsAndZeroDevicesLeaveOnlyTheAutomaticRows) {
  makePage();
  scan();
  const std::vector<std::string> before = rows(120);
  sim::withSeat([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"CoCreateInstance(MMDeviceEnumerator)", "", 0x80040154u, std::nullopt});
  });
  scan();
  EXPECT_TRUE(view.text(ids::kStatusLog).starts_with("검색 실패: ")) << view.text(ids::kStatusLog);
  EXPECT_TRUE(anyLineStartsWith("scan.ui failed error="));
  // The combos and the snapshot have to stay together, since a row is looked up in the snapshot to
  // find its device. A failed search therefore replaces neither.
  EXPECT_EQ(rows(120), before);
  EXPECT_EQ(page->snapshot().devices.size(), 6u);
  EXPECT_TRUE(view.enabled(120));
  EXPECT_FALSE(state.scanning);

  sim::resetSeat(sim::Seat{});  // no audio devices at all
  scan();
  // Zero devices are a successful search, unlike the failure above, so here the old rows do go.
  EXPECT_EQ(rows(120), (std::vector<std::string>{"자동 판별 → 헤드셋 미연결"}));
  EXPECT_EQ(rows(110), (std::vector<std::string>{"자동 판별 → 감지되지 않음"}));
  EXPECT_TRUE(view.text(ids::kStatusLog).starts_with("장치 0개 검색 완료")) << view.text(ids::kStatusLog);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(view.text(actual(k)), "현재: 미연결");
}

TEST_F(DevicesPageTest, ASearchKeepsTheConfirmationShownBeforeIt) {
  makePage();
  state.scanNotice = "이 PC의 설정 삭제 완료";
  page->startDeviceRefresh();
  // The notice comes first and the search's own status follows on a new line, both while the
  // search runs and when its result arrives.
  EXPECT_EQ(view.text(ids::kStatusLog), std::string("이 PC의 설정 삭제 완료\r\n") + kScanningStatus);
  pump();
  EXPECT_TRUE(view.text(ids::kStatusLog).starts_with("이 PC의 설정 삭제 완료\r\n장치 6개 검색 완료 ("))
      << view.text(ids::kStatusLog);
  // Once shown with the result, the next search has its own lines only.
  EXPECT_EQ(state.scanNotice, "");
  scan();
  EXPECT_TRUE(view.text(ids::kStatusLog).starts_with("장치 6개 검색 완료 (")) << view.text(ids::kStatusLog);
}

TEST_F(DevicesPageTest, ASearchThatCannotStartLeavesNothingDisabled) {
  makePage();
  view.workerError = Error("start worker: Resource temporarily unavailable");
  page->startDeviceRefresh();
  // The mark is set when a search begins, so a failed start has to take it back; left set, it
  // would make later requests be ignored as already running.
  EXPECT_FALSE(state.scanning);
  EXPECT_TRUE(view.enabled(110));
  EXPECT_TRUE(view.enabled(204));
  EXPECT_FALSE(view.at(ids::kScanProgress).visible);
  EXPECT_EQ(view.text(ids::kStatusLog), "검색 실패: start worker: Resource temporarily unavailable");
}

TEST_F(DevicesPageTest, ApplyingSwitchesTheSeatWithTheDraftAndStoresNothing) {
  makePage();
  scan();
  // Establishes that no settings folder exists yet, so the same check after the apply shows that
  // nothing was stored.
  ASSERT_FALSE(std::filesystem::exists(settingsDir()));
  page->onApplyButton(202);
  // The signal is out before the apply's worker has run, since no job has been pumped yet. The
  // switcher's startup guard must stop before the devices change.
  EXPECT_EQ(events, (std::vector<std::string>{"0x8053"}));
  EXPECT_TRUE(state.busy);
  EXPECT_EQ(view.text(ids::kStatusLog), kApplyingStatus);
  for (int id : {110, 201, 204, 6300, 6310}) EXPECT_FALSE(view.enabled(id)) << id;
  page->onApplyButton(201);  // ignored while busy
  // The one job is the headset's apply.
  EXPECT_EQ(view.jobs.size(), 1u);

  pump();
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(defaultOf("output/console"), kHeadsetOut);
  EXPECT_EQ(defaultOf("input/communications"), kHeadsetMic);
  const std::string status = view.text(ids::kStatusLog);
  EXPECT_EQ(status.find("\r\n"), std::string::npos);
  EXPECT_NE(status.find("헤드셋"), std::string::npos) << status;
  EXPECT_TRUE(view.boxes.empty());
  for (int id : {110, 201, 204, 6300, 6310}) EXPECT_TRUE(view.enabled(id)) << id;
  EXPECT_FALSE(std::filesystem::exists(settingsDir()));  // nothing stored
  EXPECT_EQ(state.config, defaultConfig());

  // The log holds other records too, so the loop skips to the selection event. The flag makes the
  // test fail when that event is missing, as the checks inside the loop would then never run.
  bool selection = false;
  for (const json::Value& r : core::testing::recordsIn(log_.logPath())) {
    if (r.find("event")->stringValue() != "app.ui_selection") continue;
    selection = true;
    EXPECT_EQ(r.find("mode")->stringValue(), "headset");
    EXPECT_EQ(r.find("selection_source")->stringValue(), "settings_controls");
    EXPECT_TRUE(r.find("selected_output")->isObject());
  }
  EXPECT_TRUE(selection);
}

TEST_F(DevicesPageTest, AnApplyFailureIsShownTwiceAndASearchResultNeverEnablesWhileBusy) {
  DevicePageSteps s = steps();
  // Reports failure without touching the seat, so what follows depends on the handling of the
  // result alone.
  s.apply = [](const std::string&, const AudioDevice*, const AudioDevice*, const Config&) {
    return modes::ApplyResult{"", Error("기본 장치 확인 실패")};
  };
  makePage(std::move(s));
  scan();
  page->onApplyButton(201);
  ASSERT_TRUE(state.busy);
  // A search started meanwhile (a rule loaded) ends before the apply does.
  page->startDeviceRefresh();
  // The apply was started first and is at the front of the queue. Taking it out lets the search
  // finish while the apply is still open; its emptied entry has to go before runJobs.
  std::function<void()> applyJob = std::move(view.jobs.front());
  view.jobs.pop_front();
  view.runJobs();  // the search alone
  ASSERT_EQ(view.posts->take(), (std::vector<uint32_t>{core::kMessageScanResult}));
  page->onScanResult();
  // The search has ended, but the apply is still busy, so the controls both of them disable must
  // stay off until the apply's result arrives.
  for (int id : {110, 201, 204, 205}) EXPECT_FALSE(view.enabled(id)) << id;

  applyJob();
  pump();
  EXPECT_EQ(view.text(ids::kStatusLog), "적용 확인 필요: 기본 장치 확인 실패");
  // The box shows the bare error, while the status line puts a request to check the apply in front
  // of it.
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0], (std::pair<std::string, bool>{"기본 장치 확인 실패", true}));
  for (int id : {110, 201, 204, 205}) EXPECT_TRUE(view.enabled(id)) << id;
}

TEST_F(DevicesPageTest, VolumeCardsLoadFromTheConfigurationAndEditsFollowTheRules) {
  VolumeSettings v;
  v.Modes["headset"] = ModeVolume{30, std::nullopt, "", "mute"};
  state.config.Volume = v;
  makePage();
  // The headset's output: 30, unmute (empty policy with a level); its input: kept, mute.
  EXPECT_EQ(view.text(edit(2)), "30");
  EXPECT_EQ(view.trackPos(track(2)), 30);
  EXPECT_FALSE(view.checked(keep(2)));
  EXPECT_EQ(view.comboSelection(mute(2)), kMuteRowUnmute);
  EXPECT_EQ(view.comboSelection(mute(3)), kMuteRowMute);
  // A mode without volume: 50, kept, trackbar and edit off, keep.
  EXPECT_EQ(view.text(edit(0)), "50");
  EXPECT_EQ(view.trackPos(track(0)), 50);
  EXPECT_TRUE(view.checked(keep(0)));
  EXPECT_FALSE(view.enabled(track(0)));
  EXPECT_FALSE(view.enabled(edit(0)));
  EXPECT_TRUE(view.enabled(edit(2)));
  EXPECT_EQ(view.comboSelection(mute(0)), kMuteRowKeep);
  EXPECT_EQ(view.at(mute(0)).rows, (std::vector<std::string>{"음소거 유지", "음소거 해제", "음소거 켜기"}));
  EXPECT_TRUE(view.checked(ids::kVolumeApplyOnStart));
  scan();

  // Syncing without an edit (what an apply does first) changes no draft flag.
  ASSERT_FALSE(page->syncInlineVolumeDraft());
  // The controls show "unmute" where the configuration has an empty policy. The two have the same
  // effect, so the draft does not count as changed.
  EXPECT_FALSE(state.volumeDraftChanged);
  EXPECT_FALSE(state.draftChanged);
  // Without an edit the configuration's own settings come back, empty policy included. After an
  // edit the form read from the controls is returned, as the "unmute" below shows.
  EXPECT_EQ(page->editorVolumeConfig(), state.config.Volume);

  // "150" shows the error, leaves the trackbar and disables the apply and save buttons.
  view.setText(edit(2), "150");
  EXPECT_TRUE(page->onVolumeCommand(edit(2), notify::kEditChange));
  EXPECT_EQ(view.text(ids::kStatusLog), kVolumeNumberError);
  // The trackbar stays at the last valid value, as 150 has no position on it.
  EXPECT_EQ(view.trackPos(track(2)), 30);
  for (int id : {201, 202, 203, 205}) EXPECT_FALSE(view.enabled(id)) << id;
  // An apply syncs the volume controls first and stops at the bad text, so no worker starts even
  // when the handler is called past the disabled button.
  page->onApplyButton(202);
  EXPECT_TRUE(view.jobs.empty());
  EXPECT_EQ(view.text(ids::kStatusLog), kVolumeNumberError);

  // "75" moves the trackbar and marks the draft.
  view.setText(edit(2), " 75");
  EXPECT_TRUE(page->onVolumeCommand(edit(2), notify::kEditChange));
  // The blank in front of the number is accepted.
  EXPECT_EQ(view.trackPos(track(2)), 75);
  EXPECT_EQ(view.text(ids::kStatusLog), kVolumeDraftStatus);
  for (int id : {201, 202, 203, 205}) EXPECT_TRUE(view.enabled(id)) << id;
  EXPECT_TRUE(state.draftChanged);
  EXPECT_TRUE(state.volumeDraftChanged);
  EXPECT_EQ(page->editorVolumeConfig()->Modes.at("headset").Output, 75);
  // The saved form writes the empty policy back as "unmute".
  EXPECT_EQ(page->editorVolumeConfig()->Modes.at("headset").OutputMute, "unmute");

  // The mute rows map by meaning: row 2 is "mute".
  view.comboSelect(mute(4), kMuteRowMute);
  EXPECT_TRUE(page->onVolumeCommand(mute(4), notify::kSelChange));
  EXPECT_EQ(page->editorVolumeConfig()->Modes.at("usb").OutputMute, "mute");

  // Unchecking "변경 안 함" turns the row on.
  view.setChecked(keep(0), false);
  EXPECT_TRUE(page->onVolumeCommand(keep(0), notify::kClicked));
  EXPECT_TRUE(view.enabled(track(0)));
  // The 50 shown for a mode without volume was only a display value; clearing the keep box makes
  // it a real setting.
  EXPECT_EQ(page->editorVolumeConfig()->Modes.at("speaker").Output, 50);
}

TEST_F(DevicesPageTest, DraggingWritesTheEditOnceAndBusyIgnoresEverythingButReads) {
  makePage();
  std::vector<bool> notified;
  // The view reports text changes the way a window does, including those the page writes itself.
  // This hook passes them on and records whether the page took them.
  view.notify = [&](int id, int code) {
    if (id == edit(1)) notified.push_back(page->onVolumeCommand(id, code));
  };
  view.setChecked(keep(1), false);
  ASSERT_TRUE(page->onVolumeCommand(keep(1), notify::kClicked));
  // Forgets what clearing the keep box may have caused, so that only the drag is recorded.
  notified.clear();
  const uint64_t generation = state.editGeneration;

  view.setTrackPos(track(1), 64);
  EXPECT_TRUE(page->onVolumeScroll(track(1)));
  EXPECT_EQ(view.text(edit(1)), "64");
  EXPECT_EQ(notified, (std::vector<bool>{false}));  // the edit's own notification is no second edit
  EXPECT_EQ(page->editorVolumeConfig()->Modes.at("speaker").Input, 64);
  // A drag counts as a new edit, which the generation makes visible to work begun before it.
  EXPECT_GT(state.editGeneration, generation);

  state.busy = true;
  view.setTrackPos(track(1), 10);
  EXPECT_FALSE(page->onVolumeScroll(track(1)));
  EXPECT_FALSE(page->onVolumeCommand(ids::kSpeakerTest, notify::kClicked));
  EXPECT_TRUE(sim::systemProgramLaunches().empty());
  // The message that levels were read is still taken while busy, because it is no action of the
  // user.
  EXPECT_TRUE(page->onVolumesRead());
}

TEST_F(DevicesPageTest, ToolButtonsStartTheSoundPanelAndTheUserLog) {
  makePage();
  EXPECT_TRUE(page->onVolumeCommand(ids::kSpeakerTest, notify::kClicked));
  EXPECT_TRUE(page->onVolumeCommand(ids::kMicrophoneTest, notify::kClicked));
  EXPECT_EQ(sim::systemProgramLaunches(), (std::vector<sim::SystemProgramLaunch>{{"control.exe", {"mmsys.cpl,,0"}},
                                                                                 {"control.exe", {"mmsys.cpl,,1"}}}));
  sim::failSystemProgramLaunches("The system cannot find the file specified.");
  EXPECT_TRUE(page->onVolumeCommand(ids::kSpeakerTest, notify::kClicked));
  EXPECT_EQ(view.text(ids::kStatusLog), "Windows 소리 도구 실행 실패: The system cannot find the file specified.");

  DevicePageSteps s = steps();
  int opened = 0;
  // The first opening succeeds and the second fails. Both clicks are taken, and only the failure
  // reaches the status line.
  s.openUserLog = [&] { return ++opened == 1 ? Error() : Error("access denied"); };
  makePage(std::move(s));
  EXPECT_TRUE(page->onVolumeCommand(ids::kOpenUserLog, notify::kClicked));
  EXPECT_TRUE(page->onVolumeCommand(ids::kOpenUserLog, notify::kClicked));
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(view.text(ids::kStatusLog), "사용 로그를 열지 못했습니다: access denied");
}

TEST_F(DevicesPageTest, OnlyTheNewestReadIsShownAndAReadDuringOneRunsOnceAfterIt) {
  DevicePageSteps s = steps();
  int reads = 0;
  s.readEndpoint = [&](const std::string&) {
    ++reads;
    // The USB speaker has no input, so five rows are connected. With one call for each, the first
    // read takes calls 1 to 5, and call 6, the start of the second read, still gives 11. From call
    // 7 on the level is 22.
    return audio::EndpointAudioState{reads <= 6 ? 11 : 22, false, Error()};
  };
  makePage(std::move(s));
  scan();  // the first read: every connected row at 11
  EXPECT_EQ(view.text(actual(0)), "현재: 11% · 음소거 해제");

  page->onDeviceComboChanged(110);  // starts a read
  page->onDeviceComboChanged(120);  // while it runs: one more after it
  page->onDeviceComboChanged(121);
  // Three changes, one job: the first started a read, and the two made while it runs share a
  // single follow-up.
  EXPECT_EQ(view.jobs.size(), 1u);
  view.runJobs();  // reads 11 again, of an old generation
  ASSERT_EQ(view.posts->take(), (std::vector<uint32_t>{core::kMessageVolumesRead}));
  page->onVolumesRead();
  // Handling the outdated result starts the follow-up read, whose levels are the ones shown below.
  EXPECT_EQ(view.jobs.size(), 1u);  // the remembered read
  pump();
  EXPECT_EQ(view.text(actual(0)), "현재: 22% · 음소거 해제");
  EXPECT_FALSE(page->volumeReads().inFlight());
  EXPECT_FALSE(page->volumeReads().readAgainPending());

  // A full queue drops the observation, yet the read is over and the next runs.
  for (int i = 0; i < 8; ++i) state.channel->volumeReads.tryPut(VolumeObservation{});
  page->refreshInlineVolumeActual();
  view.runJobs();
  // No message has been handled yet, so the read counts as over once its worker ends, whether or
  // not its result found room in the queue.
  EXPECT_FALSE(page->volumeReads().inFlight());
  pump();
  // Handling the message drains the eight filler entries too, which makes room for the next
  // result.
  EXPECT_EQ(state.channel->volumeReads.size(), 0u);
  page->refreshInlineVolumeActual();
  EXPECT_EQ(view.jobs.size(), 1u);
  pump();
  EXPECT_EQ(view.text(actual(0)), "현재: 22% · 음소거 해제");
}

TEST_F(DevicesPageTest, AnEndpointThatCannotBeReadSaysSo) {
  sim::withSeat([](sim::Seat& s) {
    // The fault is tied to the speakers' ID, so one row reports a failed read while the
    // microphone's row beside it still shows its level.
    s.faults.push_back(sim::SimFault{"GetMasterVolumeLevelScalar", kSpeakers, 0x80004005u, std::nullopt});
  });
  makePage();
  scan();
  EXPECT_EQ(view.text(actual(0)), "현재: 읽기 실패");
  EXPECT_EQ(view.text(actual(1)), "현재: 50% · 음소거 해제");
}

}  // namespace
}  // namespace tonvari::settings_window
