#pragma once
// The simulated seat: a model of one PC for the native build and the tests.
// It answers the Windows-only parts of the platform seam (session, windows by
// class, named mutexes, message boxes, Core Audio and the device tree) and
// overrides host facts (machine name, addresses, screen) when its description
// sets them.
//
// The description is a JSON file named by TONVARI_SIM_MACHINE; without it the
// built-in seat is used (builtInSeat()). Keys: "machine_name", "ipv4",
// "screen", "work_area", "session", "session_error", "endpoints",
// "device_tree", "defaults", "faults", "late_defaults", "slow_ms",
// "timeline", "windows". Unknown
// keys are ignored (and written back as they were); a known key of the wrong
// type is an error. README.md documents every key.
//
// When the seat came from a file, every change the program makes to it (a
// default, a volume, a mute) rewrites that file atomically with the new state.
//
// The call log (`Seat::calls`) has one entry per seam call, in call order:
//   CoInitializeEx | CoUninitialize
//   CoCreateInstance(MMDeviceEnumerator) | CoCreateInstance(PolicyConfig)
//   EnumAudioEndpoints <flow>          GetCount <flow>      Item <flow> <index>
//   GetId <id>                         OpenPropertyStore <id>
//   GetValue <id> <key>                (key: PKEY_Device_FriendlyName,
//                                       PKEY_DeviceInterface_FriendlyName,
//                                       PKEY_Device_InstanceId, PKEY_AudioEndpoint_FormFactor)
//   GetDefaultAudioEndpoint <flow> <role>   GetDevice <id>   Activate <id>
//   SetMasterVolumeLevelScalar <id> <level> (shortest float text, e.g. 0.4)
//   GetMasterVolumeLevelScalar <id>    SetMute <id> <0|1>   GetMute <id>
//   SetDefaultEndpoint <id> <role>
//   RegisterEndpointNotificationCallback | UnregisterEndpointNotificationCallback
//   CM_Locate_DevNodeW <instance id>   CM_Get_Parent <instance id>   CM_Get_Device_IDW <instance id>
//   Release <interface> [<id> | <flow>] (IMMDeviceEnumerator, IMMDeviceCollection <flow>,
//                                        IMMDevice <id>, IPropertyStore <id>,
//                                        IAudioEndpointVolume <id>, PolicyConfig)
// plus the entries of the window and mutex calls ("FindWindow <class>", ...).
// A call that fails still has its entry.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "support/error.h"
#include "support/json.h"

namespace tonvari::sim {

struct PostedMessage {
  uintptr_t window = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  bool sent = false;  // SendMessage rather than PostMessage
};

struct SimWindow {
  std::string className;
  uintptr_t lastActivePopup = 0;  // 0: the window itself
  int restoreCount = 0;
  int foregroundCount = 0;
  bool hung = false;  // a timed send gives up (as SMTO_ABORTIFHUNG does)
  // The window's rectangle on the screen (as the window itself sees it); none:
  // the system gives none.
  std::optional<std::array<int32_t, 4>> rect = std::nullopt;
};

struct MessageBoxShown {
  uintptr_t owner = 0;
  std::string text;
  std::string caption;
  bool error = false;
};

inline constexpr uint16_t kVT_I2 = 2;
inline constexpr uint16_t kVT_BSTR = 8;
inline constexpr uint16_t kVT_UI2 = 18;
inline constexpr uint16_t kVT_LPSTR = 30;

// One audio endpoint. A property whose value is unset, or whose variant type
// is VT_EMPTY, is missing from the property store. The variant type decides
// which field of AudioPropertyValue carries the value: text for VT_LPWSTR
// (the form factor as decimal digits), u32 for VT_UI4 and VT_UI2, i32 for
// VT_I4 (the form factor's bits; a string property gives 0); other types carry
// nothing.
struct SimEndpoint {
  std::string id;
  int flow = platform::kEDataFlowRender;
  std::optional<std::string> name;           // PKEY_Device_FriendlyName
  std::optional<std::string> interfaceName;  // PKEY_DeviceInterface_FriendlyName
  std::optional<std::string> instanceId;     // PKEY_Device_InstanceId
  std::optional<uint32_t> formFactor;        // PKEY_AudioEndpoint_FormFactor
  uint16_t nameVt = platform::kVT_LPWSTR;
  uint16_t interfaceNameVt = platform::kVT_LPWSTR;
  uint16_t instanceIdVt = platform::kVT_LPWSTR;
  uint16_t formFactorVt = platform::kVT_UI4;
  bool propertyStore = true;  // false: OpenPropertyStore fails with E_FAIL
  uint32_t state = platform::kDeviceStateActive;
  float volume = 0.5f;  // master volume scalar, 0..1
  bool muted = false;
  std::vector<json::Member> extraKeys;  // unknown keys of the description, kept for writing back
};

// A failure to inject. `call` is an operation name as in the call log
// ("GetDefaultAudioEndpoint", "CoCreateInstance(PolicyConfig)", "CM_Get_Parent",
// ...); `endpoint` limits it to calls about that endpoint id (for the cfgmgr
// calls: that device instance id, compared without regard to ASCII case);
// empty matches every call of that name. `result` is the HRESULT returned
// (for the cfgmgr calls a CONFIGRET). `count` is how many matching calls
// fail; unset means all. Counts are per process: the file keeps the count as
// written.
struct SimFault {
  std::string call;
  std::string endpoint;
  uint32_t result = 0;
  std::optional<uint32_t> count;
  uint32_t used = 0;  // matching calls failed so far
};

// A default set while late_defaults is in force: reads of its flow and role
// report `reported` (the previous default) `readsLeft` more times.
struct LateDefault {
  std::string reported;
  uint32_t readsLeft = 0;
};

// One step of the seat's timeline: at `atMs` after the process's first use
// of the seat (or the last resetSeat), the listed endpoints go away, the new
// ones arrive with their device-tree nodes, and the given defaults are set.
// Each change raises the notification a real arrival would.
struct SimTimelineStep {
  int64_t atMs = 0;
  std::vector<std::string> removeEndpoints;
  std::vector<SimEndpoint> addEndpoints;
  std::map<std::string, std::string> deviceTree;
  std::map<std::string, std::string> defaults;  // default key -> endpoint id ("" for none)
};

// The device tree: child device instance id -> parent, a map whose every
// change gives it a new version (unique in the process), so that the
// cfgmgr answers can keep an index of its nodes until the tree changes.
// Reading is const; any non-const access counts as a change.
class SimDeviceTree {
 public:
  using Map = std::map<std::string, std::string>;
  SimDeviceTree() = default;
  SimDeviceTree(Map map) : map_(std::move(map)) { touch(); }
  SimDeviceTree(std::initializer_list<Map::value_type> nodes) : map_(nodes) { touch(); }
  SimDeviceTree& operator=(Map map) {
    map_ = std::move(map);
    touch();
    return *this;
  }
  SimDeviceTree& operator=(std::initializer_list<Map::value_type> nodes) {
    map_ = nodes;
    touch();
    return *this;
  }

  std::string& operator[](const std::string& child) {
    touch();
    return map_[child];
  }
  const std::string& at(const std::string& child) const { return map_.at(child); }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }
  bool empty() const { return map_.empty(); }
  size_t size() const { return map_.size(); }
  const Map& map() const { return map_; }
  // Equal versions mean equal contents (a copy keeps its original's).
  uint64_t version() const { return version_; }

 private:
  void touch();
  Map map_;
  uint64_t version_ = 0;  // 0: the empty tree of a default-made seat
};

struct Seat {
  std::optional<std::string> machineName;        // unset: the real host name
  std::optional<std::string> executablePath;     // unset: the real one (tests move it)
  std::optional<std::vector<std::string>> ipv4;  // unset: the real interface addresses
  int32_t screenWidth = 1920;
  int32_t screenHeight = 1080;
  std::array<int32_t, 4> workArea{0, 0, 1920, 1040};  // left, top, right, bottom
  uint32_t session = 1;
  std::optional<std::string> sessionError;

  // Audio. Enumeration order is list order within each flow.
  std::vector<SimEndpoint> endpoints;
  // Device tree: child device instance id -> parent. The nodes are the keys
  // and the values; a node that is no key has no parent.
  SimDeviceTree deviceTree;
  // "output/console", "output/multimedia", "output/communications",
  // "input/console", ... -> endpoint id ("" or absent: no default).
  std::map<std::string, std::string> defaults;
  std::vector<SimFault> faults;
  uint32_t lateDefaults = 0;                            // reads of a new default that still report the old one
  std::map<std::string, uint32_t> slowMs;               // call name -> milliseconds to sleep in each call
  std::map<std::string, LateDefault> lateDefaultState;  // default key -> pending late report
  // Steps not applied yet, in time order; applied lazily on the next seat
  // access after their time (advanceSeatTimeline).
  std::vector<SimTimelineStep> timeline;

  // The file this seat was read from; set, every change is written back.
  std::optional<std::string> descriptionPath;
  std::vector<json::Member> extraKeys;  // unknown top-level keys, kept for writing back
  uint64_t descriptionWrites = 0;       // successful rewrites of the file

  // Audio objects created minus released (0 when everything was released) and
  // successful CoInitializeEx minus matching CoUninitialize over all threads.
  int64_t liveAudioObjects = 0;
  int64_t comInitializations = 0;
  struct Registration {
    platform::AudioNotificationSink* sink = nullptr;
    const void* enumerator = nullptr;  // the enumerator it was registered through
  };
  // Releasing an enumerator drops the registrations made through it.
  std::vector<Registration> notificationSinks;

  std::map<uintptr_t, SimWindow> windows;
  uintptr_t nextHandle = 0x1000;
  // The classes of the description's "windows": windows that other processes
  // of the seat have open (written back as they were; the process's own
  // windows are never written).
  std::vector<std::string> describedWindows;
  std::map<std::string, int> mutexRefs;           // name -> open handles
  std::map<uintptr_t, std::string> mutexHandles;  // handle -> name
  std::vector<PostedMessage> messages;
  std::vector<MessageBoxShown> messageBoxes;
  std::vector<std::string> calls;  // one entry per seam call, for tests (format above)
  // Whether `calls` is kept: for a seat a test installs (resetSeat), not for
  // the one a program loads on first use, which would otherwise grow with
  // every call for as long as the program runs (a switcher's every switch).
  bool keepCalls = true;
  // Called before each findWindow with the class asked for; tests use it to
  // let a window appear after a number of attempts.
  std::function<void(Seat&, const std::string&)> beforeFindWindow;
  std::vector<std::string> refusedMutexNames;  // createNamedMutex of these fails
};

// Adds an entry to the seat's call log when the seat keeps one.
inline void logCall(Seat& seat, std::string entry) {
  if (seat.keepCalls) seat.calls.push_back(std::move(entry));
}

// Runs `f` on the seat under its lock. The seat is loaded on first use; the
// timeline steps that are due are applied first.
template <class F>
auto withSeat(F&& f);

// Applies the due timeline steps and raises their notifications (outside the
// seat lock). Called by withSeat; cheap when nothing is pending.
void advanceSeatTimeline();
// The milliseconds since the seat's timeline started: the real elapsed time,
// or the value a test set. `nullopt` returns to the real clock.
int64_t seatTimelineMillis();
void setSeatTimelineMillisForTesting(std::optional<int64_t> ms);

std::mutex& seatMutex();
Seat& seatUnlocked();  // the seat; hold seatMutex()
// Changes each time the seat is replaced; per-thread COM state of an older
// seat is forgotten. Hold seatMutex().
uint64_t seatGenerationUnlocked();

// Replaces the seat (tests).
void resetSeat(Seat seat = Seat{});
// Drops the seat: the next use loads it as a program's first use does (tests).
void unloadSeatForTesting();
// Whether the seat answers for the whole machine (its name, addresses, screen,
// session, executable path, windows, locks and message boxes) as in the native
// build, or only for its audio, over real Windows for everything else (the
// test variants of the Windows build).
bool simulatesMachine();
// The seat used without TONVARI_SIM_MACHINE: a typical PC-room seat with
// onboard Realtek speakers and microphone, a USB gaming headset (output and
// microphone under one composite USB node), a monitor's HDMI audio and a USB
// speaker.
Seat builtInSeat();
// Parses a description into a seat.
Result<Seat> parseSeatDescription(std::string_view json);
// Reads and parses a description file; a file over 16 MiB is refused before it
// is read. The seat's descriptionPath is set to `path`.
Result<Seat> readSeatDescription(const std::string& path);
// The description of the seat's current state, as written back to its file:
// every key, in a fixed order, unknown keys last.
std::string seatDescriptionText(const Seat& seat);
// Writes the description to `path` atomically (a temporary file in the same
// folder, then a rename over it).
Error writeSeatDescription(const Seat& seat, const std::string& path);
// After a change: rewrites the seat's file when it has one (a failure is
// reported on standard error; the change stays). Hold seatMutex().
void persistSeatUnlocked(Seat& seat);

// "output/console" ... for a flow and role; "" when either is out of range.
std::string defaultKey(int flow, int role);

// Notifications to the registered sinks, delivered on the calling thread
// before the call returns, never under the seat lock. They only notify: the
// seat is changed (or not) by the caller. A sink unregistered while a
// delivery is running is waited for.
void raiseDeviceAdded(const std::string& id);
void raiseDeviceRemoved(const std::string& id);
void raiseDeviceStateChanged(const std::string& id, uint32_t state);
void raiseDefaultDeviceChanged(int flow, int role, const std::string& id);
void raisePropertyValueChanged(const std::string& id, const std::string& key);

// A window of `className`, as the switcher or settings window would create.
uintptr_t addWindow(const std::string& className);
void removeWindow(uintptr_t handle);

template <class F>
auto withSeat(F&& f) {
  advanceSeatTimeline();
  std::lock_guard<std::mutex> lock(seatMutex());
  return f(seatUnlocked());
}

}  // namespace tonvari::sim
