#pragma once
// "--explain-rules [SEATS.csv] [--json]": which rule each seat of a list gets,
// and why, without changing anything. The configuration is read the way a
// start reads it (the shared file, then the rule folder, with the choice of
// config/machine_override.h), once for the whole list.
//
// The seat list is UTF-8 text (one byte order mark allowed), one seat a line:
//
//   PC name,IP addresses,screen resolution
//
// The addresses are separated by ";" (or spaces); the last two fields may be
// empty or left out. Empty lines and lines beginning with "#" are skipped; a
// first line whose first field is "name" or "PC명" is a header. A field may be
// quoted with double quotes ("" inside stands for one). Any other fault
// refuses the whole list with an error naming the line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/machine_override.h"
#include "support/error.h"
#include "support/json.h"

namespace tonvari::app {

// One seat of the list.
struct ListedSeat {
  int line = 0;  // 0 for this PC
  CurrentSeat facts;
};

// The seats of a list's text; `fileName` names the list in errors
// ("seats.csv 3번째 줄: ...").
Result<std::vector<ListedSeat>> parseSeatList(std::string_view text, const std::string& fileName);

// The store's configuration as a start reads it, for every seat.
struct StoreView {
  Config shared;             // loadSharedConfig; may carry a load error
  std::string sharedSource;  // the shared file read, or empty for the built-in defaults
  RuleFolder folder;         // every rule file of the read folder
};
StoreView readStoreView();

// What one seat gets.
struct SeatExplanation {
  ListedSeat seat;
  RuleChoice choice;
  Config config;  // as loadConfig would give it on that seat, load error included
};
SeatExplanation explainSeat(const StoreView& store, const ListedSeat& seat);

// The fixed text forms and the JSON objects (compact, one line each).
std::string storeLine(const StoreView& store);
std::vector<std::string> ruleErrorLines(const StoreView& store);
std::string seatLine(const SeatExplanation& e);
json::Value storeJson(const StoreView& store);
std::vector<json::Value> ruleErrorJson(const StoreView& store);
json::Value seatJson(const SeatExplanation& e);

// The role: `args` are the arguments after "--explain-rules". Writes its lines
// to standard output; exit code 0 when every file could be read, 1 when the
// shared file or a rule file could not (the lines say which), 2 when the seat
// list was refused (one error line, nothing else).
int runExplainRules(const std::vector<std::string>& args);

}  // namespace tonvari::app
