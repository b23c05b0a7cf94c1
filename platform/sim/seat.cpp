#include "platform/sim/seat.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/json.h"
#include "support/paths.h"

namespace tonvari::sim {

namespace {

Error readFile(const std::string& path, std::string& out) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  if (!in) return Error("cannot open " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return Error();
}

Seat loadInitialSeat() {
  const char* path = std::getenv("TONVARI_SIM_MACHINE");
  if (path == nullptr || *path == '\0') return Seat{};
  std::string text;
  Error err = readFile(path, text);
  Result<Seat> seat = err ? Result<Seat>(err) : parseSeatDescription(text);
  if (!seat.ok()) {
    // A broken seat description is a mistake of whoever runs the simulation:
    // say so plainly and stop rather than simulate a different PC.
    std::fprintf(stderr, "TONVARI_SIM_MACHINE=%s: %s\n", path, seat.error().text().c_str());
    std::exit(2);
  }
  return std::move(seat).value();
}

Seat*& seatPointer() {
  static Seat* seat = nullptr;
  return seat;
}

}  // namespace

std::mutex& seatMutex() {
  static std::mutex mu;
  return mu;
}

Seat& seatUnlocked() {
  Seat*& s = seatPointer();
  if (s == nullptr) s = new Seat(loadInitialSeat());
  return *s;
}

void resetSeat(Seat seat) {
  std::lock_guard<std::mutex> lock(seatMutex());
  Seat*& s = seatPointer();
  delete s;
  s = new Seat(std::move(seat));
}

Result<Seat> parseSeatDescription(std::string_view text) {
  Result<json::Value> doc = json::parse(text);
  if (!doc.ok()) return Error("seat description: " + doc.error().text(), doc.error());
  if (!doc->isObject()) return Error("seat description: not a JSON object");
  Seat seat;
  if (const json::Value* v = doc->find("machine_name")) {
    if (!v->isString()) return Error("seat description: machine_name must be a string");
    seat.machineName = v->stringValue();
  }
  if (const json::Value* v = doc->find("session")) {
    Result<uint64_t> n = v->isNumber() ? v->asUint64() : Result<uint64_t>(Error("not a number"));
    if (!n.ok() || *n > 0xFFFFFFFFu) return Error("seat description: session must be a 32-bit unsigned integer");
    seat.session = static_cast<uint32_t>(*n);
  }
  if (const json::Value* v = doc->find("session_error")) {
    if (!v->isString()) return Error("seat description: session_error must be a string");
    seat.sessionError = v->stringValue();
  }
  return seat;
}

uintptr_t addWindow(const std::string& className) {
  return withSeat([&](Seat& s) {
    const uintptr_t h = s.nextHandle++;
    s.windows[h] = SimWindow{className};
    return h;
  });
}

void removeWindow(uintptr_t handle) {
  withSeat([&](Seat& s) { s.windows.erase(handle); });
}

}  // namespace tonvari::sim
