#pragma once
// The preview channel between the settings window and the switcher: the
// packed word of message 0x8004 and the error of a preview that could not be
// delivered. The draft itself travels in the preview session file
// (config/preview_session.h); the word is its fallback.

#include <cstdint>

#include "support/error.h"

namespace tonvari::core {

// The fields of the packed preview word (wParam of 0x8004, 64 bits):
//   bits 0-7    size index           bits 8-15   position index
//   bits 16-23  user speaker mode (1 "speaker", 2 "usb", else "auto")
//   bit 24 earset button, 25 always on top, 26 position locked,
//   27 closing disabled, 28-31 zero, 32-63 the preview request number.
// An index is only a byte: whatever does not fit (a list without a selection
// gives -1) is cut to its byte and falls back when decoded.
struct PreviewWord {
  uint8_t sizeIndex = 0;
  uint8_t positionIndex = 0;
  uint8_t speakerMode = 0;
  bool earset = false;
  bool alwaysTop = false;
  bool positionLocked = false;
  bool closeDisabled = false;
  uint32_t request = 0;

  bool operator==(const PreviewWord&) const = default;
};

// Each index masked to its byte before it is shifted, so that a negative one
// never spills into the fields above it.
uint64_t packPreviewWord(int64_t sizeIndex, int64_t positionIndex, int64_t speakerMode, bool earset, bool alwaysTop,
                         bool positionLocked, bool closeDisabled, uint32_t request);
uint64_t packPreviewWord(const PreviewWord& w);
// Every field read through its mask; bits 28-31 are ignored.
PreviewWord unpackPreviewWord(uint64_t word);

// The theme index of lParam when it is an index into a table of `count`
// entries (0 <= lParam < count); -1 otherwise, also for values that only
// agree in their low 32 bits.
int previewThemeIndex(int64_t lParam, int count);

// A preview that could not be posted to the switcher, with the system's error
// as its cause: "미리보기 창에 전달하지 못했습니다. 실행 권한과 창 상태를
// 확인하세요: " and the cause's text (nothing after the colon without one).
Error previewDeliveryError(const Error& cause);

}  // namespace tonvari::core
