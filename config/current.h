#pragma once
// The configuration loaded at start, shared by the whole process.

#include "config/config.h"

namespace tonvari {

// The configuration loaded at start. Read and replaced on the window thread,
// copied by workers.
Config currentConfigCopy();
void setCurrentConfig(Config config);

}  // namespace tonvari
