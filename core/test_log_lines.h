#pragma once
// Reading a diagnostic log back in tests of both builds: its lines without
// the "<time> pid=<n> run=<r> " prefix and without the CR of CR LF.

#include <sstream>
#include <string>
#include <vector>

namespace tonvari::core::testing {

inline std::vector<std::string> logLinesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t pos = 0;
    for (int i = 0; i < 3 && pos != std::string::npos; i++) {
      pos = line.find(' ', pos);
      if (pos != std::string::npos) pos++;
    }
    out.push_back(pos == std::string::npos ? line : line.substr(pos));
  }
  return out;
}

}  // namespace tonvari::core::testing
