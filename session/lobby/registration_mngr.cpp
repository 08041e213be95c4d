/*
 * Runs the registration form from typed fields to a player record published on the message bus. A
 * submit parses the age, stores the record, hides the form and publishes at once; an approval
 * message from the bus runs the same final step with the stored record. Between submits, the fixed
 * step keeps the submit button in line with the fields, the consent flag and whether a submit has
 * already happened. The builder at the end creates the object and its canvases, and Awake decides
 * whether that copy stays or only passes its scene links to the one already kept.
 */
#include "session/lobby/registration_mngr.h"

#include <array>
#include <charconv>

#include "content/links/content_links.h"
#include "match/audio/sfx_manager.h"
#include "match/bus/rx_msg.h"
#include "platform/input/input.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "session/chat/ui_kit.h"
#include "session/lobby/lobby_rules.h"
#include "session/lobby/screen_helpers.h"

namespace pawnstride {

using screen::SetInteractable;
using screen::Show;

namespace {
constexpr const char* kSelectedMode = "SelectedMode";
}

// Checks the shape by hand and leaves only the range to from_chars. "42" and "42" with one line
// feed give 42; an empty text, "-", "+5" and "4 2" give nothing.
std::optional<std::int32_t> ParseAge(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Has to follow the removal of the line feed: a text of just a line feed is empty by now, and
  // front() below needs at least one character.
  if (text.empty()) return std::nullopt;
  const std::size_t digits = text.front() == '-' ? 1 : 0;
  if (text.size() == digits) return std::nullopt;
  for (std::size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // By now the text is known to be digits after an optional minus, so what can still fail is the
  // range: "2147483648" passes the loop but is one more than 32 signed bits hold.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

RegistrationMngr* RegistrationMngr::Instance(const ps::Device& device) {
  return device.Instance<RegistrationMngr>();
}

void RegistrationMngr::Awake() {
  if (RegistrationMngr* kept = Instance(device()); kept && kept != this) {
    // The kept screen stays; the scene it now serves is this one, so its
    // links into the scene follow (the old panel went with the old scene).
    kept->tutorialMngrRef = tutorialMngrRef;
    kept->splashCanvas = splashCanvas;
    // Start tests this flag, so it must be set on each path that gives the object up.
    duplicate_ = true;
    device().Destroy(&gameObject());
    return;
  }
  // Registered under two types, so the tutorial code can find this object by its base type without
  // knowing this class.
  device().SetInstance<RegistrationMngr>(this);
  device().SetInstance<TutorialRegistration>(this);
  // Only a root object asks to survive scene loads; under a parent, its lifetime follows the
  // parent's.
  if (!gameObject().parent()) device().DontDestroyOnLoad(&gameObject());
}

// Mirrors the two registrations in Awake. A type registered there needs its line here, or the
// device could go on handing out a destroyed object.
void RegistrationMngr::OnDestroy() {
  device().ClearInstance<RegistrationMngr>(this);
  device().ClearInstance<TutorialRegistration>(this);
}

void RegistrationMngr::Start() {
  // A discarded copy must not subscribe, or it would answer the same bus messages alongside the
  // kept screen.
  if (duplicate_) return;
  // The desktop build has no screen sleep to hold off.
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() == MSG_ID::APPROVAL_GRANTED_TO_START_PLAYING) ApprovalGrantedForPlaying();
    if (msg.msgID() == MSG_ID::REGSTRATN_SUCCESS) DisplaySuccessfulRegstratn(msg.data());
  });
}

void RegistrationMngr::Update() {
  auto* input = ps::InputSystem::Of(device());
  if (input && input->GetKeyDown(ps::Key::Tab)) TabNavBtn();
}

void RegistrationMngr::FixedUpdate() {
  // Polled instead of driven by field events, because consent lives in another object and can
  // change without any field being edited.
  EnableSubmitButton();
}

void RegistrationMngr::EnableSubmitButton() {
  if (!submitBtn) return;
  auto* content = device().Instance<ContentState>();
  const bool consent = content && content->isGDRPSelected();
  // HasAllInputFields must stay first: it also shows and hides the invalid-address note, and
  // behind a false condition it would be skipped and the note would stop following the text. A
  // missing ContentState counts as no consent.
  const bool on = HasAllInputFields() && !regBtnPressed && consent;
  if (submitBtn->interactable != on) SetInteractable(*submitBtn, on);
}

bool RegistrationMngr::ValidateEmailAddress(std::string_view email) {
  // The namespace qualifier is needed: without it the name would find this member function, which
  // would then call itself forever.
  return pawnstride::ValidateEmailAddress(email);
}

bool RegistrationMngr::HasAllInputFields() {
  // An untouched form leaves here, before the note is reached, so the warning does not appear
  // until something has been typed.
  if (!emailInput || emailInput->text().empty()) return false;
  if (ValidateEmailAddress(emailInput->text())) {
    if (invalidTxt && invalidTxt->gameObject().activeSelf())
      invalidTxt->gameObject().SetActive(false);
    // Name and age need only be non-empty here; whether the age is a number is settled by ParseAge
    // on submit.
    return nameInput && !nameInput->text().empty() && ageInput && !ageInput->text().empty();
  }
  if (invalidTxt && !invalidTxt->gameObject().activeSelf())
    invalidTxt->gameObject().SetActive(true);
  return false;
}

void RegistrationMngr::TabNavBtn() {
  const std::array<ps::ui::InputField*, 3> order = {nameInput.get(), emailInput.get(),
                                                    ageInput.get()};
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] && order[i]->isFocused()) {
      // The remainder wraps the order round: from the age field, index 2, the next is (2 + 1) % 3
      // = 0, the name field. If the next field is missing, the focus stays where it is.
      if (auto* next = order[(i + 1) % order.size()]) next->ActivateInputField();
      // Stop after one move; otherwise the loop could find the newly focused field and carry the
      // focus on to the last one.
      return;
    }
}

void RegistrationMngr::SubmitRegisterBtnClick() {
  if (SFXManager* sound = SFXManager::Instance())
    sound->PlayOneShotSound(SFXManager::SoundTrack::RegistrationBtn);
  const std::optional<std::int32_t> age = ParseAge(ageInput ? ageInput->text() : std::string());
  // Tested before any state changes, so after a bad age the form stays open and can be submitted
  // again.
  if (!age) {
    log().Error("Registration: the age is not a whole number; nothing submitted");
    return;
  }
  user = std::make_shared<User>(nameInput ? nameInput->text() : std::string(),
                                emailInput ? emailInput->text() : std::string(), *age, nullptr);
  // Keeps the submit button locked from the next check on. The record is stored before the call
  // below because StartPlaying refuses to run without one.
  regBtnPressed = true;
  ApprovalGrantedForPlaying();
}

// Reached from a submit, from SendUserInfo and from the approval message; each run publishes the
// stored record again.
void RegistrationMngr::ApprovalGrantedForPlaying() {
  Show(registrationView, false);
  Show(waitingApprovalView, false);
  Show(registrationCanvas, false);
  StartPlaying();
}

void RegistrationMngr::StartPlaying() {
  // Happens when an approval arrives before any submit: the screens are already hidden, but
  // nothing is published.
  if (!user) {
    log().Error("Registration: no player record to start with");
    return;
  }
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::SET_USER_STATS_ATSTART, user));
}

void RegistrationMngr::DisplaySuccessfulRegstratn(const Payload& value) {
  // As gives a pointer, so a payload of another type (null) is told apart from a boolean that is
  // present but false.
  const bool* registered = value.As<bool>();
  if (!registered) return;
  if (!*registered) {
    log().Info("User Can't Register");
    return;
  }
  log().Info("User Registered");
  WaitForApproval();
}

void RegistrationMngr::WaitForApproval() {
  log().Info("Waiting for Approval from SERVER");
  // Only the form is hidden, not its canvas: the waiting text is a child of the same canvas and
  // would disappear with it.
  Show(registrationView, false);
  Show(waitingApprovalView, true);
}

// The argument is not read; what goes out is the record stored by an earlier submit.
void RegistrationMngr::SendUserInfo(const User&) {
  regBtnPressed = true;
  ApprovalGrantedForPlaying();
}

void RegistrationMngr::ShowRegistrationView() {
  // An open canvas is left as it is, so a repeated call does not replace the waiting text with the
  // form.
  if (registrationCanvas && registrationCanvas->activeSelf()) return;
  Show(registrationCanvas, true);
  Show(registrationView, true);
  Show(waitingApprovalView, false);
}

void RegistrationMngr::HideRegistrationView() {
  Show(registrationCanvas, false);
  Show(registrationView, false);
  Show(waitingApprovalView, false);
}

void RegistrationMngr::ShowImageViewer() {
  // The canvas's state stands for the viewer's as well, so the two must be switched together, as
  // both methods do.
  if (threatsViewCanvas && threatsViewCanvas->activeSelf()) return;
  Show(threatsViewMngrRef, true);
  Show(threatsViewCanvas, true);
}

void RegistrationMngr::HideImageViewer() {
  if (!threatsViewCanvas || !threatsViewCanvas->activeSelf()) return;
  Show(threatsViewCanvas, false);
  Show(threatsViewMngrRef, false);
}

void RegistrationMngr::SetupGameMode() {
  const std::string mode = device().settings().GetString(kSelectedMode);
  // No stored mode counts as "GameMode". A value matching neither name opens nothing, but the
  // server-waiting canvas is hidden in every case.
  if (mode.empty() || mode == "GameMode") {
    ShowRegistrationView();
  } else if (mode == "ShowThreats") {
    ShowImageViewer();
  }
  Show(serverWaitingCanvas, false);
}

// ---- the screens ------------------------------------------------------------------------

RegistrationMngr* BuildRegistrationScreen(ps::Device& device, ps::Ref<TutorialMngr> tutorialPanel,
                                          ps::Ref<ps::GameObject> splash) {
  using namespace ui_kit;
  ps::GameObject* root = device.CreateObject("RegistrationMngr");
  auto* mngr = root->AddComponent<RegistrationMngr>();
  // These links are what Awake passes to a kept screen, so even the bare copy needs them. The
  // Instance test below relies on Awake not having run yet: otherwise a first copy would find
  // itself there and return without its screens.
  mngr->splashCanvas = splash;
  mngr->tutorialMngrRef = tutorialPanel;
  // A screen kept from an earlier load stays: this copy only hands it the
  // new scene's links and goes, so it needs no screens of its own (and
  // paths into the screen find the kept one).
  if (RegistrationMngr::Instance(device)) return mngr;
  const auto canvasUnder = [&](const std::string& name, int order) {
    ps::GameObject* canvas = Canvas(device, name, order);
    // Parented to the root so that the canvases survive scene loads together with it.
    canvas->SetParent(root);
    return canvas;
  };

  ps::GameObject* canvas = canvasUnder("OldRegistrationCanvas", 6);
  Image(Ui(canvas, "Background"), kNavy)->raycastTarget = true;
  Stretch(canvas->Find("Background"));
  auto* title = Ui(canvas, "Title");
  At(title, {0.5f, 1}, {1000, 140}, {0, -200});
  Label(title, "Pawnstride", 96, kGold, ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold);
  auto* photon = Ui(canvas, "PhotonReference");
  At(photon, {0.5f, 1}, {180, 12}, {0, -290});
  auto* reference = photon->AddComponent<PhotonReference>();
  reference->imageToChange = ps::Ref<ps::ui::Image>(Image(photon, kGold));

  auto* view = Ui(canvas, "RegistrationView");
  Stretch(view);
  const char* names[] = {"NameInput", "EmailInput", "AgeInput"};
  const char* hints[] = {"Your name", "E-mail address", "Age"};
  std::array<ps::ui::InputField*, 3> fields{};
  for (int i = 0; i < 3; ++i) {
    // Fields are centred at 420, 180 and -60, with each caption 90 above its field.
    const float y = 420.0f - 240.0f * static_cast<float>(i);
    auto* caption = Ui(view, std::string(names[i]) + "Label");
    At(caption, {0.5f, 0.5f}, {860, 60}, {0, y + 90});
    Label(caption, hints[i], 38, Color::White(), ps::TextAnchor::MiddleLeft);
    auto* field = Ui(view, names[i]);
    At(field, {0.5f, 0.5f}, {860, 120}, {0, y});
    fields[static_cast<std::size_t>(i)] = Field(field, hints[i]);
  }
  fields[0]->characterLimit = 40;
  fields[1]->characterLimit = 254;
  // Three characters allow at most 999, so a typed age cannot run out of ParseAge's 32-bit range.
  fields[2]->characterLimit = 3;
  fields[2]->contentType = ps::ui::InputField::ContentType::IntegerNumber;
  auto* invalid = Ui(view, "InvalidTxt");
  At(invalid, {0.5f, 0.5f}, {860, 50}, {0, -110});
  auto* invalidText = Label(invalid, "Please enter a valid e-mail address", 36, kRed,
                            ps::TextAnchor::MiddleLeft, ps::FontStyle::Bold);
  invalid->SetActive(false);
  auto* submit = Ui(view, "SubmitBtn");
  At(submit, {0.5f, 0.5f}, {700, 150}, {0, -300});
  auto* submitButton =
      Button(submit, "Start", kGreen, mngr, [mngr] { mngr->SubmitRegisterBtnClick(); });
  // Goes through the helper so that flag and faded face agree from the start; EnableSubmitButton
  // redraws the button only when the flag changes.
  SetInteractable(*submitButton, false);

  auto* waiting = Ui(canvas, "WaitingApprovalView");
  At(waiting, {0.5f, 0.5f}, {900, 200}, {0, 0});
  Label(waiting, "Registered. Waiting for approval...", 48, Color::White());
  waiting->SetActive(false);
  // The form inside stays active under the hidden canvas, so hiding the canvas is enough to hide
  // everything in it.
  canvas->SetActive(false);

  ps::GameObject* serverWaiting = canvasUnder("ServerWaitingCanvas", 6);
  Image(Ui(serverWaiting, "Background"), Color{0, 0, 0, 0.6f});
  Stretch(serverWaiting->Find("Background"));
  auto* serverText = Ui(serverWaiting, "Text");
  At(serverText, {0.5f, 0.5f}, {900, 200}, {0, 0});
  Label(serverText, "Waiting for the server to respond...", 48, Color::White());
  serverWaiting->SetActive(false);

  ps::GameObject* threats = canvasUnder("ThreatsViewCanvas", 6);
  auto* viewer = Ui(threats, "ThreatsViewer");
  Stretch(viewer);
  Image(viewer, kPanel);
  auto* close = Ui(viewer, "CloseBtn");
  At(close, {1, 1}, {110, 110}, {-80, -80});
  Button(close, "X", kRed, mngr, [mngr] { mngr->HideImageViewer(); });
  viewer->SetActive(false);
  threats->SetActive(false);

  mngr->splashCanvas = std::move(splash);
  // Until these references are set, the per-frame methods find them empty and do nothing, which is
  // also how a bare copy gets by without screens.
  mngr->registrationCanvas = ps::Ref<ps::GameObject>(canvas);
  mngr->registrationView = ps::Ref<ps::GameObject>(view);
  mngr->waitingApprovalView = ps::Ref<ps::GameObject>(waiting);
  mngr->serverWaitingCanvas = ps::Ref<ps::GameObject>(serverWaiting);
  mngr->threatsViewCanvas = ps::Ref<ps::GameObject>(threats);
  mngr->threatsViewMngrRef = ps::Ref<ps::GameObject>(viewer);
  mngr->nameInput = ps::Ref<ps::ui::InputField>(fields[0]);
  mngr->emailInput = ps::Ref<ps::ui::InputField>(fields[1]);
  mngr->ageInput = ps::Ref<ps::ui::InputField>(fields[2]);
  mngr->invalidTxt = ps::Ref<ps::ui::Text>(invalidText);
  mngr->submitBtn = ps::Ref<ps::ui::Button>(submitButton);
  mngr->tutorialMngrRef = std::move(tutorialPanel);
  return mngr;
}

}  // namespace pawnstride
