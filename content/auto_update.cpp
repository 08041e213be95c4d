/*
 * Runs the start-up catalogue check as a sequence and starts a content download when one is
 * needed; a second component turns quick taps into one event. Control goes from RunCheck to Check,
 * which ends in CloseAutoUpdCanvas or in OpenUpdPopup, and the latter schedules StartDownload. The
 * end of a download comes back through onUpdateFinished into SaveNewApiJsonHashsum. The stored
 * hash links one check to the next, and CloseAutoUpdCanvas is the shared exit because it also
 * tells the lobby to connect.
 */
#include "content/auto_update.h"

#include "content/content_client.h"
#include "content/content_environment.h"
#include "content/links/content_links.h"
#include "content/update_manager.h"
#include "platform/crypto/md5.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/selectable.h"

namespace pawnstride {

AutoUpdateFromApiCtrl::AutoUpdateFromApiCtrl() {
  // Invoke and StartSequence find their targets by these strings, so a name changed here must
  // change at each call too.
  RegisterMethod("RunCheck", &AutoUpdateFromApiCtrl::RunCheck);
  RegisterMethod("StartDownload", &AutoUpdateFromApiCtrl::StartDownload);
  RegisterSequence("Check", &AutoUpdateFromApiCtrl::Check);
}

void AutoUpdateFromApiCtrl::Awake() {
  // The server-error popup's retry and the menu's update button find the
  // check through the device.
  if (device().Instance<AutoUpdateFromApiCtrl>()) {
    log().Error("A second update check is not used");
    SetEnabled(false);
    return;
  }
  device().SetInstance(this);
}

void AutoUpdateFromApiCtrl::Start() {
  finished_ = ContentEvents::Of(device()).onUpdateFinished.AddListener(
      this,
      [this](bool success, const std::string& body) { SaveNewApiJsonHashsum(success, body); });
  // Guards the removal in OnDestroy: as long as Start has not run, finished_ is still 0 and stands
  // for no listener of this object.
  subscribed_ = true;
  Invoke("RunCheck", 2.0);
}

void AutoUpdateFromApiCtrl::OnDestroy() {
  device().ClearInstance(this);
  if (subscribed_) ContentEvents::Of(device()).onUpdateFinished.RemoveListener(finished_);
}

void AutoUpdateFromApiCtrl::RunCheck() {
  StartSequence("Check");
}

void AutoUpdateFromApiCtrl::StartUpdate() {
  Invoke("StartDownload", 0.1);
}

// The old error text is cleared and its popup hidden before the new check, which starts at once
// without the 2 s delay of Start.
void AutoUpdateFromApiCtrl::RecallAutoUpdate() {
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device())) {
    if (manager->serverErrorMsgTxt) manager->serverErrorMsgTxt->text.clear();
    manager->HideServerErrorPopup();
  }
  RunCheck();
}

std::string AutoUpdateFromApiCtrl::CalculateMD5FromString(const std::string& text) {
  return ps::Md5Hex(text);
}

void AutoUpdateFromApiCtrl::OpenAutoUpdCanvas() {
  if (autoUpdateCanvasGO) autoUpdateCanvasGO->SetActive(true);
  if (connectingToServerMsgGO) connectingToServerMsgGO->SetActive(true);
  if (autoUpdatePopupGO) autoUpdatePopupGO->SetActive(false);
}

void AutoUpdateFromApiCtrl::OpenUpdPopup() {
  if (autoUpdatePopupGO) autoUpdatePopupGO->SetActive(true);
  if (connectingToServerMsgGO) connectingToServerMsgGO->SetActive(false);
  Invoke("StartDownload", 0.1);
}

// A refused start has two meanings. If another download is running, the screen stays up for that
// one; if there is no parser or nothing is running, the screen is closed here.
void AutoUpdateFromApiCtrl::StartDownload() {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  if (!parser || !parser->DownloadCampainsUpdData()) {
    // No download will end this screen: close it so that the lobby goes on.
    if (!parser || !parser->IsDownloadRunning()) CloseAutoUpdCanvas();
  }
}

void AutoUpdateFromApiCtrl::CloseAutoUpdCanvas() {
  if (autoUpdateCanvasGO) autoUpdateCanvasGO->SetActive(false);
  if (autoUpdatePopupGO) autoUpdatePopupGO->SetActive(false);
  if (connectingToServerMsgGO) connectingToServerMsgGO->SetActive(false);
  // The lobby is asked to connect even when none of the three screen objects is set.
  if (ContentLobby* lobby = device().Instance<ContentLobby>())
    lobby->ConnectToMasterIfNotConnected();
  else
    log().Error("No lobby link: nothing to connect after the update check");
}

ps::Seq AutoUpdateFromApiCtrl::Check() {
  OpenAutoUpdCanvas();
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  // The parser supplies the link and the stored state, the manager shows failures; if either is
  // absent the check ends without a request and the lobby still goes on.
  if (!UpdateAPIManager::Instance(device()) || !parser) {
    log().Info("$$$# No need to update");
    CloseAutoUpdCanvas();
    co_return;
  }
  ContentEnvironment& env = ContentEnvironment::Of(device());
  ++checks_;
  std::shared_ptr<PendingGet> get = StartGet(env, parser->ApiDownloadLink(), true);
  // The raw pointer in the condition stays valid because the local shared_ptr lives in the
  // suspended sequence and holds the request.
  co_await ps::WaitUntil([g = get.get()] { return g->done; });
  // Request and parse failures meet in this one text, and empty means success. The parsed
  // catalogue serves only to validate the body and is not kept.
  std::string failure;
  if (!get->response.ok()) {
    failure = get->response.error();
  } else if (ps::json::Result<CampaignsUpdateData> parsed = ParseCatalogue(get->response.body);
             !parsed.ok()) {
    failure = "The catalogue could not be read: " + parsed.error;
  }
  if (!failure.empty()) {
    log().Error(failure);
    if (failure.find("Error") != std::string::npos)
      log().Error("!!! Server Error in AutoUpdateFromApiCtrl !!!");
    // The screen closes on failure too, so a device that cannot fetch the catalogue still gets its
    // lobby connection.
    CloseAutoUpdCanvas();
    if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device()))
      manager->ResetUIOnServerFailure(failure, ServerErrorOnScreen::AutoUpdate);
    co_return;
  }
  // The hash covers the raw body, so even a change of whitespace counts as a new catalogue.
  // SaveNewApiJsonHashsum has to be given the same raw text, not a filtered or rewritten one, or
  // the two would not match.
  const std::string h = CalculateMD5FromString(get->response.body);
  ps::Settings& settings = device().settings();
  const bool same =
      settings.HasKey(kCurApiJsonHashSum) && settings.GetString(kCurApiJsonHashSum) == h;
  // A stored catalogue is written only with a campaign in it: one that is
  // there and gave none did not read (damaged on disk), and the served one,
  // unchanged or not, is the way back.
  const bool storedUnread =
      parser->HasStoredCatalogue() && parser->campaignsUpdateDataObj().campaigns.empty();
  if (same && storedUnread)
    log().Error("The stored catalogue does not read; downloading the catalogue again");
  // All three conditions are needed to skip the download: with an equal hash and a readable
  // catalogue, a status other than "Successful" still leads to the popup and a new download.
  if (same && !storedUnread && settings.GetString(kDownloadStatus) == "Successful")
    CloseAutoUpdCanvas();
  else
    OpenUpdPopup();
}

void AutoUpdateFromApiCtrl::SaveNewApiJsonHashsum(bool success, const std::string& body) {
  // After a failure or with an empty body the previous hash stays, so a changed catalogue still
  // differs at the next check.
  if (success && !body.empty()) {
    device().settings().SetString(kCurApiJsonHashSum, CalculateMD5FromString(body));
    device().settings().Save();
  }
  CloseAutoUpdCanvas();
}

// ---- APIMenuBtnHandler -------------------------------------------------------------

void APIMenuBtnHandler::Start() {
  if (auto* button = GetComponent<ps::ui::Button>())
    button->onClick.AddListener(this, [this] { Tap(); });
}

// Tap only sets a flag, so several taps between two updates count as one. With the defaults, taps
// at 0, 0.15, 0.30, 0.45 and 0.60 s count up to 5 and raise the event; any update more than 0.2 s
// after the last tap sets the count back to 0.
void APIMenuBtnHandler::Update() {
  const double now = time().time();
  if (pressed) {
    pressed = false;
    lastTapTime = now;
    if (++clickCount >= targetClicks) {
      onTapClick.Invoke();
      clickCount = 0;
    }
  }
  if (now - lastTapTime > static_cast<double>(tapSpeed)) clickCount = 0;
}

}  // namespace pawnstride
