#pragma once
// A settings folder of its own for each test, the log pointed into it and a
// simulated seat named PC-007 at 10.0.0.7 with a 1920x1080 screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage.h"
#include "core/test_support.h"
#include "platform/sim/seat.h"
#include "support/paths.h"

namespace tonvari::testing {

class SeatRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { seat("PC-007", {"10.0.0.7"}); }

  void seat(const std::string& name, std::vector<std::string> ips, int w = 1920, int h = 1080) {
    sim::withSeat([&](sim::Seat& s) {
      s.machineName = name;
      s.ipv4 = std::move(ips);
      s.screenWidth = w;
      s.screenHeight = h;
    });
  }

  std::string settingsDir() const { return dir_.file("Settings"); }
  std::string rulesDir() const { return joinPath(settingsDir(), "MachineOverrides"); }
  std::string rulePath(const std::string& name) const { return joinPath(rulesDir(), name); }
  std::string sharedPath() const { return joinPath(settingsDir(), "Tonvari.config.json"); }
  std::string ownPath() const { return core::machineOverridePath(); }

  // Writes a rule file and returns its path.
  std::string rule(const std::string& name, const std::string& text) const {
    std::string path = rulePath(name);
    core::testing::writeFile(path, text);
    return path;
  }
  void shared(const std::string& text) const { core::testing::writeFile(sharedPath(), text); }

  // The "config.read.failed" records written so far.
  std::vector<json::Value> readFailures() const {
    std::vector<json::Value> out;
    for (json::Value& r : core::testing::recordsIn(log_.logPath())) {
      const json::Value* ev = r.find("event");
      if (ev && ev->isString() && ev->stringValue() == "config.read.failed") out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> logLines() const { return core::testing::linesIn(log_.logPath()); }

  core::testing::LogFixture log_;  // resets the seat first
  core::testing::TempDir dir_;
  core::testing::ScopedEnv settingsEnv_{"TONVARI_SETTINGS_DIR", dir_.file("Settings").c_str()};
  core::testing::ScopedEnv legacyEnv_{"XDG_CONFIG_HOME", dir_.file("xdg").c_str()};
};

}  // namespace tonvari::testing
