// The seat of the Windows build's test variants answers only for the audio;
// real Windows answers for the rest of the machine.
#include "platform/sim/seat.h"

namespace tonvari::sim {
bool simulatesMachine() { return false; }
}  // namespace tonvari::sim
