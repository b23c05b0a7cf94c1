/*
 * Lists the active audio endpoints with their names, form factor and USB identity, and marks
 * outputs and inputs that belong to the same device. A scan leases an enumerator, reads the
 * outputs and then the inputs, pairs the complete list, takes a snapshot of the defaults and shows
 * both to the observer if one is set. Failing to get the enumerator ends the scan through Err; a
 * failure on one flow or item is kept in ListErr and the scan goes on. The observer pointer is the
 * one piece of state shared between calls.
 */
#include "audio/inventory.h"

#include <atomic>
#include <memory>

#include "audio/audio_session.h"
#include "core/diagnostic_log.h"
#include "platform/com.h"
#include "platform/system.h"
#include "support/strings.h"
#include "support/time.h"
#include "support/utf.h"

namespace tonvari::audio {

namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

// Atomic, so an observer can be replaced while another thread scans. Null means that there is
// none.
std::atomic<ScanObserver> currentScanObserver{nullptr};

// Compared with each endpoint's property read and tree walk separately, not with the whole scan.
constexpr nanoseconds kSlowPhase = 250ms;
// Limits the walk towards the root; the starting node counts as the first.
constexpr int kMaxTreeNodes = 12;

// Words that name a device's role rather than the product. "Headset Earphone"
// is how Windows names a USB headset's output ("헤드셋 이어폰" in Korean).
constexpr std::string_view kRoleWords[] = {"speaker",  "speakers",  "headphone",  "headphones", "headset",
                                           "earphone", "earphones", "microphone", "mic",        "스피커",
                                           "헤드폰",   "헤드셋",    "이어폰",     "마이크"};

// Enumerators of Bluetooth device nodes (classic and Low Energy). Above such a
// node are the Bluetooth bus and the radio, a USB device of its own.
constexpr std::string_view kBluetoothEnumerators[] = {"BTHENUM\\", "BTHLEDEVICE\\"};

nanoseconds since(const Time& start) { return nanoseconds(nanosBetween(start, platform::now())); }

// Cuts off the fraction: 250.9 ms becomes 250.
int64_t wholeMillis(nanoseconds d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// usbModelFromID of an id already upper-cased.
std::string modelFromUpper(std::string_view up) {
  const size_t vid = up.find("VID_");
  const size_t pid = up.find("PID_");
  if (vid == std::string_view::npos || pid == std::string_view::npos) return {};
  // Both parts are 8 characters, the prefix and four more. In "USB\VID_1234&PID_ABCD" they start
  // at 4 and 13, so 21 characters are just enough and give "VID_1234&PID_ABCD". One character less
  // gives an empty model instead of a shortened one.
  if (up.size() < vid + 8 || up.size() < pid + 8) return {};
  std::string model(up.substr(vid, 8));
  model += '&';
  model += up.substr(pid, 8);
  return model;
}

// `upperID` is an upper-cased device instance id.
bool bluetoothNode(std::string_view upperID) {
  for (std::string_view e : kBluetoothEnumerators) {
    if (upperID.starts_with(e)) return true;
  }
  return false;
}

// One endpoint of a collection: its id, properties, USB identity and times.
void readEndpoint(std::unique_ptr<platform::AudioEndpoint> endpoint, int flow, std::vector<AudioDevice>& devices,
                  ScanTimings& timings) {
  AudioDevice d;
  d.Flow = flow;
  std::string id;
  // An endpoint without a readable id is still read and timed, but is dropped at the end, since
  // nothing could address it later.
  if (platform::succeeded(endpoint->getId(id))) d.ID = id;

  const Time propertyStart = platform::now();
  {
    // The inner block closes the store before the time is taken, so its release counts as property
    // time.
    std::unique_ptr<platform::AudioPropertyStore> store;
    if (platform::succeeded(endpoint->openPropertyStore(store)) && store) {
      d.Name = propString(*store, platform::AudioPropertyKey::deviceFriendlyName);
      d.InterfaceName = propString(*store, platform::AudioPropertyKey::deviceInterfaceFriendlyName);
      d.InstanceID = propString(*store, platform::AudioPropertyKey::deviceInstanceId);
      d.FormFactor = propUint32(*store, platform::AudioPropertyKey::endpointFormFactor).value_or(kFormFactorUnknown);
    }
  }
  const nanoseconds propertyTime = since(propertyStart);
  if (propertyTime >= kSlowPhase) {
    core::appendDiagnosticLog("scan.property slow duration_ms=%d flow=%d name=%q instance=%q",
                              wholeMillis(propertyTime), flow, d.Name, d.InstanceID);
  }
  // The walk below needs just the instance id string, so the endpoint is let go first.
  endpoint.reset();

  const Time walkStart = platform::now();
  UsbIdentity usb = getUSBIdentity(d.InstanceID);
  const nanoseconds walkTime = since(walkStart);
  if (walkTime >= kSlowPhase) {
    core::appendDiagnosticLog("scan.cfgmgr slow duration_ms=%d flow=%d name=%q instance=%q", wholeMillis(walkTime),
                              flow, d.Name, d.InstanceID);
  }
  d.USBModel = std::move(usb.model);
  d.USBPhysical = std::move(usb.physical);
  // A model proves a USB device. Without one, as for a Bluetooth node, the names and the instance
  // id are searched for telltale words instead.
  if (!d.USBModel.empty()) {
    d.IsUSB = true;
  } else {
    const std::string text = toLower(d.Name + " " + d.InterfaceName + " " + d.InstanceID);
    d.IsUSB = contains(text, "usb") || contains(text, "uac");
  }

  if (!d.ID.empty()) devices.push_back(std::move(d));
  timings.PropertyRead += propertyTime;
  timings.USBAncestry += walkTime;
}

}  // namespace

std::string propString(platform::AudioPropertyStore& store, platform::AudioPropertyKey key) {
  platform::AudioPropertyValue v;
  // A failed read and a value of another type both give an empty string, so callers cannot tell
  // them from an empty name.
  if (!platform::succeeded(store.getValue(key, v)) || v.vt != platform::kVT_LPWSTR) return {};
  return v.text;
}

std::optional<uint32_t> propUint32(platform::AudioPropertyStore& store, platform::AudioPropertyKey key) {
  platform::AudioPropertyValue v;
  if (!platform::succeeded(store.getValue(key, v))) return std::nullopt;
  if (v.vt == platform::kVT_UI4) return v.u32;
  // A signed value keeps its bits: -1 becomes 4294967295.
  if (v.vt == platform::kVT_I4) return static_cast<uint32_t>(v.i32);
  return std::nullopt;
}

std::string normalizeDeviceText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t r = simpleLower(decodeRune(text, pos));
    // Letters and digits of any script are kept in lower case. Each run of other characters
    // becomes one space, written only once another letter follows, so none leads or trails: "Mic
    // (USB-Audio 2)" becomes "mic usb audio 2".
    if (isLetter(r) || isDigit(r)) {
      if (pendingSpace && !out.empty()) out.push_back(' ');
      pendingSpace = false;
      appendRune(out, r);
    } else {
      pendingSpace = true;
    }
  }
  return out;
}

std::string deviceProductKey(const AudioDevice& device) {
  // Name and adapter are joined so that both ends of a device give the same key. "Headset Earphone
  // (Abc 2)" and "Headset Microphone (Abc 2)", both on adapter "Abc 2", give "abc 2 abc 2".
  // Repeated words stay, and a name made of role words alone gives an empty key.
  const std::string normalized = normalizeDeviceText(device.Name + " " + device.InterfaceName);
  std::string out;
  size_t start = 0;
  while (start < normalized.size()) {
    size_t end = normalized.find(' ', start);
    if (end == std::string::npos) end = normalized.size();
    const std::string_view word(normalized.data() + start, end - start);
    bool role = false;
    // Whole words are compared, so "mic" does not remove the start of "micro".
    for (std::string_view w : kRoleWords) role = role || word == w;
    if (!role && !word.empty()) {
      if (!out.empty()) out.push_back(' ');
      out.append(word);
    }
    start = end + 1;
  }
  return out;
}

void pairPhysicalEndpoints(std::vector<AudioDevice>& devices) {
  std::vector<std::string> keys;
  std::vector<bool> loopback;
  keys.reserve(devices.size());
  loopback.reserve(devices.size());
  for (const AudioDevice& d : devices) {
    keys.push_back(deviceProductKey(d));
    loopback.push_back(isLoopbackInput(d));
  }
  // Each pair is visited in both orders and a visit changes A alone; the reverse visit sets the
  // flag on the other device.
  for (size_t a = 0; a < devices.size(); ++a) {
    for (size_t b = 0; b < devices.size(); ++b) {
      AudioDevice& A = devices[a];
      const AudioDevice& B = devices[b];
      if (a == b || A.Flow == B.Flow) continue;
      // A loopback input records what the device plays: it is not its microphone.
      if (loopback[a] || loopback[b]) continue;
      // The empty checks matter: without them, two devices with no identity or no product words
      // would compare equal and be paired.
      const bool samePhysical = !A.USBPhysical.empty() && A.USBPhysical == B.USBPhysical;
      const bool sameProduct = !keys[a].empty() && keys[a] == keys[b];
      if (!samePhysical && !sameProduct) continue;
      if (A.Flow == kFlowOutput && B.Flow == kFlowInput) A.HasPeerInput = true;
      if (A.Flow == kFlowInput && B.Flow == kFlowOutput) A.HasPeerOutput = true;
    }
  }
}

std::string usbModelFromID(std::string_view deviceID) { return modelFromUpper(toUpper(deviceID)); }

bool isBluetoothDeviceNode(std::string_view deviceID) { return bluetoothNode(toUpper(deviceID)); }

std::string getDevNodeID(platform::DevNode node) {
  std::string id;
  if (platform::cmGetDeviceId(node, id) != platform::kCR_SUCCESS) return {};
  return id;
}

UsbIdentity getUSBIdentity(const std::string& instanceID) {
  UsbIdentity result;
  if (instanceID.empty()) return result;
  platform::DevNode node = 0;
  // The walk starts at the endpoint's own node and climbs. A typical path passes a node without a
  // model, then an interface node with &MI_, which is remembered, and ends at its parent device
  // node, which is returned.
  if (platform::cmLocateDevNode(instanceID, node) != platform::kCR_SUCCESS) return result;
  for (int visited = 0; visited < kMaxTreeNodes; ++visited) {
    // An unreadable id becomes an empty string, which matches nothing below, and the walk moves on
    // to the parent.
    std::string upper = toUpper(getDevNodeID(node));
    if (bluetoothNode(upper)) {
      // A Bluetooth device is not USB: its identity is its own node, never
      // the radio's further up.
      if (!result.model.empty()) return result;
      // The empty model keeps the device from counting as USB by model, while the node id still
      // lets its output and input be paired.
      return {std::string(), std::move(upper)};
    }
    std::string model = modelFromUpper(upper);
    if (!model.empty()) {
      // The innermost device node with a model is the device itself; the
      // nodes above it are hubs (a monitor's or a keyboard's) with identities
      // of their own. An interface node (&MI_) of a composite device counts
      // only when no device node is found.
      if (!contains(upper, "&MI_")) return {std::move(model), std::move(upper)};
      // The first interface node found is kept; it is the answer if the walk ends without a device
      // node.
      if (result.model.empty()) result = {std::move(model), std::move(upper)};
    }
    // The last permitted node has been examined, so its parent is not looked up.
    if (visited + 1 == kMaxTreeNodes) break;
    platform::DevNode parent = 0;
    if (platform::cmGetParent(node, parent) != platform::kCR_SUCCESS) break;
    node = parent;
  }
  return result;
}

void setScanObserver(ScanObserver observer) { currentScanObserver.store(observer); }

TimedScanResult enumerateAudioDevicesTimed() {
  const Time start = platform::now();
  TimedScanResult out;
  // Declared first so that it ends last: every COM object below is released
  // before the apartment is left.
  platform::ScopedApartment apartment;

  ComLease<platform::AudioDeviceEnumerator> enumerator;
  platform::HResult hr = leaseDeviceEnumerator(enumerator);
  if (!platform::succeeded(hr) || !enumerator) {
    // Success without an enumerator would otherwise be reported with a success code.
    if (platform::succeeded(hr)) hr = platform::kE_POINTER;
    out.Err = platform::hresultError("MMDeviceEnumerator 생성", hr);
    out.Timings.Enumerate = since(start);
    return out;
  }

  // Notes the first step whose failure leaves devices out of the list.
  auto listFailed = [&out](int flow, std::string_view step, platform::HResult hr) {
    if (out.ListErr) return;
    if (platform::succeeded(hr)) hr = platform::kE_POINTER;
    out.ListErr = platform::hresultError((flow == kFlowOutput ? "재생 장치 " : "녹음 장치 ") + std::string(step), hr);
  };
  for (int flow : {kFlowOutput, kFlowInput}) {
    std::unique_ptr<platform::AudioEndpointCollection> collection;
    platform::HResult listed = enumerator->enumActiveEndpoints(flow, collection);
    // Skips this flow alone; the other one is still listed.
    if (!platform::succeeded(listed) || !collection) {
      listFailed(flow, "목록 읽기", listed);
      continue;
    }
    uint32_t count = 0;
    if (platform::HResult counted = collection->getCount(count); !platform::succeeded(counted)) {
      listFailed(flow, "개수 읽기", counted);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      std::unique_ptr<platform::AudioEndpoint> endpoint;
      platform::HResult item = collection->item(i, endpoint);
      if (!platform::succeeded(item) || !endpoint) {
        listFailed(flow, "항목 읽기", item);
        // One unreadable item does not cost the rest of the collection.
        continue;
      }
      readEndpoint(std::move(endpoint), flow, out.Devices, out.Timings);
    }
  }

  // Pairs join an output with an input, so this has to wait until both flows are in the list.
  pairPhysicalEndpoints(out.Devices);

  out.Defaults = diagnosticDefaultsFromEnumerator(*enumerator);
  // The pointer is loaded once, so the one tested is the one called even if it is replaced
  // meanwhile. The observer runs on the scanning thread, and its time counts towards Enumerate.
  if (const ScanObserver observe = currentScanObserver.load()) observe(out.Devices, out.Defaults);
  enumerator.reset();

  out.Timings.Enumerate = since(start);
  return out;
}

Result<std::vector<AudioDevice>> enumerateAudioDevices() {
  TimedScanResult scan = enumerateAudioDevicesTimed();
  // Logged before the error is tested, so a failed scan leaves its timings and error text too.
  core::appendDiagnosticLog(
      "scan.sync enumerate_ms=%d property_read_ms=%d cfgmgr_usb_ancestry_ms=%d devices=%d error=%q",
      wholeMillis(scan.Timings.Enumerate), wholeMillis(scan.Timings.PropertyRead),
      wholeMillis(scan.Timings.USBAncestry), scan.Devices.size(), scan.Err.text());
  if (scan.Err) return scan.Err;
  // A member of a local is not moved implicitly on return; without std::move the whole list would
  // be copied.
  return std::move(scan.Devices);
}

}  // namespace tonvari::audio
