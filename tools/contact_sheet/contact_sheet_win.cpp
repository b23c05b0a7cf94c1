// The Windows contact sheet: the overlay's ink drawn with GDI. The command
// line arrives as UTF-16, so that any output path survives.
#include "support/utf.h"
#include "switcher/overlay_ink_win.h"
#include "tools/contact_sheet/contact_sheet.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::u16string_view w(reinterpret_cast<const char16_t*>(argv[i]));
    args.push_back(tonvari::utf16ToUtf8(w));
  }
  return tonvari::switcher::runContactSheet(args, tonvari::switcher::gdiSculptedInkLayer(), "gdi");
}
