#include "config/config.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tonvari {
namespace {

using ::testing::HasSubstr;

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. After
// a failure the caller still gets a Config, so later checks may fail as well.
Config decodeOk(std::string_view text) {
  Config c;
  Error e = decodeConfig(text, c);
  EXPECT_FALSE(e) << text << ": " << e.text();
  return c;
}

// On an encoding error this records the failure and returns an empty string, so the error result
// is never dereferenced.
std::string indented(const Config& c) {
  Result<std::string> r = encodeConfigIndented(c);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r.ok() ? *r : std::string();
}

// The exact text of a default configuration. Members such as volume, profiles, apply_on_start and
// switcher_x are missing because they are left out while unset or zero. A changed default or field
// order must be reflected here.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"version\": 3,\n"
    "  \"startup_mode\": \"speaker\",\n"
    "  \"auto_start\": true,\n"
    "  \"show_switcher\": true,\n"
    "  \"switcher_always_on_top\": true,\n"
    "  \"switcher_position\": \"custom\",\n"
    "  \"user_speaker_mode\": \"auto\",\n"
    "  \"switcher_size\": \"small\",\n"
    "  \"switcher_theme\": \"glass-dock\",\n"
    "  \"disable_switcher_close\": false,\n"
    "  \"switcher_position_locked\": false\n"
    "}";

// Covers three properties of the defaults: an empty object decodes to them, normalizing does not
// alter them, and their text survives a second decode and encode.
TEST(ConfigJson, EmptyObjectReadsAsTheDefaultsAndWritesThemBack) {
  Config c = decodeOk(" {} ");
  EXPECT_EQ(c, defaultConfig());
  EXPECT_TRUE(c.Profiles.empty());
  EXPECT_EQ(indented(c), kDefaultFile);
  EXPECT_EQ(normalizeConfig(c), c);
  // The whole text round-trips.
  EXPECT_EQ(indented(decodeOk(kDefaultFile)), kDefaultFile);
}

// Sets the optional members too, so the expected text fixes the place of each one. The input
// already has its members in writing order and its map keys sorted, with headset before speaker
// before usb, so the output can differ from it by escapes alone.
TEST(ConfigJson, FullRecordRoundTripsInFieldOrder) {
  const std::string file =
      "{\n"
      "  \"volume\": {\n"
      "    \"apply_on_start\": false,\n"
      "    \"apply_on_switch\": true,\n"
      "    \"modes\": {\n"
      "      \"headset\": {\n"
      "        \"input\": 55,\n"
      "        \"input_mute\": \"unmute\"\n"
      "      },\n"
      "      \"speaker\": {\n"
      "        \"output\": 0,\n"
      "        \"output_mute\": \"keep\"\n"
      "      },\n"
      "      \"usb\": {}\n"
      "    }\n"
      "  },\n"
      "  \"version\": 3,\n"
      "  \"startup_mode\": \"headset\",\n"
      "  \"auto_start\": false,\n"
      "  \"apply_on_start\": true,\n"
      "  \"startup_mode_guard_seconds\": 30,\n"
      "  \"startup_headset_wait_seconds\": 7,\n"
      "  \"profiles\": {\n"
      "    \"headset\": {\n"
      "      \"output\": {\n"
      "        \"flow\": 0,\n"
      "        \"form_factor\": 3,\n"
      "        \"is_usb\": true,\n"
      "        \"usb_model\": \"VID_046D&PID_0A44\",\n"
      "        \"name_hint\": \"logitech\",\n"
      "        \"interface_hint\": \"g435 <wireless>\"\n"
      "      },\n"
      "      \"input\": {\n"
      "        \"flow\": 1,\n"
      "        \"form_factor\": 4294967295,\n"
      "        \"is_usb\": false\n"
      "      }\n"
      "    },\n"
      "    \"speaker\": {}\n"
      "  },\n"
      "  \"show_switcher\": false,\n"
      "  \"switcher_always_on_top\": false,\n"
      "  \"switcher_position\": \"bottom-right\",\n"
      "  \"user_speaker_mode\": \"usb\",\n"
      "  \"switcher_size\": \"large\",\n"
      "  \"switcher_theme\": \"launcher-gold\",\n"
      "  \"disable_switcher_close\": true,\n"
      "  \"switcher_position_locked\": true,\n"
      "  \"show_earset_button\": true,\n"
      "  \"switcher_x\": -2147483648,\n"
      "  \"switcher_y\": 2147483647\n"
      "}";
  const std::string escaped = [&] {
    std::string s = file;
    s.replace(s.find('&'), 1, "\\u0026");
    s.replace(s.find('<'), 1, "\\u003c");
    s.replace(s.find('>'), 1, "\\u003e");
    return s;
  }();
  Config c = decodeOk(file);
  EXPECT_EQ(c.Profiles.at("headset").Output->USBModel, "VID_046D&PID_0A44");
  // 4294967295 is the largest unsigned 32-bit value and would not fit a signed field.
  EXPECT_EQ(c.Profiles.at("headset").Input->FormFactor, 4294967295u);
  // A volume of 0 is a setting of its own, distinct from a missing member, which leaves the
  // optional empty.
  EXPECT_EQ(c.Volume->Modes.at("speaker").Output, 0);
  EXPECT_FALSE(c.Volume->Modes.at("speaker").Input.has_value());
  EXPECT_EQ(c.SwitcherX, INT32_MIN);
  EXPECT_EQ(indented(c), escaped);
  // The compact form keeps the field order; only the maps are sorted.
  Result<std::string> compact = encodeConfigCompact(c);
  ASSERT_TRUE(compact.ok());
  EXPECT_THAT(*compact,
              ::testing::StartsWith(R"({"volume":{"apply_on_start":false,"apply_on_switch":true,"modes":{"headset":)"));
  EXPECT_THAT(*compact, ::testing::EndsWith(R"("switcher_x":-2147483648,"switcher_y":2147483647})"));
  Config again;
  // An Error tests true when it holds a failure, so ASSERT_FALSE here means that decoding
  // succeeded.
  ASSERT_FALSE(decodeConfig(*compact, again));
  EXPECT_EQ(again, c);
}

// Separates two kinds of zero. A plain field at zero is dropped, but an optional that holds 0 or
// false is written, because leaving it out would read back as not set.
TEST(ConfigJson, OmitsZeroOptionalMembersButWritesPresentZeroVolumes) {
  Config c = defaultConfig();
  c.Volume = VolumeSettings{};
  c.Volume->Modes["usb"].Output = 0;
  // An empty mute word counts as unset, so the expected object for usb holds the output and
  // nothing else.
  c.Volume->Modes["usb"].InputMute = "";
  c.ApplyOnStart = false;
  // An empty profile still keeps its key in the map and is written as {}.
  c.Profiles["speaker"] = Profile{};
  Result<json::Value> v = configToJson(c);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(json::writeCompact(*v->find("volume")), R"({"modes":{"usb":{"output":0}}})");
  EXPECT_EQ(json::writeCompact(*v->find("profiles")), R"({"speaker":{}})");
  EXPECT_EQ(v->find("apply_on_start")->boolValue(), false);
  for (const char* key : {"startup_mode_guard_seconds", "startup_headset_wait_seconds", "show_earset_button",
                          "switcher_x", "switcher_y"}) {
    EXPECT_EQ(v->find(key), nullptr) << key;
  }
  c.Volume = VolumeSettings{};  // present but empty: still written
  EXPECT_EQ(json::writeCompact(*configToJson(c)->find("volume")), "{}");
}

// Field names are compared without case, so differently spelled names are repeats of one field and
// the last one in the text counts: switcher_x is given as 10 and then 20, and reads as 20.
TEST(ConfigJson, KeysMatchWithoutCaseAndTheLastOccurrenceWins) {
  Config c = decodeOk(R"({
    "STARTUP_MODE": "usb", "startup_mode": "headset", "Startup_Mode": "usb",
    "Switcher_X": 10, "switcher_x": 20,
    "unknown": [1, {"deep": true}], "Version": 9,
    "Profiles": {"speaker": {"OUTPUT": {"Flow": 0, "Name_Hint": "realtek"}}},
    "profiles": {"usb": {"input": {"flow": 1}}}
  })");
  EXPECT_EQ(c.StartupMode, "usb");
  EXPECT_EQ(c.SwitcherX, 20);
  // Decoding keeps a version it has no special knowledge of; 9 passes through unchanged.
  EXPECT_EQ(c.Version, 9);
  // A repeated object replaces the earlier one whole: nothing of the first
  // map or record survives.
  ASSERT_EQ(c.Profiles.size(), 1u);
  EXPECT_EQ(c.Profiles.at("usb").Input->Flow, 1);
  Config v = decodeOk(R"({"volume": {"apply_on_start": false, "modes": {"speaker": {"output": 40}}},
                           "VOLUME": {"apply_on_switch": true}})");
  // The second object names apply_on_switch alone, so apply_on_start and the speaker mode from the
  // first are gone rather than merged.
  EXPECT_EQ(v.Volume, (VolumeSettings{std::nullopt, true, {}}));
  Config sig = decodeOk(R"({"profiles": {"usb": {"output": {"name_hint": "a", "is_usb": true},
                                                  "OUTPUT": {"flow": 0}}}})");
  // The replacement holds flow 0, which equals a fresh signature, so any name_hint or is_usb left
  // over from the first object would make this comparison fail.
  EXPECT_EQ(sig.Profiles.at("usb").Output, DeviceSignature{});
  // Within a map an exactly repeated key counts once, the last; the earlier
  // one is not even decoded.
  Config m = decodeOk(R"({"volume": {"modes": {"usb": {"output": "x"}, "usb": {"input": 6}}}})");
  // The first usb entry has a string as its output, which would fail the whole document if it were
  // decoded.
  EXPECT_EQ(m.Volume->Modes.at("usb"), (ModeVolume{std::nullopt, 6, "", ""}));
  // Map keys are data, not field names: their case is kept.
  EXPECT_EQ(decodeOk(R"({"profiles": {"Speaker": {}}})").Profiles.count("Speaker"), 1u);
}

// Null has two meanings. For a plain field it changes nothing, so the default stays; for an
// optional field or a map it clears what an earlier occurrence had set, as with apply_on_start,
// which is true first and null afterwards.
TEST(ConfigJson, NullLeavesPlainFieldsAndClearsOptionalOnes) {
  Config c = decodeOk(R"({
    "startup_mode": null, "auto_start": null, "switcher_x": null,
    "apply_on_start": true, "apply_on_start": null,
    "volume": {"apply_on_start": false}, "volume": null,
    "profiles": {"speaker": {"output": {"flow": 0}, "input": null}, "usb": null}
  })");
  EXPECT_EQ(c.StartupMode, "speaker");
  EXPECT_TRUE(c.AutoStart);
  EXPECT_FALSE(c.ApplyOnStart.has_value());
  EXPECT_FALSE(c.Volume.has_value());
  EXPECT_TRUE(c.Profiles.at("speaker").Output.has_value());
  EXPECT_FALSE(c.Profiles.at("speaker").Input.has_value());
  // A null map entry still creates its key, with an empty profile as the value.
  EXPECT_EQ(c.Profiles.at("usb"), Profile{});
  EXPECT_TRUE(decodeOk(R"({"profiles": {"usb": {}}, "profiles": null})").Profiles.empty());
}

// A failed decode must change nothing, so each case starts from a target that differs from the
// defaults and already carries a load error, and compares it whole afterwards.
TEST(ConfigJson, BadDocumentsFailAndLeaveTheTargetUntouched) {
  using namespace std::literals;
  // The text is a string_view because some cases contain NUL bytes. Those use the sv literal,
  // which keeps the full length; a conversion from a plain C string would stop at the first NUL
  // and hide the trailing bytes. Byte positions in messages count from 1: the object
  // {"startup_mode":"usb"} takes 22 bytes, so the NUL after it is byte 23.
  struct Case {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"null", "오디오 설정은 JSON 객체여야 합니다"},
      {" null ", "오디오 설정은 JSON 객체여야 합니다"},
      {"[]", "json: Config: expected an object, found an array"},
      {"\"x\"", "json: Config: expected an object, found a string"},
      {"{\"version\": \"3\"}", "json: Config.version: expected an integer, found a string"},
      {"{\"version\": 3.5}", "json: Config.version: expected an integer, found 3.5"},
      {"{\"version\": 1e1}", "found 1e1"},
      {"{\"auto_start\": 1}", "json: Config.auto_start: expected a boolean, found a number"},
      {"{\"apply_on_start\": \"true\"}", "Config.apply_on_start: expected a boolean, found a string"},
      {"{\"startup_mode\": 1}", "Config.startup_mode: expected a string, found a number"},
      {"{\"switcher_x\": 2147483648}", "json: Config.switcher_x: expected a 32-bit integer, found 2147483648"},
      {"{\"switcher_y\": -2147483649}", "Config.switcher_y: expected a 32-bit integer, found -2147483649"},
      {"{\"switcher_x\": 1.5}", "found 1.5"},
      {"{\"profiles\": []}", "json: Config.profiles: expected an object, found an array"},
      {"{\"profiles\": {\"usb\": 1}}", "json: Config.profiles.usb: expected an object, found a number"},
      {"{\"profiles\": {\"usb\": {\"output\": {\"form_factor\": -1}}}}",
       "json: Config.profiles.usb.output.form_factor: expected an unsigned 32-bit integer, found -1"},
      {"{\"profiles\": {\"usb\": {\"output\": {\"form_factor\": 4294967296}}}}",
       "expected an unsigned 32-bit integer, found 4294967296"},
      {"{\"profiles\": {\"usb\": {\"output\": {\"is_usb\": \"yes\"}}}}",
       "output.is_usb: expected a boolean, found a string"},
      {"{\"volume\": []}", "json: Config.volume: expected an object, found an array"},
      {"{\"volume\": {\"modes\": {\"usb\": {\"output\": 50.5}}}}",
       "json: Config.volume.modes.usb.output: expected an integer, found 50.5"},
      {"{\"volume\": {\"modes\": {\"usb\": {\"output_mute\": false}}}}",
       "output_mute: expected a string, found a boolean"},
      {"{\"version\": 3,}", "json: syntax error at byte"},
      {"{} {}", "json: syntax error at byte"},
      {"{\"startup_mode\":\"usb\"}\0junk"sv, "json: syntax error at byte 23: invalid character NUL"},
      {"{\"startup_mode\":\"usb\"}\0"sv, "invalid character NUL"},
      {"\xFF\xFE{\0}\0"sv, "json: syntax error"},  // UTF-16
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "json: syntax error"},
      // An unknown member is skipped, but it must still be JSON.
      {"{\"note\": [1, {\"a\": }], \"startup_mode\": \"usb\"}", "json: syntax error"},
      // One bad member fails the document even after good ones.
      {"{\"startup_mode\": \"usb\", \"unknown\": 1, \"switcher_size\": []}", "switcher_size"},
  };
  for (const Case& c : cases) {
    Config target = defaultConfig();
    target.StartupMode = "headset";
    // The earlier load error has to survive too, since clearing it belongs to a successful decode.
    target.loadError = Error("earlier");
    const Config before = target;
    Error e = decodeConfig(c.text, target);
    ASSERT_TRUE(e) << c.text;
    // Matches a substring, because some cases list just the telling part of the message.
    EXPECT_THAT(e.text(), HasSubstr(c.error)) << c.text;
    EXPECT_EQ(target, before) << c.text;
  }
}

// Unknown members are skipped without being converted, so numbers too large for a double, a
// 400-digit integer, 900 nested arrays and known names inside an unknown object do no harm. The
// skipped value must still be valid JSON.
TEST(ConfigJson, UnknownKeysAreIgnoredWhateverTheyHold) {
  const std::string digits(400, '7');
  const std::string deep = std::string(900, '[') + std::string(900, ']');
  // Each element is made a std::string, since a braced list in a range-based for needs a single
  // element type.
  for (const std::string& text : {
           std::string(R"({"note":1e400,"startup_mode":"usb"})"),
           R"({"a": -1e99999, "b": )" + digits + R"(, "c": )" + deep +
               R"(, "d": {"volume": "x", "profiles": [1]}, "Startup_Mode": "usb"})",
           std::string("\xEF\xBB\xBF{\"startup_mode\": \"usb\"}"),  // one UTF-8 byte order mark
       }) {
    Config c = decodeOk(text);
    // Prints no more than 80 bytes of the text on a failure, as one case is over two thousand
    // bytes long.
    EXPECT_EQ(c.StartupMode, "usb") << text.substr(0, 80);
  }
  // A number that overflows a known field is refused like any that does not fit.
  Config c = defaultConfig();
  EXPECT_EQ(decodeConfig(R"({"version": 1e400})", c).text(), "json: Config.version: expected an integer, found 1e400");
}

// Keeps error messages short when the document holds huge keys, numbers or strings. The quoted
// part is cut at 64 characters and followed by an ellipsis.
TEST(ConfigJson, ErrorsQuoteAtMost64CharactersOfTheText) {
  const std::string longKey(1 << 20, 'k');
  // The value is a 1, then 1048576 zeros, then .5, so it is no integer. The quote keeps the 1 and
  // the first 63 zeros, which makes 64 characters.
  const std::string longNumber = "1" + std::string(1 << 20, '0') + ".5";
  // The UTF-8 bytes of the single character U+2026.
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"profiles": {")" + longKey + R"(": 1}})",
       "json: Config.profiles." + std::string(64, 'k') + ellipsis + ": expected an object, found a number"},
      {R"({"switcher_x": )" + longNumber + "}",
       "json: Config.switcher_x: expected a 32-bit integer, found 1" + std::string(63, '0') + ellipsis},
      {R"({"startup_mode": ")" + longKey, ""},  // unterminated string
      {R"({"note": ")" + longKey + "\x01\"}", ""},
  };
  for (const Case& c : cases) {
    Config target = defaultConfig();
    Error e = decodeConfig(c.text, target);
    ASSERT_TRUE(e);
    // The limit is in bytes and also covers the path and the wording around the quote.
    EXPECT_LT(e.text().size(), 200u) << e.text().substr(0, 300);
    // An empty expected text marks the syntax errors, where it is enough that the quoted piece
    // ends in an ellipsis and a closing quote mark.
    if (!c.error.empty()) {
      EXPECT_EQ(e.text(), c.error);
    } else {
      EXPECT_THAT(e.text(), HasSubstr(ellipsis + "'"));
    }
  }
}

// A whole configuration is decoded from the defaults, not on top of the target. Members the text
// does not name therefore return to their defaults, as the theme and the profiles do here.
TEST(ConfigJson, SuccessReplacesTheTargetAndClearsItsLoadError) {
  Config target = defaultConfig();
  target.loadError = Error("read failed");
  target.Profiles["usb"] = Profile{};
  target.SwitcherTheme = "mecha-core";
  ASSERT_FALSE(decodeConfig(R"({"switcher_size": "tiny"})", target));
  EXPECT_FALSE(target.loadError);
  EXPECT_TRUE(target.Profiles.empty());
  EXPECT_EQ(target.SwitcherTheme, "glass-dock");
  EXPECT_EQ(target.SwitcherSize, "tiny");
}

// Encoding is refused while a load error is set, so a configuration that stands in for an
// unreadable file cannot be turned into text and saved over it.
TEST(ConfigJson, ALoadErrorRefusesEveryEncoding) {
  Config c = defaultConfig();
  c.loadError = Error("설정 파일을 읽지 못했습니다");
  Result<json::Value> v = configToJson(c);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(), c.loadError);  // the error itself, not a copy of its text
  EXPECT_EQ(encodeConfigIndented(c).error(), c.loadError);
  EXPECT_EQ(encodeConfigCompact(c).error(), c.loadError);
}

// Unlike decodeConfig, fromJson on a sub-record works on top of its target: members that are not
// named keep their values. It is still all or nothing, and a null value succeeds without a change.
TEST(ConfigRecords, SubRecordsDecodeOverTheirTargetAndEncode) {
  SwitcherPlacement p;
  p.Position = "top-left";
  p.X = 5;
  p.AlwaysTop = true;
  ASSERT_FALSE(fromJson(*json::parse(R"({"X": 7, "locked": true, "disable_close": false})"), p));
  EXPECT_EQ(p.Position, "top-left");  // not named: kept
  EXPECT_EQ(p.X, 7);
  EXPECT_TRUE(p.Locked);
  EXPECT_EQ(p.AlwaysTop, true);
  EXPECT_EQ(p.DisableClose, false);
  // The two optional flags are written because they hold values. Position, x, y and locked are
  // written even when empty or zero, as the next check shows, unlike switcher_x in the main
  // configuration.
  EXPECT_EQ(json::writeCompactInOrder(toJson(p)),
            R"({"position":"top-left","x":7,"y":0,"locked":true,"always_top":true,"disable_close":false})");
  EXPECT_EQ(json::writeCompactInOrder(toJson(SwitcherPlacement{})), R"({"position":"","x":0,"y":0,"locked":false})");

  const SwitcherPlacement before = p;
  // The x of 1 is valid and comes before the bad y, so p.X would change from 7 if members were
  // stored as they were read. 4294967296 is 2 to the power of 32 and does not fit.
  Error e = fromJson(*json::parse(R"({"x": 1, "y": 4294967296})"), p);
  EXPECT_THAT(e.text(), HasSubstr("json: SwitcherPlacement.y: expected a 32-bit integer, found 4294967296"));
  EXPECT_EQ(p, before);
  EXPECT_THAT(fromJson(*json::parse("[1]"), p).text(),
              HasSubstr("json: SwitcherPlacement: expected an object, found an array"));
  EXPECT_FALSE(fromJson(json::Value(), p));  // null: unchanged
  EXPECT_EQ(p, before);

  DeviceSignature s;
  ASSERT_FALSE(fromJson(*json::parse(R"({"flow": 1, "form_factor": 4, "is_usb": true, "usb_model": ""})"), s));
  // The empty usb_model and the two hints that were never set are left out.
  EXPECT_EQ(json::writeCompactInOrder(toJson(s)), R"({"flow":1,"form_factor":4,"is_usb":true})");
  VolumeSettings vs;
  ASSERT_FALSE(fromJson(*json::parse(R"({"modes": {"usb": {"input": -3}}})"), vs));
  EXPECT_EQ(vs.Modes.at("usb").Input, -3);  // the range is checked by validation, not decoding
}

// Each case decodes a text with one member, normalizes it and compares the whole Config, so a side
// effect on another field would show. Option keys match exactly, so "Headset" and "Large" fall
// back to the defaults. The guard is limited at the top, 300 becoming 120, and a negative value
// gives the default. Version 0 becomes 3, but 2 is kept.
TEST(ConfigNormalize, ReplacesUnknownValuesAndClampsTheGuard) {
  struct Case {
    const char* text;
    // A plain function pointer is enough, since lambdas without captures convert to it.
    Config (*expect)();
  } cases[] = {
      {R"({"startup_mode": "earset"})", [] { return defaultConfig(); }},
      {R"({"startup_mode": "Headset"})", [] { return defaultConfig(); }},
      {R"({"startup_mode": "usb"})",
       [] {
         Config c = defaultConfig();
         c.StartupMode = "usb";
         return c;
       }},
      {R"({"startup_mode_guard_seconds": 300})",
       [] {
         Config c = defaultConfig();
         c.StartupModeGuardSeconds = 120;
         return c;
       }},
      {R"({"startup_mode_guard_seconds": -5})", [] { return defaultConfig(); }},
      {R"({"startup_mode_guard_seconds": 120})",
       [] {
         Config c = defaultConfig();
         c.StartupModeGuardSeconds = 120;
         return c;
       }},
      {R"({"version": 0})", [] { return defaultConfig(); }},
      {R"({"version": 2})",
       [] {
         Config c = defaultConfig();
         c.Version = 2;
         return c;
       }},
      {R"({"switcher_theme": "neon"})", [] { return defaultConfig(); }},
      {R"({"switcher_theme": "gaming-deck"})",
       [] {
         Config c = defaultConfig();
         c.SwitcherTheme = "gaming-deck";
         return c;
       }},
      {R"({"switcher_size": "Large"})", [] { return defaultConfig(); }},
      {R"({"switcher_size": "medium"})",
       [] {
         Config c = defaultConfig();
         c.SwitcherSize = "medium";
         return c;
       }},
      {R"({"switcher_position": "center"})", [] { return defaultConfig(); }},
      {R"({"switcher_position": "top-center"})",
       [] {
         Config c = defaultConfig();
         c.SwitcherPosition = "top-center";
         return c;
       }},
      {R"({"user_speaker_mode": "headset"})", [] { return defaultConfig(); }},
      {R"({"user_speaker_mode": "speaker"})",
       [] {
         Config c = defaultConfig();
         c.UserSpeakerMode = "speaker";
         return c;
       }},
      {R"({"startup_headset_wait_seconds": -1})",
       [] {
         // The headset wait is not clamped, so -1 passes through unchanged.
         Config c = defaultConfig();
         c.StartupHeadsetWaitSeconds = -1;
         return c;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeConfig(decodeOk(c.text)), c.expect()) << c.text;
  }
  // A bare Config differs from defaultConfig(): its AutoStart is false and its option strings are
  // not filled in. Normalizing repairs the version and the options but does not turn AutoStart on.
  Config zero;
  zero.loadError = Error("x");
  Config n = normalizeConfig(zero);
  EXPECT_EQ(n.loadError, zero.loadError);
  EXPECT_EQ(n.Version, 3);
  EXPECT_EQ(n.SwitcherPosition, "custom");
  EXPECT_FALSE(n.AutoStart);  // only the listed fields change
}

// A present apply_on_start decides by itself, and auto_start counts when it is absent. The last
// two cases set the flags against each other to prove that order.
TEST(ConfigStartup, StartupModeAppliesRule) {
  struct Case {
    const char* text;
    bool applies;
  } cases[] = {
      {"{}", true},
      {R"({"auto_start": false})", false},
      {R"({"apply_on_start": false, "auto_start": true})", false},
      {R"({"apply_on_start": true, "auto_start": false})", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(startupModeApplies(decodeOk(c.text)), c.applies) << c.text;
  }
  Config failed = defaultConfig();
  // The defaults would apply at startup, so the false result comes from the load error alone.
  failed.loadError = Error("x");
  EXPECT_FALSE(startupModeApplies(failed));
}

TEST(ConfigVolume, Validation) {
  struct Case {
    const char* modes;
    const char* error;  // empty: valid
  } cases[] = {
      {R"({})", ""},
      {R"({"usb": {"output": 0, "input": 100, "output_mute": "mute", "input_mute": ""}})", ""},
      {R"({"speaker": {"output_mute": "keep", "input_mute": "unmute"}})", ""},
      {R"({"usb": {"output": 101}})", "USB 스피커 볼륨은 0~100% 또는 현재 값 유지여야 합니다"},
      {R"({"headset": {"input": -1}})", "헤드셋 볼륨은 0~100% 또는 현재 값 유지여야 합니다"},
      {R"({"speaker": {"output_mute": "Mute"}})", "일반 스피커 음소거 정책이 올바르지 않습니다"},
      {R"({"headset": {"input_mute": "off"}})", "헤드셋 음소거 정책이 올바르지 않습니다"},
      {R"({"earset": {}})", "볼륨 모드 오류: earset"},
      {R"({"Speaker": {}})", "볼륨 모드 오류: Speaker"},
      // A volume fault of a mode is reported before its mute fault.
      {R"({"usb": {"output_mute": "x", "input": 200}})", "USB 스피커 볼륨은 0~100% 또는 현재 값 유지여야 합니다"},
      // Modes are checked in key order: "earset" before "usb".
      {R"({"usb": {"output": 500}, "earset": {}})", "볼륨 모드 오류: earset"},
  };
  for (const Case& c : cases) {
    VolumeSettings v;
    ASSERT_FALSE(fromJson(*json::parse(std::string(R"({"modes":)") + c.modes + "}"), v)) << c.modes;
    Error e = validateVolumeSettings(v);
    EXPECT_EQ(e.text(), c.error) << c.modes;
  }
  EXPECT_FALSE(validateVolumeSettings(std::nullopt));
}

// Changes the copy in three ways, by an existing entry, a flag and a new entry, and checks that
// the source sees none of them.
TEST(ConfigVolume, CloneIsIndependent) {
  std::optional<VolumeSettings> v = VolumeSettings{};
  v->ApplyOnSwitch = true;
  v->Modes["usb"].Output = 40;
  std::optional<VolumeSettings> copy = cloneVolumeSettings(v);
  ASSERT_EQ(copy, v);
  copy->Modes["usb"].Output = 10;
  copy->ApplyOnSwitch = false;
  // The index operator of the map inserts a missing key, so this line alone adds a second mode to
  // the copy.
  copy->Modes["speaker"];
  EXPECT_EQ(v->Modes.at("usb").Output, 40);
  EXPECT_EQ(v->ApplyOnSwitch, true);
  EXPECT_EQ(v->Modes.size(), 1u);
  EXPECT_FALSE(cloneVolumeSettings(std::nullopt).has_value());
}

TEST(ConfigModes, LabelsAndTables) {
  EXPECT_EQ(modeLabel("speaker"), "일반 스피커");
  EXPECT_EQ(modeLabel("headset"), "헤드셋");
  EXPECT_EQ(modeLabel("usb"), "USB 스피커");
  // The earset mode has a label here, although normalizing rejects it as a startup mode and volume
  // validation rejects it as a key.
  EXPECT_EQ(modeLabel("earset"), "이어셋");
  // Labels are looked up with case, and an unknown key gets the label of the speaker mode.
  EXPECT_EQ(modeLabel("USB"), "일반 스피커");
  // These entries are checked by index, so reordering a table breaks the test even when its keys
  // stay the same.
  EXPECT_EQ(positionOptions[6].key, "custom");
  EXPECT_EQ(sizeOptions[1].key, "small");
  EXPECT_EQ(themeOptions[0].key, "glass-dock");
  EXPECT_TRUE(isOptionKey(themeOptions, "launcher-indigo"));
  EXPECT_FALSE(isOptionKey(themeOptions, "Launcher-Indigo"));
}

}  // namespace
}  // namespace tonvari
