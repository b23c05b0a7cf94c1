#pragma once
// What the settings window reaches through interfaces that the process frame
// wires: the store actions (saving to the store's server, reloading from it,
// its status) and the preview channel to the switcher. Each comes with a
// stand-in that answers "not available", for a program without them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "settings_window/frame/settings_state.h"
#include "settings_window/shared/page_links.h"
#include "support/error.h"

namespace tonvari::settings_window {

// ---- the store -------------------------------------------------------------
// What a store save hands to the engine: the scope of the edited rule and the
// assembled configuration.
struct StoreSaveRequest {
  bool perSeat = false;
  std::string scope;  // "current", "seat", "ip", "resolution"
  std::vector<std::string> targets;
  bool ruleFromOverview = false;
  std::string currentRulePath;
  Config config;
};

class SettingsStoreActions {
 public:
  virtual ~SettingsStoreActions() = default;
  // Whether the store's server has answered (the header's engine line).
  virtual bool verified() const = 0;
  // The bodies of the background operations; each runs on a worker thread
  // and returns the text and error the window shows.
  virtual OperationResult saveToStore(const StoreSaveRequest& request) = 0;
  virtual OperationResult reloadFromStore() = 0;
  virtual OperationResult clearCurrentRule() = 0;
  // Ends at once, from the window thread, the engine wait of the operation
  // that is running (a login, a reload, a slow reply): it fails and changes
  // no local file.
  virtual void abortWaits() {}
};

// The text every operation of the stand-in answers with.
inline constexpr const char* kStoreUnavailableText = "매장 서버 연동을 사용할 수 없습니다";

class UnavailableStoreActions final : public SettingsStoreActions {
 public:
  bool verified() const override { return false; }
  OperationResult saveToStore(const StoreSaveRequest&) override { return unavailable(); }
  OperationResult reloadFromStore() override { return unavailable(); }
  OperationResult clearCurrentRule() override { return unavailable(); }

 private:
  static OperationResult unavailable() { return OperationResult{"", Error(kStoreUnavailableText)}; }
};

// ---- the preview channel ----------------------------------------------------
// The switcher options of the draft as the controls hold them, which a
// preview shows.
struct SwitcherDraft {
  int sizeRow = 1;
  int themeRow = 0;
  int positionRow = 1;
  int userSpeakerRow = 0;
  bool showEarset = false;
  bool alwaysTop = false;
  bool positionLocked = false;
  bool disableClose = false;
  bool applyOnStart = false;
  std::string startupMode = "speaker";
  std::string guardSecondsText;
  bool positionPicked = false;
  // The window was told of a drag or an unlock since the draft was loaded:
  // the preview session's corner is this draft's.
  bool positionDragged = false;
};

class SettingsPreviewChannel {
 public:
  virtual ~SettingsPreviewChannel() = default;
  // Writes the draft to the preview session and shows it in the switcher
  // (starting one when none runs). The draft's position row may come back
  // changed (a dragged position is kept as "custom").
  virtual Error notifyPreview(SwitcherDraft& draft) = 0;
  // Makes the draft unlocked at the switcher's present position; the
  // position row comes back as "custom".
  virtual Error unlockPosition(SwitcherDraft& draft) = 0;
  // The preview session's configuration, when one can be read.
  virtual std::optional<Config> readPreviewSession() = 0;
  // The request number of the last preview sent (0: none).
  virtual uint64_t lastPreviewToken() const = 0;
  // A save committed the configuration: the preview ends and the switcher
  // reloads.
  virtual void committedConfigChanged() = 0;
  // The window closes: the preview session goes and the switcher reloads.
  virtual void settingsClosed() = 0;
};

inline constexpr const char* kPreviewUnavailableText = "전환 창 미리보기를 사용할 수 없습니다";

// The stand-in: no preview, and nothing to tell when a save commits or the
// window closes.
class UnavailablePreviewChannel : public SettingsPreviewChannel {
 public:
  Error notifyPreview(SwitcherDraft&) override { return Error(kPreviewUnavailableText); }
  Error unlockPosition(SwitcherDraft&) override { return Error(kPreviewUnavailableText); }
  std::optional<Config> readPreviewSession() override { return std::nullopt; }
  uint64_t lastPreviewToken() const override { return 0; }
  void committedConfigChanged() override {}
  void settingsClosed() override {}
};

}  // namespace tonvari::settings_window
