/*
 * Drives the simulated audio seat from end to end: a JSON description is parsed into a Seat, the
 * platform audio and device-tree calls are answered from it, and changes go back into it and, when
 * it has a file, to disk. Tests install a seat with resetSeat, call the platform functions, then
 * look into the same shared seat through withSeat to check its counters, call log and stored
 * values. Since that seat outlives a single test, the tests that install one put another in its
 * place at the end. Audio objects are created only after coInitializeApartment on the same thread
 * and released before coUninitialize. Faults, late defaults and timeline steps are data in the
 * seat, so a test scripts a failure or a device change by editing that data.
 */
#include "platform/sim/seat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/audio.h"
#include "support/paths.h"

namespace tonvari::sim {
namespace {

using namespace tonvari::platform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What createDeviceEnumerator returns on a thread that has not entered an apartment.
// ApartmentIsCountedPerThread checks it from a second thread while the first one is initialized.
constexpr HResult kCO_E_NOTINITIALIZED = static_cast<HResult>(0x800401F0u);

// Parses a description that is expected to be valid. A parse failure is recorded with its text and
// an empty Seat comes back, so the caller goes on and may report follow-up failures. ASSERT_TRUE
// could not be used here, since it returns without a value.
Seat seatFrom(std::string_view json) {
  Result<Seat> s = parseSeatDescription(json);
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(s.ok()) << s.error().text();
  return s.ok() ? std::move(s).value() : Seat{};
}

// Copies the call log from index `from` to its end. Take `from` with callCount() on the same seat
// first; after a resetSeat the log may be shorter than `from`, and begin() + from would then point
// past the end.
std::vector<std::string> callsSince(size_t from) {
  return withSeat([&](Seat& s) { return std::vector<std::string>(s.calls.begin() + from, s.calls.end()); });
}
// The current log length, used as a mark so that setup calls made earlier stay out of a later
// callsSince.
size_t callCount() {
  return withSeat([](Seat& s) { return s.calls.size(); });
}

// A small PC: two outputs (one disabled), one input, and properties of odd
// variant types.
constexpr const char* kSmallSeat = R"js({
  "endpoints": [
    {"id": "out-a", "flow": 0, "name": "Speakers (Realtek(R) Audio)", "interface_name": "Realtek(R) Audio",
     "instance_id": "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&1", "form_factor": 1, "state": "active",
     "volume": 0.25, "muted": true},
    {"id": "out-off", "flow": 0, "name": "Old", "state": "disabled"},
    {"id": "out-b", "flow": 0, "name": null, "interface_name": "USB Audio", "interface_name_vt": "VT_BSTR",
     "form_factor": 3, "form_factor_vt": "VT_I4"},
    {"id": "in-a", "flow": 1, "name": "Mic", "form_factor": 4, "form_factor_vt": "VT_UI2", "property_store": false}
  ],
  "device_tree": {"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&1": "PCI\\VEN_8086&DEV_7AD0\\3&1",
                  "PCI\\VEN_8086&DEV_7AD0\\3&1": "HTREE\\ROOT\\0"},
  "defaults": {"output/console": "out-a", "output/multimedia": "out-a", "output/communications": "",
               "input/console": "in-a"}
})js";

// Gives each test its own parsed copy of kSmallSeat, so volume, mute, default and fault changes
// made by one test do not reach the next.
class SimAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSeat(seatFrom(kSmallSeat)); }
  // Runs after a fatal assertion too, so a test that stops early still gives up its seat.
  void TearDown() override { resetSeat(); }
};

// ---- the description ----

TEST(SeatDescription, ParsesEveryKey) {
  // One description that uses each key with a non-default value. Some values come in alternative
  // spellings: variant types as a name ("none") or a number (3), the state as the number 8, and
  // HRESULTs as a hex string, a positive and a negative number.
  Seat s = seatFrom(R"js({
    "machine_name": "PC-007", "ipv4": ["192.168.0.107", "169.254.1.2"], "screen": "2560x1440",
    "work_area": [0, 40, 2560, 1440], "session": 3, "session_error": "denied",
    "endpoints": [{"id": "e1", "flow": 1, "name": "마이크", "interface_name": "X", "instance_id": "USB\\VID_1&PID_2\\3",
                   "form_factor": 4, "form_factor_vt": 3, "name_vt": "none", "state": 8, "volume": 0.75,
                   "muted": true, "colour": "red"}],
    "device_tree": {"USB\\VID_1&PID_2\\3": "USB\\ROOT_HUB30\\4"},
    "defaults": {"input/multimedia": "e1", "future/role": 7},
    "faults": [{"call": "GetMute", "endpoint": "e1", "hresult": "0x80070490", "count": 2},
               {"call": "CM_Get_Parent", "hresult": 13}, {"call": "SetMute", "hresult": -2147024809}],
    "late_defaults": 3, "slow_ms": {"OpenPropertyStore": 300}, "windows": ["TonvariDockV1"],
    "comment": "kept"
  })js");
  EXPECT_EQ(s.machineName, "PC-007");
  EXPECT_THAT(*s.ipv4, ElementsAre("192.168.0.107", "169.254.1.2"));
  EXPECT_EQ(s.screenWidth, 2560);
  EXPECT_EQ(s.screenHeight, 1440);
  EXPECT_THAT(s.workArea, ElementsAre(0, 40, 2560, 1440));
  EXPECT_EQ(s.session, 3u);
  EXPECT_EQ(s.sessionError, "denied");
  ASSERT_EQ(s.endpoints.size(), 1u);
  const SimEndpoint& e = s.endpoints[0];
  EXPECT_EQ(e.flow, 1);
  EXPECT_EQ(e.name, "마이크");
  // An explicit name_vt wins over the type implied by the value: the name is still stored, but the
  // property will be reported as empty.
  EXPECT_EQ(e.nameVt, kVT_EMPTY);
  EXPECT_EQ(e.instanceId, "USB\\VID_1&PID_2\\3");
  EXPECT_EQ(e.formFactor, 4u);
  EXPECT_EQ(e.formFactorVt, kVT_I4);
  EXPECT_EQ(e.state, kDeviceStateUnplugged);
  EXPECT_FLOAT_EQ(e.volume, 0.75f);
  EXPECT_TRUE(e.muted);
  // An unknown key is kept rather than refused or dropped, so that writing the description back
  // does not lose it.
  ASSERT_EQ(e.extraKeys.size(), 1u);
  EXPECT_EQ(e.extraKeys[0].first, "colour");
  EXPECT_EQ(s.deviceTree.at("USB\\VID_1&PID_2\\3"), "USB\\ROOT_HUB30\\4");
  // "future/role" holds a number and is still accepted, because it is not a known default key. For
  // a known key such as "output/console" a number is an error, as the rejection table below shows.
  EXPECT_EQ(s.defaults.size(), 1u);
  EXPECT_EQ(s.defaults.at("input/multimedia"), "e1");
  ASSERT_EQ(s.faults.size(), 3u);
  EXPECT_EQ(s.faults[0].result, 0x80070490u);
  EXPECT_EQ(s.faults[0].count, 2u);
  EXPECT_EQ(s.faults[1].result, 13u);
  // A missing count is not zero: the fault then applies without limit, as
  // FaultsHonourCountAndEndpoint shows with GetMute.
  EXPECT_FALSE(s.faults[1].count);
  // A negative HRESULT is taken as its 32-bit pattern: -2147024809 + 4294967296 = 2147942487,
  // which is 0x80070057.
  EXPECT_EQ(s.faults[2].result, 0x80070057u);
  EXPECT_EQ(s.lateDefaults, 3u);
  EXPECT_EQ(s.slowMs.at("OpenPropertyStore"), 300u);
  ASSERT_EQ(s.windows.size(), 1u);
  // Windows are keyed by handle. The description lists class names only, so the handle is assigned
  // during parsing and the test reaches the entry through begin().
  EXPECT_EQ(s.windows.begin()->second.className, "TonvariDockV1");
  // Another process's window is written back; the process's own are not.
  s.windows[s.nextHandle++] = SimWindow{"TonvariWindowV2"};
  // The searched text includes the closing bracket, so a second class name written after
  // TonvariDockV1 would break the match.
  EXPECT_NE(seatDescriptionText(s).find("\"windows\": [\n    \"TonvariDockV1\"\n  ]"), std::string::npos)
      << seatDescriptionText(s);
  ASSERT_EQ(s.extraKeys.size(), 1u);
  EXPECT_EQ(s.extraKeys[0].first, "comment");
}

// An empty object is a valid description. The machine name and addresses stay unset instead of
// becoming empty strings, and the default work area is 40 pixels shorter than the 1080-pixel
// screen.
TEST(SeatDescription, DefaultsOfAnEmptyDescription) {
  Seat s = seatFrom("{}");
  EXPECT_FALSE(s.machineName);
  EXPECT_FALSE(s.ipv4);
  EXPECT_EQ(s.screenWidth, 1920);
  EXPECT_EQ(s.screenHeight, 1080);
  EXPECT_THAT(s.workArea, ElementsAre(0, 0, 1920, 1040));
  EXPECT_EQ(s.session, 1u);
  EXPECT_TRUE(s.endpoints.empty());
}

// Each row breaks one rule, and the expected text carries the path to the bad value: a zero-based
// index for arrays, as in endpoints[0].flow, and a quoted key for maps, as in
// defaults["output/console"].
TEST(SeatDescription, RejectsWrongTypesWithTheKeyInTheText) {
  // The text is matched as a fragment, so a row may stop early, as "form_factor must be a 32-bit"
  // does. Some rows rest on relations between values: a repeated id, or an output default that
  // names an input endpoint.
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {R"js([])js", "not a JSON object"},
      {R"js({"machine_name": 7})js", "machine_name must be a string"},
      {R"js({"ipv4": "10.0.0.1"})js", "ipv4 must be an array of strings"},
      {R"js({"ipv4": [10]})js", "ipv4 must be an array of strings"},
      {R"js({"windows": ["TonvariDockV1", 3]})js", "windows must be an array of window class names"},
      {R"js({"screen": "1920*1080"})js", "screen must be a size"},
      {R"js({"screen": "0x1080"})js", "screen must be a size"},
      {R"js({"work_area": [0, 0, 1920]})js", "work_area must be four integers"},
      {R"js({"work_area": [0, 0, 1920, 10.5]})js", "work_area[3] must be a 32-bit integer"},
      {R"js({"session": -1})js", "session must be a 32-bit unsigned integer"},
      {R"js({"endpoints": {}})js", "endpoints must be an array"},
      {R"js({"endpoints": [{"flow": 0}]})js", "endpoints[0].id must be a non-empty string"},
      {R"js({"endpoints": [{"id": "a", "flow": 2}]})js", "endpoints[0].flow must be 0 (output) or 1 (input)"},
      {R"js({"endpoints": [{"id": "a", "flow": 0}, {"id": "a", "flow": 1}]})js", "endpoints[1].id repeats a"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "name": 5}]})js", "endpoints[0].name must be a string or null"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "name_vt": "VT_NOPE"}]})js",
       "endpoints[0].name_vt must be a variant type"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "form_factor": "1"}]})js",
       "endpoints[0].form_factor must be a 32-bit"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "state": "asleep"}]})js", "endpoints[0].state must be"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "volume": 1.5}]})js",
       "endpoints[0].volume must be a number from 0 to 1"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "muted": 1}]})js", "endpoints[0].muted must be true or false"},
      {R"js({"endpoints": [{"id": "a", "flow": 0, "property_store": "no"}]})js",
       "property_store must be true or false"},
      {R"js({"device_tree": {"a": 1}})js", "device_tree[\"a\"] must be a non-empty parent instance id"},
      {R"js({"defaults": {"output/console": 1}})js", "defaults[\"output/console\"] must be an endpoint id"},
      {R"js({"endpoints": [{"id": "mic", "flow": 1}], "defaults": {"output/console": "mic"}})js",
       "defaults[\"output/console\"] names no output endpoint of the list: mic"},
      {R"js({"faults": [{"hresult": 1}]})js", "faults[0].call must be an operation name"},
      {R"js({"faults": [{"call": "GetId"}]})js", "faults[0].hresult must be given"},
      {R"js({"faults": [{"call": "GetId", "hresult": "0xZZ"}]})js", "faults[0].hresult must be a 32-bit number"},
      {R"js({"faults": [{"call": "GetId", "hresult": 1, "count": -1}]})js",
       "faults[0].count must be a 32-bit unsigned"},
      {R"js({"late_defaults": true})js", "late_defaults must be a 32-bit unsigned integer"},
      {R"js({"slow_ms": {"GetId": "x"}})js", "slow_ms[\"GetId\"] must be a 32-bit unsigned integer"},
  };
  for (const auto& c : cases) {
    Result<Seat> s = parseSeatDescription(c.json);
    // Fatal, because the next lines read error(), which exists only if parsing failed. The first
    // description that is wrongly accepted therefore ends the loop, and the streamed JSON tells
    // which one it was.
    ASSERT_FALSE(s.ok()) << c.json;
    EXPECT_THAT(s.error().text(), HasSubstr(c.text)) << c.json;
    EXPECT_THAT(s.error().text(), HasSubstr("seat description: ")) << c.json;
  }
}

// ---- enumeration and properties ----

TEST_F(SimAudioTest, EnumeratesActiveEndpointsInListOrderWithTheirVariantTypes) {
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  {
    // The enclosing block destroys every object before coUninitialize runs, which the zero counts
    // at the end of the test rely on.
    std::unique_ptr<AudioDeviceEnumerator> en;
    ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
    std::unique_ptr<AudioEndpointCollection> outputs;
    ASSERT_EQ(en->enumActiveEndpoints(kEDataFlowRender, outputs), kS_OK);
    uint32_t n = 0;
    ASSERT_EQ(outputs->getCount(n), kS_OK);
    ASSERT_EQ(n, 2u);  // the disabled one is left out
    std::unique_ptr<AudioEndpoint> ep;
    std::string id;
    // Collection indexes count active endpoints only. out-b is third in the description, but with
    // out-off skipped it is item 1.
    ASSERT_EQ(outputs->item(1, ep), kS_OK);
    ASSERT_EQ(ep->getId(id), kS_OK);
    EXPECT_EQ(id, "out-b");
    // With two items, index 2 is the first one out of range. A failed item() leaves ep as it was:
    // the property store opened next is still that of out-b.
    EXPECT_EQ(outputs->item(2, ep), kE_INVALIDARG);

    std::unique_ptr<AudioPropertyStore> store;
    ASSERT_EQ(ep->openPropertyStore(store), kS_OK);
    AudioPropertyValue v;
    ASSERT_EQ(store->getValue(AudioPropertyKey::deviceFriendlyName, v), kS_OK);
    EXPECT_EQ(v.vt, kVT_EMPTY);  // "name": null
    ASSERT_EQ(store->getValue(AudioPropertyKey::deviceInterfaceFriendlyName, v), kS_OK);
    EXPECT_EQ(v.vt, kVT_BSTR);
    // With the type overridden to VT_BSTR the text is empty, although the description gives "USB
    // Audio". Code that reads the text without looking at vt gets nothing here.
    EXPECT_EQ(v.text, "");
    ASSERT_EQ(store->getValue(AudioPropertyKey::deviceInstanceId, v), kS_OK);
    EXPECT_EQ(v.vt, kVT_EMPTY);  // absent
    ASSERT_EQ(store->getValue(AudioPropertyKey::endpointFormFactor, v), kS_OK);
    EXPECT_EQ(v.vt, kVT_I4);
    // The variant type decides which member holds the number: i32 for VT_I4 here, u32 for VT_UI4
    // below.
    EXPECT_EQ(v.i32, 3);

    ASSERT_EQ(outputs->item(0, ep), kS_OK);
    ASSERT_EQ(ep->openPropertyStore(store), kS_OK);
    ASSERT_EQ(store->getValue(AudioPropertyKey::deviceFriendlyName, v), kS_OK);
    EXPECT_EQ(v.vt, kVT_LPWSTR);
    EXPECT_EQ(v.text, "Speakers (Realtek(R) Audio)");
    ASSERT_EQ(store->getValue(AudioPropertyKey::endpointFormFactor, v), kS_OK);
    // out-a gives no form_factor_vt, so VT_UI4 is the type used when the description names none.
    EXPECT_EQ(v.vt, kVT_UI4);
    EXPECT_EQ(v.u32, 1u);

    std::unique_ptr<AudioEndpointCollection> inputs;
    ASSERT_EQ(en->enumActiveEndpoints(kEDataFlowCapture, inputs), kS_OK);
    ASSERT_EQ(inputs->item(0, ep), kS_OK);
    EXPECT_EQ(ep->openPropertyStore(store), kE_FAIL);  // "property_store": false
    // Flow 2 is eAll in the Windows EDataFlow enumeration. The simulated call refuses it, so
    // callers have to enumerate outputs and inputs separately.
    EXPECT_EQ(en->enumActiveEndpoints(2, inputs), kE_INVALIDARG);
  }
  coUninitialize();
  withSeat([](Seat& s) {
    // Both counters come back to zero only if each created object was released and each successful
    // initialization was matched, so this doubles as a leak check.
    EXPECT_EQ(s.liveAudioObjects, 0);
    EXPECT_EQ(s.comInitializations, 0);
  });
}

TEST_F(SimAudioTest, ObjectsReleaseInTheOrderTheyAreDestroyedAndCountToZero) {
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  // Taken after coInitializeApartment, so the expected list starts with the creation of the
  // enumerator.
  const size_t from = callCount();
  {
    std::unique_ptr<AudioDeviceEnumerator> en;
    ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
    std::unique_ptr<AudioEndpoint> dev;
    ASSERT_EQ(en->getDevice("out-a", dev), kS_OK);
    std::unique_ptr<AudioEndpointVolume> vol;
    ASSERT_EQ(dev->activateEndpointVolume(vol), kS_OK);
    // The enumerator, the endpoint and its volume object: opening one from another adds to the
    // count and does not replace its source.
    withSeat([](Seat& s) { EXPECT_EQ(s.liveAudioObjects, 3); });
    // The endpoint goes first while its volume object lives on. The expected log has the two
    // releases in this order, followed by the enumerator's at the end of the block.
    dev.reset();
    vol.reset();
  }
  coUninitialize();
  EXPECT_THAT(callsSince(from), ElementsAre("CoCreateInstance(MMDeviceEnumerator)", "GetDevice out-a", "Activate out-a",
                                            "Release IMMDevice out-a", "Release IAudioEndpointVolume out-a",
                                            "Release IMMDeviceEnumerator", "CoUninitialize"));
  withSeat([](Seat& s) { EXPECT_EQ(s.liveAudioObjects, 0); });
}

// The seat a program loads on first use keeps no call log, which would grow
// with every call for as long as the program runs; a seat a test installs does.
TEST_F(SimAudioTest, OnlyASeatInstalledByATestKeepsItsCallLog) {
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "loaded on first use");
    // SetUp has already installed a seat, so the "loaded" case must first unload it; the next
    // platform call then loads one by itself.
    if (installed) resetSeat(seatFrom(kSmallSeat));
    else unloadSeatForTesting();
    ASSERT_EQ(coInitializeApartment(), kS_OK);
    // The enumerator is destroyed at the end of each pass, so one pass logs two entries: 1 + 3 * 2
    // + 1 = 8 with the apartment calls.
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<AudioDeviceEnumerator> en;
      ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
    }
    coUninitialize();
    EXPECT_EQ(callCount(), installed ? 8u : 0u);  // in, three creations and releases, out
    // Object counting works with and without the log, so leak checks do not depend on how the seat
    // came to be there.
    withSeat([](Seat& s) { EXPECT_EQ(s.liveAudioObjects, 0); });
  }
}

TEST_F(SimAudioTest, ApartmentIsCountedPerThread) {
  EXPECT_EQ(coInitializeApartment(), kS_OK);
  // A nested initialization reports kS_FALSE but still counts, so it needs its own coUninitialize.
  EXPECT_EQ(coInitializeApartment(), kS_FALSE);
  std::thread([] {
    std::unique_ptr<AudioDeviceEnumerator> en;
    EXPECT_EQ(createDeviceEnumerator(en), kCO_E_NOTINITIALIZED);  // COM not entered on this thread
    // kS_OK and not kS_FALSE, although the main thread is already initialized twice: the nesting
    // depth belongs to the thread.
    EXPECT_EQ(coInitializeApartment(), kS_OK);
    EXPECT_EQ(createDeviceEnumerator(en), kS_OK);
    // Released before this thread leaves its apartment; `en` would otherwise be destroyed only at
    // the end of the lambda, after coUninitialize.
    en.reset();
    coUninitialize();
  }).join();
  // The seat's counter sums over threads. The worker's entry was balanced before join returned, so
  // the main thread's two remain.
  withSeat([](Seat& s) { EXPECT_EQ(s.comInitializations, 2); });
  coUninitialize();
  coUninitialize();
  coUninitialize();  // one too many changes nothing
  withSeat([](Seat& s) { EXPECT_EQ(s.comInitializations, 0); });
  // kS_OK shows that this thread is back at depth zero and that the surplus call above left no
  // debt to be paid off first.
  EXPECT_EQ(coInitializeApartment(), kS_OK);
  coUninitialize();
}

TEST_F(SimAudioTest, InjectedChangedModeLeavesComUsable) {
  // The fields are the call name, the endpoint filter (empty matches any), the result and the
  // number of times it applies.
  withSeat([](Seat& s) { s.faults.push_back({"CoInitializeEx", "", static_cast<uint32_t>(kRPC_E_CHANGED_MODE), 1}); });
  // In COM this result means the thread is already in an apartment of another kind. COM can be
  // used, but the failed call must not be paired with coUninitialize, so this test makes none.
  EXPECT_EQ(coInitializeApartment(), kRPC_E_CHANGED_MODE);
  std::unique_ptr<AudioPolicyConfig> pc;
  EXPECT_EQ(createPolicyConfig(pc), kS_OK);
  pc.reset();
  // The refused initialization was not counted.
  withSeat([](Seat& s) { EXPECT_EQ(s.comInitializations, 0); });
}

// ---- defaults ----

class RecordingSink : public AudioNotificationSink {
 public:
  // One line of text per notification, in order of arrival. An empty id leaves a trailing space,
  // so a cleared console output default reads "default 0 0 " with the space at the end.
  std::vector<std::string> events;
  void onDeviceStateChanged(const std::string& id, uint32_t state) override {
    events.push_back("state " + id + " " + std::to_string(state));
  }
  void onDeviceAdded(const std::string& id) override { events.push_back("added " + id); }
  void onDeviceRemoved(const std::string& id) override { events.push_back("removed " + id); }
  void onDefaultDeviceChanged(int flow, int role, const std::string& id) override {
    events.push_back("default " + std::to_string(flow) + " " + std::to_string(role) + " " + id);
  }
  void onPropertyValueChanged(const std::string& id, const std::string& key) override {
    events.push_back("property " + id + " " + key);
  }
};

// Reads the default of (flow, role) through a fresh enumerator: its id or the HRESULT text.
std::string readDefault(int flow, int role) {
  // Needs an initialized apartment on the calling thread. The enumerator lives for this one read,
  // so whatever carries over between two reads is held in the seat and not in the object.
  std::unique_ptr<AudioDeviceEnumerator> en;
  if (createDeviceEnumerator(en) != kS_OK) return "no enumerator";
  std::unique_ptr<AudioEndpoint> ep;
  const HResult hr = en->getDefaultEndpoint(flow, role, ep);
  // Printed as unsigned decimal, so 0x80004005 gives "hr 2147500037". Going through uint32_t keeps
  // the text free of a minus sign.
  if (hr != kS_OK) return "hr " + std::to_string(static_cast<uint32_t>(hr));
  std::string id;
  return ep->getId(id) == kS_OK ? id : "no id";
}

// Spelled the way readDefault spells a failure, so that ids and errors can be compared as plain
// strings.
const std::string kNotFound = "hr " + std::to_string(static_cast<uint32_t>(kE_NOTFOUND));

TEST_F(SimAudioTest, DefaultsReadSetAndNotify) {
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "out-a");
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleCommunications), kNotFound);  // ""
  EXPECT_EQ(readDefault(kEDataFlowCapture, kERoleMultimedia), kNotFound);     // absent

  // Declared before the enumerator, so it is destroyed after it: the registration holds a raw
  // pointer to the sink, which must stay valid until the sink is unregistered or the enumerator is
  // gone.
  RecordingSink sink;
  std::unique_ptr<AudioDeviceEnumerator> en;
  ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
  ASSERT_EQ(en->registerNotifications(&sink), kS_OK);
  std::unique_ptr<AudioPolicyConfig> pc;
  ASSERT_EQ(createPolicyConfig(pc), kS_OK);
  const size_t from = callCount();
  EXPECT_EQ(pc->setDefaultEndpoint("out-b", kERoleMultimedia), kS_OK);
  EXPECT_EQ(pc->setDefaultEndpoint("out-a", kERoleConsole), kS_OK);  // already the default: no event
  EXPECT_EQ(pc->setDefaultEndpoint("nope", kERoleConsole), kE_INVALIDARG);
  EXPECT_EQ(pc->setDefaultEndpoint("out-off", kERoleConsole), kE_INVALIDARG);  // disabled
  // Roles run from 0 to 2, so 3 is the first invalid one.
  EXPECT_EQ(pc->setDefaultEndpoint("out-b", 3), kE_INVALIDARG);
  // The call takes no flow. The seat derives it from the endpoint, and as in-a is an input, the
  // event below reads "default 1 2 in-a".
  EXPECT_EQ(pc->setDefaultEndpoint("in-a", kERoleCommunications), kS_OK);
  // Refused calls are logged as well, with their arguments, so the log shows what was asked and
  // not what took effect.
  EXPECT_THAT(callsSince(from),
              ElementsAre("SetDefaultEndpoint out-b 1", "SetDefaultEndpoint out-a 0", "SetDefaultEndpoint nope 0",
                          "SetDefaultEndpoint out-off 0", "SetDefaultEndpoint out-b 3", "SetDefaultEndpoint in-a 2"));
  // Of the six calls three return kS_OK, but only two changed a default, and only those two
  // notify.
  EXPECT_THAT(sink.events, ElementsAre("default 0 1 out-b", "default 1 2 in-a"));
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleMultimedia), "out-b");
  EXPECT_EQ(readDefault(kEDataFlowCapture, kERoleCommunications), "in-a");
  EXPECT_EQ(readDefault(kEDataFlowRender, 5), "hr " + std::to_string(static_cast<uint32_t>(kE_INVALIDARG)));

  // A default whose endpoint went away is not reported.
  withSeat([](Seat& s) { s.endpoints[2].state = kDeviceStateUnplugged; });
  // Only the state of endpoints[2] was changed, which is out-b because out-off takes index 1. The
  // read has to check the endpoint's state and not just look up the default's id.
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleMultimedia), kNotFound);
  EXPECT_EQ(en->unregisterNotifications(&sink), kS_OK);
  // The objects live at test scope here, so they are reset by hand before the apartment is left.
  pc.reset();
  en.reset();
  coUninitialize();
}

TEST_F(SimAudioTest, LateDefaultIsReportedAfterTheGivenNumberOfReads) {
  // With a value of 2, the next two reads of a newly set default still give the old endpoint and
  // the third gives the new one.
  withSeat([](Seat& s) { s.lateDefaults = 2; });
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  std::unique_ptr<AudioPolicyConfig> pc;
  ASSERT_EQ(createPolicyConfig(pc), kS_OK);
  ASSERT_EQ(pc->setDefaultEndpoint("out-b", kERoleConsole), kS_OK);
  // Reading another role must not use up the delay. If it did, the second console read below would
  // already give out-b.
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleMultimedia), "out-a");  // another role is not late
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "out-a");
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "out-a");
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "out-b");
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "out-b");
  // The stored default is the new one; only the reads were held back.
  withSeat([](Seat& s) { EXPECT_EQ(s.defaults.at("output/console"), "out-b"); });
  pc.reset();
  coUninitialize();
}

// ---- faults ----

TEST_F(SimAudioTest, FaultsHonourCountAndEndpoint) {
  // Three kinds of fault: two failures for one endpoint, an unlimited one for any endpoint, and a
  // single failure of an object creation.
  withSeat([](Seat& s) {
    s.faults.push_back({"GetDefaultAudioEndpoint", "out-a", 0x80004005u, 2});
    s.faults.push_back({"GetMute", "", 0x8889000Au, std::nullopt});
    s.faults.push_back({"CoCreateInstance(PolicyConfig)", "", 0x80040154u, 1});
  });
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  const std::string fail = "hr " + std::to_string(0x80004005u);
  // The filter is compared with the endpoint the default resolves to. Console and multimedia
  // output both lead to out-a, so they share this fault and its count of two.
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), fail);
  // A read that does not match the filter also leaves the count alone, so the multimedia read
  // below is the second failure and the console read after it succeeds.
  EXPECT_EQ(readDefault(kEDataFlowCapture, kERoleConsole), "in-a");  // another endpoint
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleMultimedia), fail);
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "out-a");  // count used up

  std::unique_ptr<AudioPolicyConfig> pc;
  EXPECT_EQ(createPolicyConfig(pc), kREGDB_E_CLASSNOTREG);
  // A failed creation leaves the pointer null, so there is nothing to release and the retry starts
  // clean.
  EXPECT_EQ(pc, nullptr);
  EXPECT_EQ(createPolicyConfig(pc), kS_OK);

  std::unique_ptr<AudioDeviceEnumerator> en;
  ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
  std::unique_ptr<AudioEndpoint> dev;
  ASSERT_EQ(en->getDevice("out-a", dev), kS_OK);
  std::unique_ptr<AudioEndpointVolume> vol;
  ASSERT_EQ(dev->activateEndpointVolume(vol), kS_OK);
  bool muted = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vol->getMute(muted), static_cast<HResult>(0x8889000Au));  // always
  float level = 0;
  // A fault applies to the call it names: the volume can be read on the same object whose mute
  // state cannot.
  EXPECT_EQ(vol->getMasterVolumeLevelScalar(level), kS_OK);
  vol.reset();
  dev.reset();
  en.reset();
  pc.reset();
  coUninitialize();
}

TEST_F(SimAudioTest, DeviceTreeWalkAndItsFaults) {
  // These calls need no apartment, so the test never initializes COM. The two variables take turns
  // as input and output while the walk climbs the tree.
  DevNode node = 0, parent = 0;
  std::string id;
  // Instance ids are matched without regard to case; the id reads back as written.
  ASSERT_EQ(cmLocateDevNode("hdaudio\\func_01&ven_10ec&dev_0897\\4&1", node), kCR_SUCCESS);
  ASSERT_EQ(cmGetDeviceId(node, id), kCR_SUCCESS);
  EXPECT_EQ(id, "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&1");
  ASSERT_EQ(cmGetParent(node, parent), kCR_SUCCESS);
  ASSERT_EQ(cmGetParent(parent, node), kCR_SUCCESS);
  ASSERT_EQ(cmGetDeviceId(node, id), kCR_SUCCESS);
  EXPECT_EQ(id, "HTREE\\ROOT\\0");
  // The same code comes back for a node without a parent and for an id that is not in the tree,
  // while a handle that names no node, such as 999 below, gives a different one.
  EXPECT_EQ(cmGetParent(node, parent), 0x0Du);  // the root has none
  EXPECT_EQ(cmLocateDevNode("USB\\VID_0000&PID_0000\\X", node), 0x0Du);
  EXPECT_EQ(cmGetDeviceId(999, id), 0x05u);

  // The filter is written in lower case while the tree has upper case, so faults match instance
  // ids without regard to case as well.
  withSeat([](Seat& s) { s.faults.push_back({"CM_Get_Parent", "pci\\ven_8086&dev_7ad0\\3&1", 0x05u, std::nullopt}); });
  ASSERT_EQ(cmLocateDevNode("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&1", node), kCR_SUCCESS);
  // The fault belongs to the node whose parent is asked for. The step from the codec to the PCI
  // node still succeeds, and the next one, from the PCI node, fails.
  ASSERT_EQ(cmGetParent(node, parent), kCR_SUCCESS);
  EXPECT_EQ(cmGetParent(parent, node), 0x05u);
}

TEST_F(SimAudioTest, TheWalkSeesEveryChangeOfTheTree) {
  const std::string codec = "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&1";
  // Looks the node up afresh on each call and keeps no handle, so it sees the tree as it is now.
  // An empty string means that the child is unknown or has no parent.
  auto parentOf = [](const std::string& child) {
    DevNode node = 0, parent = 0;
    std::string id;
    if (cmLocateDevNode(child, node) != kCR_SUCCESS || cmGetParent(node, parent) != kCR_SUCCESS) return id;
    cmGetDeviceId(parent, id);
    return id;
  };
  ASSERT_EQ(parentOf(codec), "PCI\\VEN_8086&DEV_7AD0\\3&1");
  // Changed in place, replaced whole, copied in with a new seat: each is seen at once.
  withSeat([&](Seat& s) { s.deviceTree[codec] = "USB\\ROOT_HUB30\\9"; });
  EXPECT_EQ(parentOf(codec), "USB\\ROOT_HUB30\\9");
  withSeat([&](Seat& s) {
    // The two keys differ only in case. In key order 'U' comes before 'u', so the upper-case entry
    // is first and its parent, USB\OTHER, wins although it is listed second.
    s.deviceTree = {{"usb\\vid_1&pid_2\\s", "USB\\ROOT"}, {"USB\\VID_1&PID_2\\S", "USB\\OTHER"}};
  });
  // Assigning the whole map removed the codec's entry, so a result remembered from an earlier
  // lookup would show up here.
  EXPECT_EQ(parentOf(codec), "");
  // Keys that differ in case are one node; its parent is the first key's, in key order.
  EXPECT_EQ(parentOf("Usb\\Vid_1&Pid_2\\S"), "USB\\OTHER");
  Seat other;
  other.deviceTree[codec] = "PCI\\X";
  resetSeat(other);
  EXPECT_EQ(parentOf(codec), "PCI\\X");
}

TEST_F(SimAudioTest, VolumeAndMuteLikeWindows) {
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  {
    std::unique_ptr<AudioDeviceEnumerator> en;
    ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
    std::unique_ptr<AudioEndpoint> dev;
    ASSERT_EQ(en->getDevice("out-a", dev), kS_OK);
    std::unique_ptr<AudioEndpointVolume> vol;
    ASSERT_EQ(dev->activateEndpointVolume(vol), kS_OK);
    float level = 0;
    ASSERT_EQ(vol->getMasterVolumeLevelScalar(level), kS_OK);
    // An exact comparison works because 0.25 has an exact binary form, so neither parsing nor
    // storing rounds it.
    EXPECT_EQ(level, 0.25f);
    EXPECT_EQ(vol->setMasterVolumeLevelScalar(0.4f), kS_OK);
    ASSERT_EQ(vol->getMasterVolumeLevelScalar(level), kS_OK);
    EXPECT_EQ(level, 0.4f);  // stored as the float given
    // Values outside 0 to 1 are refused and not clamped, even when they miss the range by only a
    // hundredth.
    EXPECT_EQ(vol->setMasterVolumeLevelScalar(1.01f), kE_INVALIDARG);
    EXPECT_EQ(vol->setMasterVolumeLevelScalar(-0.01f), kE_INVALIDARG);
    // out-a starts muted in kSmallSeat. kS_FALSE counts as success in COM, so callers that compare
    // with kS_OK would take "nothing changed" for a failure.
    EXPECT_EQ(vol->setMute(true), kS_FALSE);  // already muted
    EXPECT_EQ(vol->setMute(false), kS_OK);
    // Starts as the opposite of the expected value, so the check below proves that getMute wrote
    // it.
    bool muted = true;
    ASSERT_EQ(vol->getMute(muted), kS_OK);
    EXPECT_FALSE(muted);

    // A disabled device is found but cannot be activated; an unknown one is not found.
    ASSERT_EQ(en->getDevice("out-off", dev), kS_OK);
    // getDevice does not filter by state the way enumActiveEndpoints does, so a caller holding a
    // disabled endpoint learns of it only at this step.
    EXPECT_EQ(dev->activateEndpointVolume(vol), static_cast<HResult>(0x88890004u));
    EXPECT_EQ(en->getDevice("nope", dev), kE_NOTFOUND);
  }
  coUninitialize();
}

// ---- notifications ----

TEST_F(SimAudioTest, RaisedNotificationsReachRegisteredSinksOnly) {
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  // Declared before the enumerators so that they outlive the registrations that point at them.
  RecordingSink a, b;
  std::unique_ptr<AudioDeviceEnumerator> en1, en2;
  ASSERT_EQ(createDeviceEnumerator(en1), kS_OK);
  ASSERT_EQ(createDeviceEnumerator(en2), kS_OK);
  ASSERT_EQ(en1->registerNotifications(&a), kS_OK);
  ASSERT_EQ(en2->registerNotifications(&b), kS_OK);
  EXPECT_EQ(en1->registerNotifications(nullptr), kE_POINTER);
  // "x" is no endpoint of the seat. The raise functions pass on what they are given and change no
  // endpoint, which lets a test send notifications that do not fit the seat.
  raiseDeviceAdded("x");
  raiseDeviceRemoved("x");
  raiseDeviceStateChanged("x", kDeviceStateUnplugged);
  raiseDefaultDeviceChanged(1, 2, "x");
  raisePropertyValueChanged("x", "{a45c254e-df1c-4efd-8020-67d146a850e0},14");
  EXPECT_THAT(a.events, ElementsAre("added x", "removed x", "state x 8", "default 1 2 x",
                                    "property x {a45c254e-df1c-4efd-8020-67d146a850e0},14"));
  EXPECT_EQ(b.events, a.events);

  // A registration belongs to the enumerator it was made through. The refused call must leave b
  // registered with en2.
  EXPECT_EQ(en1->unregisterNotifications(&b), kE_NOTFOUND);  // registered through the other
  EXPECT_EQ(en1->unregisterNotifications(&a), kS_OK);
  en2.reset();  // releasing the enumerator drops its registration
  raiseDeviceAdded("y");
  // Both sinks had five events before "y" was raised: a has been unregistered and b lost its
  // registration with en2, so neither grows.
  EXPECT_EQ(a.events.size(), 5u);
  EXPECT_EQ(b.events.size(), 5u);
  en1.reset();
  coUninitialize();
}

TEST_F(SimAudioTest, SinkMayUnregisterFromItsCallback) {
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  std::unique_ptr<AudioDeviceEnumerator> en;
  ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
  // A sink that removes itself while it is being notified. Delivery must allow the list of sinks
  // to change under it, and must not hold a lock that unregisterNotifications needs, or this test
  // would hang.
  struct SelfRemoving : RecordingSink {
    AudioDeviceEnumerator* en = nullptr;
    // Starts as a failure, so kS_OK at the end proves both that the callback ran and that the call
    // inside it succeeded.
    HResult result = kE_FAIL;
    void onDeviceAdded(const std::string& id) override {
      RecordingSink::onDeviceAdded(id);
      result = en->unregisterNotifications(this);
    }
  } sink;
  // Must be set before a notification arrives, because the callback uses it unchecked. It is a
  // borrowed pointer; the test keeps ownership of the enumerator.
  sink.en = en.get();
  ASSERT_EQ(en->registerNotifications(&sink), kS_OK);
  raiseDeviceAdded("x");
  raiseDeviceAdded("y");
  EXPECT_EQ(sink.result, kS_OK);
  EXPECT_THAT(sink.events, ElementsAre("added x"));
  en.reset();
  coUninitialize();
}

// ---- persistence ----

std::string slurp(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are on disk, which the exact text comparison needs on
  // platforms that translate line ends. A file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SeatPersistence, ChangesAreWrittenBackWholeAndReadAgain) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::random_device rd;  // another build tree's test may run at the same time
  const fs::path dir = fs::temp_directory_path() / ("tonvari-seat-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(dir, ec);
  ASSERT_FALSE(ec);
  const fs::path file = dir / "seat.json";
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before slurp opens it.
    std::ofstream(file, std::ios::binary) << R"js({"comment": {"why": "kept"}, "machine_name": "PC-007",
      "endpoints": [{"id": "s", "flow": 0, "name": "스피커", "form_factor": 1, "form_factor_vt": "VT_UI2", "odd": [1]},
                    {"id": "h", "flow": 0, "name": "헤드셋", "form_factor": 5, "instance_id": "USB\\VID_1&PID_2 <\\u0026>"},
                    {"id": "m", "flow": 1, "name": "마이크", "property_store": false}],
      "defaults": {"output/console": "s", "output/multimedia": "s", "output/communications": "s"},
      "faults": [{"call": "GetMute", "hresult": 1, "count": 1}], "late_defaults": 1})js";
  }
  Result<Seat> loaded = parseSeatDescription(slurp(file));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  // parseSeatDescription sees only text and knows no file. The path set here is what makes later
  // changes go back to disk; without one nothing is written, as SeatWithoutFileWritesNothing
  // shows.
  loaded->descriptionPath = pathToUtf8(file);
  resetSeat(std::move(loaded).value());

  ASSERT_EQ(coInitializeApartment(), kS_OK);
  {
    std::unique_ptr<AudioPolicyConfig> pc;
    ASSERT_EQ(createPolicyConfig(pc), kS_OK);
    ASSERT_EQ(pc->setDefaultEndpoint("h", kERoleMultimedia), kS_OK);
    std::unique_ptr<AudioDeviceEnumerator> en;
    ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
    std::unique_ptr<AudioEndpoint> dev;
    ASSERT_EQ(en->getDevice("m", dev), kS_OK);
    std::unique_ptr<AudioEndpointVolume> vol;
    ASSERT_EQ(dev->activateEndpointVolume(vol), kS_OK);
    ASSERT_EQ(vol->setMasterVolumeLevelScalar(0.3f), kS_OK);
    ASSERT_EQ(vol->setMute(true), kS_OK);
    ASSERT_EQ(vol->setMute(true), kS_FALSE);  // no change, no write
  }
  coUninitialize();
  // One write each for the default, the volume and the first mute. The repeated mute returned
  // kS_FALSE and did not add a fourth.
  withSeat([](Seat& s) { EXPECT_EQ(s.descriptionWrites, 3u); });

  const std::string text = slurp(file);
  Result<Seat> again = parseSeatDescription(text);
  ASSERT_TRUE(again.ok()) << again.error().text() << "\n" << text;
  EXPECT_EQ(again->machineName, "PC-007");
  EXPECT_EQ(again->defaults.at("output/multimedia"), "h");
  EXPECT_EQ(again->defaults.at("output/console"), "s");
  ASSERT_EQ(again->endpoints.size(), 3u);
  EXPECT_EQ(again->endpoints[0].formFactorVt, kVT_UI2);
  EXPECT_EQ(again->endpoints[1].instanceId, "USB\\VID_1&PID_2 <\\u0026>");  // & < > written as they are
  // The file holds an escaped backslash followed by u0026, which stands for those literal
  // characters and not for an ampersand. The backslash must stay doubled in the output, or the
  // next read would turn the sequence into "&".
  EXPECT_THAT(text, HasSubstr(R"js("USB\\VID_1&PID_2 <\\u0026>")js"));
  EXPECT_EQ(again->endpoints[0].name, "스피커");
  ASSERT_EQ(again->endpoints[0].extraKeys.size(), 1u);
  EXPECT_FALSE(again->endpoints[2].propertyStore);
  // The text 0.3 has to give back exactly the same float, hence the exact comparison.
  EXPECT_EQ(again->endpoints[2].volume, 0.3f);
  EXPECT_TRUE(again->endpoints[2].muted);
  ASSERT_EQ(again->faults.size(), 1u);
  // The test never calls getMute, so the single use of this fault is still pending and is written
  // back with its count.
  EXPECT_EQ(again->faults[0].count, 1u);
  EXPECT_EQ(again->lateDefaults, 1u);
  ASSERT_EQ(again->extraKeys.size(), 1u);
  EXPECT_EQ(again->extraKeys[0].first, "comment");
  // The volume is written in short decimal form and not as the widened value of the float, which
  // would read 0.30000001192...
  EXPECT_THAT(text, HasSubstr("\"volume\": 0.3,"));
  // Writing what was read changes nothing, and no temporary file is left.
  EXPECT_EQ(seatDescriptionText(*again), text);
  size_t files = 0;
  // Counts whatever is in the directory, which was new for this test, so a leftover of any name
  // would raise the count above one.
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // Replaces the seat before its directory is deleted, so that no later change tries to write to
  // the removed file.
  resetSeat();
  fs::remove_all(dir, ec);
}

TEST(SeatDescription, ReadsFilesAsTheProgramsOtherDecodersDo) {
  namespace fs = std::filesystem;
  using namespace std::literals;
  std::error_code ec;
  std::random_device rd;  // another build tree's test may run at the same time
  const fs::path dir = fs::temp_directory_path() / ("tonvari-seat-read-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(dir, ec);
  ASSERT_FALSE(ec);
  const fs::path file = dir / "seat.json";
  // Replaces the file with exactly these bytes and reads it back through the file path, the route
  // on which the byte order mark, embedded NULs and the size limit are checked below.
  auto read = [&](std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return readSeatDescription(pathToUtf8(file));
  };

  // One UTF-8 byte order mark is ignored; an unknown key may hold any number
  // and is written back as it was.
  Result<Seat> s = read("\xEF\xBB\xBF{\"machine_name\": \"PC-1\", \"note\": 1e400}");
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(s->machineName, "PC-1");
  // Unlike parseSeatDescription, the file reader records the path itself, so a seat loaded this
  // way writes its changes back.
  EXPECT_EQ(s->descriptionPath, pathToUtf8(file));
  // 1e400 is beyond the range of a double. It survives only if unknown values are kept as their
  // source text and not converted to a number and back.
  EXPECT_THAT(seatDescriptionText(*s), HasSubstr("\"note\": 1e400"));

  const struct {
    // A string_view and not a char pointer, because both rows contain NUL bytes. The sv suffix
    // keeps the full literal length, where a C string would end at the first NUL and hide the junk
    // after it.
    std::string_view text;
    const char* error;
  } refused[] = {
      {"{\"machine_name\": \"PC-1\"}\0junk"sv, "invalid character NUL"},
      {"\xFF\xFE{\0}\0"sv, "seat description: json: "},  // UTF-16
  };
  for (const auto& c : refused) {
    Result<Seat> r = read(c.text);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_THAT(r.error().text(), HasSubstr(c.error));
  }
  // Errors quote at most 64 characters of the description.
  const std::string longId(1 << 16, 'i');
  Result<Seat> dup = parseSeatDescription(R"({"endpoints": [{"id": ")" + longId + R"(", "flow": 0}, {"id": ")" +
                                          longId + R"(", "flow": 0}]})");
  ASSERT_FALSE(dup.ok());
  // The id is 65536 characters long; the message carries 64 of them and then the three UTF-8 bytes
  // of an ellipsis, so a huge description cannot produce a huge error.
  EXPECT_EQ(dup.error().text(), "seat description: endpoints[1].id repeats " + std::string(64, 'i') + "\xE2\x80\xA6");

  std::string big = "{}";
  // 16 * 1024 * 1024 + 1 = 16777217 bytes, one over the limit. The padding is spaces, which JSON
  // allows after the object, so size is the only reason to refuse the file.
  big.resize(16 * 1024 * 1024 + 1, ' ');
  Result<Seat> r = read(big);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "파일이 너무 큽니다: 16777217바이트 (최대 16 MiB)");
  fs::remove_all(dir, ec);
}

TEST(SeatPersistence, SeatWithoutFileWritesNothing) {
  Seat s = seatFrom(R"js({"endpoints": [{"id": "s", "flow": 0}]})js");
  resetSeat(std::move(s));
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  {
    std::unique_ptr<AudioDeviceEnumerator> en;
    ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
    std::unique_ptr<AudioEndpoint> dev;
    ASSERT_EQ(en->getDevice("s", dev), kS_OK);
    std::unique_ptr<AudioEndpointVolume> vol;
    ASSERT_EQ(dev->activateEndpointVolume(vol), kS_OK);
    // No "muted" key was given, so the endpoint starts unmuted and this is a real change, one that
    // would be written if the seat had a file.
    ASSERT_EQ(vol->setMute(true), kS_OK);
  }
  coUninitialize();
  withSeat([](Seat& s) {
    EXPECT_EQ(s.descriptionWrites, 0u);
    EXPECT_TRUE(s.endpoints[0].muted);  // the change lasts for the process
  });
  resetSeat();
}

// ---- the built-in seat ----

// The upper-cased ids from `instanceId` up to the root, as the USB walk sees them.
std::vector<std::string> ancestry(const std::string& instanceId) {
  std::vector<std::string> out;
  DevNode node = 0;
  // An id that is not in the tree gives an empty list, which the size checks of the caller catch.
  if (cmLocateDevNode(instanceId, node) != kCR_SUCCESS) return out;
  // The limit ends the walk even if the tree contained a loop. Normally it stops earlier, when
  // cmGetParent finds no parent above the root.
  for (int i = 0; i < 12; ++i) {
    std::string id;
    if (cmGetDeviceId(node, id) != kCR_SUCCESS) break;
    out.push_back(id);
    DevNode parent = 0;
    if (cmGetParent(node, parent) != kCR_SUCCESS) break;
    node = parent;
  }
  return out;
}

TEST(BuiltInSeat, HeadsetEndpointsShareTheCompositeParent) {
  resetSeat(builtInSeat());
  // A copy, so that the endpoint pointers collected below stay valid while ancestry() keeps
  // calling into the installed seat.
  const Seat seat = withSeat([](Seat& s) { return s; });
  std::vector<const SimEndpoint*> headset;
  for (const SimEndpoint& e : seat.endpoints) {
    // Every endpoint's instance id is a node of the tree, and the tree reaches the root.
    ASSERT_TRUE(e.instanceId);
    const std::vector<std::string> up = ancestry(*e.instanceId);
    ASSERT_GE(up.size(), 3u) << *e.instanceId;
    // Together with the limit in ancestry(), this shows that the root is reached within 12 nodes;
    // a longer or looping chain would end on another id.
    EXPECT_EQ(up.back(), "HTREE\\ROOT\\0");
    EXPECT_LE(up.size(), 12u);
    // The name is read without a check, so every built-in endpoint must have one.
    if (e.name->find("G435") != std::string::npos) headset.push_back(&e);
  }
  ASSERT_EQ(headset.size(), 2u);
  EXPECT_NE(headset[0]->flow, headset[1]->flow);
  const std::vector<std::string> out = ancestry(*headset[0]->instanceId);
  const std::vector<std::string> mic = ancestry(*headset[1]->instanceId);
  // Position in the list is distance from the endpoint: [0] is one interface of the USB device,
  // marked by &MI_, [1] the composite device and [2] the hub. Headphones and microphone are
  // different interfaces that meet at [1], which is how they can be recognized as one headset.
  EXPECT_THAT(out[0], HasSubstr("&MI_"));
  EXPECT_THAT(mic[0], HasSubstr("&MI_"));
  EXPECT_NE(out[0], mic[0]);
  EXPECT_EQ(out[1], mic[1]);  // the composite node
  EXPECT_THAT(out[1], HasSubstr("VID_"));
  EXPECT_EQ(out[1].find("&MI_"), std::string::npos);
  EXPECT_THAT(out[2], HasSubstr("USB\\ROOT_HUB30\\"));

  // Defaults: onboard speakers and microphone for every role.
  for (int role = 0; role < 3; ++role) {
    const SimEndpoint* o = nullptr;
    const SimEndpoint* i = nullptr;
    for (const SimEndpoint& e : seat.endpoints) {
      // at() throws if a role has no default, so all three roles must be present for both flows.
      if (e.id == seat.defaults.at(defaultKey(0, role))) o = &e;
      if (e.id == seat.defaults.at(defaultKey(1, role))) i = &e;
    }
    ASSERT_TRUE(o && i);
    EXPECT_EQ(*o->name, "스피커 (Realtek(R) Audio)");
    EXPECT_EQ(*i->name, "마이크 (Realtek(R) Audio)");
  }
  // Its description reads back as the same seat.
  Result<Seat> again = parseSeatDescription(seatDescriptionText(seat));
  ASSERT_TRUE(again.ok()) << again.error().text();
  // The two seats are compared through their written text, so this covers what the description can
  // express.
  EXPECT_EQ(seatDescriptionText(*again), seatDescriptionText(seat));
  resetSeat();
}

// ---- timeline ----

constexpr std::string_view kTimelineSeat = R"({
  "endpoints": [{"id": "spk", "flow": 0, "name": "Speakers"}, {"id": "mic", "flow": 1, "name": "Mic"}],
  "defaults": {"output/console": "spk", "output/multimedia": "spk", "output/communications": "spk"},
  "timeline": [
    {"at_ms": 9000, "remove_endpoints": ["hs"]},
    {"at_ms": 5000, "add_endpoints": [{"id": "hs", "flow": 0, "name": "Headset", "instance_id": "USB\\VID_1&PID_2"}],
     "device_tree": {"USB\\VID_1&PID_2": "USB\\ROOT"},
     "defaults": {"output/console": "hs", "output/multimedia": "hs"}}
  ]})";

TEST(SeatTimeline, StepsArriveOnTheSeatClockWithTheirNotifications) {
  // The clock is set to zero before the seat is installed, so that real time passing during the
  // test cannot trigger a step.
  setSeatTimelineMillisForTesting(0);
  resetSeat(seatFrom(kTimelineSeat));
  ASSERT_EQ(coInitializeApartment(), kS_OK);
  RecordingSink sink;
  std::unique_ptr<AudioDeviceEnumerator> en;
  ASSERT_EQ(createDeviceEnumerator(en), kS_OK);
  ASSERT_EQ(en->registerNotifications(&sink), kS_OK);

  // One millisecond before the first step. The description lists the 9000 step first, so the steps
  // must be ordered by time and not by position.
  setSeatTimelineMillisForTesting(4999);
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "spk");
  EXPECT_TRUE(sink.events.empty());

  setSeatTimelineMillisForTesting(5000);
  // A step applies at its at_ms, not just after it.
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), "hs");
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleCommunications), "spk");
  // The device is announced before the defaults that name it, so a listener can already resolve
  // the id. Communications stayed on spk and raises no event.
  EXPECT_THAT(sink.events, ElementsAre("added hs", "default 0 0 hs", "default 0 1 hs"));
  EXPECT_EQ(withSeat([](Seat& s) { return s.deviceTree["USB\\VID_1&PID_2"]; }), "USB\\ROOT");

  sink.events.clear();
  setSeatTimelineMillisForTesting(20000);
  // Removing the endpoint clears the defaults that named it and does not fall back to spk. The
  // notifications below therefore carry an empty id, for the two roles that were on hs.
  EXPECT_EQ(readDefault(kEDataFlowRender, kERoleConsole), kNotFound);
  EXPECT_THAT(sink.events, ElementsAre("removed hs", "default 0 0 ", "default 0 1 "));
  // Steps leave the list once applied, so only pending ones can be written back.
  EXPECT_TRUE(withSeat([](Seat& s) { return s.timeline.empty(); }));

  EXPECT_EQ(en->unregisterNotifications(&sink), kS_OK);
  en.reset();
  coUninitialize();
  // Lets go of the fixed time; otherwise it would stay in force for the tests that run afterwards.
  setSeatTimelineMillisForTesting(std::nullopt);
  resetSeat(Seat{});
}

TEST(SeatTimeline, PendingStepsAreWrittenBackAndBadStepsRejected) {
  Seat seat = seatFrom(kTimelineSeat);
  ASSERT_EQ(seat.timeline.size(), 2u);
  EXPECT_EQ(seat.timeline[0].atMs, 5000);  // in time order
  // The steps pass through the written text once, so the checks below cover both the writer and
  // the parser, nested endpoints and defaults included.
  Seat again = seatFrom(seatDescriptionText(seat));
  ASSERT_EQ(again.timeline.size(), 2u);
  EXPECT_EQ(again.timeline[0].addEndpoints[0].id, "hs");
  EXPECT_EQ(again.timeline[0].defaults["output/multimedia"], "hs");
  EXPECT_EQ(again.timeline[1].removeEndpoints, std::vector<std::string>{"hs"});

  // A missing and a negative at_ms share one message. The "ghost" row is refused because that
  // endpoint is not known, whereas kTimelineSeat may set "hs" as a default in the very step that
  // adds it.
  struct Row {
    const char* json;
    const char* message;
  } rows[] = {
      {R"({"timeline": {}})", "timeline must be an array"},
      {R"({"timeline": [{"add_endpoints": []}]})", "timeline[0].at_ms must be"},
      {R"({"timeline": [{"at_ms": -1}]})", "timeline[0].at_ms must be"},
      {R"({"timeline": [{"at_ms": 1, "defaults": {"output/console": "ghost"}}]})", "names no output endpoint"},
      {R"({"timeline": [{"at_ms": 1, "defaults": {"speaker": ""}}]})", "is no default key"},
      {R"({"timeline": [{"at_ms": 1, "remove_endpoints": [3]}]})", "remove_endpoints must be"},
  };
  for (const Row& r : rows) {
    Result<Seat> s = parseSeatDescription(r.json);
    // Fatal for the same reason as in the table of the description test: error() is read next.
    ASSERT_FALSE(s.ok()) << r.json;
    EXPECT_THAT(s.error().text(), HasSubstr(r.message)) << r.json;
  }
}

}  // namespace
}  // namespace tonvari::sim
