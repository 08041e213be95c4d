#pragma once
// RegistrationMngr: the older registration screen (name, e-mail and age),
// beside the lobby's form. One per device, kept across scene loads: the
// first copy is kept with its screens; a later one (the next load of the
// main scene) hands the kept one its links into the new scene (the
// tutorial panel, the splash) and removes its own object.
//
// Its submit builds the player's record with the four-argument User and
// hands it to the quiz over the bus (SET_USER_STATS_ATSTART). It answers
// REGSTRATN_SUCCESS (a boolean payload) and APPROVAL_GRANTED_TO_START_PLAYING.
// It is also the device's TutorialRegistration: the tutorial player reports
// the end of a tutorial video to its tutorialMngrRef.
//
// The age is a decimal whole number (the field takes digits only); a text
// that is no such number (or does not fit 32 bits) submits nothing and is
// logged. No e-mail address is written to a log.
//
// PhotonReference: a component with an identity in the room's
// observed-state stream and one picture field; it does nothing.
//
// Time: the device's logical time. Thread: main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "match/bus/rx_msg.h"
#include "match/records/user.h"
#include "platform/scene/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "quiz/tutorial/check_update_video.h"

namespace pawnstride {

// The age field's text as a decimal whole number (an optional "-", digits,
// at most one final line break); empty when it is none or out of range.
std::optional<std::int32_t> ParseAge(std::string_view text);

class RegistrationMngr : public TutorialRegistration {
 public:
  static RegistrationMngr* Instance(const ps::Device& device);

  // ---- scene objects
  ps::Ref<ps::GameObject> splashCanvas, registrationCanvas, registrationView, waitingApprovalView,
      serverWaitingCanvas, threatsViewCanvas, threatsViewMngrRef;
  ps::Ref<ps::ui::InputField> nameInput, emailInput, ageInput;
  ps::Ref<ps::ui::Text> invalidTxt;
  ps::Ref<ps::ui::Button> submitBtn;

  bool regBtnPressed = false;
  std::shared_ptr<User> user;

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void EnableSubmitButton();
  bool HasAllInputFields();
  static bool ValidateEmailAddress(std::string_view email);
  void TabNavBtn();
  void SubmitRegisterBtnClick();
  void ApprovalGrantedForPlaying();
  void StartPlaying();
  // A value that is not a boolean is ignored.
  void DisplaySuccessfulRegstratn(const Payload& value);
  void WaitForApproval();
  void SendUserInfo(const User& notRead);
  void ShowRegistrationView();
  void HideRegistrationView();
  void ShowImageViewer();
  void HideImageViewer();
  void SetupGameMode();

 private:
  bool duplicate_ = false;
};

class PhotonReference : public ps::Component {
 public:
  int viewID = 2;  // its identity in the room's observed-state stream
  ps::Ref<ps::ui::Image> imageToChange;
};

// The older screen built in code, as one root object "RegistrationMngr"
// (kept across loads) holding the canvas "OldRegistrationCanvas" with
// "RegistrationView" ("NameInput", "EmailInput", "AgeInput", the note
// "InvalidTxt", "SubmitBtn"), "WaitingApprovalView", and the canvases
// "ServerWaitingCanvas" and "ThreatsViewCanvas" (with "ThreatsViewer"); all
// hidden. `tutorialPanel` and `splash` are the main scene's. With a screen
// kept from an earlier load, only the bare copy is made, which hands the
// kept one these links and removes itself.
RegistrationMngr* BuildRegistrationScreen(ps::Device& device, ps::Ref<TutorialMngr> tutorialPanel,
                                          ps::Ref<ps::GameObject> splash);

}  // namespace pawnstride
