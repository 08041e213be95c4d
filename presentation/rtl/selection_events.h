#pragma once
// How the right-to-left components follow the campaign and language
// selection: they join the content's per-device change events
// (ContentEvents: onLangChanged with the new language code,
// onCampaignChanged with the new campaign name, both raised before the
// reload of the change) and read the stored "SelectedLanguagePrefs" when
// they act rather than the argument.
// Thread: main thread only.

#include <functional>
#include <string>

#include "match/bus/content_events.h"
#include "platform/scene/component.h"
#include "platform/scene/device.h"
#include "platform/ui/events.h"

namespace pawnstride {

inline constexpr const char* kSelectedLanguageKey = "SelectedLanguagePrefs";
inline constexpr const char* kArabicLanguage = "ar";
// The name suffix of a right-to-left display copy of a text.
inline constexpr const char* kTranslatorSuffix = "_ArabicTranslator";

// A component's membership of both events, from Join to Leave (or the
// component's end). A copy is not a member.
class SelectionSubscription {
 public:
  using Handler = std::function<void(const std::string&)>;
  SelectionSubscription() = default;
  SelectionSubscription(const SelectionSubscription&) {}
  SelectionSubscription& operator=(const SelectionSubscription&) { return *this; }

  // Once; later calls change nothing.
  void Join(ps::Component& owner, Handler onLangChanged, Handler onCampaignChanged) {
    if (joined_) return;
    joined_ = true;
    ContentEvents& events = ContentEvents::Of(owner.device());
    lang_ = events.onLangChanged.AddListener(&owner, std::move(onLangChanged));
    campaign_ = events.onCampaignChanged.AddListener(&owner, std::move(onCampaignChanged));
  }
  void Leave(ps::Device& device) {
    if (!joined_) return;
    joined_ = false;
    ContentEvents& events = ContentEvents::Of(device);
    events.onLangChanged.RemoveListener(lang_);
    events.onCampaignChanged.RemoveListener(campaign_);
  }

 private:
  bool joined_ = false;
  ps::ui::ListenerId lang_ = 0;
  ps::ui::ListenerId campaign_ = 0;
};

// Right to left is on exactly when the stored language is "ar".
inline bool StoredLanguageIsArabic(ps::Device& device) {
  return device.settings().GetString(kSelectedLanguageKey) == kArabicLanguage;
}

}  // namespace pawnstride
