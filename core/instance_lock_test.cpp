#include "core/instance_lock.h"

#include <gtest/gtest.h>

#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari::core {
namespace {

using testing::LogFixture;
using testing::linesIn;

TEST(InstanceLock, GlobalName) {
  EXPECT_EQ(globalLockName("Local\\Tonvari.Switcher.v1"), "Global\\Tonvari.Switcher.v1");
  EXPECT_EQ(globalLockName("Tonvari.Settings.v1"), "Global\\Tonvari.Settings.v1");
}

TEST(InstanceLock, FirstInstanceTakesBothMutexesGlobalFirst) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("named mutexes");
  LogFixture f;
  {
    Result<InstanceAcquire> r = acquireGUIInstance(kSettingsLockName, kSettingsWindowClass);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->acquired);
    EXPECT_EQ(r->lock.held(), 2u);
    const std::vector<std::string> calls = sim::withSeat([](sim::Seat& s) { return s.calls; });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "CreateMutex Global\\Tonvari.Settings.v1");
    EXPECT_EQ(calls[2], "CreateMutex Local\\Tonvari.Settings.v1");

    // The switcher's locks are unrelated.
    Result<InstanceAcquire> sw = acquireGUIInstance(kSwitcherLockName, kSwitcherWindowClass);
    ASSERT_TRUE(sw.ok());
    EXPECT_TRUE(sw->acquired);
  }
  // Closing released every handle.
  EXPECT_TRUE(sim::withSeat([](sim::Seat& s) { return s.mutexRefs.empty(); }));
}

TEST(InstanceLock, ExistingWindowIsBroughtForwardWithoutTouchingMutexes) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  LogFixture f;
  const uintptr_t w = sim::addWindow("tonvariwindowv2");  // classes ignore case
  const uintptr_t popup = sim::addWindow("#32770");
  sim::withSeat([&](sim::Seat& s) { s.windows[w].lastActivePopup = popup; });

  Result<InstanceAcquire> r = acquireGUIInstance(kSettingsLockName, kSettingsWindowClass);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->acquired);
  sim::withSeat([&](sim::Seat& s) {
    EXPECT_EQ(s.windows[w].restoreCount, 1);
    EXPECT_EQ(s.windows[popup].foregroundCount, 1);
    EXPECT_TRUE(s.mutexHandles.empty());
  });
  EXPECT_EQ(linesIn(f.logPath()),
            (std::vector<std::string>{"instance.duplicate existing_window class=\"TonvariWindowV2\""}));
}

TEST(InstanceLock, HeldMutexDefersToTheRunningInstance) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("named mutexes");
  LogFixture f;
  Result<InstanceAcquire> first = acquireInstanceLocks({"Global\\Tonvari.Switcher.v1"});
  ASSERT_TRUE(first.ok() && first->acquired);
  // The first instance's window appears on the third attempt.
  sim::withSeat([](sim::Seat& s) {
    s.beforeFindWindow = [n = 0](sim::Seat& seat, const std::string& cls) mutable {
      if (++n == 4) seat.windows[seat.nextHandle++] = sim::SimWindow{cls};
    };
  });
  Result<InstanceAcquire> r = acquireGUIInstance(kSwitcherLockName, kSwitcherWindowClass);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->acquired);
  EXPECT_EQ(linesIn(f.logPath()),
            (std::vector<std::string>{"instance.duplicate ignored global=\"Global\\\\Tonvari.Switcher.v1\""}));
  sim::withSeat([](sim::Seat& s) {
    // Only the first instance's handle is left.
    EXPECT_EQ(s.mutexHandles.size(), 1u);
    ASSERT_EQ(s.windows.size(), 1u);
    EXPECT_EQ(s.windows.begin()->second.foregroundCount, 1);
  });
}

TEST(InstanceLock, NoWindowAfterEightyAttempts) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("named mutexes");
  LogFixture f;
  int finds = 0;
  sim::withSeat([&](sim::Seat& s) { s.beforeFindWindow = [&finds](sim::Seat&, const std::string&) { finds++; }; });
  focusExistingWindow(kSwitcherWindowClass);
  // One search for each attempt, with no extra one after the last pause.
  EXPECT_EQ(finds, 80);
  EXPECT_EQ(linesIn(f.logPath()),
            (std::vector<std::string>{"instance.focus existing_window_not_found class=\"TonvariDockV1\""}));
}

TEST(InstanceLock, RefusedMutexIsALockErrorAndReleasesWhatWasTaken) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("named mutexes");
  LogFixture f;
  sim::withSeat([](sim::Seat& s) { s.refusedMutexNames = {"Global\\Tonvari.Switcher.v1"}; });
  Result<InstanceAcquire> r = acquireGUIInstance(kSwitcherLockName, kSwitcherWindowClass);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "중복 실행 잠금 확인 실패: Access is denied.");
  EXPECT_EQ(linesIn(f.logPath()),
            (std::vector<std::string>{"instance.lock failed role=\"TonvariDockV1\" error=\"중복 실행 잠금 "
                                      "확인 실패: Access is denied.\""}));

  // The second name refused: the global handle taken first is closed again.
  sim::withSeat([](sim::Seat& s) { s.refusedMutexNames = {"c"}; });
  Result<InstanceAcquire> both = acquireInstanceLocks({"b", "c"});
  EXPECT_FALSE(both.ok());
  EXPECT_TRUE(sim::withSeat([](sim::Seat& s) { return s.mutexRefs.empty(); }));
}

}  // namespace
}  // namespace tonvari::core
