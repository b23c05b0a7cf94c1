#pragma once
// Finding out which mode the PC's default playback device belongs to, so that
// the switcher can show the mode that is really in effect. Never fails: what
// goes wrong only changes the text and the log lines.

#include <string>

#include "config/config.h"

namespace tonvari::modes {

// The text the switcher shows while a read runs.
inline constexpr const char* kModeReadRunningText = "현재 출력 장치 확인 중…";
// The text when nothing could be read.
inline constexpr const char* kModeReadUnknownText = "현재 출력 장치 확인 불가";
// The text when the defaults match no registered mode, or several.
inline constexpr const char* kModeReadNoMatchText = "현재 출력이 등록된 모드와 다르거나 중복됩니다";

struct ModeReadResult {
  std::string mode;  // "speaker", "usb", "headset", or empty
  std::string text;
};

// Scans, reads the console and multimedia playback defaults and matches them
// against the speaker, USB speaker and headset modes of `config`; writes the
// "program.start default_console", "mode_candidate" and "observed_mode" lines.
// The text is "<label> 출력 사용 중", with " · 콘솔 기본 출력은 다름" when the
// console default is not the observed mode's output.
ModeReadResult readCurrentMode(const Config& config);

}  // namespace tonvari::modes
