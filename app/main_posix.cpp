// Process entry of the native build.
#include <string>
#include <vector>

#include "app/main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return tonvari::app::runProcess(std::move(args));
}
