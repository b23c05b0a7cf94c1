// The Core Audio backend against Wine's Core Audio, with PulseAudio null
// devices as the sound hardware (tests/wine/pulse_seat.pa), and without any
// sound server (the NoSoundServer tests, run separately).

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <propidl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/win32/audio_win32.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {
namespace {

using win32::toWide;

// The tests find endpoints by these names, and named() compares whole strings, so each must equal
// the name of a null device in the sound seat exactly. Two of them mix Korean and ASCII, which
// also puts the UTF-8 conversion of property texts to the test.
constexpr const char* kSpeakers = "Speakers (Realtek(R) Audio)";
constexpr const char* kHeadset = "헤드셋 (G435 Wireless Gaming Headset)";
constexpr const char* kMicrophone = "마이크 (Realtek(R) Audio)";

// One endpoint as list() read it. The properties keep their vt beside the value, so a test can
// tell an absent property (kVT_EMPTY) from an empty text.
struct Listed {
  std::string id;
  AudioPropertyValue name, interfaceName, instanceId, formFactor;
};

// COM for the test's thread and one enumerator.
class CoreAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    const HResult init = coInitializeApartment();
    // kS_FALSE means COM was already initialized on this thread. It is a success too and needs its
    // own coUninitialize(), so both codes pass.
    ASSERT_TRUE(init == kS_OK || init == kS_FALSE) << std::hex << init;
    ASSERT_EQ(createDeviceEnumerator(enumerator_), kS_OK);
    ASSERT_NE(enumerator_, nullptr);
  }
  void TearDown() override {
    // The enumerator is a COM object and has to be released while COM is still up, hence before
    // coUninitialize(). Left to the fixture's destructor, it would be released too late.
    enumerator_.reset();
    coUninitialize();
  }

  // Reads every active endpoint of one flow into plain values, so no COM object outlives the call.
  // The checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a function
  // that returns a value; the null tests after them keep a failed step from being dereferenced.
  std::vector<Listed> list(int flow) {
    std::vector<Listed> out;
    std::unique_ptr<AudioEndpointCollection> collection;
    EXPECT_EQ(enumerator_->enumActiveEndpoints(flow, collection), kS_OK);
    if (collection == nullptr) return out;
    uint32_t count = 0;
    EXPECT_EQ(collection->getCount(count), kS_OK);
    for (uint32_t i = 0; i < count; ++i) {
      std::unique_ptr<AudioEndpoint> endpoint;
      EXPECT_EQ(collection->item(i, endpoint), kS_OK);
      if (endpoint == nullptr) continue;
      Listed l;
      EXPECT_EQ(endpoint->getId(l.id), kS_OK);
      std::unique_ptr<AudioPropertyStore> store;
      EXPECT_EQ(endpoint->openPropertyStore(store), kS_OK);
      // Without a store the endpoint is still listed, with its id and four default property
      // values, and the failure is already recorded by the line before.
      if (store != nullptr) {
        EXPECT_EQ(store->getValue(AudioPropertyKey::deviceFriendlyName, l.name), kS_OK);
        EXPECT_EQ(store->getValue(AudioPropertyKey::deviceInterfaceFriendlyName, l.interfaceName), kS_OK);
        EXPECT_EQ(store->getValue(AudioPropertyKey::deviceInstanceId, l.instanceId), kS_OK);
        EXPECT_EQ(store->getValue(AudioPropertyKey::endpointFormFactor, l.formFactor), kS_OK);
      }
      out.push_back(std::move(l));
    }
    return out;
  }

  // The endpoint of `list` with that friendly name (a copy: lists are often
  // temporaries).
  static std::optional<Listed> named(const std::vector<Listed>& list, const std::string& name) {
    for (const Listed& l : list) {
      if (l.name.text == name) return l;
    }
    return std::nullopt;
  }

  // Gives the id of the default endpoint, or "" when there is none. The result code goes to `hr`
  // if the caller asks for it and is not checked here, because the tests without a sound server
  // expect a failure.
  std::string defaultId(int flow, int role, HResult* hr = nullptr) {
    std::unique_ptr<AudioEndpoint> endpoint;
    const HResult r = enumerator_->getDefaultEndpoint(flow, role, endpoint);
    if (hr != nullptr) *hr = r;
    std::string id;
    if (endpoint != nullptr) {
      EXPECT_EQ(endpoint->getId(id), kS_OK);
    }
    return id;
  }

  std::unique_ptr<AudioDeviceEnumerator> enumerator_;
};

// --- with the PulseAudio seat ------------------------------------------------

using PulseSeat = CoreAudio;

TEST_F(PulseSeat, RenderEndpointsCarryTheSinkNamesAndFormFactor) {
  const std::vector<Listed> render = list(kEDataFlowRender);
  // The interface name has to equal the sink name as well: under Wine both properties carry the
  // same text, which a test written for real hardware could not assume.
  for (const char* sink : {kSpeakers, kHeadset}) {
    SCOPED_TRACE(sink);
    const std::optional<Listed> l = named(render, sink);
    ASSERT_TRUE(l.has_value());
    EXPECT_FALSE(l->id.empty());
    EXPECT_EQ(l->name.vt, kVT_LPWSTR);
    EXPECT_EQ(l->interfaceName.vt, kVT_LPWSTR);
    EXPECT_EQ(l->interfaceName.text, sink);
    EXPECT_EQ(l->formFactor.vt, kVT_UI4);
    EXPECT_EQ(l->formFactor.u32, 1u);  // Speakers, for every render endpoint under Wine
    // Wine has no device instance behind its endpoints.
    EXPECT_EQ(l->instanceId.vt, kVT_EMPTY);
  }
  // Compares the ids because the names differ by construction: two endpoints sharing an id would
  // make getDevice() ambiguous.
  EXPECT_NE(named(render, kSpeakers).value().id, named(render, kHeadset).value().id);
  // No input is listed among the outputs.
  EXPECT_FALSE(named(render, kMicrophone).has_value());
}

TEST_F(PulseSeat, CaptureEndpointsListTheSourceAsMicrophone) {
  const std::vector<Listed> capture = list(kEDataFlowCapture);
  const std::optional<Listed> mic = named(capture, kMicrophone);
  ASSERT_TRUE(mic.has_value());
  EXPECT_EQ(mic->formFactor.vt, kVT_UI4);
  EXPECT_EQ(mic->formFactor.u32, 4u);  // Microphone
  // PulseAudio gives each sink a monitor source, which shows up among the inputs. Its form factor,
  // 2 against the microphone's 4, is what tells it from a real input here.
  const std::optional<Listed> monitor = named(capture, std::string("Monitor of ") + kSpeakers);
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ(monitor->formFactor.u32, 2u);  // LineLevel
}

TEST_F(PulseSeat, GetDeviceFindsAListedEndpointByItsId) {
  const std::optional<Listed> headset = named(list(kEDataFlowRender), kHeadset);
  ASSERT_TRUE(headset.has_value());
  std::unique_ptr<AudioEndpoint> endpoint;
  // The id makes a full round trip: read as UTF-8 by list(), turned back into the system's form
  // for the lookup, and read again from the endpoint found. The friendly name then shows that it
  // is the same device and not merely the same id.
  ASSERT_EQ(enumerator_->getDevice(headset->id, endpoint), kS_OK);
  ASSERT_NE(endpoint, nullptr);
  std::string id;
  EXPECT_EQ(endpoint->getId(id), kS_OK);
  EXPECT_EQ(id, headset->id);
  std::unique_ptr<AudioPropertyStore> store;
  ASSERT_EQ(endpoint->openPropertyStore(store), kS_OK);
  AudioPropertyValue name;
  EXPECT_EQ(store->getValue(AudioPropertyKey::deviceFriendlyName, name), kS_OK);
  EXPECT_EQ(name.text, kHeadset);

  // Wine refuses an id it does not know as an invalid argument.
  std::unique_ptr<AudioEndpoint> none;
  EXPECT_EQ(enumerator_->getDevice("{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", none), kE_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

// Wine lists a device of its own named "PulseAudio" for each flow, which
// follows the server's default, and makes it the default of every role.
TEST_F(PulseSeat, DefaultsOfEveryRoleAreWinesOwnPulseAudioDevice) {
  const std::optional<Listed> output = named(list(kEDataFlowRender), "PulseAudio");
  const std::optional<Listed> input = named(list(kEDataFlowCapture), "PulseAudio");
  ASSERT_TRUE(output.has_value());
  ASSERT_TRUE(input.has_value());
  // Three roles for two flows make six lookups, and each has to give the id listed under
  // "PulseAudio" for its own flow.
  for (int role : {kERoleConsole, kERoleMultimedia, kERoleCommunications}) {
    SCOPED_TRACE(role);
    EXPECT_EQ(defaultId(kEDataFlowRender, role), output->id);
    EXPECT_EQ(defaultId(kEDataFlowCapture, role), input->id);
  }
}

TEST_F(PulseSeat, MuteRoundTripsWhileTheVolumeLevelCannotBeSet) {
  const std::optional<Listed> headset = named(list(kEDataFlowRender), kHeadset);
  ASSERT_TRUE(headset.has_value());
  std::unique_ptr<AudioEndpoint> endpoint;
  ASSERT_EQ(enumerator_->getDevice(headset->id, endpoint), kS_OK);
  std::unique_ptr<AudioEndpointVolume> volume;
  ASSERT_EQ(endpoint->activateEndpointVolume(volume), kS_OK);
  ASSERT_NE(volume, nullptr);

  // The order matters: true comes first and false last, so the device is left unmuted for whatever
  // runs next.
  for (bool mute : {true, false}) {
    SCOPED_TRACE(mute);
    EXPECT_EQ(volume->setMute(mute), kS_OK);
    // Starts as the opposite of the expected value, so a getMute() that reports success without
    // writing its result fails the check. For mute = true, `read` goes in as false and must come
    // back true.
    bool read = !mute;
    EXPECT_EQ(volume->getMute(read), kS_OK);
    EXPECT_EQ(read, mute);
  }
  EXPECT_EQ(volume->setMasterVolumeLevelScalar(0.35f), kE_NOTIMPL);
  // A level lies between 0 and 1, so -1 cannot be mistaken for an answer. The 1.0 read back also
  // shows that the refused 0.35 changed nothing.
  float level = -1;
  EXPECT_EQ(volume->getMasterVolumeLevelScalar(level), kS_OK);
  EXPECT_EQ(level, 1.0f);
}

TEST_F(PulseSeat, PolicyConfigurationIsNotRegistered) {
  std::unique_ptr<AudioPolicyConfig> config;
  // Only the refusal can be tested against Wine. The call through the interface itself is tested
  // with a hand-made object in the PolicyConfig test below.
  EXPECT_EQ(createPolicyConfig(config), kREGDB_E_CLASSNOTREG);
  EXPECT_EQ(config, nullptr);
}

// Records notifications from the system's thread.
class RecordingSink : public AudioNotificationSink {
 public:
  struct Default {
    int flow, role;
    std::string id;
  };

  // The state, added, removed and property notifications are dropped, so `defaults_` holds changes
  // of the default device and nothing else.
  void onDeviceStateChanged(const std::string& id, uint32_t state) override {}
  void onDeviceAdded(const std::string& id) override {}
  void onDeviceRemoved(const std::string& id) override {}
  void onDefaultDeviceChanged(int flow, int role, const std::string& id) override {
    // Runs on the system's thread while the test's thread waits or copies, so each access to
    // `defaults_` takes `mu_`.
    std::lock_guard<std::mutex> lock(mu_);
    defaults_.push_back({flow, role, id});
    changed_.notify_all();
  }
  void onPropertyValueChanged(const std::string& id, const std::string& key) override {}

  // Waits up to `wait` for the default of `flow` to become `id` for both
  // the console and the multimedia role (each has its own notification).
  bool waitForDefault(int flow, const std::string& id, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate goes through all that was recorded so far, not just the latest entry. A
    // notification that came before the wait began therefore counts, and the two roles may arrive
    // in either order and in separate wakeups.
    return changed_.wait_for(lock, wait, [&] {
      bool console = false, multimedia = false;
      for (const Default& d : defaults_) {
        // Entries of the other flow or of another id are skipped, so a console change to one sink
        // and a multimedia change to the other do not add up to a match.
        if (d.flow != flow || d.id != id) continue;
        console |= d.role == kERoleConsole;
        multimedia |= d.role == kERoleMultimedia;
      }
      return console && multimedia;
    });
  }
  std::vector<Default> defaults() {
    std::lock_guard<std::mutex> lock(mu_);
    return defaults_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Default> defaults_;
};

// Wine's own setting of the default output, the value DefaultOutput of
// HKCU\Software\Wine\Drivers\winepulse.drv, which Wine watches. Removed
// again afterwards.
class WineDefaultOutput {
 public:
  WineDefaultOutput() {
    // Opens the key, or creates it if Wine has not done so yet. KEY_SET_VALUE is enough both for
    // writing the value and for deleting it.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers\\winepulse.drv", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  ~WineDefaultOutput() {
    // Deletes the value but leaves the key, so later tests see Wine's ordinary choice of default
    // again.
    RegDeleteValueW(key_, L"DefaultOutput");
    RegCloseKey(key_);
  }
  void set(const std::string& id) {
    const std::wstring wide = toWide(id);
    // The size of a REG_SZ is in bytes and includes the closing zero. An id of 55 units gives (55
    // + 1) * 2 = 112 bytes.
    EXPECT_EQ(RegSetValueExW(key_, L"DefaultOutput", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                             static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

 private:
  HKEY key_ = nullptr;
};

TEST_F(PulseSeat, RegisteredSinkHearsOfAChangedDefaultOutput) {
  const std::vector<Listed> render = list(kEDataFlowRender);
  const std::string speakers = named(render, kSpeakers).value().id;
  const std::string headset = named(render, kHeadset).value().id;
  RecordingSink sink;
  ASSERT_EQ(enumerator_->registerNotifications(&sink), kS_OK);
  // A sink can be registered once only. The refused second call adds no registration, which is why
  // a single unregisterNotifications() below succeeds and the next one finds nothing.
  EXPECT_EQ(enumerator_->registerNotifications(&sink), kE_INVALIDARG);
  EXPECT_EQ(enumerator_->registerNotifications(nullptr), kE_POINTER);

  // Wine starts watching its setting on a thread of its own a while after
  // the registration, and reports a value only when it differs from the one
  // before: the two sinks are written in turn until a change is heard.
  std::string written;
  bool heard = false;
  std::vector<RecordingSink::Default> seen;
  {
    WineDefaultOutput setting;
    // Even attempts write the headset and odd ones the speakers, so each write differs from the
    // one before. With 20 attempts of at most 250 ms each, the loop gives up after about 5
    // seconds.
    for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
      written = attempt % 2 == 0 ? headset : speakers;
      setting.set(written);
      heard = sink.waitForDefault(kEDataFlowRender, written, std::chrono::milliseconds(250));
    }
    // Copied while the setting still exists. Its removal at the end of this block can change the
    // default once more, and that change must not reach the checks on `seen`.
    seen = sink.defaults();
    if (heard) {
      EXPECT_EQ(defaultId(kEDataFlowRender, kERoleConsole), written);
    }
  }
  // Comes before the fatal check on `heard`: the sink lives on the stack, and leaving the test
  // early would otherwise destroy it while it is still registered.
  EXPECT_EQ(enumerator_->unregisterNotifications(&sink), kS_OK);
  EXPECT_EQ(enumerator_->unregisterNotifications(&sink), kE_NOTFOUND);

  // Both roles of the output were heard, and nothing else.
  ASSERT_TRUE(heard);
  for (const RecordingSink::Default& d : seen) {
    EXPECT_EQ(d.flow, kEDataFlowRender);
    EXPECT_TRUE(d.id == headset || d.id == speakers) << d.id;
  }
}

// --- without a sound server --------------------------------------------------

using NoSoundServer = CoreAudio;

TEST_F(NoSoundServer, NothingIsListedAndThereIsNoDefault) {
  for (int flow : {kEDataFlowRender, kEDataFlowCapture}) {
    SCOPED_TRACE(flow);
    // list() also expects kS_OK from each call, so having no sound server must show as an empty
    // collection and not as an error.
    EXPECT_TRUE(list(flow).empty());
    // Starts as a success, so the kE_NOTFOUND checked below can only come from the call.
    HResult hr = kS_OK;
    EXPECT_EQ(defaultId(flow, kERoleConsole, &hr), "");
    EXPECT_EQ(hr, kE_NOTFOUND);
  }
  RecordingSink sink;
  EXPECT_EQ(enumerator_->registerNotifications(&sink), kS_OK);
  EXPECT_EQ(enumerator_->unregisterNotifications(&sink), kS_OK);
}

// --- the device tree -----------------------------------------------------------

// Wine's device tree locates no node at all (not even the root): the walk
// for a USB identity ends at its first step. The other two calls answer for
// an unknown node.
TEST(DeviceTree, WineLocatesNoNode) {
  constexpr uint32_t kCR_NO_SUCH_DEVNODE = 0x0D;
  constexpr uint32_t kCR_FAILURE = 0x13;
  // The outputs of all three calls are filled with stale values first, to show that a failing call
  // clears its output and does not leave the old value behind.
  DevNode node = 12345;
  EXPECT_EQ(cmLocateDevNode("HID\\VID_845E&PID_0001\\0&0000&0&0", node), kCR_FAILURE);
  EXPECT_EQ(node, 0u);
  std::string id = "stale";
  EXPECT_EQ(cmGetDeviceId(0, id), kCR_NO_SUCH_DEVNODE);
  EXPECT_EQ(id, "");
  DevNode parent = 12345;
  EXPECT_EQ(cmGetParent(0, parent), kCR_NO_SUCH_DEVNODE);
  EXPECT_EQ(parent, 0u);
}

// --- pieces without the system -------------------------------------------------

TEST(PropertyValueCopy, KeepsTheValueOfTheTypesReadAndOnlyTheTypeOfOthers) {
  std::wstring korean = L"헤드셋";
  // Longer than the limit of 32768 units on a property text, so the copy has to stop there and
  // drop the last 7232 units.
  std::wstring long_text(40000, L'x');
  struct Case {
    PROPVARIANT v;
    uint16_t vt;
    std::string text;
    uint32_t u32;
    int32_t i32;
  };
  auto make = [](VARTYPE vt) {
    PROPVARIANT v{};
    v.vt = vt;
    return v;
  };
  std::vector<Case> cases;
  PROPVARIANT v = make(VT_LPWSTR);
  // The cases copy only the pointer held in the PROPVARIANT, so `korean` and `long_text` must live
  // until the loop below is done. They own the text, and nothing here may call PropVariantClear on
  // these values.
  v.pwszVal = korean.data();
  cases.push_back({v, kVT_LPWSTR, "헤드셋", 0, 0});
  v.pwszVal = nullptr;
  cases.push_back({v, kVT_LPWSTR, "", 0, 0});
  v.pwszVal = long_text.data();
  cases.push_back({v, kVT_LPWSTR, std::string(32768, 'x'), 0, 0});
  v = make(VT_UI4);
  v.ulVal = 0xFFFFFFFFu;
  cases.push_back({v, kVT_UI4, "", 0xFFFFFFFFu, 0});
  v = make(VT_I4);
  v.lVal = -5;
  cases.push_back({v, kVT_I4, "", 0, -5});
  v = make(VT_UI2);
  v.uiVal = 7;
  // A type that is not read: vt is passed on, while the 7 must not show up in any of the value
  // fields.
  cases.push_back({v, VT_UI2, "", 0, 0});
  cases.push_back({make(VT_EMPTY), kVT_EMPTY, "", 0, 0});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.vt);
    AudioPropertyValue out;
    // Stale values in every field show that the copy resets `out` first. For VT_UI4, for example,
    // the text must become "" and i32 must become 0 although only u32 is set.
    out.text = "stale";
    out.u32 = 99;
    out.i32 = 99;
    win32::copyPropertyValue(c.v, out);
    EXPECT_EQ(out.vt, c.vt);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.u32, c.u32);
    EXPECT_EQ(out.i32, c.i32);
  }
}

class ListingSink : public AudioNotificationSink {
 public:
  std::vector<std::string> calls;
  void onDeviceStateChanged(const std::string& id, uint32_t state) override {
    calls.push_back("state " + id + " " + std::to_string(state));
  }
  void onDeviceAdded(const std::string& id) override { calls.push_back("added " + id); }
  void onDeviceRemoved(const std::string& id) override { calls.push_back("removed " + id); }
  void onDefaultDeviceChanged(int flow, int role, const std::string& id) override {
    calls.push_back("default " + std::to_string(flow) + " " + std::to_string(role) + " " + id);
  }
  void onPropertyValueChanged(const std::string& id, const std::string& key) override {
    calls.push_back("property " + id + " " + key);
  }
};

TEST(NotificationClient, ForwardsEachNotificationInUtf8) {
  ListingSink sink;
  IMMNotificationClient* client = win32::createNotificationClient(&sink);
  // The two keys cover the text form of a property key: the GUID in upper-case hexadecimal within
  // braces, a comma, then the number in decimal, with 0 written out like any other.
  const PROPERTYKEY formFactor = {{0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 0};
  const PROPERTYKEY friendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
  EXPECT_EQ(client->OnDeviceStateChanged(L"{0.0.0.00000000}.{a}", DEVICE_STATE_UNPLUGGED), S_OK);
  EXPECT_EQ(client->OnDeviceAdded(L"헤드셋"), S_OK);
  EXPECT_EQ(client->OnDeviceRemoved(L"b"), S_OK);
  EXPECT_EQ(client->OnDefaultDeviceChanged(eCapture, eCommunications, L"c"), S_OK);
  EXPECT_EQ(client->OnDefaultDeviceChanged(eRender, eConsole, nullptr), S_OK);  // no default left
  EXPECT_EQ(client->OnPropertyValueChanged(L"d", formFactor), S_OK);
  EXPECT_EQ(client->OnPropertyValueChanged(L"d", friendlyName), S_OK);
  // The numbers are those of the system's enumerations: unplugged is 8, eCapture is 1 and
  // eCommunications is 2. The null id arrives as "", which leaves "default 0 0 " with its closing
  // space.
  EXPECT_EQ(sink.calls, (std::vector<std::string>{
                            "state {0.0.0.00000000}.{a} 8",
                            "added 헤드셋",
                            "removed b",
                            "default 1 2 c",
                            "default 0 0 ",
                            "property d {1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E},0",
                            "property d {A45C254E-DF1C-4EFD-8020-67D146A850E0},14",
                        }));
  // Zero means that the creating reference was the only one: forwarding the calls took none. The
  // client is gone after this.
  EXPECT_EQ(client->Release(), 0u);
}

TEST(NotificationClient, AnswersForItsTwoInterfacesAndCountsReferences) {
  ListingSink sink;
  IMMNotificationClient* client = win32::createNotificationClient(&sink);
  const IID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  const IID notification = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
  const IID other = {0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
  for (const IID* iid : {&unknown, &notification}) {
    void* out = nullptr;
    EXPECT_EQ(client->QueryInterface(*iid, &out), S_OK);
    // Both interfaces are answered with the same pointer, as COM requires of IUnknown for
    // comparing identities.
    EXPECT_EQ(out, static_cast<void*>(client));
  }
  // Starts non-null to show that a refused query clears the caller's pointer, as COM asks for.
  void* out = client;
  EXPECT_EQ(client->QueryInterface(other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(client->QueryInterface(unknown, nullptr), E_POINTER);
  // One reference at creation and one for each interface handed out.
  EXPECT_EQ(client->AddRef(), 4u);
  EXPECT_EQ(client->Release(), 3u);
  EXPECT_EQ(client->Release(), 2u);
  EXPECT_EQ(client->Release(), 1u);
  EXPECT_EQ(client->Release(), 0u);
}

// A hand-made object of the policy-configuration interface: a table of 14
// entries where only the fourteenth accepts SetDefaultEndpoint.
struct FakePolicyConfig {
  // Must stay the first member: a COM call reads the table's address from the start of the object.
  void** vtable = nullptr;
  int releases = 0;
  int wrongSlot = 0;
  std::wstring id;
  int role = -1;
};

// Refuses every interface, so the test passes only if the wrapper calls through the pointer it was
// given.
HRESULT STDMETHODCALLTYPE fakeQuery(FakePolicyConfig*, REFIID, void**) { return E_NOINTERFACE; }
ULONG STDMETHODCALLTYPE fakeAddRef(FakePolicyConfig*) { return 2; }
ULONG STDMETHODCALLTYPE fakeRelease(FakePolicyConfig* self) {
  ++self->releases;
  return 0;
}
// Fills the entries the wrapper has no business calling, and counts the calls so that a wrong
// position in the table shows up as `wrongSlot`.
HRESULT STDMETHODCALLTYPE fakeOther(FakePolicyConfig* self) {
  ++self->wrongSlot;
  return E_FAIL;
}
// Takes the object as an explicit first parameter, which is how a COM method receives its `this`.
// The id is copied, since the caller's text need not outlive the call.
HRESULT STDMETHODCALLTYPE fakeSetDefault(FakePolicyConfig* self, LPCWSTR id, ERole role) {
  self->id = id;
  self->role = role;
  return 0x12345;  // a success code of its own, to see it handed back
}

TEST(PolicyConfig, SetDefaultEndpointIsTheFourteenthEntryOfTheTable) {
  void* table[14];
  table[0] = reinterpret_cast<void*>(&fakeQuery);
  table[1] = reinterpret_cast<void*>(&fakeAddRef);
  table[2] = reinterpret_cast<void*>(&fakeRelease);
  // Entries 0 to 2 are those of IUnknown and 3 to 12 are the ten fillers, which leaves index 13,
  // the fourteenth entry, for SetDefaultEndpoint.
  for (int i = 3; i < 13; ++i) table[i] = reinterpret_cast<void*>(&fakeOther);
  table[13] = reinterpret_cast<void*>(&fakeSetDefault);
  FakePolicyConfig fake;
  fake.vtable = table;
  {
    std::unique_ptr<AudioPolicyConfig> config = win32::wrapPolicyConfig(reinterpret_cast<IUnknown*>(&fake));
    ASSERT_NE(config, nullptr);
    // The exact code is compared, so a wrapper that turned every success into kS_OK would fail.
    // The Korean part of the id shows that it is converted from UTF-8 on the way.
    EXPECT_EQ(config->setDefaultEndpoint("{0.0.0.00000000}.{헤드셋}", kERoleCommunications), 0x12345);
    // No release while the wrapper is alive, and exactly one after this block has destroyed it:
    // the wrapper adopts the reference it is given. `fake` and `table` are declared outside the
    // block because that last release still goes through them.
    EXPECT_EQ(fake.releases, 0);
  }
  EXPECT_EQ(fake.wrongSlot, 0);
  EXPECT_EQ(fake.id, L"{0.0.0.00000000}.{헤드셋}");
  EXPECT_EQ(fake.role, kERoleCommunications);
  EXPECT_EQ(fake.releases, 1);
}

}  // namespace
}  // namespace tonvari::platform
