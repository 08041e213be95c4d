#pragma once
// AutoUpdateFromApiCtrl: the update check at start. 2 s after it starts it
// shows the update screen, fetches the catalogue and compares the MD5 of
// the body with the hash stored after the last successful download
// ("CurApiJsonHashSum"): a download runs when no hash is stored, when the
// two differ, or when the last download did not end ("DownloadStatus" not
// "Successful") or when a stored catalogue is there but did not read;
// otherwise the screen closes. Closing the screen is what
// lets the lobby connect (ContentLobby::ConnectToMasterIfNotConnected).
//
// Any failed request (offline, refused, timeout, any HTTP status) and a
// body that is not a catalogue close the screen with the server-error popup
// in its retry-and-restart layout; a download the device cannot start
// (unreachable) closes it too.
// The device's single check (device().Instance<AutoUpdateFromApiCtrl>()),
// found by the server-error popup's retry and the settings menu's buttons.
// Time: logical time. Thread: main thread only.

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/events.h"

namespace pawnstride {

class AutoUpdateFromApiCtrl : public ps::Component {
 public:
  AutoUpdateFromApiCtrl();

  ps::Ref<ps::GameObject> autoUpdateCanvasGO;
  ps::Ref<ps::GameObject> connectingToServerMsgGO;
  ps::Ref<ps::GameObject> autoUpdatePopupGO;

  void StartUpdate();
  void RecallAutoUpdate();
  void SaveNewApiJsonHashsum(bool success, const std::string& body);
  static std::string CalculateMD5FromString(const std::string& text);
  void OpenAutoUpdCanvas();
  void OpenUpdPopup();
  void CloseAutoUpdCanvas();
  // Catalogue requests sent by the check (for diagnostics and tests).
  int checks() const { return checks_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  ps::Seq Check();
  void StartDownload();
  void RunCheck();

  ps::ui::ListenerId finished_ = 0;
  bool subscribed_ = false;
  int checks_ = 0;
};

// APIMenuBtnHandler: the hidden opener of the settings menu. Five taps,
// each within tapSpeed seconds of the one before, raise onTapClick.
class APIMenuBtnHandler : public ps::Component {
 public:
  int targetClicks = 5;
  int clickCount = 0;
  float tapSpeed = 0.2f;       // seconds
  double lastTapTime = -10.0;  // logical seconds
  bool pressed = false;
  ps::ui::Listeners<> onTapClick;

  // A tap on the opener (bound to its button).
  void Tap() { pressed = true; }
  void Start() override;
  void Update() override;
};

}  // namespace pawnstride
