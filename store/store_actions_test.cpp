/*
 * Drives the follow-up of a pending store save with hand-built times, results and window facts, so
 * no window, timer or engine is needed. A test starts polling, passes a timer tick, hands in the
 * poll's result, and checks the effects that come back at each step. The process-wide flag behind
 * storeSavePending() is shared by all follow-up objects, and it decides how some results are read,
 * so tests set it on purpose between steps. The remaining tests check the poll gate, the status
 * texts and the helpers that shorten and classify error details.
 */
#include "store/store_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/save_transaction.h"
#include "store/store_state.h"

namespace tonvari::store {
namespace {

using ::testing::HasSubstr;

// Fills both clocks with the same instant, so elapsed time comes out equal whichever one is read.
// at(3000) gives 3,000,000,000 nanoseconds.
Time at(int64_t millis) {
  Time t;
  t.hasMono = true;
  t.monoNanos = millis * 1000000;
  t.unixNanos = t.monoNanos;
  return t;
}

// The pending flag lives outside StoreFollowUp, so a fresh object does not reset it. SetUp raises
// it for each test, and TearDown clears it so that it can't leak into tests that run later in the
// same process.
class FollowUp : public ::testing::Test {
 protected:
  void SetUp() override { storeSavePending().store(true); }
  void TearDown() override { storeSavePending().store(false); }
  Error pending(const std::string& status) { return editorSavePendingError("0123abcd", status, "서버 응답"); }
  StoreFollowUp f;
  StoreWindowFacts facts;
};

TEST(StorePendingMessage, LabelsByStatus) {
  EXPECT_EQ(storePendingMessage(Error("그냥 오류")), "그냥 오류");
  EXPECT_EQ(storePendingMessage(editorSavePendingError("id1", "failed", "실패함")),
            "실패 응답 · 접수 단계 미확인 · 편집 내용 유지\r\n실패함\r\n처음 요청 id1 · 새 저장 중복 전송 없음");
  // "partial" and "pending" share one label on purpose; the other statuses each have their own.
  for (const auto& [status, label] :
       std::vector<std::pair<std::string, std::string>>{{"cancelled", "취소 응답 · 접수 단계 미확인"},
                                                        {"partial", "서버 저장 대기/부분 완료"},
                                                        {"pending", "서버 저장 대기/부분 완료"},
                                                        {"connection-required", "조회 연결 종료"},
                                                        {"unknown", "저장 결과 미확인"}}) {
    EXPECT_THAT(storePendingMessage(editorSavePendingError("id", status, "m")),
                ::testing::StartsWith(label + " · 편집 내용 유지"));
  }
  // text() is the one-line form with the message first, unlike the multi-line status text checked
  // above.
  EXPECT_EQ(editorSavePendingError("id1", "failed", "실패함").text(), "실패함 · 처음 요청 id1 미확정 · 편집 내용 유지");
}

TEST(PollGate, EightPollsWithin45SecondsOneAtATime) {
  EditorStatusPollGate g;
  // A new gate has stopped = true, so it refuses polls until reset() is called.
  EXPECT_FALSE(g.next(at(0)));  // not started
  g.reset(at(0));
  for (int i = 0; i < 8; i++) {
    ASSERT_TRUE(g.next(at(i * 3000))) << i;
    EXPECT_FALSE(g.next(at(i * 3000 + 1))) << "one poll at a time";
    // next() marks the poll as in flight and the gate's user must clear that mark; until then
    // every further call is refused.
    g.inflight = false;
  }
  // The eight polls ran from 0 to 21000 ms, so at 27000 ms the time limit is still far off and it
  // is the count that stops the gate.
  EXPECT_FALSE(g.next(at(27000)));
  EXPECT_TRUE(g.stopped);
  g.reset(at(0));
  // Only one poll has been made since the reset, so here time alone decides: 44999 ms is allowed
  // and 45000 ms is not.
  EXPECT_TRUE(g.next(at(44999)));
  g.inflight = false;
  EXPECT_FALSE(g.next(at(45000)));
  EXPECT_TRUE(g.stopped);
}

// Ticks at 3000 to 24000 ms start the eight polls, and the tick at 27000 ms is refused and ends
// the timer. The 60000 ms bound only keeps the loop finite.
TEST_F(FollowUp, PollsEveryTickUntilTheGateStopsThenShowsTheTimeLimit) {
  StoreEffects s = f.startPolling(pending("pending"), at(0));
  EXPECT_TRUE(s.startTimer);
  EXPECT_EQ(*s.status, storePendingMessage(pending("pending")) + "\r\n결과 자동 확인 중");
  int polls = 0;
  for (int64_t t = 3000; t <= 60000; t += 3000) {
    StoreEffects tick = f.onTimer(at(t), facts);
    if (tick.startPoll) {
      polls++;
      EXPECT_FALSE(f.buttons(false).saveEnabled) << "no save while a poll is in flight";
      EXPECT_TRUE(f.onSavePressed().has_value());
      // A result that is still pending frees the gate for the next tick and leaves the timer
      // running.
      StoreEffects r = f.onPollResult(StoreResult{"", pending("pending")}, facts);
      EXPECT_FALSE(r.killTimer);
      EXPECT_THAT(*r.status, HasSubstr("결과 자동 확인 중"));
    } else if (tick.killTimer) {
      EXPECT_THAT(*tick.status, HasSubstr("\r\n자동 확인 시간 종료 · 처음 요청과 편집 내용 유지"));
      break;
    }
  }
  EXPECT_EQ(polls, 8);
  EXPECT_FALSE(f.timerRunning());
  // Once polling has stopped, saving is possible again although the save is still pending, while
  // reloading stays blocked by the pending flag.
  EXPECT_TRUE(f.buttons(false).saveEnabled);
  EXPECT_FALSE(f.buttons(false).reloadEnabled) << "the save is still pending";
  EXPECT_FALSE(f.buttons(true).saveEnabled);
}

// The outcome depends on the error and the pending flag together: a plain error means "hold" while
// the flag is set, but "closed meanwhile" once it is clear.
TEST_F(FollowUp, ResultsOfAPoll) {
  struct Case {
    const char* name;
    StoreResult result;
    bool stillPending;
    bool kill;
    const char* tail;
  } cases[] = {
      {"hold: failed",
       {"", pending("failed")},
       true,
       true,
       "\r\n자동 확인 보류 · 처음 요청 유지 · 다시 저장을 눌러도 결과만 조회"},
      {"hold: connection", {"", pending("connection-required")}, true, true, "자동 확인 보류"},
      {"hold: another operation", {"", Error("서버 작업 진행 중 · 중복 조회 없음")}, true, true, "자동 확인 보류"},
      {"rejected",
       {"", editorSaveRejectedError("id", "failed", "거절")},
       false,
       true,
       "\r\n자동 재전송 없음 · 원인을 확인한 뒤 다시 저장하세요"},
      {"closed meanwhile",
       {"", Error("확인할 처음 요청 없음 · 편집 내용 유지")},
       false,
       true,
       "\r\n처음 요청의 서버 결과 확인됨 · 그 뒤의 편집 내용 유지"},
      {"confirmed",
       {"저장됨", Error(), true},
       false,
       true,
       "저장됨\r\n처음 요청 결과 확인 완료 · 추가 편집 내용 유지 · 실제 장치 적용은 별도"},
      {"warning",
       {"저장됨", editorServerSavedWarning(Error("디스크 가득"))},
       false,
       true,
       "저장됨\r\n서버에는 저장했지만 이 PC에 반영하지 못했습니다: 디스크 가득"},
  };
  for (const Case& c : cases) {
    // Each case needs its own object, because the case before it has ended its timer.
    StoreFollowUp fu;
    storeSavePending().store(true);
    (void)fu.startPolling(pending("pending"), at(0));
    ASSERT_TRUE(fu.onTimer(at(3000), facts).startPoll) << c.name;
    // The flag changes while the poll is in flight, as it does when the save is settled before the
    // window receives the result.
    storeSavePending().store(c.stillPending);
    StoreEffects r = fu.onPollResult(c.result, facts);
    EXPECT_EQ(r.killTimer, c.kill) << c.name;
    ASSERT_TRUE(r.status) << c.name;
    EXPECT_THAT(*r.status, HasSubstr(c.tail)) << c.name;
    EXPECT_TRUE(r.updateButtons && r.repaint) << c.name;
  }
}

// The configuration is reloaded in both halves, but the controls only when the edit generation
// equals the saved one. With 5 against 4 the user typed after saving, and refreshing the controls
// would wipe that out.
TEST_F(FollowUp, AConfirmationReloadsTheControlsOnlyForTheDraftItSaved) {
  (void)f.startPolling(pending("pending"), at(0));
  (void)f.onTimer(at(3000), facts);
  facts.editGeneration = 5;
  facts.storeSaveGeneration = 4;
  facts.draftChanged = true;
  facts.overviewOpen = true;
  StoreEffects later = f.onPollResult(StoreResult{"ok", Error(), true}, facts);
  EXPECT_TRUE(later.reloadConfig);
  EXPECT_FALSE(later.reloadControls) << "edits made after the save survive";
  EXPECT_TRUE(later.refreshOverview);
  EXPECT_TRUE(later.notifySwitcher);

  StoreFollowUp g;
  (void)g.startPolling(pending("pending"), at(0));
  (void)g.onTimer(at(3000), facts);
  facts.storeSaveGeneration = 5;
  EXPECT_TRUE(g.onPollResult(StoreResult{"ok", Error(), true}, facts).reloadControls);
}

TEST_F(FollowUp, SaveAndReloadResults) {
  facts.editGeneration = facts.storeSaveGeneration = 2;
  StoreEffects ok = f.onSaveResult(StoreResult{"완료", Error(), true}, facts, at(0));
  EXPECT_TRUE(ok.reloadControls && ok.notifySwitcher && ok.killTimer);
  EXPECT_EQ(ok.diagnostics, std::vector<std::string>{"settings.apply_all completed"});

  StoreEffects pend = f.onSaveResult(StoreResult{"", pending("unknown")}, facts, at(0));
  EXPECT_TRUE(pend.startTimer);
  EXPECT_THAT(*pend.status, HasSubstr("결과 자동 확인 중"));
  ASSERT_EQ(pend.diagnostics.size(), 1u);
  EXPECT_THAT(pend.diagnostics[0], ::testing::StartsWith("settings.apply_all failed error=\""));

  // With the flag cleared, an error is reported as an ordinary failure instead of starting another
  // round of polling.
  storeSavePending().store(false);
  StoreEffects failed = f.onSaveResult(StoreResult{"", Error("엔진 없음")}, facts, at(0));
  EXPECT_EQ(*failed.status, "작업 확인 필요 · 편집 내용 유지: 엔진 없음");

  // The server already holds the draft, so the draft flags are cleared even though the local write
  // failed.
  StoreEffects warn = f.onSaveResult(StoreResult{"서버됨", editorServerSavedWarning(Error("쓰기 실패"))}, facts, at(0));
  EXPECT_TRUE(warn.clearDraftFlags);
  EXPECT_EQ(*warn.status, "서버됨\r\n서버에는 저장했지만 이 PC에 반영하지 못했습니다: 쓰기 실패");

  StoreEffects reload = f.onReloadResult(StoreResult{"", Error("거절")});
  EXPECT_EQ(*reload.status, "서버 설정 불러오기 미완료 · 편집 내용 유지 · 이 PC에 저장 가능: 거절");
  EXPECT_FALSE(reload.reloadControls);
  EXPECT_TRUE(f.onReloadResult(StoreResult{"불러옴", Error()}).startDeviceRefresh);

  // A missing engine takes precedence over the verified argument.
  EXPECT_EQ(storeHeaderText(false, true), "독립 실행 · 이 PC에 저장");
  EXPECT_EQ(storeHeaderText(true, true), "매장 서버 연결 확인 · 이 PC에 저장 가능");
  EXPECT_EQ(storeHeaderText(true, false), "매장 관리 프로그램 있음 · 서버 연결 미확인");
}

TEST(SaveDetail, BoundedAndClassified) {
  // The explicit length 3 keeps the embedded null in the input; without it the string would end
  // after "a".
  EXPECT_EQ(boundedEditorSaveDetail(std::string("a\0b", 3)), "ab");
  const std::string long1025(1025, 'x');
  EXPECT_EQ(boundedEditorSaveDetail(long1025), std::string(1024, 'x') + "…");
  // 1024 Korean syllables take 3072 bytes in UTF-8 and still come back whole, so the limit counts
  // characters, not bytes.
  std::string korean;
  for (int i = 0; i < 1024; i++) korean += "가";
  EXPECT_EQ(boundedEditorSaveDetail(korean), korean);
  EXPECT_EQ(editorSaveProblemCode("오류: 콘솔과 대표 서버의 목록이 다릅니다."), "server_roster_mismatch");
  EXPECT_EQ(editorSaveProblemCode("편집 중 서버 설정이 변경되었습니다"), "edit_baseline_conflict");
  EXPECT_EQ(editorSaveProblemCode("기타"), "unclassified");
  Result<std::string> a = newEditorRequestId(), b = newEditorRequestId();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace tonvari::store
