#include "config/config_source.h"

#include <vector>

#include "config/file_io.h"
#include "config/machine_override.h"
#include "core/diagnostic_log.h"
#include "core/records.h"
#include "core/storage.h"
#include "platform/system.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari {

using core::audioDiagnosticRecord;
using core::audioShort;
using core::managedVarnoRoot;
using core::sharedConfigSource;
using core::machineOverridesReadDir;
using core::machineOverridePath;
using core::portableConfigPath;
using core::readableUserLogPath;
using core::audioLegacyStandaloneRoot;
using core::legacyConfigPath;

namespace {

// A matching enabled seat rule is in force over the shared file (or none).
std::string configSourceText(const MachineOverrideLookup& found) {
  if (found.found && found.rule.Enabled) return audioShort("override:" + baseName(found.path));
  const std::string source = sharedConfigSource();
  return audioShort(source.empty() ? "built-in-defaults" : baseName(source));
}

std::string locationText(const RuleCounts& counts, const MachineOverrideLookup& found) {
  std::string scope = managedVarnoRoot().found ? "매장 공용 설정" : "독립 실행 기본 설정";
  const std::string source = sharedConfigSource();
  std::string file = source.empty() ? "내장 기본값 (저장 파일 없음)" : baseName(source);
  if (found.found && found.rule.Enabled) {
    file = baseName(found.path);
    const std::string& mode = found.rule.TargetMode;
    if (!mode.empty()) {
      const std::string label = mode == "seat"         ? "자리 번호/PC명"
                                : mode == "ip"         ? "IP"
                                : mode == "resolution" ? "해상도"
                                                       : mode;
      std::string values;
      for (size_t i = 0; i < found.rule.TargetValues.size(); i++) {
        if (i > 0) values += ", ";
        values += found.rule.TargetValues[i];
      }
      scope = label + " 조건 · " + values;
    } else {
      scope = "이 PC 전용 · " + found.rule.MachineName;
    }
  } else if (found.found && found.rule.UseShared) {
    file = baseName(found.path);
    scope = "매장 공용 설정 · 이 PC는 조건 그룹에서 제외";
  }
  return format("현재 적용: %s · %s\r\n등록: 공용 1 · PC %d · 자리 %d · IP %d · 해상도 %d", scope, file, counts.pc,
                counts.seat, counts.ip, counts.resolution);
}

}  // namespace

std::string audioConfigSource() { return configSourceText(loadMachineOverride()); }

json::Value audioConfigFields(const Config& config) {
  json::Value v = json::Value::object();
  // A reading that stopped at an unreadable rule file is looked up again, as
  // without one, so that the record and its report stay as they are.
  const ConfigReading* reading = config.origin.reading.get();
  v.set("config_source_observed",
        reading && !reading->failed() ? configSourceText(reading->appliedRule()) : audioConfigSource());
  v.set("startup_mode", config.StartupMode);
  bool autoApply = false;
  if (!config.loadError) autoApply = config.ApplyOnStart ? *config.ApplyOnStart : config.AutoStart;
  v.set("auto_apply", autoApply);
  return v;
}

Error configReadError(const Error& cause) {
  return errorf("오디오 설정을 읽지 못했습니다. 파일은 바꾸지 않았습니다. 설정 파일을 확인하세요: %w", cause);
}

Error configReadFailure(const std::string& path, const Error& cause) {
  Error err = configReadError(cause);
  json::Value fields = json::Value::object();
  fields.set("path", path);
  fields.set("error", err.text());
  audioDiagnosticRecord("config.read.failed", 0, platform::now(), fields);
  return err;
}

RuleCounts settingsRuleCounts() {
  RuleCounts counts;
  Result<std::vector<std::string>> files = listJsonFiles(machineOverridesReadDir());
  if (!files.ok()) return counts;
  for (const std::string& path : *files) {
    const MachineOverrideRead r = readMachineOverride(path);
    if (!r.read) continue;
    if (r.rule.UseShared) {
      counts.shared++;
      continue;
    }
    if (!r.rule.Enabled) continue;
    const std::string mode = toLower(trimSpace(r.rule.TargetMode));
    if (mode == "seat") counts.seat++;
    else if (mode == "ip") counts.ip++;
    else if (mode == "resolution") counts.resolution++;
    else counts.pc++;
  }
  return counts;
}

std::string configLocationText() {
  const RuleCounts counts = settingsRuleCounts();
  return locationText(counts, loadMachineOverride());
}

const RuleCounts& ConfigReading::counts() const {
  std::call_once(countsOnce_, [this] {
    if (!counts_) counts_ = settingsRuleCounts();
  });
  return *counts_;
}

std::string configLocationText(const Config& config) {
  const ConfigReading* reading = config.origin.reading.get();
  if (!reading) return configLocationText();
  return locationText(reading->counts(), reading->appliedRule());
}

MachineOverrideLookup appliedRule(const Config& config) {
  const ConfigReading* reading = config.origin.reading.get();
  return reading ? reading->appliedRule() : loadMachineOverride();
}

std::string audioStorageDetails() { return audioStorageDetails(loadMachineOverride()); }

std::string audioStorageDetails(const MachineOverrideLookup& found) {
  const std::string source = sharedConfigSource();
  std::vector<std::string> lines;
  lines.push_back(format("공용 기본값 읽기: %s", source.empty() ? "내장 기본값 (저장 파일 없음)" : source));
  lines.push_back(format("자리·위치 읽기: %s", found.found ? found.path : std::string("없음")));
  lines.push_back(format("이 PC에 저장: %s", machineOverridePath()));
  lines.push_back(format("공용 기본값 쓰기: %s", portableConfigPath()));
  lines.push_back(format("사용 로그: %s", readableUserLogPath()));
  lines.push_back("이전 형식은 읽기 호환만 하며 자동 이동하지 않습니다.");
  const std::string legacy = audioLegacyStandaloneRoot();
  if (!legacy.empty()) {
    lines.push_back(
        "이전 제품 설정 파일: " + legacy +
        " (공용 JSON 및 MachineOverrides) · 새 자리별 설정 폴더가 생기면 이전 자리별 설정은 적용하지 않습니다.");
  }
  lines.push_back("과거 사용자 기본값: " + legacyConfigPath());
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

}  // namespace tonvari
