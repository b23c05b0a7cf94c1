#include "settings_window/shared/page_links.h"

namespace tonvari::settings_window {
namespace {

class NoDevicesPage final : public DevicesPageLink {
 public:
  Error syncVolumeDraft() override { return Error(); }
  // Hands back the configuration's own volume settings, so a draft saved without volume cards
  // keeps them.
  std::optional<VolumeSettings> volumeDraft(const Config& inForce) override { return inForce.Volume; }
  void saveProfiles(Config&) override {}
  void startDeviceRefresh() override {}
  void loadVolumeControls(const Config&) override {}
  void deviceChoicesSaved() override {}
  void refreshVolumeEnabled() override {}
};

class NoStore final : public StoreLink {
 public:
  bool storePollInFlight() const override { return false; }
  void updateStoreSaveButtons() override {}
  void stopStorePolling() override {}
  // False tells the caller that nobody will follow the pending result up.
  bool startStorePolling(const Error&) override { return false; }
  std::string storePendingText(const Error& pending) const override { return pending.text(); }
};

class NoRuleOverview final : public RuleOverviewState {
 public:
  bool overviewOpen() const override { return false; }
  void refreshOverview() override {}
};

}  // namespace

DevicesPageLink& noDevicesPage() {
  // Built on the first call and kept until the program ends, so the reference may be stored.
  static NoDevicesPage none;
  return none;
}

StoreLink& noStore() {
  static NoStore none;
  return none;
}

RuleOverviewState& noRuleOverview() {
  static NoRuleOverview none;
  return none;
}

}  // namespace tonvari::settings_window
