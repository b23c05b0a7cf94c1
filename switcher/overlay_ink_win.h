#pragma once
// The sculpted overlay's ink drawn with GDI (Windows build only).

#include <memory>

#include "switcher/overlay.h"

namespace tonvari::switcher {

// White text and lines on black in a top-down 32-bit DIB section: the status
// line with DrawTextW in "Malgun Gothic", the lock glyph with a white pen.
std::shared_ptr<SculptedInkLayer> gdiSculptedInkLayer();

}  // namespace tonvari::switcher
