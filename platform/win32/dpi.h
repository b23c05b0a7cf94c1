#pragma once
// The user32 functions of the window hosts that older supported Windows lack
// (per-monitor DPI, Windows 10 1607 and later), each bound by name once; the
// rest of user32, gdi32 and comctl32 is imported and called directly. A
// function the system lacks is null: its caller takes the system DPI of 96
// or the unscaled metrics.

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform::win32 {

struct DpiFunctions {
#define TONVARI_DPI_FUNCTION(name) SystemFunction<decltype(&::name)> name{L"user32.dll", #name};
  TONVARI_DPI_FUNCTION(SetThreadDpiAwarenessContext)
  TONVARI_DPI_FUNCTION(GetDpiForSystem)
  TONVARI_DPI_FUNCTION(GetSystemMetricsForDpi)
#undef TONVARI_DPI_FUNCTION
};

// Bound once, at the first call, thread-safely.
const DpiFunctions& dpiFunctions();

}  // namespace tonvari::platform::win32
