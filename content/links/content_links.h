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
//
// What folders below the content share with it, the content's change events
// (ContentEvents::Of(device)) and the right-to-left set-up that the content
// runs (RightToLeftTexts, implemented by presentation), is declared below
// the subsystems, in match/bus/content_events.h.
// Thread: main thread only.

#include <string>
#include <string_view>

#include "match/bus/content_events.h"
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

// "B2B" or "B2C".
std::string_view DistributionModelName(DistributionModel model);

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

}  // namespace pawnstride
