/*
 * Checks the volume row conversions: number parsing, the mapping of mute policies, loading, saving
 * and the comparison by effect. sampleSettings feeds the load, round-trip and comparison tests
 * with a mix of set and missing levels, empty and explicit policies, and one mode that has no row.
 * Each test builds its own values, so the tests do not depend on their order.
 */
#include "settings_window/devices_page/volume_editor.h"

#include <gtest/gtest.h>

namespace tonvari::settings_window {
namespace {

// A case without a value must fail with kVolumeNumberError. The table pins both bounds and 101
// just past them, and tells outer white space, which is trimmed, from the inner space of "5 0",
// which is refused.
TEST(ParseVolumeNumber, AcceptsTrimmedAsciiDigitsUpToHundredAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {" 75 ", 75},
      {"075", 75},
      {"100", 100},
      {"0", 0},
      {"000", 0},
      {"101", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"7.5", std::nullopt},
      {"abc", std::nullopt},
      {"1500", std::nullopt},
      {"   ", std::nullopt},
      {"5 0", std::nullopt},
      {"\t42\r\n", 42},
      {"99999999999999999999", std::nullopt},
      {"\xEF\xBC\x95", std::nullopt},  // a full-width digit five
  };
  for (const Case& c : cases) {
    Result<int> r = parseVolumeNumber(c.text);
    if (c.value) {
      // ASSERT rather than EXPECT: the test has to stop here, because the next line dereferences
      // the result.
      ASSERT_TRUE(r.ok()) << '"' << c.text << '"';
      EXPECT_EQ(*r, *c.value) << '"' << c.text << '"';
    } else {
      ASSERT_FALSE(r.ok()) << '"' << c.text << '"';
      EXPECT_EQ(r.error().text(), kVolumeNumberError) << '"' << c.text << '"';
    }
  }
}

TEST(MutePolicyRows, MapRowsAndPoliciesByMeaningNotByPosition) {
  // The combo reads keep / unmute / mute; the configuration's list is keep / mute / unmute.
  EXPECT_EQ(mutePolicyForRow(kMuteRowKeep), "keep");
  EXPECT_EQ(mutePolicyForRow(kMuteRowUnmute), "unmute");
  EXPECT_EQ(mutePolicyForRow(kMuteRowMute), "mute");
  EXPECT_EQ(mutePolicyForRow(-1), "keep");
  EXPECT_EQ(mutePolicyForRow(3), "keep");
  // Each configured policy must survive the way to its row and back, with and without a level.
  // Mapping by position would swap "mute" and "unmute" and fail here.
  for (size_t i = 0; i < mutePolicies.size(); ++i) {
    const std::string_view policy = mutePolicies[i];
    EXPECT_EQ(mutePolicyForRow(muteRowForPolicy(policy, true)), policy);
    EXPECT_EQ(mutePolicyForRow(muteRowForPolicy(policy, false)), policy);
  }
  // The empty policy is the one input for which levelSet changes the row.
  EXPECT_EQ(muteRowForPolicy("", true), kMuteRowUnmute);
  EXPECT_EQ(muteRowForPolicy("", false), kMuteRowKeep);
  EXPECT_EQ(muteRowForPolicy("bogus", true), kMuteRowKeep);
}

// The members of ModeVolume are given as output level, input level, output policy, input policy.
// ApplyOnSwitch and the "usb" entry stay unset, and the load test needs both gaps to see the
// defaults.
VolumeSettings sampleSettings() {
  VolumeSettings s;
  s.ApplyOnStart = false;
  s.Modes["speaker"] = ModeVolume{40, std::nullopt, "", "mute"};
  s.Modes["headset"] = ModeVolume{std::nullopt, 80, "keep", ""};
  s.Modes["earset"] = ModeVolume{10, 20, "mute", "mute"};  // kept as it is
  return s;
}

TEST(VolumeControls, LoadShowsLevelsDefaultsAndPolicies) {
  const VolumeControlValues v = volumeControlsFromSettings(sampleSettings());
  // speaker output: 40, empty policy with a level reads as unmute.
  EXPECT_EQ(v.rows[0], (VolumeRowValues{"40", 40, false, kMuteRowUnmute}));
  // speaker input: no level, explicit mute.
  EXPECT_EQ(v.rows[1], (VolumeRowValues{"50", 50, true, kMuteRowMute}));
  EXPECT_EQ(v.rows[2], (VolumeRowValues{"50", 50, true, kMuteRowKeep}));
  // Headset input: the empty policy comes with level 80 and so reads as unmute.
  EXPECT_EQ(v.rows[3], (VolumeRowValues{"80", 80, false, kMuteRowUnmute}));
  // usb: no entry at all.
  EXPECT_EQ(v.rows[4], VolumeRowValues{});
  EXPECT_EQ(v.rows[5], VolumeRowValues{});
  EXPECT_FALSE(v.applyOnStart);
  EXPECT_TRUE(v.applyOnSwitch);  // unset

  const VolumeControlValues none = volumeControlsFromSettings(std::nullopt);
  // Ties the loader to the member initializers in the header: changing a default in only one of
  // the two places fails here.
  EXPECT_EQ(none, VolumeControlValues{});
  EXPECT_TRUE(none.applyOnStart && none.applyOnSwitch);
}

TEST(VolumeControls, ReadBackWritesExplicitPoliciesAndKeepsOtherModes) {
  const VolumeSettings original = sampleSettings();
  Result<VolumeSettings> back = volumeSettingsFromControls(original, volumeControlsFromSettings(original));
  ASSERT_TRUE(back.ok());
  // The empty output policy comes back as "unmute" because level 40 is set.
  EXPECT_EQ(back->Modes.at("speaker"), (ModeVolume{40, std::nullopt, "unmute", "mute"}));
  EXPECT_EQ(back->Modes.at("headset"), (ModeVolume{std::nullopt, 80, "keep", "unmute"}));
  // The original has no "usb" entry; saving creates one with both policies spelled out.
  EXPECT_EQ(back->Modes.at("usb"), (ModeVolume{std::nullopt, std::nullopt, "keep", "keep"}));
  EXPECT_EQ(back->Modes.at("earset"), original.Modes.at("earset"));
  EXPECT_EQ(back->ApplyOnStart, false);
  EXPECT_EQ(back->ApplyOnSwitch, true);
  // The same effect as what was loaded, although written out explicitly.
  EXPECT_NE(*back, original);
  EXPECT_TRUE(sameVolumeEffect(*back, original));
  // Untouched controls write three entries of "keep" without levels and two true flags, which has
  // to equal having no settings at all.
  EXPECT_TRUE(sameVolumeEffect(volumeSettingsFromControls(std::nullopt, VolumeControlValues{}).value(), std::nullopt));
}

TEST(VolumeControls, AKeptRowIgnoresItsTextAndAnInvalidTextStopsTheRead) {
  VolumeControlValues v;
  v.rows[2].text = "abc";  // kept: not read
  EXPECT_TRUE(readVolumeLevels(v).ok());
  v.rows[2].keep = false;
  Result<VolumeSettings> r = volumeSettingsFromControls(std::nullopt, v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), kVolumeNumberError);
  // Digits only, so this one fails on the range, where "abc" failed on its first character.
  v.rows[2].text = "1500";
  EXPECT_FALSE(readVolumeLevels(v).ok());
}

TEST(SameVolumeEffect, TellsRealDifferencesApart) {
  const VolumeSettings base = sampleSettings();
  // Every call edits a fresh copy of `base`, so the edits do not add up; true means the effect
  // differs.
  auto changed = [&](auto edit) {
    VolumeSettings s = base;
    edit(s);
    return !sameVolumeEffect(base, s);
  };
  EXPECT_TRUE(changed([](VolumeSettings& s) { s.Modes["speaker"].Output = 41; }));
  // The level stays 40; only the effective policy moves, from "unmute" to "keep".
  EXPECT_TRUE(changed([](VolumeSettings& s) { s.Modes["speaker"].OutputMute = "keep"; }));
  EXPECT_TRUE(changed([](VolumeSettings& s) { s.ApplyOnStart = true; }));
  EXPECT_TRUE(changed([](VolumeSettings& s) { s.ApplyOnSwitch = false; }));
  EXPECT_TRUE(changed([](VolumeSettings& s) { s.Modes["earset"].Output = 11; }));
  // Level 0 is a set level, not a missing one.
  EXPECT_TRUE(changed([](VolumeSettings& s) { s.Modes["usb"].Input = 0; }));
  EXPECT_FALSE(changed([](VolumeSettings& s) { s.Modes["speaker"].OutputMute = "unmute"; }));
  // An entry that only says "keep" or nothing, without levels, does the same as no entry.
  EXPECT_FALSE(changed([](VolumeSettings& s) { s.Modes["usb"] = ModeVolume{std::nullopt, std::nullopt, "keep", ""}; }));
  EXPECT_FALSE(changed([](VolumeSettings& s) { s.ApplyOnSwitch = true; }));
}

}  // namespace
}  // namespace tonvari::settings_window
