/*
 * Builds the layout inputs from the current state on each call, caching nothing.
 */
#include "switcher/switcher_state.h"

namespace tonvari::switcher {

FaceLayout faceLayoutOf(const SwitcherState& state) {
  return FaceLayout{state.themeName, state.scale, state.config.ShowEarsetButton, state.config.DisableSwitcherClose};
}

}  // namespace tonvari::switcher
