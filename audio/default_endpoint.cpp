/*
 * Sets a Windows default endpoint, reads it back until Windows agrees, and words the outcome in
 * Korean. applyMapping drives the flow: it writes the output, then the input if there is one, and
 * hands both to one verification. Writing, reading and name lookup each enter their own apartment
 * and lease COM objects inside it, so they can be called on their own. An empty Error means
 * success. The first failure ends the work, and roles written before it keep their new default.
 */
#include "audio/default_endpoint.h"

#include <memory>
#include <vector>

#include "audio/audio_session.h"

#include "audio/inventory.h"
#include "config/config.h"
#include "core/diagnostic_log.h"
#include "core/operation.h"
#include "core/records.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "platform/system.h"
#include "support/korean.h"

namespace tonvari::audio {

std::string roleName(int role) {
  switch (role) {
    case 0: return "console";
    case 1: return "multimedia";
    case 2: return "communications";
    default: return "unknown";
  }
}

// Nothing is rolled back when a later role fails or the guard objects. A guard that fails on its
// third call, for example, has let the console write through: call one comes before COM, call two
// before console, call three before multimedia.
Error setDefaultEndpointGuarded(const std::string& id, const DefaultGuard& guard, const RoleFilter& filter) {
  if (guard) {
    if (Error e = guard()) return e;
  }
  // Locals are destroyed in reverse order, so the lease declared below ends before this apartment
  // is left. Keep the two in this order.
  platform::ScopedApartment apartment;
  ComLease<platform::AudioPolicyConfig> policy;
  const platform::HResult created = leasePolicyConfig(policy);
  if (!platform::succeeded(created) || !policy) {
    // A success code with no object behind it is reported as E_POINTER; otherwise the message
    // would show a success value as its error.
    return errorf("Windows 기본 장치 변경 기능을 열지 못했습니다 (오류 0x%08X)",
                  static_cast<uint32_t>(platform::succeeded(created) ? platform::kE_POINTER : created));
  }
  for (int role = 0; role < kRoleCount; role++) {
    // The filter comes before the guard, so a skipped role does not cost a guard call.
    if (filter && !filter(role)) continue;
    if (guard) {
      if (Error e = guard()) return e;
    }
    const platform::HResult hr = policy->setDefaultEndpoint(id, role);
    // The record is built and written before the result is tested, so a refused write leaves its
    // HRESULT in the log as well.
    json::Value fields = json::Value::object();
    fields.set("target", core::audioEndpointKey(id));
    fields.set("role", roleName(role));
    fields.set("success", platform::succeeded(hr));
    fields.set("hresult", format("0x%08x", static_cast<uint32_t>(hr)));
    core::audioDiagnosticRecord("app.default_write", core::currentAudioOperation(), platform::now(), fields);
    if (!platform::succeeded(hr)) return platform::hresultError("기본 오디오 장치 변경", hr);
  }
  return Error();
}

// Each of the three steps has its own operation text, which is how a caller can tell a missing
// enumerator from a missing default or an unreadable id.
Result<std::string> getDefaultEndpointID(int flow, int role) {
  platform::ScopedApartment apartment;
  ComLease<platform::AudioDeviceEnumerator> enumerator;
  platform::HResult hr = leaseDeviceEnumerator(enumerator);
  if (!platform::succeeded(hr) || !enumerator) {
    return platform::hresultError("기본 장치 검증용 MMDeviceEnumerator 생성",
                                  platform::succeeded(hr) ? platform::kE_POINTER : hr);
  }
  std::unique_ptr<platform::AudioEndpoint> endpoint;
  hr = enumerator->getDefaultEndpoint(flow, role, endpoint);
  if (!platform::succeeded(hr) || !endpoint) {
    return platform::hresultError("현재 기본 오디오 장치 조회", platform::succeeded(hr) ? platform::kE_POINTER : hr);
  }
  std::string id;
  hr = endpoint->getId(id);
  if (!platform::succeeded(hr)) return platform::hresultError("현재 기본 오디오 장치 ID 조회", hr);
  return id;
}

namespace {

// The friendly name of an endpoint for a text people read; ids stay in the
// diagnostic log.
std::string endpointNameForText(const std::string& id) {
  platform::ScopedApartment apartment;
  ComLease<platform::AudioDeviceEnumerator> enumerator;
  std::unique_ptr<platform::AudioEndpoint> endpoint;
  std::unique_ptr<platform::AudioPropertyStore> store;
  std::string name;
  // The chain stops at the first failed step, so no call is made through an empty pointer. The
  // name then stays empty and the fixed text below takes its place, which lets an error message be
  // built for a device that is gone.
  if (platform::succeeded(leaseDeviceEnumerator(enumerator)) && enumerator &&
      platform::succeeded(enumerator->getDevice(id, endpoint)) && endpoint &&
      platform::succeeded(endpoint->openPropertyStore(store)) && store) {
    name = propString(*store, platform::AudioPropertyKey::deviceFriendlyName);
  }
  return name.empty() ? std::string("이름을 읽지 못한 장치") : name;
}

}  // namespace

Error verifyDefaultEndpoints(const std::vector<DefaultTarget>& targets) {
  // The roles of each target that Windows does not report yet, in role order.
  std::vector<std::vector<int>> pending(targets.size(), std::vector<int>{0, 1, 2});
  // Every unsuccessful attempt is followed by the wait, the last one included, so giving up sleeps
  // 8 x 40 = 320 ms in all.
  for (int attempt = 0; attempt < kVerifyAttempts; attempt++) {
    bool allRight = true;
    for (size_t t = 0; t < targets.size(); t++) {
      std::vector<int>& roles = pending[t];
      // A role once reported right stays right; the first role still wrong
      // ends this target's attempt.
      while (!roles.empty()) {
        Result<std::string> current = getDefaultEndpointID(targets[t].flow, roles.front());
        if (!current.ok()) return current.error();
        // The wrong role stays at the front of the list, so the next attempt resumes there. With
        // console right and multimedia late, {0, 1, 2} has become {1, 2}.
        if (*current != targets[t].id) break;
        roles.erase(roles.begin());
      }
      // With no targets this stays true, and the first attempt succeeds without a read.
      allRight = allRight && roles.empty();
    }
    if (allRight) return Error();
    platform::sleepMillis(kVerifyWaitMillis);
  }
  for (size_t t = 0; t < targets.size(); t++) {
    if (pending[t].empty()) continue;
    const std::string& id = targets[t].id;
    Result<std::string> multimedia = getDefaultEndpointID(targets[t].flow, 1);
    // If this last read fails, its error replaces the mismatch text and no verification record is
    // written.
    if (!multimedia.ok()) return multimedia.error();
    json::Value fields = json::Value::object();
    fields.set("flow", core::flowName(targets[t].flow));
    fields.set("requested", id);
    fields.set("current", *multimedia);
    fields.set("success", false);
    core::audioDiagnosticRecord("app.default_verify", core::currentAudioOperation(), platform::now(), fields);
    return errorf(
        "Windows 기본 장치가 %s 바뀌지 않았습니다 (현재 기본 장치: %s). 장치 연결을 확인한 뒤 다시 시도하세요",
        withParticle(endpointNameForText(id), Particle::kEuroRo), endpointNameForText(*multimedia));
  }
  return Error();
}

Error verifyDefaultEndpoint(const std::string& id, int flow) { return verifyDefaultEndpoints({{id, flow}}); }

Result<std::string> applyMapping(const std::string& mode, const AudioDevice* output, const AudioDevice* input) {
  // A missing output is an error even when an input is given, and nothing has been written at this
  // point. A missing input is accepted and leaves the input default alone.
  if (output == nullptr) {
    if (mode == "headset") return Error("헤드셋이 연결되어 있지 않습니다. 연결한 뒤 장치를 다시 검색하세요");
    return errorf("%s 모드의 활성 출력 장치를 찾지 못했습니다", modeLabel(mode));
  }
  // Both flows are written first and then verified together: Windows takes
  // a moment to report a new default, and the two flows can settle in the
  // same wait.
  if (Error e = setDefaultEndpointGuarded(output->ID)) return e;
  // The write needs just an id and a role, but reading back needs the flow too, so each target
  // carries it.
  std::vector<DefaultTarget> written = {{output->ID, kFlowOutput}};
  std::string inputText = "입력 유지";
  if (input != nullptr) {
    if (Error e = setDefaultEndpointGuarded(input->ID)) return e;
    written.push_back({input->ID, kFlowInput});
    inputText = input->Name;
  }
  if (Error e = verifyDefaultEndpoints(written)) return e;
  return format("%s 적용 완료\r\n출력: %s\r\n입력: %s", modeLabel(mode), output->Name, inputText);
}

}  // namespace tonvari::audio
