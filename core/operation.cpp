/*
 * Numbers operations from 1 upwards and keeps the current one in an atomic that any thread may
 * read.
 */
#include "core/operation.h"

#include <atomic>

namespace tonvari::core {

namespace {
std::atomic<int64_t> operationCounter{0};
std::atomic<int64_t> currentOperation{0};
}  // namespace

int64_t beginAudioOperation() {
  const int64_t operation = ++operationCounter;
  currentOperation.store(operation);
  return operation;
}

int64_t currentAudioOperation() { return currentOperation.load(); }

void endAudioOperation(int64_t operation) {
  int64_t expected = operation;
  // Clears only its own number: ending 7 after 8 has begun leaves 8 current.
  currentOperation.compare_exchange_strong(expected, 0);
}

void resetAudioOperationForTesting() { currentOperation.store(0); }

}  // namespace tonvari::core
