/*
 * Binds the DPI functions at first use and shares one table.
 */
#include "platform/win32/dpi.h"

namespace tonvari::platform::win32 {

const DpiFunctions& dpiFunctions() {
  static const DpiFunctions bound;
  return bound;
}

}  // namespace tonvari::platform::win32
