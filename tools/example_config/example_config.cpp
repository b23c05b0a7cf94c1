// example_config: writes the example Tonvari.config.json of the release
// package to standard output: every key of the configuration file at the
// value the program itself starts from (defaultConfig, normalised), in the
// file form the program writes.
#include "config/config.h"
#include "platform/system.h"
#include "support/json.h"

int main() {
  using namespace tonvari;
  Result<json::Value> example = configToJsonComplete(normalizeConfig(defaultConfig()));
  if (!example.ok()) return 1;
  platform::writeStandardOutput(json::writeIndented(*example) + "\n");
  return 0;
}
