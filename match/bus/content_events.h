#pragma once
// What the content shares with the folders below it, declared here, below
// the subsystems, so that neither side reaches up:
//
//   ContentEvents     the content's change events, one set per device: the
//                     player picked another campaign or language, a
//                     download ended, an internal ad came or went. The
//                     content raises them; the voices, the right-to-left
//                     texts and the lobby join them.
//   RightToLeftTexts  the right-to-left set-up that the download pipeline
//                     runs once it has loaded new interface texts
//                     (implemented by presentation, found through
//                     device().Instance<RightToLeftTexts>()).
//
// Listeners are added with their owning component (AddListener(this, ...))
// so that they end with it.
// Thread: main thread only.

#include <string>
#include <string_view>

#include "platform/scene/component.h"
#include "platform/ui/events.h"

namespace ps {
class Device;
}

namespace pawnstride {

// The kind of an internal ad.
enum class AdType : int { VIDEO_AD = 0, IMAGE_AD = 1, TEXT_AD = 2 };

// "VIDEO_AD", "IMAGE_AD" or "TEXT_AD".
std::string_view AdTypeName(AdType type);

struct ContentEvents {
  // The player picked another campaign (its name). Raised before the reload
  // of the change runs at the end of the frame; a campaign change raises no
  // onLangChanged although it resets the stored language.
  ps::ui::Listeners<const std::string&> onCampaignChanged;
  // The player picked another language (its code).
  ps::ui::Listeners<const std::string&> onLangChanged;
  // The end of every download: (false, "") when the request failed or no
  // campaign is meant for this app; (true, raw response body) after the
  // last stage, with "DownloadStatus" already stored as "Successful".
  ps::ui::Listeners<bool, const std::string&> onUpdateFinished;
  // Internal ads: an ad is loaded, shown, closed.
  ps::ui::Listeners<AdType> onAdLoaded;
  ps::ui::Listeners<AdType> onAdShowed;
  ps::ui::Listeners<AdType> onAdClosed;

  static ContentEvents& Of(ps::Device& device);
};

// The right-to-left set-up of every interface text.
class RightToLeftTexts : public ps::Component {
 public:
  virtual void SetupAllTexts() = 0;
};

}  // namespace pawnstride
