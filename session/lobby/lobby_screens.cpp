/*
 * Builds the whole lobby interface in code as one tree under a single canvas, then gives the lobby
 * object references to the parts it drives. Screens and popups that appear later are built
 * inactive, so changing the screen means switching objects on and off, not creating them. Buttons
 * hold no logic of their own: their taps call the lobby or, from the start-or-wait panel, the
 * device's client manager. That panel also carries a small component that rereads the room while
 * it is active, so its wording and start button follow the player count.
 */
#include "match/board/links.h"
#include "platform/scene/object.h"
#include "platform/ui/selectable.h"
#include "session/chat/ui_kit.h"
#include "session/lobby/lobby_manager.h"
#include "session/lobby/lobby_rules.h"
#include "session/lobby/screen_helpers.h"
#include "session/net/session_net.h"
#include "session/relay/relays.h"

namespace pawnstride {

using namespace ui_kit;

namespace {

// Returns the dimming layer, still hidden; box and text are its descendants, so one SetActive on
// the result shows or hides the whole popup. Callers that add buttons reach inside by the paths
// "Box" and "Box/Text", so renaming either object here breaks them.
ps::GameObject* Popup(ps::GameObject* canvas, const std::string& name, const std::string& text) {
  auto* popup = Ui(canvas, name);
  Stretch(popup);
  Image(popup, Color{0, 0, 0, 0.55f});
  auto* box = Ui(popup, "Box");
  At(box, {0.5f, 0.5f}, {860, 360}, {0, 0});
  Image(box, kPanel);
  auto* label = Ui(box, "Text");
  Stretch(label, 40, 40, 30, 30);
  Label(label, text, 44, kInk);
  popup->SetActive(false);
  return popup;
}

// The start-or-wait panel's question, true to the room from the frame the
// panel shows and while it stays (players may come or go meanwhile). A
// match needs a second player: alone, the panel's start button takes no
// taps.
class StartOrWaitQuestion : public ps::Component {
 public:
  // The builder fills both references after the component has been added, which is why Refresh
  // tests each one before use.
  ps::Ref<ps::ui::Text> text;
  ps::Ref<ps::ui::Button> start;
  // Overwritten by the builder with the lobby's own limit; the wording needs it to tell a full
  // room from one with free places.
  int maxPlayers = 4;
  void OnEnable() override { Refresh(); }
  void Update() override { Refresh(); }

 private:
  void Refresh() {
    SessionNet* net = SessionNet::Of(device());
    // Must come before CurrentRoom() is dereferenced. Outside a room the panel keeps its last
    // wording and button state.
    if (!net || !net->room().InRoom()) return;
    const int players = net->room().CurrentRoom()->playerCount();
    if (text) text->text = Question(players);
    // Written only when the answer changes: going from 1 player to 2 unlocks the button and
    // restores its full opacity, while going from 2 to 3 touches nothing.
    if (start && start->interactable != (players > 1)) screen::SetInteractable(*start, players > 1);
  }
  // The selected language's wording, or the built-in English where the
  // table has none (a table stored before the question had an identifier).
  std::string Question(int players) const {
    const StartOrWaitWording wording = StartOrWaitWordingOf(players, maxPlayers);
    std::string worded;
    if (auto* texts = device().Instance<InterfaceTexts>())
      worded = texts->GetUITextByIndentifier(wording.identifier);
    // The count goes in after the language is chosen, so a translated wording uses the same "{0}"
    // mark as the English one. Without a text table, worded stays empty and the English wording is
    // taken.
    return FillPlaceholder(worded.empty() ? wording.english : worded, std::to_string(players));
  }
};

}  // namespace

// Reads the lobby's device and player limit during the build, so both must be set beforehand; a
// later change of the limit does not reach the question panel. Either output pointer may be null
// when the caller does not need that part.
ps::GameObject* BuildLobbyCanvas(LobbyManager& lobby, ps::Ref<ps::GameObject>* askStartGame,
                                 ps::Ref<ps::ui::Text>* timerText) {
  ps::Device& device = lobby.device();
  ps::GameObject* canvas = Canvas(device, "LobbyCanvas", 5);
  auto* background = Ui(canvas, "Background");
  Stretch(background);
  Image(background, kNavy);
  auto* title = Ui(canvas, "Title");
  At(title, {0.5f, 1}, {1000, 140}, {0, -160});
  Label(title, "Pawnstride", 96, kGold, ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold);

  // Left active, unlike the screens that follow, so this notice is what the canvas shows until the
  // lobby switches to another screen.
  auto* waiting = Ui(canvas, "WaitingForConnection");
  Stretch(waiting);
  auto* waitingText = Ui(waiting, "Text");
  At(waitingText, {0.5f, 0.5f}, {900, 120}, {0, 0});
  Label(waitingText, "Connecting...", 56, Color::White());

  // ---- the form
  auto* screen = Ui(canvas, "CreateJoinRoomScreen");
  Stretch(screen);
  auto* holder = Ui(screen, "RegInputFieldHolder");
  At(holder, {0.5f, 0.5f}, {900, 760}, {0, 240});
  const char* names[] = {"NameInput", "EmailInput", "DivisionInput"};
  const char* hints[] = {"Your name", "E-mail address", "Division"};
  std::array<ps::ui::InputField*, 3> fields{};
  for (int i = 0; i < 3; ++i) {
    auto* caption = Ui(holder, std::string(names[i]) + "Label");
    // Each input takes 240 units of height: captions sit at -40, -280 and -520 from the holder's
    // top, their fields at -130, -370 and -610.
    At(caption, {0.5f, 1}, {860, 60}, {0, -40.0f - 240.0f * static_cast<float>(i)});
    Label(caption, hints[i], 38, Color::White(), ps::TextAnchor::MiddleLeft);
    auto* field = Ui(holder, names[i]);
    At(field, {0.5f, 1}, {860, 120}, {0, -130.0f - 240.0f * static_cast<float>(i)});
    fields[static_cast<std::size_t>(i)] = Field(field, hints[i]);
  }
  fields[0]->characterLimit = 40;
  // The same number as kMaxEmailBytes, beyond which the address test fails without matching.
  // Change the two together.
  fields[1]->characterLimit = static_cast<int>(254);
  fields[2]->characterLimit = 60;
  auto* invalid = Ui(holder, "InvalidTxt");
  // Placed between the e-mail field at -370 and the next caption at -520, so moving the rows means
  // moving this note too.
  At(invalid, {0.5f, 1}, {860, 50}, {0, -450});
  auto* invalidText = Label(invalid, "Please enter a valid e-mail address", 36, kRed,
                            ps::TextAnchor::MiddleLeft, ps::FontStyle::Bold);
  invalid->SetActive(false);

  auto* gdpr = Ui(screen, "GdprHolder");
  At(gdpr, {0.5f, 0.5f}, {860, 100}, {0, -220});
  auto* box = Ui(gdpr, "Toggle");
  At(box, {0, 0.5f}, {80, 80}, {40, 0});
  auto* boxImage = Image(box, Color::White());
  auto* toggle = box->AddComponent<ps::ui::Toggle>();
  toggle->targetGraphic = ps::Ref<ps::ui::Graphic>(boxImage);
  auto* check = Ui(box, "Checkmark");
  Stretch(check, 14, 14, 14, 14);
  toggle->graphic = ps::Ref<ps::ui::Graphic>(Image(check, kGreen));
  auto* gdprText = Ui(gdpr, "Text");
  // The toggle box is 80 wide and set 40 from the left edge; the left inset of 110 keeps the text
  // clear of it.
  Stretch(gdprText, 110, 0, 0, 0);
  Label(gdprText, "I accept the terms of use and the privacy policy", 32, Color::White(),
        ps::TextAnchor::MiddleLeft);

  auto* create = Ui(screen, "CreateRoomBtn");
  At(create, {0.5f, 0.5f}, {700, 150}, {0, -420});
  // The tap handler holds the lobby by reference, as the other handlers here do, so the lobby must
  // still be alive whenever a button is tapped.
  auto* createButton = Button(create, "Play", kGreen, &lobby, [&lobby] { lobby.CreateNewRoom(); });
  createButton->interactable = false;

  auto* settingsBtn = Ui(screen, "ApiSettingBtn");
  At(settingsBtn, {1, 1}, {120, 120}, {-90, -90});
  Button(settingsBtn, "...", kGrey, &lobby, nullptr);
  screen->SetActive(false);

  // ---- the players list
  auto* list = Ui(canvas, "PlayersListScreen");
  Stretch(list);
  auto* listTitle = Ui(list, "Title");
  At(listTitle, {0.5f, 1}, {900, 100}, {0, -360});
  Label(listTitle, "Players in the room", 56, Color::White(), ps::TextAnchor::MiddleCenter,
        ps::FontStyle::Bold);
  // Rows are assigned by index, so listOfPlayersText must already have four slots. They sit at
  // -520, -680, -840 and -1000; a larger room needs more slots as well as space above the timer.
  for (int i = 0; i < 4; ++i) {
    auto* row = Ui(list, "Row" + std::to_string(i));
    At(row, {0.5f, 1}, {860, 130}, {0, -520.0f - 160.0f * static_cast<float>(i)});
    Image(row, kPanel);
    auto* name = Ui(row, "Player" + std::to_string(i));
    Stretch(name, 40, 40, 0, 0);
    auto* text = Label(name, "", 48, kInk, ps::TextAnchor::MiddleLeft);
    // Player names are drawn exactly as written; markup tags inside a name must not change how the
    // row looks.
    text->supportRichText = false;
    lobby.listOfPlayersText[static_cast<std::size_t>(i)] = ps::Ref<ps::ui::Text>(text);
  }
  auto* timer = Ui(list, "LobbyTimerTxt");
  At(timer, {0.5f, 0}, {900, 90}, {0, 560});
  auto* timerLabel = Label(timer, "", 48, kGold, ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold);
  auto* start = Ui(list, "StartGameBtn");
  At(start, {0.5f, 0}, {700, 150}, {0, 400});
  auto* startButton =
      Button(start, "Start match", kGreen, &lobby, [&lobby] { lobby.StartGamePlay(); });
  startButton->interactable = false;
  // Hidden as well as locked: the button has to be both shown and made interactable before a match
  // can be started from the list.
  start->SetActive(false);
  auto* leave = Ui(list, "LeaveBtn");
  At(leave, {0.5f, 0}, {520, 130}, {0, 230});
  Button(leave, "Leave", kRed, &lobby,
         [&lobby] { lobby.LeaveRoomAndLobby_RedirectToRegistration(); });
  list->SetActive(false);

  // ---- the start-or-wait panel and the popups
  auto* ask = Popup(canvas, "AskStartGame", StartOrWaitText(1, lobby.maxAllowedPlayers));
  // Popups with buttons keep their text above the buttons.
  Stretch(ask->Find("Box/Text"), 40, 40, 30, 150);
  // Sits on the popup's root, so it runs only while the panel is active. Until its first refresh
  // the text is the English one-player wording passed to Popup above.
  auto* question = ask->AddComponent<StartOrWaitQuestion>();
  question->text = ps::Ref<ps::ui::Text>(ask->Find("Box/Text")->GetComponent<ps::ui::Text>());
  question->maxPlayers = lobby.maxAllowedPlayers;
  auto* wait = Ui(ask->Find("Box"), "WaitBtn");
  At(wait, {0.25f, 0}, {340, 110}, {0, 80});
  // The client manager is looked up at the moment of the tap, not captured, so a tap does nothing
  // when the device has none. True asks to go on waiting; the other button passes false to start.
  Button(wait, "Wait", kGrey, &lobby, [&lobby] {
    if (auto* c = ClientManager::Instance(lobby.device())) c->WaitMoreOnContinue(true);
  });
  auto* go = Ui(ask->Find("Box"), "StartBtn");
  At(go, {0.75f, 0}, {340, 110}, {0, 80});
  // The question component receives this button too, so that it can lock it while the player is
  // alone in the room.
  question->start = ps::Ref<ps::ui::Button>(Button(go, "Start", kGreen, &lobby, [&lobby] {
    if (auto* c = ClientManager::Instance(lobby.device())) c->WaitMoreOnContinue(false);
  }));
  // This popup and the next three have no button, so whatever shows one must also hide it.
  auto* noInternet = Popup(canvas, "NoInternetPanel", "Check your internet connection");
  auto* missing = Popup(canvas, "DataMissingAlert", "The campaign's content is not downloaded yet");
  auto* joinFailed = Popup(canvas, "ErrorRoomJoiningMsg", "Could not join a room. Try again.");
  auto* disconnected = Popup(canvas, "DisconnectedPopup", "The connection was lost");
  auto* saved =
      Popup(canvas, "RegistrationDataFillPopup", "Use the details you entered last time?");
  Stretch(saved->Find("Box/Text"), 40, 40, 30, 150);
  auto* yes = Ui(saved->Find("Box"), "YesBtn");
  At(yes, {0.75f, 0}, {340, 110}, {0, 80});
  // Both answers go to the same lobby method, told apart only by the flag: true for the saved
  // details, false to go without them.
  Button(yes, "Yes", kGreen, &lobby,
         [&lobby] { lobby.UserRegistrationDataSelectionBtnClick(true); });
  auto* no = Ui(saved->Find("Box"), "NoBtn");
  At(no, {0.25f, 0}, {340, 110}, {0, 80});
  Button(no, "No", kGrey, &lobby, [&lobby] { lobby.UserRegistrationDataSelectionBtnClick(false); });

  // References are handed over only once the whole tree exists, so the lobby never holds part of a
  // new canvas beside parts of an earlier one.
  lobby.lobbyCanvas = ps::Ref<ps::GameObject>(canvas);
  lobby.waitingForConnection = ps::Ref<ps::GameObject>(waiting);
  lobby.createJoinRoomScreen = ps::Ref<ps::GameObject>(screen);
  lobby.playersListScreen = ps::Ref<ps::GameObject>(list);
  lobby.startGameBtn = {ps::Ref<ps::ui::Button>(startButton)};
  lobby.createRoomBtn = ps::Ref<ps::ui::Button>(createButton);
  lobby.apiSettingBtn = ps::Ref<ps::GameObject>(settingsBtn);
  lobby.regInputFieldHolder = ps::Ref<ps::GameObject>(holder);
  lobby.gdprHolder = ps::Ref<ps::GameObject>(gdpr);
  lobby.noInternetPanel = ps::Ref<ps::GameObject>(noInternet);
  lobby.dataMissingAlert = ps::Ref<ps::GameObject>(missing);
  lobby.errorRoomJoiningMsg = ps::Ref<ps::GameObject>(joinFailed);
  lobby.disconnectedPopup = ps::Ref<ps::GameObject>(disconnected);
  lobby.registrationDataFillPopup = ps::Ref<ps::GameObject>(saved);
  lobby.playerNameInput = ps::Ref<ps::ui::InputField>(fields[0]);
  lobby.emailInput = ps::Ref<ps::ui::InputField>(fields[1]);
  lobby.divisionInput = ps::Ref<ps::ui::InputField>(fields[2]);
  lobby.invalidTxt = ps::Ref<ps::ui::Text>(invalidText);
  lobby.consentToggle = ps::Ref<ps::ui::Toggle>(toggle);
  if (askStartGame) *askStartGame = ps::Ref<ps::GameObject>(ask);
  if (timerText) *timerText = ps::Ref<ps::ui::Text>(timerLabel);
  return canvas;
}

}  // namespace pawnstride
