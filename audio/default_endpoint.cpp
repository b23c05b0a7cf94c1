#include "audio/default_endpoint.h"

#include <memory>

#include "core/diagnostic_log.h"
#include "core/records.h"
#include "platform/com.h"
#include "config/config.h"
#include "core/operation.h"
#include "platform/audio.h"
#include "platform/system.h"
#include "audio/inventory.h"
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

Error setDefaultEndpointGuarded(const std::string& id, const defaultGuard& guard, const roleFilter& filter) {
  if (guard) {
    if (Error e = guard()) return e;
  }
  platform::ScopedApartment apartment;
  std::unique_ptr<platform::AudioPolicyConfig> policy;
  const platform::HResult created = platform::createPolicyConfig(policy);
  if (!platform::succeeded(created) || !policy) {
    return errorf("Windows 기본 장치 변경 기능을 열지 못했습니다 (오류 0x%08X)",
                  static_cast<uint32_t>(platform::succeeded(created) ? platform::kE_POINTER : created));
  }
  for (int role = 0; role < kRoleCount; role++) {
    if (filter && !filter(role)) continue;
    if (guard) {
      if (Error e = guard()) return e;
    }
    const platform::HResult hr = policy->setDefaultEndpoint(id, role);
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

Result<std::string> getDefaultEndpointID(int flow, int role) {
  platform::ScopedApartment apartment;
  std::unique_ptr<platform::AudioDeviceEnumerator> enumerator;
  platform::HResult hr = platform::createDeviceEnumerator(enumerator);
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
  std::unique_ptr<platform::AudioDeviceEnumerator> enumerator;
  std::unique_ptr<platform::AudioEndpoint> endpoint;
  std::unique_ptr<platform::AudioPropertyStore> store;
  std::string name;
  if (platform::succeeded(platform::createDeviceEnumerator(enumerator)) && enumerator &&
      platform::succeeded(enumerator->getDevice(id, endpoint)) && endpoint &&
      platform::succeeded(endpoint->openPropertyStore(store)) && store) {
    name = propString(*store, platform::AudioPropertyKey::deviceFriendlyName);
  }
  return name.empty() ? std::string("이름을 읽지 못한 장치") : name;
}

}  // namespace

Error verifyDefaultEndpoint(const std::string& id, int flow) {
  for (int attempt = 0; attempt < kVerifyAttempts; attempt++) {
    bool allMatch = true;
    for (int role = 0; role < kRoleCount; role++) {
      Result<std::string> current = getDefaultEndpointID(flow, role);
      if (!current.ok()) return current.error();
      if (*current != id) {
        allMatch = false;
        break;
      }
    }
    if (allMatch) return Error();
    platform::sleepMillis(kVerifyWaitMillis);
  }
  Result<std::string> multimedia = getDefaultEndpointID(flow, 1);
  if (!multimedia.ok()) return multimedia.error();
  json::Value fields = json::Value::object();
  fields.set("flow", core::flowName(flow));
  fields.set("requested", id);
  fields.set("current", *multimedia);
  fields.set("success", false);
  core::audioDiagnosticRecord("app.default_verify", core::currentAudioOperation(), platform::now(), fields);
  return errorf("Windows 기본 장치가 %s 바뀌지 않았습니다 (현재 기본 장치: %s). 장치 연결을 확인한 뒤 다시 시도하세요",
                withParticle(endpointNameForText(id), Particle::kEuroRo), endpointNameForText(*multimedia));
}

Result<std::string> applyMapping(const std::string& mode, const AudioDevice* output, const AudioDevice* input) {
  if (output == nullptr) {
    if (mode == "headset") return Error("헤드셋이 연결되어 있지 않습니다. 연결한 뒤 장치를 다시 검색하세요");
    return errorf("%s 모드의 활성 출력 장치를 찾지 못했습니다", modeLabel(mode));
  }
  if (Error e = setDefaultEndpointGuarded(output->ID)) return e;
  if (Error e = verifyDefaultEndpoint(output->ID, kFlowOutput)) return e;
  std::string inputText = "입력 유지";
  if (input != nullptr) {
    if (Error e = setDefaultEndpointGuarded(input->ID)) return e;
    if (Error e = verifyDefaultEndpoint(input->ID, kFlowInput)) return e;
    inputText = input->Name;
  }
  return format("%s 적용 완료\r\n출력: %s\r\n입력: %s", modeLabel(mode), output->Name, inputText);
}

}  // namespace tonvari::audio
