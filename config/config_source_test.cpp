#include "config/config_source.h"

#include <gtest/gtest.h>

#include "core/process.h"
#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari {
namespace {

namespace testing = core::testing;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// Puts the executable at `exe` and the process arguments to `args`.
class LocationTest : public ::testing::Test {
 protected:
  // The simulated seat and the process arguments outlive a single test, so the seat is reset on
  // both sides and the arguments are emptied afterwards.
  void SetUp() override { sim::resetSeat(); }
  void TearDown() override {
    sim::resetSeat();
    core::setProcessArguments({});
  }
  void place(const std::string& exe, std::vector<std::string> args = {}) {
    sim::withSeat([&](sim::Seat& s) { s.executablePath = exe; });
    // The executable path also becomes argument zero, so the seat and the argument list agree.
    args.insert(args.begin(), exe);
    core::setProcessArguments(args);
  }
  TempDir tmp;
  ScopedEnv noSettingsEnv{"TONVARI_SETTINGS_DIR", nullptr};
};

TEST(ConfigSource, ConfigFieldsAndReadFailure) {
  testing::LogFixture f;
  Config c = defaultConfig();
  EXPECT_EQ(json::writeCompact(audioConfigFields(c)),
            "{\"auto_apply\":true,\"config_source_observed\":\"built-in-defaults\",\"startup_mode\":\"speaker\"}");
  c.ApplyOnStart = false;
  EXPECT_FALSE(audioConfigFields(c).find("auto_apply")->boolValue());
  c.ApplyOnStart = true;
  c.AutoStart = false;
  EXPECT_TRUE(audioConfigFields(c).find("auto_apply")->boolValue());

  const Error cause("unexpected end of JSON input");
  const Error err = configReadFailure("/x/Tonvari.config.json", cause);
  EXPECT_EQ(
      err.text(),
      "오디오 설정을 읽지 못했습니다. 파일은 바꾸지 않았습니다. 설정 파일을 확인하세요: unexpected end of JSON input");
  EXPECT_TRUE(err.wraps(cause));
  c.loadError = err;
  EXPECT_FALSE(audioConfigFields(c).find("auto_apply")->boolValue());

  const std::vector<json::Value> records = testing::recordsIn(f.logPath());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("event")->stringValue(), "config.read.failed");
  EXPECT_EQ(records[0].find("path")->stringValue(), "/x/Tonvari.config.json");
  EXPECT_EQ(records[0].find("error")->stringValue(), err.text());
}

TEST_F(LocationTest, Texts) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  ScopedEnv config("XDG_CONFIG_HOME", tmp.file("roaming").c_str());
  place(tmp.file("shop/Tonvari.exe"));
  EXPECT_EQ(configLocationText(),
            "현재 적용: 독립 실행 기본 설정 · 내장 기본값 (저장 파일 없음)\r\n"
            "등록: 공용 1 · PC 0 · 자리 0 · IP 0 · 해상도 0");
  writeFile(tmp.file("shop/Settings/Tonvari.config.json"), "{}");
  EXPECT_EQ(configLocationText(),
            "현재 적용: 독립 실행 기본 설정 · Tonvari.config.json\r\n"
            "등록: 공용 1 · PC 0 · 자리 0 · IP 0 · 해상도 0");

  sim::withSeat([](sim::Seat& s) { s.machineName = " pc-07 "; });
  const std::string details = audioStorageDetails();
  EXPECT_EQ(
      details,
      "공용 기본값 읽기: " + tmp.file("shop/Settings/Tonvari.config.json") + "\r\n" + "자리·위치 읽기: 없음\r\n" +
          "이 PC에 저장: " + tmp.file("shop/Settings/MachineOverrides/PC-07.json") + "\r\n" +
          "공용 기본값 쓰기: " + tmp.file("shop/Settings/Tonvari.config.json") + "\r\n" +
          "사용 로그: " + tmp.file("shop/Tonvari.log") + "\r\n" +
          "이전 형식은 읽기 호환만 하며 자동 이동하지 않습니다.\r\n" + "이전 제품 설정 파일: " + tmp.file("shop") +
          " (공용 JSON 및 MachineOverrides) · 새 자리별 설정 폴더가 생기면 이전 자리별 설정은 적용하지 않습니다.\r\n" +
          "과거 사용자 기본값: " + tmp.file("roaming/Tonvari/config.json"));
}

}  // namespace
}  // namespace tonvari
