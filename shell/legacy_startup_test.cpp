/*
 * Checks the retirement of the old start command against a simulated registry and a temporary
 * configuration folder. Each test places a Run value, and often a backup file or a fault, runs the
 * retirement, and then looks at the returned text, the value left behind, the backup and the count
 * of open keys. The simulator is reset around each test, while backup files last until a test
 * removes them or its folder goes.
 */
#include "shell/legacy_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/test_support.h"
#include "platform/sim/seat.h"
#include "platform/sim/shell_sim.h"
#include "support/format.h"

namespace tonvari::shell {
namespace {

namespace fs = std::filesystem;
using core::testing::linesIn;
using core::testing::LogFixture;
using core::testing::readFile;
using core::testing::ScopedEnv;
using core::testing::writeFile;

class LegacyStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::resetRegistrySim();
    sim::withSeat([&](sim::Seat& s) { s.executablePath = exe; });
  }
  void TearDown() override { sim::resetRegistrySim(); }

  // Stores the text as the registry would, terminator included, and the recorded size counts that
  // terminator too.
  void setRunValue(const std::string& text, uint32_t type = platform::kREG_SZ) {
    sim::withRegistrySim([&](sim::RegistrySim& r) {
      const std::string bytes = registryStringBytes(text);
      r.runValues["Tonvari"] = platform::RegistryValue{type, static_cast<uint32_t>(bytes.size()), bytes};
    });
  }
  std::optional<std::string> runValue() const {
    return sim::withRegistrySim([](sim::RegistrySim& r) -> std::optional<std::string> {
      // The value is stored as "Tonvari" but looked up in lower case, so the lookup has to ignore
      // case as registry names do. The data is decoded whatever its type, which lets the tests
      // read back an expandable string.
      const platform::RegistryValue* v = sim::findRunValueUnlocked(r, "tonvari");
      if (v == nullptr) return std::nullopt;
      return registryStringText(v->data);
    });
  }
  void expectKeyClosed() const {
    sim::withRegistrySim([](sim::RegistrySim& r) { EXPECT_EQ(r.openKeys, 0); });
  }

  // `log` has to come first, because the paths below it, and the variable set by `config`, are
  // built from its folder.
  LogFixture log;
  const std::string root = log.dir().path();
  ScopedEnv config{"XDG_CONFIG_HOME", (root + "/roaming").c_str()};
  const std::string backup = root + "/roaming/Brevane/Tonvari/legacy-windows-startup.txt";
  const std::string exe = "C:\\Program Files\\Varno\\Tonvari\\Tonvari.exe";
  const std::string own = "\"" + exe + "\" --startup";
};

TEST_F(LegacyStartup, OwnCommandIsRecognisedWithoutRegardToCaseAndSurroundingSpace) {
  struct Case {
    std::string value;
    bool owned;
  };
  // Case and outer space do not matter, but the inside must match exactly: a second space before
  // "--startup", missing quotes or a further argument all make the command someone else's.
  const std::vector<Case> cases = {
      {own, true},
      {"  \"c:\\program files\\varno\\tonvari\\TONVARI.EXE\" --STARTUP\t\r\n", true},
      {"\"C:\\Other\\Tonvari.exe\" --startup", false},
      {own + " --speaker", false},
      {"\"" + exe + "\"  --startup", false},
      {exe + " --startup", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ownsLegacyLoginCommand(c.value, exe), c.owned) << c.value;
}

TEST_F(LegacyStartup, OwnValueIsBackedUpAsReadThenRemovedAndASecondRunFindsNothing) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path and roaming folder");
  // The padding shows that trimming serves the comparison only: the backup must hold the text as
  // it was read.
  const std::string value = "  " + own + "  ";
  setRunValue(value);
  EXPECT_TRUE(shell::retireLegacyLoginStartup().ok());
  EXPECT_EQ(runValue(), std::nullopt);
  EXPECT_EQ(readFile(backup), value);
  EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(backup).parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(linesIn(log.logPath()),
            (std::vector<std::string>{format("startup.legacy_cleanup complete backup=%q", backup)}));
  expectKeyClosed();

  EXPECT_TRUE(retireLegacyLoginStartup().ok());
  // Still one line, so a run that finds no value logs nothing.
  EXPECT_EQ(linesIn(log.logPath()).size(), 1u);
  expectKeyClosed();
}

TEST_F(LegacyStartup, NoRoamingFolderKeepsTheValue) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("roaming folder");
  setRunValue(own);
  // All three variables are unset so that no absolute folder can be derived for the backup, and
  // the run must stop before it writes anything.
  ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  ScopedEnv noAppData("APPDATA", nullptr);
  EXPECT_EQ(retireLegacyLoginStartup().text(), "시작 프로그램 백업 위치를 확인하지 못해 자동 제거를 중단합니다");
  EXPECT_EQ(runValue(), own);
  expectKeyClosed();
}

TEST_F(LegacyStartup, ValuesThatAreNotExactlyOwnAreLeftAlone) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t type;
  };
  const std::vector<Case> cases = {
      {"another copy", "\"D:\\Copy\\Tonvari.exe\" --startup", platform::kREG_SZ},
      {"other arguments", own + " --headset", platform::kREG_SZ},
      {"expandable string", own, platform::kREG_EXPAND_SZ},
      // Owned once trimmed, but larger than a value may be to be read at all.
      {"too large", own + std::string(40000, ' '), platform::kREG_SZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRunValue(c.text, c.type);
    EXPECT_TRUE(retireLegacyLoginStartup().ok());
    EXPECT_EQ(runValue(), c.text);
    EXPECT_FALSE(fs::exists(backup));
    expectKeyClosed();
  }
  // The loop does not reset the simulator, so this one look at the recorded calls covers every
  // case.
  sim::withRegistrySim([](sim::RegistrySim& r) {
    for (const std::string& call : r.calls) EXPECT_NE(call.rfind("RegDeleteValueW", 0), 0u) << call;
  });
}

TEST_F(LegacyStartup, BackupDecidesWhetherTheValueGoes) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path and roaming folder");
  // The same text already kept: removal goes on.
  setRunValue(own);
  writeFile(backup, own);
  EXPECT_TRUE(retireLegacyLoginStartup().ok());
  EXPECT_EQ(runValue(), std::nullopt);

  // A different command kept: nothing is removed, at every start.
  setRunValue(own);
  writeFile(backup, "\"D:\\Old\\Tonvari.exe\" --startup");
  // Runs twice to show that the refusal lasts: the first run neither replaces the differing backup
  // nor removes the value.
  for (int start = 0; start < 2; ++start) {
    EXPECT_EQ(retireLegacyLoginStartup().text(), "기존 시작 프로그램 백업과 달라 자동 제거를 중단합니다");
  }
  EXPECT_EQ(runValue(), own);
  EXPECT_EQ(readFile(backup), "\"D:\\Old\\Tonvari.exe\" --startup");
  expectKeyClosed();
}

TEST_F(LegacyStartup, ValueChangedAfterTheBackupIsNotRemoved) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path and roaming folder");
  struct Case {
    const char* name;
    std::optional<std::string> later;  // the value at the second read; nullopt: deleted meanwhile
    std::string error;
  };
  // One added space is enough to count as a change, though the command would still be owned after
  // trimming, because the two reads are compared as raw text.
  const std::vector<Case> cases = {
      {"other text", own + " ", "시작 프로그램 값이 변경되어 자동 제거를 중단합니다"},
      {"deleted", std::nullopt, "The system cannot find the file specified."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(backup, ec);
    sim::resetRegistrySim();
    setRunValue(own);
    int queries = 0;
    sim::withRegistrySim([&](sim::RegistrySim& r) {
      r.beforeCall = [&](const std::string& call) {
        // Only value queries are counted, and the change is made just before the second. The first
        // read and the backup have then already seen the original text.
        if (call != "RegQueryValueExW" || ++queries != 2) return;
        if (c.later) {
          setRunValue(*c.later);
        } else {
          sim::withRegistrySim([](sim::RegistrySim& s) { s.runValues.clear(); });
        }
      };
    });
    EXPECT_EQ(retireLegacyLoginStartup().text(), c.error);
    EXPECT_EQ(runValue(), c.later);
    // The backup written before the second read stays behind; it holds the same text, so it would
    // not block a later run that finds the original value.
    EXPECT_EQ(readFile(backup), own);
    sim::withRegistrySim([](sim::RegistrySim& r) {
      for (const std::string& call : r.calls) EXPECT_NE(call.rfind("RegDeleteValueW", 0), 0u) << call;
    });
    expectKeyClosed();
  }
}

TEST_F(LegacyStartup, RegistryResults) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path and roaming folder");
  struct Case {
    const char* name;
    bool keyExists;
    std::string faultCall;
    int32_t result;
    std::string error;  // empty: success
    bool valueRemains;
  };
  // In the first case the value is set, but opening the key reports that it is missing, so nothing
  // is touched. In the last, the fault only makes the delete answer "not found": the simulator
  // keeps the value, yet the run has to succeed.
  const std::vector<Case> cases = {
      {"no run key", false, "", 0, "", true},
      {"key refused", true, "RegOpenKeyExW", platform::kERROR_ACCESS_DENIED, "Access is denied.", true},
      {"value unreadable", true, "RegQueryValueExW", platform::kERROR_ACCESS_DENIED, "Access is denied.", true},
      {"delete refused", true, "RegDeleteValueW", platform::kERROR_ACCESS_DENIED, "기존 시작 프로그램 제거 실패 (5)",
       true},
      {"already gone at delete", true, "RegDeleteValueW", platform::kERROR_FILE_NOT_FOUND, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // A backup left by an earlier case would be reused; removing it makes each case write its own.
    fs::remove(backup, ec);
    sim::RegistrySim state;
    state.runKeyExists = c.keyExists;
    if (!c.faultCall.empty()) state.faults.push_back({c.faultCall, c.result, {}, 0});
    // The reset replaces the whole state, so it has to come before the value is set.
    sim::resetRegistrySim(state);
    setRunValue(own);
    EXPECT_EQ(retireLegacyLoginStartup().text(), c.error);
    EXPECT_EQ(runValue().has_value(), c.valueRemains);
    expectKeyClosed();
  }
  // No value at all: nothing to do.
  sim::resetRegistrySim();
  EXPECT_TRUE(retireLegacyLoginStartup().ok());
}

TEST_F(LegacyStartup, StringBytesRoundTripAndStopAtTheTerminator) {
  const std::string text = "\"C:\\게임\\Tonvari.exe\" --startup";
  const std::string bytes = registryStringBytes(text);
  // Two bytes for each UTF-16 unit plus two for the terminator. Each Korean syllable is one unit
  // here, though it takes three bytes in the UTF-8 text.
  EXPECT_EQ(bytes.size(), 2 * (std::u16string(u"\"C:\\게임\\Tonvari.exe\" --startup").size() + 1));
  EXPECT_EQ(registryStringText(bytes), text);
  // The second string follows the first one's terminator, so decoding stops before "tail".
  EXPECT_EQ(registryStringText(bytes + registryStringBytes("tail")), text);
  EXPECT_EQ(registryStringText(std::string("A\0", 2) + "B"), "A");  // an odd trailing byte is no unit
}

}  // namespace
}  // namespace tonvari::shell
