/*
 * Runs a player's path from the registration form into a campaign room and on to the match. Form
 * submission stores the player data, collects matching rooms from the latest room list and tries
 * them one by one, with room creation as the fallback. The outcome arrives later through the room
 * callbacks, which switch screens, fill the player list and start chat and voice. Polling in
 * Update, FixedUpdate and a repeating check keeps the buttons in line with the connection, the
 * form and the current master. Flags such as regBtnPressed, creating_, roomClosed_ and
 * m_ShowedIfDisconnected carry state between these separate calls, so their order of setting
 * matters.
 */
#include "session/lobby/lobby_manager.h"

#include "match/board/countdowns.h"
#include "match/board/game.h"
#include "match/board/win.h"
#include "match/bus/rx_msg.h"
#include "platform/input/input.h"
#include "platform/json/json.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "quiz/round/quiz_mngr.h"
#include "session/chat/chat_manager.h"
#include "session/lobby/lobby_rules.h"
#include "session/lobby/screen_helpers.h"
#include "session/net/session_net.h"
#include "session/relay/relays.h"
#include "session/voice/voice_chat_manager.h"

namespace pawnstride {

namespace {
constexpr const char* kSavedRegFillData = "SavedRegFillData";
constexpr const char* kIsInitialData = "isInitialData";

using screen::SetInteractable;
using screen::Show;
using screen::TextOf;
}  // namespace

// Start and ConnectToMasterIfNotConnected refer to these two by string, so the names registered
// here must match the ones used there exactly.
LobbyManager::LobbyManager() {
  RegisterMethod("CheckForMasterClient", &LobbyManager::CheckForMasterClient);
  RegisterSequence("ConnectionCheck", &LobbyManager::ConnectionCheck);
}

LobbyManager* LobbyManager::Instance(const ps::Device& device) {
  return device.Instance<LobbyManager>();
}

// The first manager on the device keeps the instance slot; a later one destroys itself before it
// registers. The same object is published under two types, so the content code can reach it as
// ContentLobby without knowing this class.
void LobbyManager::Awake() {
  if (Instance(device())) {
    device().Destroy(this);
    return;
  }
  device().SetInstance<LobbyManager>(this);
  device().SetInstance<ContentLobby>(this);
}

void LobbyManager::OnDestroy() {
  device().ClearInstance<LobbyManager>(this);
  device().ClearInstance<ContentLobby>(this);
}

// Null when the device has no SessionNet. Callers test the pointer on each use and do not store
// it, which also covers the service going away between frames.
ps::net::RoomClient* LobbyManager::room() const {
  SessionNet* net = SessionNet::Of(device());
  return net ? &net->room() : nullptr;
}

void LobbyManager::Trace(const std::string& text) const {
  log().Error(text);
}

void LobbyManager::Start() {
  // The second argument names this component beside the listener itself. Registration comes before
  // the connected check at the end, so callbacks caused by that late entry already have a
  // listener.
  if (SessionNet* net = SessionNet::Of(device())) net->AddRoomListener(this, this);
  if (ClientManager* client = ClientManager::Instance(device()))
    client->startGamePlay = [this] { StartGamePlay(); };
  // First run after 1 s, then every 2 s. The repeat matters because the master role can pass to
  // this client while it waits in a room.
  InvokeRepeating("CheckForMasterClient", 1.0, 2.0);
  // After a scene reload the client may still be connected: the lobby goes
  // on from there as if it had just connected.
  if (ps::net::RoomClient* r = room(); r && r->IsConnectedAndReady() && !r->InRoom())
    OnConnectedToMaster();
}

// ---- connection ---------------------------------------------------------------

void LobbyManager::ConnectToMasterServer() {
  // A non-null room client proves that SessionNet exists, which is why net is used further down
  // without its own check.
  ps::net::RoomClient* r = room();
  if (!r) {
    Trace("No room service on this device");
    return;
  }
  if (r->IsConnected()) return;
  SessionNet* net = SessionNet::Of(device());
  r->Connect(net->config().roomAppId, gameVersion);
}

// Can be called repeatedly: a live connection is left alone, and the running check keeps a second
// watcher from starting.
void LobbyManager::ConnectToMasterIfNotConnected() {
  ConnectToMasterServer();
  if (!IsSequenceRunning("ConnectionCheck")) StartSequence("ConnectionCheck");
}

// Only watches and traces until the connection is ready; a connection that
// fails or ends shows the lost-connection popup (OnDisconnected).
ps::Seq LobbyManager::ConnectionCheck() {
  for (;;) {
    ps::net::RoomClient* r = room();
    if (r && r->IsConnectedAndReady()) co_return;
    Trace("Not connected to the room service yet; checking again in 0.5 s");
    co_await ps::WaitSeconds(0.5);
  }
}

void LobbyManager::OnConnectedToMaster() {
  Trace("OnConnectedToMaster");
  Show(waitingForConnection, false);
  Show(createJoinRoomScreen, true);
  // Entering the service's lobby is what brings in the room updates that fill currentRoomsList.
  // JoinLobby's result only says whether the request went out; OnJoinedLobby reports the arrival.
  ps::net::RoomClient* r = room();
  if (r && !r->InLobby()) Trace(r->JoinLobby() ? "Lobby Joinned!@!" : "Lobby not joined!");
}

void LobbyManager::OnJoinedLobby() {
  Trace("Joined Lobby Successfully!!!");
}

// Each update replaces the whole list. Join attempts under way are not disturbed, since they walk
// their own copy in allRoomsOfCurrentGame.
void LobbyManager::OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& rooms) {
  currentRoomsList = rooms;
  ps::net::RoomClient* r = room();
  Trace("*********************** OnRoomListUpdate****************** " +
        std::to_string(r ? r->CountOfRooms() : 0));
  Trace("OnRoomListUpdate****************** " + std::to_string(rooms.size()));
}

// Brings the lobby canvas back, as the popup must be visible even when the board has taken the
// screen. The flag set at the end stops Update from hiding that canvas again and from reporting
// the same loss a second time.
void LobbyManager::OnDisconnected(ps::net::DisconnectCause cause) {
  Show(waitingForConnection, false);
  Show(lobbyCanvas, true);
  Show(disconnectedPopup, true);
  log().Warning("OnDisconnected with reason " + std::string(ps::net::DisconnectCauseName(cause)));
  m_ShowedIfDisconnected = true;
}

void LobbyManager::Update() {
  ps::net::RoomClient* r = room();
  if (!r) return;
  // Remembers that a connection once existed, so that the loss check below does not take the time
  // before the first connection for a lost one.
  if (!connectedOnce && r->IsConnectedAndReady()) {
    connectedOnce = true;
    Trace("Connected to the room service for the first time");
  }
  ClientManager* client = ClientManager::Instance(device());
  // Once the match has started the start buttons stay off and the board
  // takes the screen.
  if (client && client->m_IsGameStarted) {
    for (auto& b : startGameBtn)
      if (b && b->interactable) SetInteractable(*b, false);
    // The canvas goes away only when the board object exists, so the screen is not left empty
    // between the start flag and the board's creation.
    if (lobbyCanvas && lobbyCanvas->activeSelf() && client->gameScriptRef &&
        !m_ShowedIfDisconnected)
      lobbyCanvas->SetActive(false);
  }
  // Catches a loss during the match that OnDisconnected has not already reported; whichever of the
  // two comes first sets the flag and the other stays quiet.
  if (connectedOnce && !r->IsConnected() && client && client->m_IsGameStarted &&
      !m_ShowedIfDisconnected) {
    m_ShowedIfDisconnected = true;
    Trace("Connection lost during the match");
    Show(lobbyCanvas, true);
    Show(disconnectedPopup, true);
    if (r->InRoom()) r->LeaveRoom();
  }
  auto* input = ps::InputSystem::Of(device());
  if (input && input->GetKeyDown(ps::Key::Tab)) TabNavBtn();
}

// ---- the room ------------------------------------------------------------------

void LobbyManager::CreateNewRoom() {
  if (!internetReachable()) {
    Trace("Check Your Internet Connection");
    ShowHideInternetConnectionCanvas(true);
    return;
  }
  auto* content = device().Instance<ContentState>();
  if (content && content->needToCheckAPIData()) {
    StartSequence(ShowForSeconds(dataMissingAlert, 2.0));
    return;
  }
  TryToCreateARoom();
}

void LobbyManager::TryToCreateARoom() {
  // This flag is the real lock on the form. EnableSubmitButton recomputes the button on every
  // fixed step, so interactable = false alone would be undone at once.
  regBtnPressed = true;
  if (createRoomBtn) createRoomBtn->interactable = false;
  m_PlayerName = TextOf(playerNameInput);
  m_PlayerEmail = TextOf(emailInput);
  m_PlayerDivision = TextOf(divisionInput);
  SaveNewUserData();
  // The user id after the underscore tells apart players with equal names: "Ann" with id "17"
  // becomes "Ann_17", and UpdateListOfPlayers cuts it back to "Ann". It has to be set before
  // SubmitPlayerData, which reads the nickname from the room client.
  if (ps::net::RoomClient* r = room()) r->SetNickName(m_PlayerName + "_" + r->UserId());
  SubmitPlayerData();
  CheckToCreateOrJoinRoom();
}

void LobbyManager::CheckToCreateOrJoinRoom() {
  isRoomJoined = false;
  Trace("ListOfAllAvailableRooms " + std::to_string(currentRoomsList.size()));
  auto* content = device().Instance<ContentState>();
  const std::string campaign = device().settings().GetString(kSelectedCampaignPrefs, "");
  // Without content the id is -1. CreateRoom writes the same fallback into the room property, so
  // both sides still agree.
  const int campaignId = content ? content->CampaignID() : -1;
  // Works on a copied snapshot, because nextCandidate_ is an index that must stay meaningful
  // across several asynchronous refusals while currentRoomsList may be replaced.
  allRoomsOfCurrentGame.clear();
  for (const auto& r : currentRoomsList)
    if (RoomOfCampaign(r, gameNameForRoom, campaign, campaignId)) {
      Trace("%%%%%%%%%%%%%%% ROOM FOUND %%%%%%%%%%%%%%%");
      allRoomsOfCurrentGame.push_back(r);
    }
  nextCandidate_ = 0;
  if (TryNextRoom()) return;
  Trace(" CheckToCreateOrJoinRoom creating another new room for same game");
  CreateRoom();
}

// Returns true when a join request was sent, not when the room was entered. A later refusal comes
// to OnJoinRoomFailed, which calls this again and continues behind the last candidate.
bool LobbyManager::TryNextRoom() {
  ps::net::RoomClient* r = room();
  while (r && nextCandidate_ < allRoomsOfCurrentGame.size()) {
    // The index moves on before the attempt, so a refused room is not tried twice and the chain of
    // retries must end.
    const ps::net::RoomInfo& candidate = allRoomsOfCurrentGame[nextCandidate_++];
    // A maxPlayers of 0 counts as no limit. With a limit of 4, a room holding 4 players is skipped
    // and one holding 3 is tried.
    if (!candidate.isOpen || !candidate.isVisible ||
        (candidate.maxPlayers > 0 && candidate.playerCount >= candidate.maxPlayers))
      continue;
    Trace("CheckToCreateOrJoinRoom Joining an existing room");
    if (r->JoinRoom(candidate.name)) {
      m_CreatedRoomName = candidate.name;
      // Marks the pending request as a plain join, so that its failure leads to the next candidate
      // and not to the failure popup.
      creating_ = false;
      return true;
    }
    Trace("Counldn't Joined Room in TryToJoinAvailableRooms: " + candidate.name);
  }
  return false;
}

void LobbyManager::CreateRoom() {
  ps::net::RoomClient* r = room();
  if (!r) return;
  const std::string campaign = device().settings().GetString(kSelectedCampaignPrefs, "");
  // The number comes from the known room list, so two clients can arrive at the same new name.
  // JoinOrCreateRoom then lets the later one enter the room instead of failing on the duplicate.
  m_CreatedRoomName = NextRoomName(currentRoomsList, gameNameForRoom, campaign);
  Trace("My ROom : " + m_CreatedRoomName);
  Trace("Created New Room : " + m_CreatedRoomName);
  ps::net::RoomOptions options;
  options.isVisible = true;
  options.isOpen = true;
  // Forces the configured limit into 1 to 255; a setting of 0 would become 1 and 300 would become
  // 255.
  options.maxPlayers = std::clamp(maxAllowedPlayers, 1, 255);
  auto* content = device().Instance<ContentState>();
  options.customProperties["campaign"] = std::to_string(content ? content->CampaignID() : -1);
  // Lists the property for the lobby so that it appears in other clients' room lists, where
  // RoomOfCampaign looks it up.
  options.lobbyProperties = {"campaign"};
  // Set before the request, because a failed join-or-create may be reported through
  // OnJoinRoomFailed. There the flag ends the attempt with the popup; without it CreateRoom would
  // run again after each failure.
  creating_ = true;
  if (!r->JoinOrCreateRoom(m_CreatedRoomName, options)) {
    Trace("Room Join or Creation Failed!!!");
    ShowJoiningRoomFailed();
  }
}

void LobbyManager::ShowJoiningRoomFailed() {
  StartSequence(JoinFailedPopup());
}

// Unlocks the form only after the 2 s message. ShowRegistrationView clears regBtnPressed, without
// which the next fixed step would disable the button again.
ps::Seq LobbyManager::JoinFailedPopup() {
  Show(errorRoomJoiningMsg, true);
  co_await ps::WaitSeconds(2.0);
  Show(errorRoomJoiningMsg, false);
  ShowRegistrationView();
  if (createRoomBtn) createRoomBtn->interactable = true;
}

ps::Seq LobbyManager::ShowForSeconds(ps::Ref<ps::GameObject> object, double seconds) {
  Show(object, true);
  co_await ps::WaitSeconds(seconds);
  Show(object, false);
}

// Clearing regBtnPressed is part of showing the form: it lets EnableSubmitButton and
// CheckIfCanLoadUserRegData work again.
void LobbyManager::ShowRegistrationView() {
  regBtnPressed = false;
  Show(apiSettingBtn, true);
  Show(regInputFieldHolder, true);
  Show(gdprHolder, true);
  if (createRoomBtn) createRoomBtn->gameObject().SetActive(true);
  Show(playersListScreen, false);
}

void LobbyManager::HideRegistrationView() {
  Show(apiSettingBtn, false);
  Show(regInputFieldHolder, false);
  Show(gdprHolder, false);
  if (createRoomBtn) createRoomBtn->gameObject().SetActive(false);
}

// The room's creator passes false, since it named the room itself; a joining client passes true
// and asks the master for the name.
void LobbyManager::StartChat(bool askRoomName) {
  ChatManager* chat = ChatManager::Instance(device());
  if (!chat) return;
  chat->CanChatWithPlayers();
  chat->GetConnected();
  if (askRoomName)
    if (ClientManager* client = ClientManager::Instance(device()))
      client->AskMasterClientToGiveRoomName();
}

void LobbyManager::OnCreatedRoom() {
  Trace("Room Created successfully ");
  HideRegistrationView();
  Show(playersListScreen, true);
  Show(inGameMusicBtn, true);
  // The creator starts the waiting countdown itself, whereas OnJoinedRoom asks the master for the
  // countdown's current state.
  if (ClientManager* client = ClientManager::Instance(device()))
    client->StartTimerOnClient(client->playersWaitTimeInRoom);
  StartChat(false);
}

void LobbyManager::OnCreateRoomFailed(const std::string& code, const std::string&) {
  Trace("Room creation failed: " + code);
  ShowJoiningRoomFailed();
}

void LobbyManager::OnJoinedRoom() {
  Trace("OnJoinedRoom Now this client is in a room.------");
  // Start permission belongs to one room. Left set from an earlier room, the flag would keep the
  // start buttons off and make StartGamePlay refuse.
  roomClosed_ = false;
  isRoomJoined = true;
  // The service's own name for the room replaces the one remembered from the request.
  if (ps::net::RoomClient* r = room(); r && r->CurrentRoom())
    m_CreatedRoomName = r->CurrentRoom()->name;
  ClientManager* client = ClientManager::Instance(device());
  // Clears seats from an earlier room before UpdateListOfPlayers writes the new ones, as that
  // method writes only the places of players who are present.
  if (client) client->ClearSeats();
  HideRegistrationView();
  Show(playersListScreen, true);
  Show(inGameMusicBtn, true);
  UpdateListOfPlayers();
  if (client) client->AskMasterClientTimerStatus();
  StartChat(true);
  if (LobbyVoice* voice = LobbyVoice::Instance(device())) voice->OnJoinedRoom(m_PlayerName);
}

// Tells two cases apart by creating_. A refused create ends in the popup, while a refused join,
// for instance when the room filled up meanwhile, moves on to the next candidate and creates a
// room once none is left.
void LobbyManager::OnJoinRoomFailed(const std::string& code, const std::string&) {
  if (creating_) {
    Trace("Room Join or Creation Failed!!! " + code);
    ShowJoiningRoomFailed();
    return;
  }
  Trace("Counldn't Joined Room in TryToJoinAvailableRooms: " + m_CreatedRoomName);
  if (TryNextRoom()) return;
  Trace(" CheckToCreateOrJoinRoom creating another new room for same game");
  CreateRoom();
}

void LobbyManager::OnLeftRoom() {
  ClientManager* client = ClientManager::Instance(device());
  auto* quiz = device().Instance<QuizLink>();
  const auto user = quiz ? quiz->userInGameDetails() : nullptr;
  Trace("//////////////////////// Player Room Left //////////////////////// " +
        (user ? user->username.value_or("") : std::string()));
  if (!client) return;
  client->ClearSeats();
  // A board that still exists means the room was left during a match: the turn timer stops and the
  // local game is marked as over by session timeout. In the plain lobby case only the seats are
  // cleared.
  if (Game* game = client->gameScriptRef.get()) {
    Trace("Game is Running But SessionTimeout");
    game->sessionTimeOut = true;
    if (PlayerTurnTimer* timer = PlayerTurnTimer::Instance(device())) timer->StopTurnTimer();
    game->isMyGameOver = true;
  }
}

void LobbyManager::OnPlayerEnteredRoom(const ps::net::Player&) {
  UpdateListOfPlayers();
}

void LobbyManager::OnPlayerLeftRoom(const ps::net::Player&) {
  UpdateListOfPlayers();
}

// Rebuilds the list from scratch on each call. All texts are blanked first, so a departed player's
// line disappears and the list is also empty outside a room. Players beyond the last text slot are
// not shown.
void LobbyManager::UpdateListOfPlayers() {
  ps::net::RoomClient* r = room();
  for (auto& text : listOfPlayersText)
    if (text) text->text.clear();
  if (!r || !r->InRoom()) return;
  ClientManager* client = ClientManager::Instance(device());
  const bool frozen = client && client->m_IsGameStarted;
  const auto& players = r->PlayerList();
  for (std::size_t i = 0; i < players.size() && i < listOfPlayersText.size(); ++i) {
    if (auto* text = listOfPlayersText[i].get()) {
      text->gameObject().SetActive(true);
      // Shows the part before the first underscore. A nickname without one is shown whole, because
      // find returns npos and substr then takes everything. The seat list below keeps the full
      // nickname.
      text->text = players[i].nickName.substr(0, players[i].nickName.find('_'));
    }
    // The seat list follows the room until the match starts, then stays.
    if (client && !frozen) client->InGamePlayersList[i] = players[i].nickName;
  }
  CheckForStartBtnActivate();
}

void LobbyManager::CheckForStartBtnActivate() {
  ps::net::RoomClient* r = room();
  if (!r || !r->InRoom()) return;
  ClientManager* client = ClientManager::Instance(device());
  const bool started = client && client->m_IsGameStarted;
  // roomClosed_ covers the time until the service's copy of the room shows the closing that
  // StartGamePlay asked for.
  const bool closed = roomClosed_ || !r->CurrentRoom()->isOpen;
  const bool can = r->CurrentRoom()->playerCount() > 1 && !started && !closed;
  for (auto& b : startGameBtn)
    if (b) SetInteractable(*b, can);
}

// Only the master sees the start buttons; whether they take taps is decided separately in
// CheckForStartBtnActivate, reached through the list update.
void LobbyManager::CheckForMasterClient() {
  ps::net::RoomClient* r = room();
  const bool master = r && r->IsMasterClient();
  for (auto& b : startGameBtn)
    if (b) b->gameObject().SetActive(master);
  UpdateListOfPlayers();
}

void LobbyManager::StartGamePlay() {
  ps::net::RoomClient* r = room();
  ClientManager* client = ClientManager::Instance(device());
  if (!r || !r->InRoom() || !r->IsMasterClient() || (client && client->m_IsGameStarted) ||
      roomClosed_) {
    Trace("StartGamePlay: only the master starts the match, once");
    return;
  }
  // Closes the room before the match is announced, so that nobody joins while the board loads.
  // roomClosed_ then blocks a second start even before m_IsGameStarted turns true.
  r->SetRoomOpen(false);
  roomClosed_ = true;
  for (auto& b : startGameBtn)
    if (b) b->interactable = false;
  RXMsg::Publish(device(), RXMsg::Create(MSG_ID::CC_LOAD_LUDO_GAME));
}

// ---- leaving ---------------------------------------------------------------------

void LobbyManager::LeaveRoomAndLobby_RedirectToRegistration() {
  DisconnectVivoxVoiceChat();
  ps::net::RoomClient* r = room();
  if (!r) return;
  if (r->InRoom()) r->LeaveRoom();
  if (r->InLobby()) r->LeaveLobby();
  if (r->InRoom() || r->InLobby()) return;
  Trace(std::string("InRoom: ") + (r->InRoom() ? "True" : "False") +
        "\tInLobby: " + (r->InLobby() ? "True" : "False"));
  if (ChatManager* chat = ChatManager::Instance(device())) chat->DisconnectChat();
  if (ClientManager* client = ClientManager::Instance(device())) client->StopTimerOnClient();
  ShowRegistrationView();
  Show(inGameMusicBtn, false);
  if (createRoomBtn) createRoomBtn->interactable = true;
  // Back in the lobby for the next attempt.
  if (r->IsConnectedAndReady()) r->JoinLobby();
}

void LobbyManager::ConnectVivoxVoiceChat() {
  if (LobbyVoice* voice = LobbyVoice::Instance(device())) {
    // The name is handed over before connecting, so the voice side has it when the connection
    // starts.
    voice->playerName = m_PlayerName;
    voice->ConnectVivoxVoiceChat();
  }
}

void LobbyManager::DisconnectVivoxVoiceChat() {
  if (LobbyVoice* voice = LobbyVoice::Instance(device())) voice->DisconnectVivoxVoiceChat();
}

void LobbyManager::CheckActiveVivoxOnRegistrationForDisabling() {
  if (LobbyVoice* voice = LobbyVoice::Instance(device()))
    voice->CheckActiveVivoxOnRegistrationForDisabling();
}

void LobbyManager::ShowHideExperiencePopup(bool activeStatus) {
  if (LobbyVoice* voice = LobbyVoice::Instance(device()))
    voice->ShowHideExperiencePopup(activeStatus);
}

// A latch against repeated taps: a second LeaveAndReload running beside the first would leave and
// reload twice.
void LobbyManager::RestartScene() {
  if (!restartOnce) return;
  restartOnce = false;
  StartSequence(LeaveAndReload(false));
}

// Order matters here: voice is shut down, then the room and lobby are left, and the scene reloads
// or the application quits only after the room is really gone. The wait asks room() anew each
// frame, so it also ends if the service disappears.
ps::Seq LobbyManager::LeaveAndReload(bool quit) {
  Trace(
      "---------------------------------- Trying to Leave the room "
      "----------------------------------");
  if (auto* voice = device().Instance<VoiceLink>()) {
    voice->UninitializeVivoxClient();
    voice->DestroyVivoxInstance();
  }
  ps::net::RoomClient* r = room();
  if (r && r->InRoom()) {
    r->LeaveRoom();
    Trace("Left the Room");
  }
  if (r && r->InLobby()) {
    r->LeaveLobby();
    Trace("Left the Lobby");
  }
  while (room() && room()->InRoom()) co_await ps::NextFrame();
  if (ChatManager* chat = ChatManager::Instance(device())) chat->DisconnectChat();
  if (quit) {
    Trace(
        "---------------------------------- Quiting Application "
        "----------------------------------");
    device().Quit();
  } else {
    Trace(
        "---------------------------------- Loading Registration Scene "
        "----------------------------------");
    device().ReloadActiveScene();
  }
}

void LobbyManager::ShowHideInternetConnectionCanvas(bool show) {
  if (!noInternetPanel) return;
  // Scales the panel's inner object to zero before hiding, so the next showing begins from that
  // size. A missing child at either level only skips this step.
  if (!show)
    if (ps::GameObject* first = noInternetPanel->GetChild(0))
      if (ps::GameObject* inner = first->GetChild(0))
        if (auto* rt = inner->GetComponent<ps::ui::RectTransform>()) rt->localScale = {0, 0, 0};
  noInternetPanel->SetActive(show);
}

// ---- registration form ---------------------------------------------------------

void LobbyManager::FixedUpdate() {
  // Polling replaces change events from the input fields, so edits made by code, such as a
  // refilled form, are noticed as well.
  EnableSubmitButton();
  CheckForAPISubMenu();
}

void LobbyManager::EnableSubmitButton() {
  if (!createRoomBtn) return;
  auto* content = device().Instance<ContentState>();
  // The content's consent state wins when ContentState exists; the toggle counts only without it.
  const bool consent =
      content ? content->isGDRPSelected() : (consentToggle && consentToggle->isOn());
  // HasAllInputFields stands first on purpose: it also updates the invalid-address note, which
  // short-circuiting would skip after a submit.
  SetInteractable(*createRoomBtn, HasAllInputFields() && !regBtnPressed && consent);
}

// Besides answering, it shows or hides the note for a malformed address. An empty e-mail field
// returns before the note is touched.
bool LobbyManager::HasAllInputFields() {
  if (!emailInput || emailInput->text().empty()) return false;
  if (ValidateEmailAddress(emailInput->text())) {
    if (invalidTxt && invalidTxt->gameObject().activeSelf())
      invalidTxt->gameObject().SetActive(false);
    return !TextOf(playerNameInput).empty() && !TextOf(divisionInput).empty();
  }
  if (invalidTxt && !invalidTxt->gameObject().activeSelf())
    invalidTxt->gameObject().SetActive(true);
  return false;
}

void LobbyManager::TabNavBtn() {
  std::array<ps::ui::InputField*, 3> order = {playerNameInput.get(), emailInput.get(),
                                              divisionInput.get()};
  // The modulo wraps the order: from division, index 2, Tab goes to (2 + 1) % 3 = 0, the name.
  // With no field focused nothing happens.
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] && order[i]->isFocused()) {
      if (auto* next = order[(i + 1) % order.size()]) next->ActivateInputField();
      return;
    }
}

void LobbyManager::CheckForAPISubMenu() {
  ps::net::RoomClient* r = room();
  auto* content = device().Instance<ContentState>();
  if (!r || !content || !r->IsConnectedAndReady() || r->InRoom()) return;
  const bool focused = (playerNameInput && playerNameInput->isFocused()) ||
                       (emailInput && emailInput->isFocused()) ||
                       (divisionInput && divisionInput->isFocused());
  // The click is sent only while the submenu is open, so holding focus in a field does not send it
  // again once the state has changed.
  if (focused && content->currentApiMenuState() == APIMenuState::SubMenu)
    content->APISubMenuAnimateBtnClick();
}

void LobbyManager::SaveNewUserData() {
  UserRegistrationData data;
  data.userName = m_PlayerName;
  data.userEmail = m_PlayerEmail;
  data.userDivision = m_PlayerDivision;
  ps::Settings& settings = device().settings();
  settings.SetString(kSavedRegFillData, ps::json::Write(data));
  // Marks that a form has been saved at least once; CheckIfCanLoadUserRegData offers the saved
  // data only after this.
  if (settings.GetInt(kIsInitialData, 0) == 0) settings.SetInt(kIsInitialData, 1);
  settings.Save();
}

void LobbyManager::SubmitPlayerData() {
  auto user = std::make_shared<User>();
  ps::net::RoomClient* r = room();
  // Uses the nickname with its id suffix when a room client exists, otherwise the bare name.
  user->username = r ? r->NickName() : m_PlayerName;
  user->userEmail = m_PlayerEmail;
  user->division = m_PlayerDivision;
  if (QuizMngr* quiz = QuizMngr::Instance()) {
    // The quiz and the message share this one User object, so a change made through either is seen
    // by both.
    quiz->userInGameDetails = user;
    quiz->SetCatgrySavingDataList();
  }
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_ADD_NEW_USER, user));
}

void LobbyManager::CheckIfCanLoadUserRegData() {
  // A form already sent (a quick player) is not offered back over the room.
  if (regBtnPressed) return;
  ps::Settings& settings = device().settings();
  // A flag of 0 means that no form was saved yet, so the popup is hidden. With the flag set but an
  // empty saved text, the popup is left as it is.
  if (settings.GetInt(kIsInitialData, 0) == 0)
    ShowHideRegFillDataPopup(false);
  else if (!settings.GetString(kSavedRegFillData, "").empty())
    ShowHideRegFillDataPopup(true);
}

void LobbyManager::ShowHideRegFillDataPopup(bool show) {
  auto* content = device().Instance<ContentState>();
  // A download or the update menu overrides a request to show; hiding goes through in any case.
  if (content && (content->isDownloadingNow() || content->IsUpdateMenuShown())) show = false;
  Show(registrationDataFillPopup, show);
}

void LobbyManager::UserRegistrationDataSelectionBtnClick(bool useSaved) {
  ShowHideRegFillDataPopup(false);
  if (!useSaved) return;
  auto read =
      ps::json::Read<UserRegistrationData>(device().settings().GetString(kSavedRegFillData, ""));
  // Unreadable saved data leaves the fields untouched, so the player can still type the form by
  // hand.
  if (!read.ok()) {
    log().Warning("The saved registration form does not read: " + read.error);
    return;
  }
  if (playerNameInput) playerNameInput->SetText(read.value.userName.value_or(""));
  if (emailInput) emailInput->SetText(read.value.userEmail.value_or(""));
  if (divisionInput) divisionInput->SetText(read.value.userDivision.value_or(""));
  if (consentToggle) consentToggle->SetIsOn(true);
}

// ---- room link ---------------------------------------------------------------------

bool SessionRoomLink::InRoom() const {
  SessionNet* net = SessionNet::Of(device());
  return net && net->room().InRoom();
}

bool SessionRoomLink::InLobby() const {
  SessionNet* net = SessionNet::Of(device());
  return net && net->room().InLobby();
}

// The flag is not passed on: the room is left the same way for either value.
void SessionRoomLink::LeaveRoom(bool) {
  if (SessionNet* net = SessionNet::Of(device())) net->room().LeaveRoom();
}

void SessionRoomLink::LeaveLobby() {
  if (SessionNet* net = SessionNet::Of(device())) net->room().LeaveLobby();
}

}  // namespace pawnstride
