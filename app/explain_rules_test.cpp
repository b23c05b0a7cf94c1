// The rule check of --explain-rules: the seat list's form, and what each seat
// of a list gets from a rule folder with every scope, ties and broken files.
#include "app/explain_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/loading.h"
#include "config/seat_rules_fixture.h"
#include "support/format.h"

namespace tonvari::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(SeatList, FormsThatAreRead) {
  const std::string text =
      "\xEF\xBB\xBF"
      "PC명,IP,해상도\r\n"
      "# the counter\r\n"
      "\r\n"
      " pc-07 , 10.0.0.7;10.0.0.9 10.0.0.7 ,1920 × 1080\r\n"
      "\"카운터 1\",\"::ffff:10.0.0.8\",\n"
      "SEAT5\n"
      "PC-3,,1280x720";
  Result<std::vector<ListedSeat>> seats = parseSeatList(text, "seats.csv");
  ASSERT_TRUE(seats.ok()) << seats.error().text();
  ASSERT_EQ(seats->size(), 4u);
  const ListedSeat& a = (*seats)[0];
  EXPECT_EQ(a.line, 4);
  EXPECT_EQ(a.facts.machineName, "PC-07");
  EXPECT_EQ(a.facts.seatNumber, 7);
  EXPECT_THAT(a.facts.ips, ElementsAre("10.0.0.7", "10.0.0.9"));
  EXPECT_EQ(a.facts.resolution, "1920x1080");
  EXPECT_EQ((*seats)[1].facts.machineName, "카운터 1");
  EXPECT_EQ((*seats)[1].facts.seatNumber, 1);
  EXPECT_THAT((*seats)[1].facts.ips, ElementsAre("10.0.0.8"));
  EXPECT_EQ((*seats)[1].facts.resolution, "");
  EXPECT_EQ((*seats)[2].facts.seatNumber, 5);
  EXPECT_TRUE((*seats)[2].facts.ips.empty());
  EXPECT_EQ((*seats)[3].line, 7);
  EXPECT_EQ((*seats)[3].facts.resolution, "1280x720");

  // A header only counts as the first line; later it is a seat named NAME.
  Result<std::vector<ListedSeat>> later = parseSeatList("PC-1\nname,,\n", "s.csv");
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->back().facts.machineName, "NAME");
}

TEST(SeatList, AMalformedLineRefusesTheListNamingTheLine) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"PC-1\nPC-2,10.0.0.2,1920x1080,extra\n", "seats.csv 2번째 줄: 칸이 4개입니다"},
      {"PC-1,10.0.0.256\n", "seats.csv 1번째 줄: IPv4 주소가 올바르지 않습니다: 10.0.0.256"},
      {"PC-1,010.0.0.1\n", "seats.csv 1번째 줄: IPv4 주소가 올바르지 않습니다: 010.0.0.1"},
      {"# c\nPC-1,,1920*1080\n", "seats.csv 2번째 줄: 해상도는 1920x1080 형식으로 입력하세요: 1920*1080"},
      {"PC-1,,300x200\n", "seats.csv 1번째 줄: 해상도 값이 올바르지 않습니다: 300x200"},
      {"PC-1\n,10.0.0.1\n", "seats.csv 2번째 줄: PC명이 비어 있습니다"},
      {"PC-1\n\"PC-2,10.0.0.2\n", "seats.csv 2번째 줄: 따옴표가 맞지 않습니다"},
      {"\"PC-2\"x,10.0.0.2\n", "seats.csv 1번째 줄: 따옴표가 맞지 않습니다"},
      {"PC-1\nPC-\xC0\xAF\n", "seats.csv 2번째 줄: UTF-8 글자가 아닙니다"},
      {"PC-1\n" + std::string(129, 'A') + "\n", "seats.csv 2번째 줄: 자리 번호 또는 PC명이 올바르지 않습니다: AAA"},
  };
  for (const auto& c : cases) {
    Result<std::vector<ListedSeat>> seats = parseSeatList(c.text, "seats.csv");
    ASSERT_FALSE(seats.ok()) << c.text;
    EXPECT_THAT(seats.error().text(), HasSubstr(c.message)) << c.text;
  }
}

// A rule folder with every scope. Seat numbers 1 to 9 at 10.0.0.<n>.
class ExplainRules : public testing::SeatRulesTest {
 protected:
  void SetUp() override {
    SeatRulesTest::SetUp();
    shared(R"({"startup_mode": "speaker", "startup_mode_guard_seconds": 60})");
    // PC-001's own file is enabled: it applies whatever else matches.
    rule("PC-001.json", R"({"enabled": true, "settings": {"startup_mode": "usb"}})");
    // PC-002 marks shared use: no group rule applies there.
    rule("PC-002.json", R"({"use_shared": true, "enabled": false})");
    // PC-003 holds only a placement; the IP rule applies with it.
    rule("PC-003.json", R"({"switcher_placement": {"position": "top-right", "x": 5, "y": 6, "locked": true}})");
    // Another PC's seat file, found here through its address 10.0.0.4.
    rule(
        "COUNTER.json",
        R"j({"enabled": true, "machine_name": "COUNTER", "local_ips": ["10.0.0.4"], "settings": {"startup_mode": "headset"}, "profiles": {"headset": {"output": {"flow": 0, "name_hint": "Speakers (Realtek(R) Audio)"}, "input": {"flow": 1, "name_hint": "Headset Microphone"}}}})j");
    rule(
        "GROUP-SEAT-A.json",
        R"({"enabled": true, "target_mode": "seat", "target_values": ["1", "5", "08"], "settings": {"startup_mode": "headset", "startup_mode_guard_seconds": 90}, "profiles": {"headset": {"output": {"flow": 0, "name_hint": "G435 Headset"}}}})");
    rule(
        "GROUP-SEAT-B.json",
        R"({"enabled": true, "target_mode": "seat", "target_values": ["pc-005"], "settings": {"startup_mode": "usb"}})");
    rule(
        "GROUP-IP.json",
        R"({"enabled": true, "target_mode": "ip", "target_values": ["10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.6"], "settings": {"startup_mode": "usb", "auto_start": false}})");
    rule(
        "GROUP-RES.json",
        R"({"enabled": true, "target_mode": "resolution", "target_values": ["1280 x 720"], "settings": {"startup_mode": "headset"}})");
    // An IP rule that is not enabled still matches and wins; it changes nothing.
    rule("GROUP-IP-OFF.json", R"({"enabled": false, "target_mode": "ip", "target_values": ["10.0.0.9"]})");
  }

  static ListedSeat listed(const std::string& name, const std::string& ip,
                           const std::string& resolution = "1920x1080") {
    Result<std::vector<ListedSeat>> s = parseSeatList(name + "," + ip + "," + resolution, "t.csv");
    EXPECT_TRUE(s.ok()) << s.error().text();
    return s.ok() ? s->front() : ListedSeat{};
  }
};

TEST_F(ExplainRules, EachSeatGetsTheRuleAStartWouldChoose) {
  const StoreView store = readStoreView();
  EXPECT_EQ(store.folder.files.size(), 9u);
  const struct {
    std::string name, ip, resolution;
    RuleDecision decision;
    std::string applied;  // what the line names after "적용"
    std::string startupMode;
    std::string reason;
  } cases[] = {
      {"PC-001", "10.0.0.1", "1920x1080", RuleDecision::ownRule, "PC-001.json", "usb", "자리 파일을 직접 적용"},
      {"PC-002", "10.0.0.2", "1920x1080", RuleDecision::ownShared, "매장 공용 설정 (PC-002.json)", "speaker",
       "매장 공용 설정 사용"},
      {"PC-003", "10.0.0.3", "1920x1080", RuleDecision::strongest, "GROUP-IP.json", "usb", "IP 10.0.0.3 일치"},
      // Another PC's seat file (250) beats the IP rule (200) and the resolution rule (100).
      {"PC-004", "10.0.0.4", "1280x720", RuleDecision::strongest, "COUNTER.json", "headset",
       "다른 자리 파일의 IP 10.0.0.4 일치, 우선순위 250; 더 낮은 후보: GROUP-IP.json (IP 10.0.0.4, 우선순위 200), "
       "GROUP-RES.json (해상도 1280 x 720, 우선순위 100)"},
      // Two seat rules of 300: they cancel each other out, the IP rule below does not step in.
      {"PC-005", "10.0.0.6", "1920x1080", RuleDecision::tie, "매장 공용 설정", "speaker",
       "서로 상쇄되어 적용하지 않음: GROUP-SEAT-A.json (자리 번호/PC명 5, 우선순위 300), GROUP-SEAT-B.json "
       "(자리 번호/PC명 pc-005, 우선순위 300)"},
      {"PC-008", "", "1280x720", RuleDecision::strongest, "GROUP-SEAT-A.json", "headset", "자리 번호/PC명 08 일치"},
      {"PC-007", "10.0.0.7", "1280 x 720", RuleDecision::strongest, "GROUP-RES.json", "headset", "해상도 1280 x 720"},
      {"PC-009", "10.0.0.9", "1920x1080", RuleDecision::strongest, "매장 공용 설정 (선택된 GROUP-IP-OFF.json 꺼짐)",
       "speaker", "IP 10.0.0.9"},
      {"SEAT10", "10.0.0.10", "", RuleDecision::none, "매장 공용 설정", "speaker", "일치하는 규칙 없음"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SeatExplanation e = explainSeat(store, listed(c.name, c.ip, c.resolution));
    EXPECT_EQ(e.choice.decision, c.decision);
    EXPECT_FALSE(e.config.loadError);
    EXPECT_EQ(e.config.StartupMode, c.startupMode);
    const std::string line = seatLine(e);
    EXPECT_THAT(line, HasSubstr(c.reason));
    EXPECT_THAT(line, HasSubstr(" · 적용 " + c.applied + " · 이유 "));
    EXPECT_EQ(seatJson(e).find("startup_mode")->stringValue(), c.startupMode);
  }

  // The seat's own placement rides on the rule that applies.
  const SeatExplanation pc3 = explainSeat(store, listed("PC-003", "10.0.0.3"));
  EXPECT_EQ(pc3.config.SwitcherPosition, "top-right");
  EXPECT_TRUE(pc3.config.SwitcherPositionLocked);
  EXPECT_THAT(seatLine(pc3), HasSubstr("시작할 때 적용 안 함"));

  // The devices of the start-up mode as the rule saved them.
  EXPECT_THAT(seatLine(explainSeat(store, listed("PC-004", "10.0.0.4"))),
              HasSubstr("시작 모드 헤드셋 (시작할 때 적용, 보호 안 함) · 출력 Speakers (Realtek(R) Audio) · 입력 "
                        "Headset Microphone"));
  EXPECT_THAT(seatLine(explainSeat(store, listed("PC-008", ""))),
              HasSubstr("시작 모드 헤드셋 (시작할 때 적용, 보호 90초) · 출력 G435 Headset · 입력 자동 선택"));
  const json::Value j = seatJson(explainSeat(store, listed("PC-008", "")));
  EXPECT_EQ(j.find("output")->find("name")->stringValue(), "G435 Headset");
  EXPECT_EQ(j.find("input")->find("selection")->stringValue(), "auto");
  EXPECT_EQ(j.find("decision")->stringValue(), "strongest");
}

// On the simulated seat the check and loadConfig agree for every seat of the table.
TEST_F(ExplainRules, AgreesWithLoadConfigOnThatSeat) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name, addresses and screen");
  rule("PC-006.json", "{");  // one broken own file among them
  const StoreView store = readStoreView();
  const struct {
    std::string name, ip;
    int w, h;
  } seats[] = {{"PC-001", "10.0.0.1", 1920, 1080}, {"PC-002", "10.0.0.2", 1920, 1080},
               {"PC-003", "10.0.0.3", 1920, 1080}, {"PC-004", "10.0.0.4", 1280, 720},
               {"PC-005", "10.0.0.6", 1920, 1080}, {"PC-006", "10.0.0.6", 1920, 1080},
               {"PC-007", "10.0.0.7", 1280, 720},  {"SEAT10", "10.0.0.10", 1024, 768}};
  for (const auto& s : seats) {
    SCOPED_TRACE(s.name);
    seat(s.name, {s.ip}, s.w, s.h);
    const Config loaded = loadConfig();
    ListedSeat here{0, currentSeatFacts()};
    const SeatExplanation e = explainSeat(store, here);
    ASSERT_EQ(static_cast<bool>(e.config.loadError), static_cast<bool>(loaded.loadError));
    if (loaded.loadError) {
      EXPECT_EQ(e.config.loadError.text(), loaded.loadError.text());
      continue;
    }
    Result<std::string> a = encodeConfigIndented(e.config);
    Result<std::string> b = encodeConfigIndented(loaded);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, *b);
  }
}

TEST_F(ExplainRules, BrokenFilesAreReportedAndFailTheSeatsTheyReach) {
  rule("GROUP-BROKEN.json", R"({"enabled": "yes"})");
  rule("ZZ-NULL.json", "null");
  const StoreView store = readStoreView();
  const std::vector<std::string> errors = ruleErrorLines(store);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("오류 · 규칙 파일 GROUP-BROKEN.json · json: MachineOverride.enabled"));
  EXPECT_THAT(errors[1], HasSubstr("오류 · 규칙 파일 ZZ-NULL.json · 자리 설정은 JSON 객체여야 합니다"));
  EXPECT_EQ(ruleErrorJson(store).size(), 2u);

  // A seat whose own file applies never reads the rest of the folder.
  const SeatExplanation own = explainSeat(store, listed("PC-001", "10.0.0.1"));
  EXPECT_EQ(own.choice.decision, RuleDecision::ownRule);
  EXPECT_FALSE(own.config.loadError);
  // Any other seat stops at the first broken file in name order, as a start does.
  const SeatExplanation other = explainSeat(store, listed("PC-007", "10.0.0.7"));
  EXPECT_EQ(other.choice.decision, RuleDecision::error);
  EXPECT_EQ(baseName(other.choice.lookup.path), "GROUP-BROKEN.json");
  EXPECT_THAT(seatLine(other), HasSubstr("설정 파일을 읽지 못함: GROUP-BROKEN.json · 설정을 읽지 못함: 오디오 설정을 "
                                         "읽지 못했습니다"));
  EXPECT_THAT(seatLine(other), HasSubstr("시작 모드 적용 안 함"));
  EXPECT_FALSE(seatJson(other).find("error")->stringValue().empty());
}

TEST_F(ExplainRules, AnUnreadableSharedFileFailsEverySeat) {
  shared("null");
  const StoreView store = readStoreView();
  ASSERT_EQ(ruleErrorLines(store).size(), 1u);
  EXPECT_THAT(ruleErrorLines(store)[0], HasSubstr("오류 · 공용 설정 "));
  EXPECT_THAT(ruleErrorLines(store)[0], HasSubstr("오디오 설정은 JSON 객체여야 합니다"));
  const SeatExplanation e = explainSeat(store, listed("PC-001", "10.0.0.1"));
  EXPECT_EQ(e.choice.decision, RuleDecision::error);
  EXPECT_TRUE(e.config.loadError);
}

}  // namespace
}  // namespace tonvari::app
