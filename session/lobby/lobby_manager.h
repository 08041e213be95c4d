#pragma once
// LobbyManager: the registration form, the connection to the room service,
// the room of the selected campaign (an open one joined, else the next one
// created), the players list with the start buttons, the lobby wait, the
// match start on the master, leaving and the scene restart. The content
// reaches it as ContentLobby; it reads the content through ContentState.
//
// Rooms: a room belongs to the campaign only by exact name (game, "_",
// campaign, "_", number) or by its "campaign" property. A join refused by
// the service tries the next open room, then creates one; a failed create
// shows the join-failed popup and unlocks the form.
//
// Registration: the create button takes taps only with a valid e-mail, a
// name and a division, the consent given and the form not just submitted.
// No e-mail address is written to a log (first letter and domain only).
//
// Time: the device's logical time. Thread: main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/links/content_links.h"
#include "match/board/links.h"
#include "platform/net/room_client.h"
#include "platform/scene/component.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "quiz/tutorial/check_update_video.h"

namespace pawnstride {

class LobbyManager : public ContentLobby, private ps::net::RoomCallbacks {
 public:
  LobbyManager();
  static LobbyManager* Instance(const ps::Device& device);

  // ---- settings
  std::string gameNameForRoom = "Pawnstride";
  int maxAllowedPlayers = 4;
  std::string gameVersion = "1";
  std::string gameNameForAPIServerText = "QXV-Pawnstride";
  DistributionModel distributionModelValue = DistributionModel::B2C;
  // Network reachability (the platform's reachability once wired).
  std::function<bool()> internetReachable = [] { return true; };

  // ---- scene objects
  // The lobby's own canvas, put away when the board opens.
  ps::Ref<ps::GameObject> lobbyCanvas;
  ps::Ref<ps::GameObject> waitingForConnection, createJoinRoomScreen, playersListScreen;
  std::array<ps::Ref<ps::ui::Text>, 4> listOfPlayersText;
  std::vector<ps::Ref<ps::ui::Button>> startGameBtn;
  ps::Ref<ps::ui::Button> createRoomBtn;
  ps::Ref<ps::GameObject> apiSettingBtn, regInputFieldHolder, gdprHolder;
  ps::Ref<ps::GameObject> noInternetPanel, dataMissingAlert, errorRoomJoiningMsg, disconnectedPopup,
      registrationDataFillPopup, inGameMusicBtn;
  ps::Ref<ps::ui::InputField> playerNameInput, emailInput, divisionInput;
  ps::Ref<ps::ui::Text> invalidTxt;
  ps::Ref<ps::ui::Toggle> consentToggle;

  // ---- run-time state
  std::vector<ps::net::RoomInfo> currentRoomsList;
  std::vector<ps::net::RoomInfo> allRoomsOfCurrentGame;
  bool isRoomJoined = false;
  std::string m_CreatedRoomName;
  std::string m_PlayerName, m_PlayerEmail, m_PlayerDivision;
  bool regBtnPressed = false;
  bool connectedOnce = false;
  bool m_ShowedIfDisconnected = false;
  bool restartOnce = true;

  const std::string& CreatedRoomName() const { return m_CreatedRoomName; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  // ContentLobby
  DistributionModel distributionModel() const override { return distributionModelValue; }
  std::string gameNameForAPIServer() const override { return gameNameForAPIServerText; }
  void ConnectToMasterIfNotConnected() override;
  void RestartScene() override;
  void ShowHideInternetConnectionCanvas(bool show) override;
  void ShowHideRegFillDataPopup(bool show) override;

  void ConnectToMasterServer();
  void CreateNewRoom();
  void CheckToCreateOrJoinRoom();
  void CreateRoom();
  void ShowJoiningRoomFailed();
  void ShowRegistrationView();
  void HideRegistrationView();
  void UpdateListOfPlayers();
  void CheckForStartBtnActivate();
  void CheckForMasterClient();
  void StartGamePlay();
  void LeaveRoomAndLobby_RedirectToRegistration();

  // ---- voice chat (the device's LobbyVoice does the work)
  void ConnectVivoxVoiceChat();
  void DisconnectVivoxVoiceChat();
  void CheckActiveVivoxOnRegistrationForDisabling();
  void ShowHideExperiencePopup(bool activeStatus);

  // ---- registration form
  void EnableSubmitButton();
  bool HasAllInputFields();
  void TabNavBtn();
  void CheckForAPISubMenu();
  void SaveNewUserData();
  void SubmitPlayerData();
  void CheckIfCanLoadUserRegData();
  void UserRegistrationDataSelectionBtnClick(bool useSaved);

 private:
  void OnConnectedToMaster() override;
  void OnDisconnected(ps::net::DisconnectCause cause) override;
  void OnJoinedLobby() override;
  void OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& rooms) override;
  void OnCreatedRoom() override;
  void OnCreateRoomFailed(const std::string& code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(const std::string& code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(const ps::net::Player& player) override;
  void OnPlayerLeftRoom(const ps::net::Player& player) override;

  ps::net::RoomClient* room() const;
  bool TryNextRoom();
  void StartChat(bool askRoomName);
  ps::Seq JoinFailedPopup();
  ps::Seq ShowForSeconds(ps::Ref<ps::GameObject> object, double seconds);
  ps::Seq ConnectionCheck();
  ps::Seq LeaveAndReload(bool quit);
  void TryToCreateARoom();
  void Trace(const std::string& text) const;

  std::size_t nextCandidate_ = 0;
  bool roomClosed_ = false;
  bool creating_ = false;
};

// The room service as the board's leave buttons need it.
class SessionRoomLink : public RoomLink {
 public:
  void Awake() override { device().SetInstance<RoomLink>(this); }
  void OnDestroy() override { device().ClearInstance<RoomLink>(this); }
  bool InRoom() const override;
  bool InLobby() const override;
  void LeaveRoom(bool becomeInactive) override;
  void LeaveLobby() override;
};

// The registration side that the tutorial panel reports to.
class SessionTutorialRegistration : public TutorialRegistration {
 public:
  void Awake() override { device().SetInstance<TutorialRegistration>(this); }
  void OnDestroy() override { device().ClearInstance<TutorialRegistration>(this); }
};

// The lobby's screens, built in code under one canvas "LobbyCanvas": the
// connection wait "WaitingForConnection", the form "CreateJoinRoomScreen"
// ("RegInputFieldHolder" with "NameInput", "EmailInput", "DivisionInput",
// the note "InvalidTxt", "GdprHolder" with its toggle, "CreateRoomBtn"), the
// players list "PlayersListScreen" ("Player0".."Player3", "StartGameBtn",
// "LeaveBtn", "LobbyTimerTxt"), the start-or-wait panel "AskStartGame" and
// the popups. Wires every reference of `lobby`; returns the canvas.
// `askStartGame` receives the panel (for ClientManager::askStartGameGO) and
// `timerText` the countdown text (for the lobby Timer).
ps::GameObject* BuildLobbyCanvas(LobbyManager& lobby, ps::Ref<ps::GameObject>* askStartGame,
                                 ps::Ref<ps::ui::Text>* timerText);

}  // namespace pawnstride
