#pragma once
// The numbering of applies: every apply of a mode gets the next operation
// number, and the records written while it runs carry it.

#include <cstdint>

namespace tonvari::core {

// Starts the next operation and makes it the current one; its number.
int64_t beginAudioOperation();
// The operation of the apply in progress (0 when none).
int64_t currentAudioOperation();
// Ends `operation` when it is still the current one.
void endAudioOperation(int64_t operation);
// No operation in progress (tests).
void resetAudioOperationForTesting();

}  // namespace tonvari::core
