#include "settings_window/switcher_page/switcher_preview_channel.h"

#include "config/preview_session.h"

namespace tonvari::settings_window {

modes::PreviewControls previewControlsOf(const SwitcherDraft& draft) {
  modes::PreviewControls c;
  c.sizeIndex = draft.sizeRow;
  c.themeIndex = draft.themeRow;
  c.positionIndex = draft.positionRow;
  // A corner in the preview session counts only when it is this draft's
  // (dragged or unlocked since the draft was loaded); otherwise the row does.
  c.positionPicked = draft.positionPicked || !draft.positionDragged;
  c.alwaysTop = draft.alwaysTop;
  c.startupMode = draft.startupMode;
  c.guardSecondsText = draft.guardSecondsText;
  c.applyOnStart = draft.applyOnStart;
  c.positionLocked = draft.positionLocked;
  c.closeDisabled = draft.disableClose;
  c.earset = draft.showEarset;
  c.speakerModeIndex = draft.userSpeakerRow;
  return c;
}

Error SwitcherPreviewChannel::notifyPreview(SwitcherDraft& draft) {
  Result<modes::PreviewSent> sent = modes::notifySwitcherPreview(previewControlsOf(draft), requests_, seams_);
  if (!sent.ok()) return sent.error();
  // The switcher was dragged and no row was picked since: the draft keeps
  // the dragged position, which the list shows as its "custom" row.
  if (sent->positionCustom) draft.positionRow = sent->positionIndex;
  draft.positionPicked = false;
  return Error();
}

Error SwitcherPreviewChannel::unlockPosition(SwitcherDraft& draft) {
  Result<int> row = modes::settingsUnlockPosition(seams_);
  if (!row.ok()) return row.error();
  draft.positionRow = *row;
  draft.positionLocked = false;
  draft.positionPicked = false;
  return Error();
}

std::optional<Config> SwitcherPreviewChannel::readPreviewSession() { return tonvari::readPreviewSession(); }

void SwitcherPreviewChannel::committedConfigChanged() { modes::notifyCommittedSwitcherConfigChanged(); }

void SwitcherPreviewChannel::settingsClosed() { modes::notifyCommittedSwitcherConfigChanged(); }

}  // namespace tonvari::settings_window
