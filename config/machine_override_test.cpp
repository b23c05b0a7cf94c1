/*
 * Pins how a seat rule's target values, group file name and JSON text behave at their edges. Raw
 * values are trimmed and deduplicated, then checked per mode, giving either a canonical list or an
 * error that names the first bad value; the group file name is a digest over the same normalised
 * list. The JSON tests decode text into a MachineOverride and encode it back. Error texts, digests
 * and the indented layout are exact literals, so a change to them in the code must be made here
 * too.
 */
#include "config/machine_override.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonvari {
namespace {

using Values = std::vector<std::string>;

TEST(TargetValues, NormalisationTrimsDropsEmptyAndLaterDuplicates) {
  // Values are compared as text after trimming, so "01" stays beside "1", while the third entry
  // repeats the trimmed first and goes.
  EXPECT_EQ(normalizedTargetValues({" 1 ", "01", "1", ""}), (Values{"1", "01"}));
  // Case is ignored when looking for duplicates, but the first spelling is the one kept.
  EXPECT_EQ(normalizedTargetValues({"pc-05", "PC-05", " 카운터 ", "카운터"}), (Values{"pc-05", "카운터"}));
  EXPECT_EQ(normalizedTargetValues({"  ", "\t"}), Values{});
}

// Canonical forms are deduplicated again: "1920 × 1080" and "1920x1080" differ as typed, yet leave
// one value. In ::FFFF:0a01:0103 the hex bytes 0a 01 01 03 read as 10.1.1.3. Neighbouring rows fix
// the limits as inclusive: 128 characters pass and 129 fail, height 200 passes and 199 fails,
// width 16384 passes and 16385 fails.
TEST(TargetValues, ValidationCanonicalisesOrNamesTheFirstFaultyValue) {
  const struct {
    std::string mode;
    Values in;
    Values want;  // empty with an error text below
    // An empty error marks a row that must succeed, even when want is empty too: mode "current"
    // accepts {"whatever"} and returns an empty list.
    std::string error;
  } cases[] = {
      {"current", {}, {}, ""},
      {"current", {"whatever"}, {}, ""},
      {"seat", {}, {}, "같이 적용할 대상을 1개 이상 100개 이하로 입력하세요"},
      {"seat", {" ", ""}, {}, "같이 적용할 대상을 1개 이상 100개 이하로 입력하세요"},
      {"seat", {" 7 ", "PC-012", "카운터 1"}, {"7", "PC-012", "카운터 1"}, ""},
      {"seat", {"unknown-pc"}, {}, "자리 번호 또는 PC명이 올바르지 않습니다: unknown-pc"},
      {"seat", {std::string(129, 'a')}, {}, "자리 번호 또는 PC명이 올바르지 않습니다: " + std::string(129, 'a')},
      {"seat", {std::string(128, 'a')}, {std::string(128, 'a')}, ""},
      {"ip", {" 10.1.1.1", "::ffff:10.1.1.2", "::FFFF:0a01:0103"}, {"10.1.1.1", "10.1.1.2", "10.1.1.3"}, ""},
      {"ip", {"10.1.1.1", "::ffff:10.1.1.1"}, {"10.1.1.1"}, ""},
      {"ip", {"010.1.1.1"}, {}, "IPv4 주소가 올바르지 않습니다: 010.1.1.1"},
      {"ip", {"fe80::1"}, {}, "IPv4 주소가 올바르지 않습니다: fe80::1"},
      {"ip", {"10.1.1"}, {}, "IPv4 주소가 올바르지 않습니다: 10.1.1"},
      {"ip", {"10.1.1.256"}, {}, "IPv4 주소가 올바르지 않습니다: 10.1.1.256"},
      {"ip", {"10.1.1.1 "}, {"10.1.1.1"}, ""},
      {"resolution", {"1920 × 1080", "1920x1080", "1280X720"}, {"1920x1080", "1280x720"}, ""},
      {"resolution", {"320x200", "16384x16384"}, {"320x200", "16384x16384"}, ""},
      {"resolution", {"300x200"}, {}, "해상도 값이 올바르지 않습니다: 300x200"},
      {"resolution", {"1920x199"}, {}, "해상도 값이 올바르지 않습니다: 1920x199"},
      {"resolution", {"16385x1080"}, {}, "해상도 값이 올바르지 않습니다: 16385x1080"},
      {"resolution", {"axb"}, {}, "해상도 값이 올바르지 않습니다: axb"},
      {"resolution", {"1920*1080"}, {}, "해상도는 1920x1080 형식으로 입력하세요: 1920*1080"},
      {"resolution", {"1920x1080x32"}, {}, "해상도는 1920x1080 형식으로 입력하세요: 1920x1080x32"},
      // The first faulty value is named even when good ones follow.
      {"ip", {"10.0.0.1", "bad", "worse"}, {}, "IPv4 주소가 올바르지 않습니다: bad"},
      // Other modes pass their values unchanged (normalised).
      {"group", {" x ", "X"}, {"x"}, ""},
  };
  for (const auto& c : cases) {
    Result<Values> r = validateTargetValues(c.mode, c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.mode << " " << r.error().text();
      EXPECT_EQ(*r, c.want) << c.mode;
    } else {
      ASSERT_FALSE(r.ok()) << c.mode << " " << ::testing::PrintToString(c.in);
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

TEST(TargetValues, CountLimitIsOneHundredAfterNormalisation) {
  Values hundred;
  for (int i = 1; i <= 100; i++) hundred.push_back(std::to_string(i));
  EXPECT_TRUE(validateTargetValues("seat", hundred).ok());
  Values more = hundred;
  more.push_back("1");  // a duplicate does not count
  EXPECT_TRUE(validateTargetValues("seat", more).ok());
  // The raw list now has 102 entries, 101 of them distinct, so the limit is passed by one.
  more.push_back("101");
  EXPECT_EQ(validateTargetValues("seat", more).error().text(), "같이 적용할 대상을 1개 이상 100개 이하로 입력하세요");
}

TEST(SeatNumber, TrailingAsciiDigits) {
  // Read as decimal: 012 gives 12, not the octal 10.
  EXPECT_EQ(trailingSeatNumber("PC-012"), 12);
  EXPECT_EQ(trailingSeatNumber("7"), 7);
  // Zero is a number that was found and must stay distinct from std::nullopt.
  EXPECT_EQ(trailingSeatNumber("카운터 0"), 0);
  EXPECT_EQ(trailingSeatNumber("SEAT7A"), std::nullopt);
  EXPECT_EQ(trailingSeatNumber(""), std::nullopt);
  EXPECT_EQ(trailingSeatNumber("PC-١٢"), std::nullopt);                   // Arabic-Indic digits are not ASCII
  EXPECT_EQ(trailingSeatNumber("PC99999999999999999999"), std::nullopt);  // does not fit
}

TEST(GroupFileName, DigestOfModeAndValuesInOrder) {
  // The digest is a fixed literal, so a change to the hash, to its input or to the normalisation
  // shows up here as a new name for the same rule.
  EXPECT_EQ(machineGroupOverrideFileName("seat", {"1", "2"}), "GROUP-SEAT-D065E325847F.json");
  // Trimmed and lower-cased mode, normalised and lower-cased values: the same file.
  EXPECT_EQ(machineGroupOverrideFileName(" Seat ", {" 1", "", "2", "1"}), "GROUP-SEAT-D065E325847F.json");
  // Another order is another file.
  EXPECT_EQ(machineGroupOverrideFileName("seat", {"2", "1"}), "GROUP-SEAT-236C2184EBD0.json");
  // A digest starting with a zero byte keeps its twelve digits.
  EXPECT_EQ(machineGroupOverrideFileName("resolution", {"1920X1080"}), "GROUP-RESOLUTION-0631BA7C3182.json");
}

TEST(RuleJson, ReadingToleratesCaseDuplicatesUnknownKeysAndBadUtf8) {
  // The literal is split after \xff because a hex escape takes in every hex digit that follows;
  // \xff7 would be read as one escape that does not fit a char.
  const std::string text =
      "{\"VERSION\": 1, \"Enabled\": false, \"enabled\": true, \"Machine_Name\": \"PC-\xff"
      "7\","
      " \"local_ips\": [\"10.0.0.7\"], \"TARGET_MODE\": \"seat\", \"target_values\": [\"1\"],"
      " \"target_values\": [\"7\", \"8\"], \"comment\": {\"nested\": [1, 2]},"
      " \"switcher_placement\": {\"Position\": \"top-right\", \"x\": -5},"
      " \"settings\": {\"Startup_Mode\": \"usb\"}}";
  MachineOverride r;
  // An Error converts to true when it holds a failure, so ASSERT_FALSE means that decoding
  // succeeded.
  ASSERT_FALSE(decodeMachineOverride(text, r));
  EXPECT_TRUE(r.Enabled);
  // The lone byte 0xFF is replaced by U+FFFD, whose UTF-8 form is EF BF BD; the text around it
  // stays.
  EXPECT_EQ(r.MachineName,
            "PC-\xEF\xBF\xBD"
            "7");
  EXPECT_EQ(r.TargetMode, "seat");
  EXPECT_EQ(r.TargetValues, (Values{"7", "8"}));
  ASSERT_TRUE(r.Placement);
  EXPECT_EQ(r.Placement->Position, "top-right");
  EXPECT_EQ(r.Placement->X, -5);
  ASSERT_TRUE(r.Settings);
  EXPECT_EQ(r.Settings->StartupMode, "usb");
  EXPECT_EQ(r.Settings->SwitcherTheme, "glass-dock");  // the rest from the defaults
  EXPECT_FALSE(r.Profiles);
}

TEST(RuleJson, RefusedDocumentsLeaveTheTargetUnchanged) {
  using namespace std::literals;
  const struct {
    // A view carries its own length, which the row with an embedded NUL needs: a plain C string
    // would end there and leave a valid document. The 17 characters before the NUL make it byte
    // 18, counted from one.
    std::string_view text;
    const char* error;  // exact text, or nullptr: any parse error
  } cases[] = {
      {"null", "자리 설정은 JSON 객체여야 합니다"},
      {" null ", "자리 설정은 JSON 객체여야 합니다"},
      {"", nullptr},
      {"{\"enabled\": true} {}", nullptr},
      {"{\"enabled\": true} x", nullptr},
      {"{\"enabled\": true}\0junk"sv, "json: syntax error at byte 18: invalid character NUL"},
      {"[]", "json: MachineOverride: expected an object, found an array"},
      {"{\"enabled\": \"yes\"}", "json: MachineOverride.enabled: expected a boolean, found a string"},
      {"{\"version\": 1.5}", "json: MachineOverride.version: expected an integer, found 1.5"},
      {"{\"local_ips\": \"10.0.0.7\"}",
       "json: MachineOverride.local_ips: expected an array of strings, found a string"},
      {"{\"target_values\": [\"1\", 7]}", "json: MachineOverride.target_values[1]: expected a string, found a number"},
      {"{\"switcher_placement\": {\"x\": 2147483648}}",
       "json: MachineOverride.switcher_placement.x: expected a 32-bit integer, found 2147483648"},
      {"{\"settings\": {\"switcher_y\": -2147483649}}",
       "json: MachineOverride.settings.switcher_y: expected a 32-bit integer, found -2147483649"},
      {"{\"settings\": []}", "json: MachineOverride.settings: expected an object, found an array"},
      {"{\"profiles\": {\"speaker\": {\"output\": {\"flow\": 0.5}}}}",
       "json: MachineOverride.profiles.speaker.output.flow: expected an integer, found 0.5"},
  };
  for (const auto& c : cases) {
    MachineOverride r;
    // A sentinel set before decoding: a decoder that reset or overwrote the name before finding
    // the fault would lose it.
    r.MachineName = "untouched";
    Error e = decodeMachineOverride(c.text, r);
    ASSERT_TRUE(e) << c.text;
    if (c.error) {
      EXPECT_EQ(e.text(), c.error) << c.text;
    }
    EXPECT_EQ(r.MachineName, "untouched") << c.text;
  }
}

// 1e400 and -1e99999 lie beyond the range of a double, but they sit under unknown keys and must
// not fail the document.
TEST(RuleJson, RepeatedKeysReplaceAndUnknownOnesAreIgnored) {
  MachineOverride r;
  ASSERT_FALSE(decodeMachineOverride(R"({
    "note": 1e400, "extra": [[[[-1e99999]]]],
    "profiles": {"speaker": {"output": {"name_hint": "a"}}},
    "PROFILES": {"usb": {"input": {"flow": 1}}},
    "switcher_placement": {"position": "top-left", "x": 5, "always_top": true},
    "Switcher_Placement": {"y": 3},
    "settings": {"startup_mode": "usb", "volume": {"modes": {"speaker": {"output": 40}}}},
    "settings": {"volume": {"apply_on_switch": true}},
    "local_ips": ["10.0.0.1"], "LOCAL_IPS": ["10.0.0.2"],
    "enabled": "yes", "Enabled": true
  })",
                                     r));
  EXPECT_TRUE(r.Enabled);  // an earlier occurrence is replaced, not checked
  ASSERT_TRUE(r.Profiles);
  // Replacement covers the whole object, across spellings: "PROFILES" drops the speaker entry
  // instead of merging usb into it.
  EXPECT_EQ(r.Profiles->size(), 1u);
  EXPECT_EQ(r.Profiles->count("usb"), 1u);
  // The second object starts from an empty placement, so the position, the x of 5 and always_top
  // of the first leave no trace.
  EXPECT_EQ(r.Placement, (SwitcherPlacement{"", 0, 3, false, std::nullopt, std::nullopt}));
  ASSERT_TRUE(r.Settings);
  // The second settings object starts again from the defaults, so "usb" from the first is lost and
  // "speaker" returns.
  EXPECT_EQ(r.Settings->StartupMode, "speaker");
  EXPECT_EQ(r.Settings->Volume, (VolumeSettings{std::nullopt, true, {}}));
  EXPECT_THAT(r.LocalIPs, ::testing::ElementsAre("10.0.0.2"));
}

TEST(RuleJson, FileFormInFieldOrder) {
  MachineOverride r;
  r.Version = 1;
  r.Enabled = true;
  r.MachineName = "PC-007";
  r.LocalIPs = {"10.0.0.7"};
  // The map is optional and must be created before it is dereferenced below. The signature's flow
  // of 0 is written, while its empty last string and the unset input leave no key in the text.
  r.Profiles.emplace();
  (*r.Profiles)["usb"].Output = DeviceSignature{0, 1, true, "VID_1", "USB", ""};
  // An unset optional is left out of the text, but one set to false is written, as "disable_close"
  // shows.
  r.Placement = SwitcherPlacement{"top-right", 10, -20, true, std::nullopt, false};
  r.TargetMode = "seat";
  r.TargetValues = {"7"};
  const std::string want =
      "{\n"
      "  \"version\": 1,\n"
      "  \"enabled\": true,\n"
      "  \"machine_name\": \"PC-007\",\n"
      "  \"local_ips\": [\n"
      "    \"10.0.0.7\"\n"
      "  ],\n"
      "  \"profiles\": {\n"
      "    \"usb\": {\n"
      "      \"output\": {\n"
      "        \"flow\": 0,\n"
      "        \"form_factor\": 1,\n"
      "        \"is_usb\": true,\n"
      "        \"usb_model\": \"VID_1\",\n"
      "        \"name_hint\": \"USB\"\n"
      "      }\n"
      "    }\n"
      "  },\n"
      "  \"switcher_placement\": {\n"
      "    \"position\": \"top-right\",\n"
      "    \"x\": 10,\n"
      "    \"y\": -20,\n"
      "    \"locked\": true,\n"
      "    \"disable_close\": false\n"
      "  },\n"
      "  \"target_mode\": \"seat\",\n"
      "  \"target_values\": [\n"
      "    \"7\"\n"
      "  ]\n"
      "}";
  Result<std::string> text = encodeMachineOverrideIndented(r);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, want);

  MachineOverride back;
  ASSERT_FALSE(decodeMachineOverride(*text, back));
  EXPECT_EQ(*encodeMachineOverrideIndented(back), want);

  // Nothing optional: empty profiles as {}, and no settings, placement or target.
  MachineOverride marker;
  marker.Version = 1;
  marker.MachineName = "PC-007";
  marker.Profiles.emplace();
  marker.UseShared = true;
  // A false enabled is still written, while the empty address list is left out.
  EXPECT_EQ(*encodeMachineOverrideIndented(marker),
            "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"machine_name\": \"PC-007\",\n"
            "  \"profiles\": {},\n  \"use_shared\": true\n}");
}

}  // namespace
}  // namespace tonvari
