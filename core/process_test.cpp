/*
 * Checks that "--standalone" is filtered out in any case and passed on to a new process only when
 * this one was given it.
 */
#include "core/process.h"

#include <gtest/gtest.h>

namespace tonvari::core {
namespace {

TEST(ProcessArguments, StandaloneIsRemovedAndHandedOn) {
  EXPECT_EQ(audioCommandArgs({"--StandAlone", "--settings", "--standalone", "x"}),
            (std::vector<std::string>{"--settings", "x"}));

  setProcessArguments({"Tonvari.exe", "--switcher"});
  EXPECT_EQ(audioSelfArgs({"--settings"}), (std::vector<std::string>{"--settings"}));
  setProcessArguments({"Tonvari.exe", "--STANDALONE"});
  // Appended in the fixed lower-case spelling, not as it was typed.
  EXPECT_EQ(audioSelfArgs({"--settings"}), (std::vector<std::string>{"--settings", "--standalone"}));
  // The program path itself never counts.
  setProcessArguments({"--standalone"});
  EXPECT_EQ(audioSelfArgs({"--settings"}), (std::vector<std::string>{"--settings"}));
  // The arguments are global to the process, so they are emptied for later tests.
  setProcessArguments({});
}

}  // namespace
}  // namespace tonvari::core
