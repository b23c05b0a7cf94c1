// Page 2 inside the settings window's frame, over the in-memory view, on the
// seat PC-007 with a settings folder of each test's own.
#include "settings_window/save_page/page2_behaviour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "config/loading.h"
#include "config/seat_rules_fixture.h"
#include "core/window_messages.h"
#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/save_page/rule_targets.h"

namespace tonvari::settings_window {
namespace {

using ::testing::StartsWith;

// No preview, but a preview session a test may give.
class SessionPreview final : public UnavailablePreviewChannel {
 public:
  std::optional<Config> session;
  std::optional<Config> readPreviewSession() override { return session; }
};

class FramedPage2 : public tonvari::testing::SeatRulesTest {
 protected:
  // `beforeCreation` runs between the load and the window's creation.
  void open(const std::function<void()>& beforeCreation = {}) {
    state.config = loadConfig();
    if (beforeCreation) beforeCreation();
    SettingsServices s = defaultSettingsServices();
    ctl = std::make_unique<SettingsController>(state, view, store, preview, s);
    ctl->addBehaviour(&page2);
    view.notify = [this](int id, int code) { ctl->onCommand(id, code); };
    ASSERT_FALSE(ctl->onCreate());
    ctl->onCommand(ids::kPageSave, notify::kClicked);
  }
  std::string status() const { return view.text(ids::kStatusLog); }

  SettingsState state;
  testing::FakeSettingsView view;
  UnavailableStoreActions store;
  SessionPreview preview;
  Page2Behaviour page2;
  std::unique_ptr<SettingsController> ctl;
};

TEST_F(FramedPage2, ScopeCommandsSaveAndTheHeaderLine) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  open();
  EXPECT_THAT(ctl->contextText(), StartsWith("저장 기준값 · 저장 범위: 이 PC · 현재 적용: "));

  view.comboSelect(ids::kScope, kScopeIp);
  ctl->onCommand(ids::kScope, notify::kSelChange);
  EXPECT_TRUE(view.checked(ids::kPerSeat));
  EXPECT_TRUE(view.enabled(ids::kTargets));
  EXPECT_EQ(view.at(ids::kTargets).cue, "예: 192.168.0.101, 192.168.0.102");
  EXPECT_TRUE(state.draftChanged);  // the scope change counts as an edit
  EXPECT_THAT(ctl->contextText(), StartsWith("저장하지 않은 편집 내용 · "));

  // Back to this seat only, then save for this seat.
  view.comboSelect(ids::kScope, kScopeCurrent);
  ctl->onCommand(ids::kScope, notify::kSelChange);
  EXPECT_EQ(view.text(ids::kTargets), "PC-007 (이 PC 자동)");
  ctl->onCommand(ids::kSaveSeat, notify::kClicked);
  EXPECT_EQ(status(), "이 PC에 저장 완료 · PC-007.json · 서버 전송/장치 적용 없음");
  EXPECT_FALSE(state.draftChanged);
  EXPECT_THAT(ctl->contextText(), StartsWith("저장 기준값 · 저장 범위: 이 PC · 현재 적용: 이 PC 전용 · PC-007"));
  EXPECT_TRUE(view.visible(ids::kRuleButton));
  EXPECT_EQ(view.text(ids::kRuleButton), "이 PC 설정 해제");

  // Closing asks nothing now.
  ctl->onClose();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(view.destroyed);
}

TEST_F(FramedPage2, ReleaseThroughTheFrameEndsBusyWithTheResult) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  sim::resetSeat(sim::builtInSeat());
  seat("PC-007", {"10.0.0.7"});
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7"]})");
  open();
  EXPECT_EQ(view.text(ids::kRuleButton), "이 PC만 조건 제외");
  ctl->onCommand(ids::kRuleButton, notify::kClicked);
  EXPECT_TRUE(state.busy);
  EXPECT_FALSE(view.enabled(ids::kSaveSeat));
  ctl->onClose();  // refused while busy
  EXPECT_FALSE(view.destroyed);
  view.runJobs();
  ASSERT_TRUE(ctl->onMessage(core::kMessageStoreSaveResult, 0));
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(view.enabled(ids::kSaveSeat));
  EXPECT_FALSE(view.visible(ids::kRuleButton));
  EXPECT_FALSE(view.checked(ids::kPerSeat));
  EXPECT_THAT(status(), StartsWith("이 PC 별도 설정 해제 완료 · 매장 공용 설정 사용 | 이 PC: "));
  EXPECT_TRUE(readMachineOverrideFile(ownPath())->UseShared);
  EXPECT_EQ(state.channel->runningWorkers(), 0);
}

// The window is created from the reading its configuration's load made: the
// rule that applies and the counts, though the folder is gone by then.
TEST_F(FramedPage2, CreationTakesTheRuleFolderFromTheLoad) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7", "8"]})");
  rule("GROUP-IP-B.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.9.9.9"]})");
  open([this] { std::filesystem::remove_all(rulesDir()); });
  EXPECT_EQ(view.text(ids::kLocationText),
            "현재 적용: 자리 번호/PC명 조건 · 7, 8 · GROUP-SEAT-A.json\r\n"
            "등록: 공용 1 · PC 0 · 자리 1 · IP 1 · 해상도 0");
  EXPECT_TRUE(view.checked(ids::kPerSeat));
  EXPECT_EQ(view.comboSelection(ids::kScope), kScopeSeat);
  EXPECT_EQ(view.text(ids::kTargets), "7, 8");
  EXPECT_TRUE(view.visible(ids::kRuleButton));
  EXPECT_EQ(state.currentRulePath, rulePath("GROUP-SEAT-A.json"));
}

// A seat save after the previewed switcher was dragged takes the corner the
// preview session holds, and only a custom one (that case last: each save
// is the next one's start).
TEST_F(FramedPage2, ASeatSaveTakesTheCornerDraggedInThePreview) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  const struct {
    std::optional<std::string> sessionPosition;  // none: no session to read
    bool taken;
  } cases[] = {{std::nullopt, false}, {"top-left", false}, {"custom", true}};
  for (const auto& c : cases) {
    const std::string label = c.sessionPosition.value_or("no session");
    const Config before = loadConfig();
    preview.session.reset();
    if (c.sessionPosition) {
      preview.session = defaultConfig();
      preview.session->SwitcherPosition = *c.sessionPosition;
      preview.session->SwitcherX = 640;
      preview.session->SwitcherY = 12;
    }
    open();
    state.positionDragged = true;  // the previewed switcher was dragged (0x800B)
    ctl->onCommand(ids::kSaveSeat, notify::kClicked);
    ASSERT_THAT(status(), StartsWith("이 PC에 저장 완료")) << status();
    const Config saved = loadConfig();
    if (c.taken) {
      EXPECT_EQ(saved.SwitcherPosition, "custom") << label;
      EXPECT_EQ(saved.SwitcherX, 640) << label;
      EXPECT_EQ(saved.SwitcherY, 12) << label;
    } else {
      EXPECT_EQ(saved.SwitcherX, before.SwitcherX) << label;
      EXPECT_EQ(saved.SwitcherY, before.SwitcherY) << label;
    }
  }
}

}  // namespace
}  // namespace tonvari::settings_window
