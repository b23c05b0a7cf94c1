/*
 * Checks against real GDI that the owners delete what they hold and that a selection puts the
 * previous object back. Raw handles are copied out of the owners, which then go out of scope, and
 * GDI is asked whether the handles still name objects. An inner scope ends the selections first,
 * because a bitmap or pen should not be deleted while a DC has it selected.
 */
#include "platform/win32/gdi.h"

#include <gtest/gtest.h>

namespace tonvari::platform::win32 {
namespace {

TEST(Gdi, OwnersReleaseTheirObjectsAndSelectionsAreUndone) {
  HGDIOBJ bitmapHandle = nullptr, brushHandle = nullptr, penHandle = nullptr, fontHandle = nullptr;
  HDC dcHandle = nullptr;
  {
    WindowDC screen(nullptr);
    ASSERT_TRUE(screen);
    MemoryDC dc(screen.get());
    ASSERT_TRUE(dc);
    dcHandle = dc.get();
    // Remembered before anything is selected, to compare with after the selections end.
    const HGDIOBJ stockBitmap = GetCurrentObject(dc.get(), OBJ_BITMAP);
    const HGDIOBJ stockPen = GetCurrentObject(dc.get(), OBJ_PEN);

    ScopedBitmap bitmap(CreateCompatibleBitmap(screen.get(), 8, 8));
    ScopedBrush brush(CreateSolidBrush(RGB(10, 200, 30)));
    ScopedPen pen(CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
    ScopedFont font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    ASSERT_TRUE(bitmap && brush && pen && font);
    bitmapHandle = bitmap.get();
    brushHandle = brush.get();
    penHandle = pen.get();
    fontHandle = font.get();
    {
      SelectedObject selectBitmap(dc.get(), bitmap.get());
      SelectedObject selectPen(dc.get(), pen.get());
      ASSERT_TRUE(selectBitmap && selectPen);
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmapHandle);
      RECT r{0, 0, 8, 8};
      ASSERT_NE(FillRect(dc.get(), &r, brush.get()), 0);
      // Pixel (3, 3) lies inside the 8 by 8 fill, so its colour shows that drawing reached the
      // selected bitmap.
      EXPECT_EQ(GetPixel(dc.get(), 3, 3), RGB(10, 200, 30));
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), stockBitmap);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), stockPen);

    // A moved owner hands over its object; the moved-from one releases nothing.
    ScopedBrush moved = std::move(brush);
    EXPECT_FALSE(brush);  // NOLINT
    EXPECT_EQ(moved.get(), brushHandle);
    EXPECT_EQ(GetObjectType(brushHandle), static_cast<DWORD>(OBJ_BRUSH));
  }
  // GetObjectType returns 0 for a handle that no longer names a GDI object.
  EXPECT_EQ(GetObjectType(bitmapHandle), 0u);
  EXPECT_EQ(GetObjectType(brushHandle), 0u);
  EXPECT_EQ(GetObjectType(penHandle), 0u);
  EXPECT_EQ(GetObjectType(fontHandle), 0u);
  EXPECT_EQ(GetObjectType(dcHandle), 0u);
}

}  // namespace
}  // namespace tonvari::platform::win32
