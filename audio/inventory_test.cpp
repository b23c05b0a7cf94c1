/*
 * Tests the endpoint inventory in two layers. The plain tests hand made-up devices, ids and a fake
 * property store straight to the text, pairing and property functions. The Scan tests load a
 * simulated seat of endpoints, device-tree links, defaults and faults, run the inventory's
 * functions against it, and then check the results, the calls the seat recorded and the log.
 * resetSeat must come before the call under test, because it also starts a fresh call list. The
 * scan observer reports through one shared record, which the fixture clears before each test.
 */
#include "audio/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "audio/signatures.h"
#include "audio/test_devices.h"
#include "core/records.h"
#include "core/test_support.h"
#include "platform/sim/seat.h"
#include "support/format.h"

namespace tonvari::audio {
namespace {

using platform::AudioPropertyKey;
using testing::input;
using testing::output;

// Each pair is an input and its normalised form. In the first, the run " (" becomes one space, the
// dot in "7.1" becomes another, and the closing bracket vanishes because no kept character follows
// it, which gives "gamer 7 1 audio".
TEST(Inventory, NormalizeDeviceText) {
  const std::pair<std::string, std::string> cases[] = {
      {"Headset Earphone (Gamer 7.1 Audio)", "headset earphone gamer 7 1 audio"},
      {"Speakers (Realtek(R) Audio)", "speakers realtek r audio"},
      {"  --(USB)--  ", "usb"},
      {"헤드셋 (로지텍 G Pro)", "헤드셋 로지텍 g pro"},
      {"ÄÖÜ Straße", "äöü straße"},
      {"ΣΑΣ", "σασ"},  // simple mapping: no final sigma
      {"a\t\r\nb", "a b"},
      {"①②½ 3", "3"},  // digits that are not decimal digits are separators
      {"x\xff"
       "y",
       "x y"},  // invalid bytes are separators
      {"", ""},
      {"()", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizeDeviceText(in), want) << in;
}

// The key holds the name and then the adapter, so an adapter that Windows repeats in brackets
// appears twice. "Speakers (USB Audio Device)" with "USB Audio Device" loses only "speakers", and
// the microphone loses only "microphone", so both end up with the same key.
TEST(Inventory, ProductKey) {
  EXPECT_EQ(deviceProductKey(output("", "Speakers (USB Audio Device)", "USB Audio Device", 1)),
            "usb audio device usb audio device");
  EXPECT_EQ(deviceProductKey(input("", "Microphone (USB Audio Device)", "USB Audio Device", 4)),
            "usb audio device usb audio device");
  // Role words go only as whole words.
  EXPECT_EQ(deviceProductKey(output("", "Headsets Mics", "마이크 스피커 헤드셋 헤드폰 이어폰", 1)), "headsets mics");
  // A device described by nothing but role words has an empty key. The Pairing test relies on such
  // keys matching nothing.
  EXPECT_EQ(deviceProductKey(output("", "Speaker Headphone", "Microphone", 1)), "");
}

// "Headset Earphone" is how Windows names a USB headset's output: the role
// words leave the product, so output and microphone pair by name alone, as
// when the device tree could not be read. Products of usb.ids.
TEST(Inventory, EarphoneIsARoleWord) {
  // Three of these products contain "Headset" themselves. The word is removed from every endpoint
  // alike, so "USB Headset H540" gives "usb h540 usb h540" for outputs and microphone.
  for (const char* product :
       {"USB Headset H540", "Blackwire C3220 Headset", "Jabra EVOLVE 65", "LifeChat LX-3000 Headset"}) {
    SCOPED_TRACE(product);
    const std::string p = product;
    std::vector<AudioDevice> devices = {output("o", "Headset Earphone (" + p + ")", p, 5, true),
                                        output("e", "Earphones (" + p + ")", p, 3, true),
                                        input("i", "Headset Microphone (" + p + ")", p, 5, true)};
    EXPECT_EQ(deviceProductKey(devices[0]), deviceProductKey(devices[2]));
    EXPECT_EQ(deviceProductKey(devices[1]), deviceProductKey(devices[2]));
    // No physical id is set on these devices, so only the product key can match. Pairing is not
    // one to one: both outputs get HasPeerInput from the single microphone.
    pairPhysicalEndpoints(devices);
    EXPECT_TRUE(devices[0].HasPeerInput);
    EXPECT_TRUE(devices[1].HasPeerInput);
    EXPECT_TRUE(devices[2].HasPeerOutput);
  }
  // Korean Windows' "헤드셋 이어폰" and "헤드셋 마이크".
  EXPECT_EQ(deviceProductKey(output("", "헤드셋 이어폰 (G435 Gaming Headset)", "G435 Gaming Headset", 5)),
            deviceProductKey(input("", "헤드셋 마이크 (G435 Gaming Headset)", "G435 Gaming Headset", 5)));
}

// Both parts are required, and whatever follows the four characters of each is dropped, such as
// "&mi_00" in the second case. The VEN_ and DEV_ numbers of an HDAUDIO id do not count as a USB
// model.
TEST(Inventory, UsbModelFromId) {
  const std::pair<std::string, std::string> cases[] = {
      {"USB\\VID_1B1C&PID_0A51\\8&2E4B", "VID_1B1C&PID_0A51"},
      {"usb\\vid_046d&pid_0a8f&mi_00\\7&1", "VID_046D&PID_0A8F"},
      {"HID\\PID_0A51&VID_1B1C", "VID_1B1C&PID_0A51"},  // order in the id does not matter
      {"USB\\VID_1B1C&PID_0A5", ""},                    // fewer than 8 characters after PID_
      {"USB\\VID_1B1C", ""},
      {"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897", ""},
      {"", ""},
  };
  for (const auto& [id, model] : cases) EXPECT_EQ(usbModelFromID(id), model) << id;
}

// Covers the two ways to pair, by USB node and by product key, and the rules that forbid a pair
// although one of them matches.
TEST(Inventory, Pairing) {
  struct Case {
    const char* what;
    std::vector<AudioDevice> devices;
    // Runs parallel to devices: entry i holds the flags expected on device i, so both lists must
    // have the same length and order.
    std::vector<std::pair<bool, bool>> peers;  // (HasPeerInput, HasPeerOutput) per device
  };
  // Works on its own copy of the device and returns it with the physical id set, so it can wrap
  // output() and input() inside the table.
  auto physical = [](AudioDevice d, std::string p) {
    d.USBPhysical = std::move(p);
    return d;
  };
  // The cases isolate one rule each. In the first, the names and adapters differ, so only the
  // shared node can pair them. The loopback case shares the node USB\X, so it would pair as well
  // if loopback inputs were not left out.
  const Case cases[] = {
      {"same USB node, different names",
       {physical(output("o", "Headphones (A)", "A", 3, true), "USB\\VID_1&PID_2\\X"),
        physical(input("i", "Mic (B)", "B", 4, true), "USB\\VID_1&PID_2\\X")},
       {{true, false}, {false, true}}},
      {"USB node compared exactly",
       {physical(output("o", "Headphones (A)", "A", 3, true), "USB\\X"),
        physical(input("i", "Mic (B)", "B", 4, true), "usb\\x")},
       {{false, false}, {false, false}}},
      {"same product key",
       {output("o", "Speakers (USB Audio Device)", "USB Audio Device", 1),
        input("i", "Microphone (USB Audio Device)", "USB Audio Device", 4)},
       {{true, false}, {false, true}}},
      {"empty product keys never pair",
       {output("o", "Speakers", "", 1), input("i", "Microphone", "", 4)},
       {{false, false}, {false, false}}},
      {"same flow never pairs",
       {output("a", "Speakers (X)", "X", 1), output("b", "Speakers (X)", "X", 1)},
       {{false, false}, {false, false}}},
      {"a loopback input is no device's microphone",
       {physical(output("o", "Speakers (SB X-Fi Surround 5.1 Pro)", "SB X-Fi Surround 5.1 Pro", 1, true), "USB\\X"),
        physical(input("i", "What U Hear (SB X-Fi Surround 5.1 Pro)", "SB X-Fi Surround 5.1 Pro", 10, true), "USB\\X")},
       {{false, false}, {false, false}}},
      {"one output, two inputs",
       {output("o", "Speakers (X)", "X", 1), input("i1", "Mic (X)", "X", 4), input("i2", "Other", "Y", 4)},
       {{true, false}, {false, true}, {false, false}}},
  };
  // The case is copied because pairPhysicalEndpoints writes its flags into the vector, while the
  // table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    pairPhysicalEndpoints(c.devices);
    for (size_t i = 0; i < c.devices.size(); ++i) {
      EXPECT_EQ(c.devices[i].HasPeerInput, c.peers[i].first) << i;
      EXPECT_EQ(c.devices[i].HasPeerOutput, c.peers[i].second) << i;
    }
  }
}

// A property store with one prepared value per key and one result code for all reads. It lets the
// two property readers be tested without a seat or a scan.
class FakeStore : public platform::AudioPropertyStore {
 public:
  std::map<AudioPropertyKey, platform::AudioPropertyValue> values;
  platform::HResult failWith = platform::kS_OK;
  platform::HResult getValue(AudioPropertyKey key, platform::AudioPropertyValue& out) override {
    auto it = values.find(key);
    // The value is handed out even when failWith is an error. A reader that ignored the result
    // code would therefore return it, and the "failed read" case would catch that. For an unknown
    // key, out stays as the caller passed it.
    if (it != values.end()) out = it->second;
    return failWith;
  }
};

// Each case is read both as text and as a number, and at most one of the two may succeed. This
// pins down that the type tag decides, not whichever field happens to be filled.
TEST(Inventory, PropertyVariantTypes) {
  const AudioPropertyKey name = AudioPropertyKey::deviceFriendlyName;
  const AudioPropertyKey ff = AudioPropertyKey::endpointFormFactor;
  struct Case {
    const char* what;
    // The initialisers give the type tag, the text, the unsigned number and the signed number, in
    // that order. VT_UI4 takes its 5 from the third place, VT_I4 its 3 from the fourth.
    platform::AudioPropertyValue value;
    platform::HResult hr;
    std::string text;
    // An absent number differs from zero, so a missing property is expected as nullopt.
    std::optional<uint32_t> number;
  };
  const Case cases[] = {
      {"VT_LPWSTR", {platform::kVT_LPWSTR, "Speakers", 0, 0}, platform::kS_OK, "Speakers", std::nullopt},
      {"VT_UI4", {platform::kVT_UI4, "", 5, 0}, platform::kS_OK, "", 5u},
      {"VT_I4", {platform::kVT_I4, "", 0, 3}, platform::kS_OK, "", 3u},
      {"VT_I4 negative keeps its bits", {platform::kVT_I4, "", 0, -1}, platform::kS_OK, "", 0xFFFFFFFFu},
      {"VT_EMPTY", {platform::kVT_EMPTY, "", 0, 0}, platform::kS_OK, "", std::nullopt},
      {"VT_BSTR text is not text", {8, "Speakers", 0, 0}, platform::kS_OK, "", std::nullopt},
      {"VT_UI2 number is not a number", {18, "", 4, 0}, platform::kS_OK, "", std::nullopt},
      {"failed read", {platform::kVT_LPWSTR, "Speakers", 7, 7}, platform::kE_FAIL, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStore store;
    // The same value is stored under both keys, so a text value also has to be refused by
    // propUint32 and a number by propString.
    store.values[name] = c.value;
    store.values[ff] = c.value;
    store.failWith = c.hr;
    EXPECT_EQ(propString(store, name), c.text);
    EXPECT_EQ(propUint32(store, ff), c.number);
  }
}

// ---- scans of the simulated seat ----

constexpr const char* kHeadsetParent = "USB\\VID_046D&PID_0ACB\\2146MH00A1B2";
// The output and microphone interfaces differ in MI_00 and MI_03 and in the end of the id. Their
// own ids never match, so a common physical id can only come from walking up to kHeadsetParent.
constexpr const char* kHeadsetOutNode = "USB\\VID_046D&PID_0ACB&MI_00\\7&1A2B3C4D&0&0000";
constexpr const char* kHeadsetMicNode = "USB\\VID_046D&PID_0ACB&MI_03\\7&1A2B3C4D&0&0003";
// Carries no VID_ or PID_, so it ends a chain without offering an identity of its own.
constexpr const char* kRootHub = "USB\\ROOT_HUB30\\4&2C5E3A1&0&0";
// Shared by both onboard endpoints. It is not a USB node, so they have to pair by product key.
constexpr const char* kRealtekNode = "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F3A1B7C&0&0001";

// Flow is 0 for an output and 1 for an input. The property types and the endpoint state keep their
// SimEndpoint defaults, and tests that need others change them afterwards.
sim::SimEndpoint simEndpoint(std::string id, int flow, std::string name, std::string iface, std::string instance,
                             uint32_t formFactor) {
  sim::SimEndpoint e;
  e.id = std::move(id);
  e.flow = flow;
  e.name = std::move(name);
  e.interfaceName = std::move(iface);
  e.instanceId = std::move(instance);
  e.formFactor = formFactor;
  return e;
}

// Onboard speakers and microphone, a USB headset whose output and microphone
// are interfaces of one composite node, and a disabled output. The list mixes
// the flows to show that outputs come first.
sim::Seat headsetSeat() {
  sim::Seat seat;
  seat.endpoints = {
      simEndpoint("hs-in", 1, "마이크 (G435 Gaming Headset)", "G435 Gaming Headset", kHeadsetMicNode, 4),
      simEndpoint("rt-out", 0, "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekNode, 1),
      simEndpoint("hs-out", 0, "헤드셋 (G435 Gaming Headset)", "G435 Gaming Headset", kHeadsetOutNode, 5),
      simEndpoint("rt-in", 1, "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekNode, 4),
      simEndpoint("off", 0, "Speakers (Old)", "Old", "", 1),
  };
  // Reaches the disabled output by position, so "off" has to stay last in the list above.
  seat.endpoints.back().state = platform::kDeviceStateDisabled;
  // Each entry maps a node to its parent. Both headset interfaces lead to the same composite node,
  // which hangs under the root hub.
  seat.deviceTree = {{kHeadsetOutNode, kHeadsetParent}, {kHeadsetMicNode, kHeadsetParent}, {kHeadsetParent, kRootHub}};
  // Keys are flow and role. Only the two console defaults are set; the other roles have no
  // endpoint in this seat.
  seat.defaults = {{"output/console", "rt-out"}, {"input/console", "rt-in"}};
  return seat;
}

// What the scan handed to its observer.
struct ObservedScan {
  // Counted rather than flagged, so a scan that notified its observer twice would be noticed.
  int calls = 0;
  size_t devices = 0;
  DefaultsSnapshot defaults;
};
// ScanObserver is a plain function pointer and cannot carry a capture, so recordScan has to leave
// its findings in a namespace-level variable.
ObservedScan observed;
void recordScan(const std::vector<AudioDevice>& devices, const DefaultsSnapshot& defaults) {
  observed.calls++;
  observed.devices = devices.size();
  observed.defaults = defaults;
}

// Installs the observer around each test and offers the checks that scan tests share: the recorded
// calls and the balance of COM objects.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    observed = {};
    setScanObserver(&recordScan);
  }
  // The observer is process-wide state. Left installed, it would go on being called by scans in
  // tests that do not use this fixture.
  void TearDown() override { setScanObserver(nullptr); }
  static std::vector<std::string> calls() {
    // Returns a copy, so the list can be examined after the seat has been changed or reset.
    return sim::withSeat([](sim::Seat& s) { return s.calls; });
  }
  // Both counters must return to zero after a scan, whether it succeeded or failed: each audio
  // object released, and each successful COM initialisation matched by one CoUninitialize.
  static void expectEverythingReleased() {
    sim::withSeat([](sim::Seat& s) {
      EXPECT_EQ(s.liveAudioObjects, 0);
      EXPECT_EQ(s.comInitializations, 0);
    });
  }
  // Gives the test a log to read. Tests that check log lines open it through logPath().
  core::testing::LogFixture log_;
};

// Follows one full scan of headsetSeat. The seat lists hs-in, rt-out, hs-out, rt-in and off; the
// scan must give rt-out, hs-out, hs-in, rt-in, which keeps the seat's order within each flow and
// drops the disabled output.
TEST_F(Scan, ListsOutputsThenInputsWithUsbIdentityAndPeers) {
  sim::resetSeat(headsetSeat());
  const TimedScanResult scan = enumerateAudioDevicesTimed();
  ASSERT_TRUE(scan.Err.ok()) << scan.Err.text();
  // An ASSERT, because the references below index four devices and would be invalid on a shorter
  // list.
  ASSERT_EQ(scan.Devices.size(), 4u);
  const AudioDevice& rtOut = scan.Devices[0];
  const AudioDevice& hsOut = scan.Devices[1];
  const AudioDevice& hsIn = scan.Devices[2];
  const AudioDevice& rtIn = scan.Devices[3];
  EXPECT_EQ(rtOut.ID, "rt-out");
  EXPECT_EQ(hsOut.ID, "hs-out");
  EXPECT_EQ(hsIn.ID, "hs-in");
  EXPECT_EQ(rtIn.ID, "rt-in");

  EXPECT_EQ(hsOut.Name, "헤드셋 (G435 Gaming Headset)");
  EXPECT_EQ(hsOut.InterfaceName, "G435 Gaming Headset");
  EXPECT_EQ(hsOut.InstanceID, kHeadsetOutNode);
  EXPECT_EQ(hsOut.Flow, 0);
  EXPECT_EQ(hsOut.FormFactor, 5u);
  for (const AudioDevice* d : {&hsOut, &hsIn}) {
    EXPECT_TRUE(d->IsUSB);
    EXPECT_EQ(d->USBModel, "VID_046D&PID_0ACB");
    EXPECT_EQ(d->USBPhysical, kHeadsetParent);  // the composite node, not the interface
  }
  EXPECT_TRUE(hsOut.HasPeerInput);
  EXPECT_TRUE(hsIn.HasPeerOutput);

  EXPECT_FALSE(rtOut.IsUSB);
  EXPECT_EQ(rtOut.USBModel, "");
  EXPECT_EQ(rtOut.USBPhysical, "");
  EXPECT_TRUE(rtOut.HasPeerInput);  // same product key as the Realtek microphone
  EXPECT_TRUE(rtIn.HasPeerOutput);
  EXPECT_EQ(scan.Timings.Classify.count(), 0);
  // Enumerate spans the whole scan and the other two are parts of it, so it can never be less than
  // their sum.
  EXPECT_GE(scan.Timings.Enumerate, scan.Timings.PropertyRead + scan.Timings.USBAncestry);

  expectEverythingReleased();
  const std::vector<std::string> c = calls();
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c.front(), "CoInitializeEx");
  // The enumerator has to be released while COM is still initialised, so its release comes
  // directly before CoUninitialize.
  EXPECT_EQ(c[c.size() - 2], "Release IMMDeviceEnumerator");
  EXPECT_EQ(c.back(), "CoUninitialize");

  // The scan hands back the six defaults and gives its observer the list and them.
  ASSERT_EQ(scan.Defaults.size(), 6u);
  // The snapshot holds endpoint keys, so the expected ids go through audioEndpointKey first. It
  // has all six entries although the seat sets just two defaults.
  EXPECT_EQ(scan.Defaults.at("output/console"), core::audioEndpointKey("rt-out"));
  EXPECT_EQ(scan.Defaults.at("input/console"), core::audioEndpointKey("rt-in"));
  EXPECT_EQ(observed.calls, 1);
  EXPECT_EQ(observed.devices, 4u);
  EXPECT_EQ(observed.defaults, scan.Defaults);
}

// Pins the exact sequence of platform calls for one input, so that a changed order or an extra
// read shows up here.
TEST_F(Scan, OneEndpointCallOrder) {
  sim::Seat seat;
  // The instance id X\1 is in no device tree, so the walk stops after its first call and adds just
  // one CM_ entry to the sequence.
  seat.endpoints = {simEndpoint("e1", 1, "Mic", "Adapter", "X\\1", 4)};
  sim::resetSeat(seat);
  ASSERT_EQ(enumerateAudioDevicesTimed().Devices.size(), 1u);
  const std::vector<std::string> c = calls();
  // The first 18 calls are two to start COM and the enumerator, three for the empty output flow,
  // and thirteen for the input flow with its one endpoint.
  const std::vector<std::string> scanPart(c.begin(), c.begin() + 18);
  // The property store and the device are released before the device-tree lookup starts, which
  // needs only the instance id already read. The collection is held until its last endpoint is
  // done.
  EXPECT_EQ(scanPart, (std::vector<std::string>{
                          "CoInitializeEx",
                          "CoCreateInstance(MMDeviceEnumerator)",
                          "EnumAudioEndpoints 0",
                          "GetCount 0",
                          "Release IMMDeviceCollection 0",
                          "EnumAudioEndpoints 1",
                          "GetCount 1",
                          "Item 1 0",
                          "GetId e1",
                          "OpenPropertyStore e1",
                          "GetValue e1 PKEY_Device_FriendlyName",
                          "GetValue e1 PKEY_DeviceInterface_FriendlyName",
                          "GetValue e1 PKEY_Device_InstanceId",
                          "GetValue e1 PKEY_AudioEndpoint_FormFactor",
                          "Release IPropertyStore e1",
                          "Release IMMDevice e1",
                          "CM_Locate_DevNodeW X\\1",
                          "Release IMMDeviceCollection 1",
                      }));
  // Then the six defaults through the same enumerator, its release, and COM.
  EXPECT_EQ(c[18], "GetDefaultAudioEndpoint 0 0");
  EXPECT_EQ(c[c.size() - 2], "Release IMMDeviceEnumerator");
  EXPECT_EQ(c.back(), "CoUninitialize");
  expectEverythingReleased();
}

// Checks how the scan turns raw properties into a name, form factor and USB flag, above all when a
// property is missing or has the wrong type. The endpoint stays in the list in every case; an
// unusable form factor becomes 10.
TEST_F(Scan, EndpointProperties) {
  struct Case {
    const char* what;
    sim::SimEndpoint e;
    std::string name;
    uint32_t formFactor;
    bool usb;
  };
  // Takes the endpoint by value, so each case starts from an untouched base and shows the effect
  // of its own change alone.
  auto with = [](sim::SimEndpoint e, auto change) {
    change(e);
    return e;
  };
  // Nothing in this name, adapter or instance id mentions USB, so a true IsUSB can only come from
  // what a case changes.
  const sim::SimEndpoint base = simEndpoint("e", 0, "Speakers (Generic)", "Generic", "HDAUDIO\\FUNC_01\\1", 1);
  const Case cases[] = {
      {"plain", base, "Speakers (Generic)", 1, false},
      {"no property store", with(base, [](auto& e) { e.propertyStore = false; }), "", 10, false},
      {"form factor as VT_I4",
       with(base,
            [](auto& e) {
              // A signed form factor is accepted as well: 3 arrives as 3, while the VT_UI2 case
              // below falls back to 10.
              e.formFactorVt = platform::kVT_I4;
              e.formFactor = 3;
            }),
       "Speakers (Generic)", 3, false},
      {"form factor as VT_UI2", with(base, [](auto& e) { e.formFactorVt = sim::kVT_UI2; }), "Speakers (Generic)", 10,
       false},
      {"form factor as text", with(base, [](auto& e) { e.formFactorVt = platform::kVT_LPWSTR; }), "Speakers (Generic)",
       10, false},
      {"form factor missing", with(base, [](auto& e) { e.formFactor.reset(); }), "Speakers (Generic)", 10, false},
      {"name as VT_BSTR", with(base, [](auto& e) { e.nameVt = sim::kVT_BSTR; }), "", 1, false},
      {"'USB Audio' on a non-USB bus", with(base, [](auto& e) { e.name = "Speakers (USB Audio)"; }),
       "Speakers (USB Audio)", 1, true},
      {"UAC in the adapter name", with(base, [](auto& e) { e.interfaceName = "UAC2 Device"; }), "Speakers (Generic)", 1,
       true},
      {"usb in the instance path", with(base, [](auto& e) { e.instanceId = "SWD\\MMDEVAPI\\usbaudio"; }),
       "Speakers (Generic)", 1, true},
      {"usb in an instance id of another type",
       with(base,
            [](auto& e) {
              // An id of the wrong type counts as missing, so even the text USB\X does not make
              // the endpoint a USB device.
              e.instanceIdVt = sim::kVT_BSTR;
              e.instanceId = "USB\\X";
            }),
       "Speakers (Generic)", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Seat seat;
    seat.endpoints = {c.e};
    sim::resetSeat(seat);
    const TimedScanResult scan = enumerateAudioDevicesTimed();
    ASSERT_EQ(scan.Devices.size(), 1u);
    const AudioDevice& d = scan.Devices[0];
    EXPECT_EQ(d.Name, c.name);
    EXPECT_EQ(d.FormFactor, c.formFactor);
    EXPECT_EQ(d.IsUSB, c.usb);
    // The seat has no device tree, so the model and physical id stay empty even in the cases where
    // the texts alone set IsUSB.
    EXPECT_EQ(d.USBModel, "");
    EXPECT_EQ(d.USBPhysical, "");
    expectEverythingReleased();
  }
}

// Tests the walk from an endpoint's node to the node that stands for the whole device: which node
// wins, where the walk ends, and what remains when the tree cannot be read.
TEST_F(Scan, UsbWalk) {
  const std::string mi = "USB\\VID_1111&PID_2222&MI_00\\7&1";
  const std::string composite = "USB\\VID_1111&PID_2222\\SERIAL";
  // An external hub has a VID and PID of its own. A walk that went on past the composite node
  // would take the hub for the device.
  const std::string hub = "USB\\VID_05E3&PID_0610\\6&2";
  struct Case {
    const char* what;
    std::map<std::string, std::string> tree;
    std::string start;
    std::string model, physical;
  };
  // Builds a line of nodes to test the limit of 12. In chain(13, 11), node 11 is the twelfth
  // visited and its identity is found; in chain(13, 12) it sits on the thirteenth and is never
  // reached.
  auto chain = [](int length, int modelAt) {
    // node0 -> node1 -> ... ; node `modelAt` carries a USB identity.
    std::map<std::string, std::string> tree;
    auto name = [&](int i) {
      return i == modelAt ? "USB\\VID_AAAA&PID_BBBB\\" + std::to_string(i) : "NODE\\" + std::to_string(i);
    };
    // A chain of 13 nodes needs 12 links, and the last node gets no parent.
    for (int i = 0; i + 1 < length; ++i) tree[name(i)] = name(i + 1);
    return tree;
  };
  const Case cases[] = {
      {"behind a hub: the device's own identity, not the hub's",
       {{mi, composite}, {composite, hub}, {hub, kRootHub}},
       mi,
       "VID_1111&PID_2222",
       composite},
      {"composite parent over its interface",
       {{mi, composite}, {composite, kRootHub}},
       mi,
       "VID_1111&PID_2222",
       composite},
      {"interface node when nothing else", {{mi, kRootHub}}, mi, "VID_1111&PID_2222", mi},
      {"the innermost of two interface nodes", {{mi, "USB\\VID_3333&PID_4444&MI_02\\9"}}, mi, "VID_1111&PID_2222", mi},
      {"the first device node ends the walk",
       {{composite, "USB\\VID_3333&PID_4444&MI_02\\9"}},
       composite,
       "VID_1111&PID_2222",
       composite},
      {"lower-case ids come out upper-cased",
       {{"usb\\vid_abcd&pid_12ef\\s", kRootHub}},
       "usb\\vid_abcd&pid_12ef\\s",
       "VID_ABCD&PID_12EF",
       "USB\\VID_ABCD&PID_12EF\\S"},
      {"12th node still visited", chain(13, 11), "NODE\\0", "VID_AAAA&PID_BBBB", "USB\\VID_AAAA&PID_BBBB\\11"},
      {"13th node not visited", chain(13, 12), "NODE\\0", "", ""},
      {"not in the tree", {{mi, composite}}, "USB\\VID_9999&PID_9999\\X", "", ""},
      {"no instance id", {{mi, composite}}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Seat seat;
    seat.deviceTree = c.tree;
    sim::resetSeat(seat);
    const UsbIdentity id = getUSBIdentity(c.start);
    EXPECT_EQ(id.model, c.model);
    EXPECT_EQ(id.physical, c.physical);
  }

  // Device-tree failures: a node whose id cannot be read contributes nothing;
  // a parent that cannot be found ends the walk.
  sim::Seat seat;
  seat.deviceTree = {{mi, composite}, {composite, hub}};
  // The composite node's id is unreadable, so the walk passes over it and goes on to the hub,
  // whose id is then the physical one.
  seat.faults = {{"CM_Get_Device_IDW", composite, 0x1A, std::nullopt, 0}};
  sim::resetSeat(seat);
  EXPECT_EQ(getUSBIdentity(mi).physical, hub);
  // Only the faults are replaced here. The seat is not reset, so its call list keeps growing for
  // the count at the end.
  sim::withSeat([&](sim::Seat& s) { s.faults = {{"CM_Get_Parent", mi, 0x0D, std::nullopt, 0}}; });
  // With no parent to be found, the interface node is all the walk has seen, so it serves as the
  // physical id.
  EXPECT_EQ(getUSBIdentity(mi).physical, mi);
  sim::withSeat([&](sim::Seat& s) { s.faults = {{"CM_Locate_DevNodeW", "", 0x0D, std::nullopt, 0}}; });
  EXPECT_EQ(getUSBIdentity(mi).model, "");
  EXPECT_EQ(getUSBIdentity("").model, "");
  const std::vector<std::string> c = calls();
  // The three lookups of mi are counted, the failing one included. The call with an empty id must
  // not add a fourth.
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& s) { return s.rfind("CM_Locate", 0) == 0; }),
            3);  // an empty instance id asks nothing
}

// Bluetooth endpoints sit under a Bluetooth device node, under the Bluetooth
// bus, under the radio, which is a USB device. They are not USB: the walk ends
// at the Bluetooth node, which is their physical id, so two Bluetooth devices
// never share the radio's identity. Headphones (stereo and hands-free) and two
// speakers, names as Windows gives them, behind an AX200 radio.
TEST_F(Scan, BluetoothIsNotUsb) {
  // The radio carries a VID and PID, so a walk that climbed this far would give every Bluetooth
  // endpoint the same USB identity.
  const std::string radio = "USB\\VID_8087&PID_0029\\5&2A3B4C5D&0&10";
  const std::string bus = "BTH\\MS_BTHBRB\\6&1D2E3F4A&0&1";
  struct Bt {
    const char* id;
    int flow;
    const char* name;
    uint32_t ff;
    std::string node;  // the Bluetooth device node
  };
  // The stereo and hands-free nodes of the headphones end alike but start with different services.
  // As the ids are compared whole, they count as two physical devices.
  const std::string xm4 = "VID&0002054C_PID&0D58\\7&3A1B2C3D&0&F8DF15A1B2C3_C00000000";
  const std::string a2dp = "BTHENUM\\{0000110B-0000-1000-8000-00805F9B34FB}_";
  const std::string hfp = "BTHENUM\\{0000111E-0000-1000-8000-00805F9B34FB}_";
  const Bt bts[] = {
      {"xm4-hf", 0, "헤드셋 (WH-1000XM4 Hands-Free AG Audio)", 5, hfp + xm4},
      {"xm4-st", 0, "헤드폰 (WH-1000XM4 Stereo)", 3, a2dp + xm4},
      {"color", 0, "Speakers (SoundLink Color II Stereo)", 1,
       a2dp + "VID&000205A7_PID&40FE\\7&3A1B2C3D&0&04527C1A2B3C_C00000000"},
      {"mobile", 0, "Speakers (SoundLink Wireless Mobile Stereo)", 1,
       a2dp + "VID&000205A7_PID&BC50\\7&3A1B2C3D&0&2C41A1B2C3D4_C00000000"},
      {"xm4-mic", 1, "헤드셋 (WH-1000XM4 Hands-Free AG Audio)", 5, hfp + xm4},
  };
  sim::Seat seat;
  seat.endpoints.push_back(
      simEndpoint("rt-out", 0, "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekNode, 1));
  for (const Bt& b : bts) {
    // Takes the adapter name out of the brackets. "Speakers (SoundLink Color II Stereo)" gives
    // "SoundLink Color II Stereo)", and the closing bracket is cut off when the endpoint is built.
    const std::string iface = std::string(b.name).substr(std::string(b.name).find('(') + 1);
    const std::string endpointNode = std::string("SWD\\MMDEVAPI\\{0.0.") + std::to_string(b.flow) + ".00000000}." +
                                     b.id;
    seat.endpoints.push_back(simEndpoint(b.id, b.flow, b.name, iface.substr(0, iface.size() - 1), endpointNode, b.ff));
    // The hands-free endpoints have a hands-free audio node of their own.
    if (b.node.starts_with(hfp)) {
      // The walk has to pass through this extra node and still end at the Bluetooth node above it.
      // The hands-free output and microphone both write the same two links, which does no harm.
      seat.deviceTree[endpointNode] = "BTHHFENUM\\BTHHFPAUDIO\\8&1C2D3E4F&0&97";
      seat.deviceTree["BTHHFENUM\\BTHHFPAUDIO\\8&1C2D3E4F&0&97"] = b.node;
    } else {
      seat.deviceTree[endpointNode] = b.node;
    }
    seat.deviceTree[b.node] = bus;
  }
  seat.deviceTree[bus] = radio;
  seat.deviceTree[radio] = kRootHub;
  sim::resetSeat(seat);
  const std::vector<AudioDevice> devices = enumerateAudioDevicesTimed().Devices;
  ASSERT_EQ(devices.size(), 6u);
  // Starts at 1 because the Realtek output was added first and is not in bts.
  for (size_t i = 1; i < devices.size(); ++i) {
    const AudioDevice& d = devices[i];
    SCOPED_TRACE(d.ID);
    const Bt& b = *std::find_if(std::begin(bts), std::end(bts), [&](const Bt& x) { return d.ID == x.id; });
    EXPECT_FALSE(d.IsUSB);
    EXPECT_EQ(d.USBModel, "");
    EXPECT_EQ(d.USBPhysical, b.node);
  }
  // Only the hands-free output and microphone are one device.
  for (const AudioDevice& d : devices)
    EXPECT_EQ(d.HasPeerInput || d.HasPeerOutput, d.ID.starts_with("xm4-h") || d.ID == "xm4-mic") << d.ID;
  EXPECT_TRUE(isBluetoothDeviceNode("bthenum\\{0000110b}_x"));
  EXPECT_TRUE(isBluetoothDeviceNode("BTHLEDEVICE\\{0000184E}_x"));
  EXPECT_FALSE(isBluetoothDeviceNode(radio));

  // No Bluetooth speaker is the USB speaker; the headphones play stereo.
  const DeviceMap m = classify(devices);
  // The speakers sit behind a USB radio, yet none of them may fill the USB output.
  EXPECT_FALSE(m.USB.Output);
  ASSERT_TRUE(m.Headset.Output);
  // The headphones offer two outputs. The stereo one is chosen for playback, while the microphone
  // comes from the hands-free endpoint.
  EXPECT_EQ(m.Headset.Output->ID, "xm4-st");
  ASSERT_TRUE(m.Headset.Input);
  EXPECT_EQ(m.Headset.Input->ID, "xm4-mic");

  // The headphones saved for the headset mode are found again, and no other
  // Bluetooth device passes for them once they are gone.
  Config config = defaultConfig();
  // Index 2 is xm4-st: the outputs keep the seat's order, rt-out, xm4-hf, xm4-st.
  config.Profiles["headset"].Output = signatureFromDevice("headset", devices[2]);
  EXPECT_EQ(resolveMode(devices, "headset", config).Output->ID, "xm4-st");
  std::vector<AudioDevice> without;
  for (const AudioDevice& d : devices) {
    if (!d.ID.starts_with("xm4")) without.push_back(d);
  }
  // Both speakers are still listed and are Bluetooth outputs too, but an empty result is right
  // here: playing through another device would be worse than finding none.
  EXPECT_FALSE(resolveMode(without, "headset", config).Output);
}

// A failure in one flow or endpoint costs only that part of the list. The scan carries on, leaves
// Err empty and still releases everything it opened.
TEST_F(Scan, FailuresReduceTheList) {
  struct Case {
    const char* what;
    // Names the call, the endpoint it applies to (empty for whichever comes) and the error it
    // returns. With 1u only the first matching call fails, which is the output flow, so the inputs
    // are still listed.
    sim::SimFault fault;
    std::vector<std::string> ids;
    // Whether CoUninitialize is due. When CoInitializeEx reports that the thread already uses
    // another mode, COM still works, but this call took no reference, so giving one back would
    // unbalance the thread's other user.
    bool uninitialised;
  };
  const Case cases[] = {
      {"render enumeration fails", {"EnumAudioEndpoints", "", 0x80004005u, 1u, 0}, {"hs-in", "rt-in"}, true},
      {"render count fails", {"GetCount", "", 0x80004005u, 1u, 0}, {"hs-in", "rt-in"}, true},
      {"one item fails", {"Item", "hs-out", 0x80004005u, std::nullopt, 0}, {"rt-out", "hs-in", "rt-in"}, true},
      {"one id cannot be read", {"GetId", "rt-in", 0x80004005u, std::nullopt, 0}, {"rt-out", "hs-out", "hs-in"}, true},
      {"defaults cannot be read",
       {"GetDefaultAudioEndpoint", "", 0x80070490u, std::nullopt, 0},
       {"rt-out", "hs-out", "hs-in", "rt-in"},
       true},
      {"COM already in another mode",
       {"CoInitializeEx", "", 0x80010106u, std::nullopt, 0},
       {"rt-out", "hs-out", "hs-in", "rt-in"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Seat seat = headsetSeat();
    seat.faults = {c.fault};
    sim::resetSeat(seat);
    const TimedScanResult scan = enumerateAudioDevicesTimed();
    EXPECT_TRUE(scan.Err.ok()) << scan.Err.text();
    std::vector<std::string> ids;
    for (const AudioDevice& d : scan.Devices) ids.push_back(d.ID);
    EXPECT_EQ(ids, c.ids);
    const std::vector<std::string> log = calls();
    EXPECT_EQ(std::count(log.begin(), log.end(), "CoUninitialize"), c.uninitialised ? 1 : 0);
    expectEverythingReleased();
  }

  // A property store whose values cannot be read: listed with nothing known.
  sim::Seat seat = headsetSeat();
  seat.faults = {{"GetValue", "hs-out", 0x80004005u, std::nullopt, 0}};
  sim::resetSeat(seat);
  const TimedScanResult scan = enumerateAudioDevicesTimed();
  ASSERT_EQ(scan.Devices.size(), 4u);
  EXPECT_EQ(scan.Devices[1].ID, "hs-out");
  EXPECT_EQ(scan.Devices[1].Name, "");
  EXPECT_EQ(scan.Devices[1].FormFactor, 10u);
  EXPECT_FALSE(scan.Devices[1].IsUSB);
  // Without a name, adapter or instance id, the output has neither a product key nor a USB node,
  // so it finds no peer although its microphone is listed.
  EXPECT_FALSE(scan.Devices[1].HasPeerInput);
}

// Without an enumerator there is nothing to scan, so this failure is returned to the caller. In
// the second case the text shows the code from creating the enumerator, 0x800401F0, not the
// earlier one from CoInitializeEx.
TEST_F(Scan, EnumeratorFailureIsTheOnlyError) {
  struct Case {
    sim::SimFault fault;
    const char* text;
    bool uninitialised;
  };
  const Case cases[] = {
      {{"CoCreateInstance(MMDeviceEnumerator)", "", 0x80040154u, std::nullopt, 0},
       "MMDeviceEnumerator 생성 실패 (HRESULT=0x80040154)",
       true},
      // COM could not be entered at all: creating the enumerator then fails too.
      {{"CoInitializeEx", "", 0x8000FFFFu, std::nullopt, 0},
       "MMDeviceEnumerator 생성 실패 (HRESULT=0x800401F0)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sim::Seat seat = headsetSeat();
    seat.faults = {c.fault};
    sim::resetSeat(seat);
    Result<std::vector<AudioDevice>> devices = enumerateAudioDevices();
    ASSERT_FALSE(devices.ok());
    EXPECT_EQ(devices.error().text(), c.text);
    expectEverythingReleased();
    const std::vector<std::string> log = calls();
    EXPECT_EQ(std::count(log.begin(), log.end(), "CoUninitialize"), c.uninitialised ? 1 : 0);
    const std::string line = core::testing::linesIn(log_.logPath()).back();
    // The property and device-tree times must be exactly 0, since no endpoint was reached. The
    // total time may be any number.
    EXPECT_TRUE(std::regex_match(line, std::regex("scan\\.sync enumerate_ms=\\d+ property_read_ms=0 "
                                                  "cfgmgr_usb_ancestry_ms=0 devices=0 error=.*")))
        << line;
    EXPECT_TRUE(line.ends_with(" error=" + quote(c.text))) << line;
  }
}

// A machine without endpoints is a success with an empty list, and the log line ends in an empty
// error text.
TEST_F(Scan, NoEndpoints) {
  sim::resetSeat(sim::Seat{});
  Result<std::vector<AudioDevice>> devices = enumerateAudioDevices();
  ASSERT_TRUE(devices.ok());
  EXPECT_TRUE(devices->empty());
  const std::string line = core::testing::linesIn(log_.logPath()).back();
  EXPECT_TRUE(std::regex_match(
      line, std::regex("scan\\.sync enumerate_ms=\\d+ property_read_ms=\\d+ cfgmgr_usb_ancestry_ms=\\d+ "
                       "devices=0 error=\"\"")))
      << line;
  expectEverythingReleased();
}

// Slows down one property call and one device-tree call, then checks that each is logged on its
// own and also counted in the summary line.
TEST_F(Scan, SlowPhasesAreReported) {
  sim::Seat seat;
  // The quotes in the name and the backslashes in the id are there to show that logged texts are
  // escaped.
  seat.endpoints = {simEndpoint("m", 1, "Mic \"A\"", "A", "USB\\VID_1111&PID_2222\\S", 4)};
  seat.deviceTree = {{"USB\\VID_1111&PID_2222\\S", kRootHub}};
  // 260 ms leaves a little room above the 250 that the checks below ask for. The endpoint's own
  // node is already the device node, so a single id read takes the delay.
  seat.slowMs = {{"OpenPropertyStore", 260}, {"CM_Get_Device_IDW", 260}};
  sim::resetSeat(seat);
  Result<std::vector<AudioDevice>> devices = enumerateAudioDevices();
  ASSERT_TRUE(devices.ok());
  std::vector<std::string> slow;
  for (const std::string& l : core::testing::linesIn(log_.logPath())) {
    // Keeps the slow entries and the summary in log order, so the indices below are the property
    // read, the device-tree walk and scan.sync.
    if (l.find(" slow ") != std::string::npos || l.rfind("scan.sync", 0) == 0) slow.push_back(l);
  }
  ASSERT_EQ(slow.size(), 3u);
  // Returns -1 when the key is not in the line, which fails the comparisons below instead of
  // passing unnoticed.
  auto millis = [](const std::string& line, const char* key) {
    std::smatch m;
    return std::regex_search(line, m, std::regex(std::string(key) + "=(\\d+)")) ? std::stoll(m[1]) : -1;
  };
  const std::string tail = " flow=1 name=\"Mic \\\"A\\\"\" instance=\"USB\\\\VID_1111&PID_2222\\\\S\"";
  EXPECT_EQ(slow[0].rfind("scan.property slow duration_ms=", 0), 0u);
  EXPECT_EQ(slow[1].rfind("scan.cfgmgr slow duration_ms=", 0), 0u);
  EXPECT_GE(millis(slow[0], "duration_ms"), 250);
  EXPECT_GE(millis(slow[1], "duration_ms"), 250);
  // Compares from " flow=" to the end of the line, because the duration before it changes from run
  // to run.
  EXPECT_EQ(slow[0].substr(slow[0].find(" flow=")), tail);
  EXPECT_EQ(slow[1].substr(slow[1].find(" flow=")), tail);
  EXPECT_GE(millis(slow[2], "property_read_ms"), 250);
  EXPECT_GE(millis(slow[2], "cfgmgr_usb_ancestry_ms"), 250);
  // The two delays happen one after the other within the scan, so the total is at least 250 + 250.
  EXPECT_GE(millis(slow[2], "enumerate_ms"), 500);
  EXPECT_TRUE(slow[2].ends_with(" devices=1 error=\"\"")) << slow[2];
}

}  // namespace
}  // namespace tonvari::audio
