/*
 * Packs the preview settings into one 64-bit word and reads them back, checks a theme index and
 * words the delivery error. Packing and unpacking share the bit positions below, so a field must
 * move in both at once.
 */
#include "core/preview_channel.h"

#include "support/format.h"

namespace tonvari::core {

namespace {
constexpr uint64_t kByte = 0xFF;
constexpr int kEarsetBit = 24, kAlwaysTopBit = 25, kLockedBit = 26, kCloseBit = 27;
constexpr const char* kDeliveryText = "미리보기 창에 전달하지 못했습니다. 실행 권한과 창 상태를 확인하세요: ";

// -1 becomes all ones and is cut to 255, leaving the neighbouring fields untouched.
uint64_t byteOf(int64_t v) { return static_cast<uint64_t>(v) & kByte; }
uint64_t bit(bool on, int at) { return on ? uint64_t{1} << at : 0; }
bool bitAt(uint64_t word, int at) { return ((word >> at) & 1) != 0; }
}  // namespace

uint64_t packPreviewWord(int64_t sizeIndex, int64_t positionIndex, int64_t speakerMode, bool earset, bool alwaysTop,
                         bool positionLocked, bool closeDisabled, uint32_t request) {
  // Size 2, position 1, speaker mode 1, earset on and request 5 give 0x0000000501010102. The
  // request is widened first, since shifting a 32-bit value by 32 is undefined.
  return byteOf(sizeIndex) | byteOf(positionIndex) << 8 | byteOf(speakerMode) << 16 | bit(earset, kEarsetBit) |
         bit(alwaysTop, kAlwaysTopBit) | bit(positionLocked, kLockedBit) | bit(closeDisabled, kCloseBit) |
         static_cast<uint64_t>(request) << 32;
}

uint64_t packPreviewWord(const PreviewWord& w) {
  return packPreviewWord(w.sizeIndex, w.positionIndex, w.speakerMode, w.earset, w.alwaysTop, w.positionLocked,
                         w.closeDisabled, w.request);
}

PreviewWord unpackPreviewWord(uint64_t word) {
  PreviewWord w;
  w.sizeIndex = static_cast<uint8_t>(word & kByte);
  w.positionIndex = static_cast<uint8_t>((word >> 8) & kByte);
  w.speakerMode = static_cast<uint8_t>((word >> 16) & kByte);
  w.earset = bitAt(word, kEarsetBit);
  w.alwaysTop = bitAt(word, kAlwaysTopBit);
  w.positionLocked = bitAt(word, kLockedBit);
  w.closeDisabled = bitAt(word, kCloseBit);
  w.request = static_cast<uint32_t>(word >> 32);
  return w;
}

int previewThemeIndex(int64_t lParam, int count) {
  // Compared in 64 bits before narrowing: 0x100000001 would otherwise pass as 1. A count of 0
  // gives -1 for every value.
  if (lParam < 0 || lParam >= count) return -1;
  return static_cast<int>(lParam);
}

Error previewDeliveryError(const Error& cause) {
  if (!cause) return Error(kDeliveryText);
  return errorf("%s%w", kDeliveryText, cause);
}

}  // namespace tonvari::core
