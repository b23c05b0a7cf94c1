/*
 * Hands the readable log's record writer and batch flusher to core, and the inventory observer to
 * the audio scan.
 */
#include "diagnostics/observers.h"

#include "audio/inventory.h"
#include "core/diagnostic_log.h"
#include "diagnostics/observation.h"
#include "diagnostics/readable_log.h"

namespace tonvari::diagnostics {

void installObservers() {
  core::setRecordObserver(&appendReadableAudio);
  core::setLogBatchFlusher(&flushReadableAudioBatch);
  audio::setScanObserver(&observeAudioInventory);
}

}  // namespace tonvari::diagnostics
