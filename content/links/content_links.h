#pragma once
// The content subsystem's narrow links to its neighbours.
//
// Each link is a component that registers itself as the device's single
// instance of the interface (`device().SetInstance<ContentLobby>(this)`), so
// the reader finds it with `device().Instance<ContentLobby>()` and sees
// nothing once it is destroyed. A missing link is logged by the reader and
// its step is skipped.
//
//   ContentLobby      the lobby, as the content needs it (implemented by the
//                     lobby, read by the content client and the menu)
//   ContentState      the content, as the lobby, registration and voice chat
//                     read it (implemented by the content)
//   RightToLeftTexts  the right-to-left set-up run after a download has
//                     loaded the interface texts (implemented by presentation)
//
// The content's change events are per device (ContentEvents::Of(device)).
// Thread: main thread only.

#include <string>
#include <string_view>

#include "platform/scene/component.h"
#include "platform/ui/events.h"

namespace ps {
class Device;
}

namespace pawnstride {

// Which part of the settings menu is open.
enum class APIMenuState : int { None = 0, SubMenu = 1, ChangeContent = 2, Update = 3 };
// The lobby's distribution model; the catalogue filter compares its name.
enum class DistributionModel : int { B2B = 0, B2C = 1 };
// The kind of an internal ad.
enum class AdType : int { VIDEO_AD = 0, IMAGE_AD = 1, TEXT_AD = 2 };

// "B2B" or "B2C".
std::string_view DistributionModelName(DistributionModel model);
// "VIDEO_AD", "IMAGE_AD" or "TEXT_AD".
std::string_view AdTypeName(AdType type);

// The content's events, one set per device. Listeners are added with their
// owning component (AddListener(this, ...)) so that they end with it.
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

// The lobby, as the content subsystem needs it.
class ContentLobby : public ps::Component {
 public:
  // The distribution model and game name the catalogue filter keeps
  // campaigns for (the game name is "QXV-Pawnstride").
  virtual DistributionModel distributionModel() const = 0;
  virtual std::string gameNameForAPIServer() const = 0;
  // Connects to the realtime room service unless the device is connected or
  // connecting already; called each time the update screen closes, so it
  // must be harmless when called again.
  virtual void ConnectToMasterIfNotConnected() = 0;
  // Leaves room, lobby and chat and reloads the scene (the restart offered
  // after a download).
  virtual void RestartScene() = 0;
  // The no-internet panel.
  virtual void ShowHideInternetConnectionCanvas(bool show) = 0;
  // The registration's saved-data popup; hidden before the restart popup.
  virtual void ShowHideRegFillDataPopup(bool show) = 0;
};

// The content subsystem, as the lobby, registration and voice chat read it.
class ContentState : public ps::Component {
 public:
  // Id of the selected campaign (the room property and the report carry it).
  virtual int CampaignID() const = 0;
  // The selected campaign's name ("" when none is stored).
  virtual std::string SelectedCampaign() const = 0;
  // A download is running (the lobby keeps its buttons locked meanwhile).
  virtual bool isDownloadingNow() const = 0;
  // The selected campaign's content is missing: no match may start.
  virtual bool needToCheckAPIData() const = 0;
  // A downloaded catalogue is stored (the session report is built only then).
  virtual bool HasStoredCatalogue() const = 0;
  // Consent given on the consent screen in this run (never stored).
  virtual bool isGDRPSelected() const = 0;
  // Rooms of the selected campaign get voice chat.
  virtual bool IsVoiceChatAvailable() const = 0;
  // The campaign id by name from the stored names file (-1 when unknown).
  virtual int GetCampaignIDByName(const std::string& name) = 0;

  // The settings menu: which part is open, whether the update menu shows,
  // and folding the sub-menu away.
  virtual APIMenuState currentApiMenuState() const = 0;
  virtual bool IsUpdateMenuShown() const = 0;
  virtual void APISubMenuAnimateBtnClick() = 0;
};

// The right-to-left set-up of every interface text.
class RightToLeftTexts : public ps::Component {
 public:
  virtual void SetupAllTexts() = 0;
};

}  // namespace pawnstride
