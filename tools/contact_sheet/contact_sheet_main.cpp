// The native contact sheet: no ink layer (plates only).
#include "tools/contact_sheet/contact_sheet.h"

int main(int argc, char** argv) {
  return tonvari::switcher::runContactSheet(std::vector<std::string>(argv, argv + argc), nullptr, "none");
}
