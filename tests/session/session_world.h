#pragma once
// Two to four devices of one room on one manual clock, each with its own
// data folder, settings, interface, input and tween systems and the whole
// main scene: lobby with registration, the two relays, board, quiz round
// (answered by taps on its screen), chat and the links between them. The
// realtime services run in-process behind the loopback, or in a real
// server on 127.0.0.1 reached over WebSocket.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/types.h>
#include <vector>

#include "match/board/board_scene.h"
#include "platform/input/input.h"
#include "platform/net/ws_transport.h"
#include "platform/render/software_renderer.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "quiz/round/quiz_mngr.h"
#include "server/loopback.h"
#include "session/chat/chat_manager.h"
#include "session/lobby/lobby_manager.h"
#include "session/net/session_net.h"
#include "session/relay/relays.h"
#include "tests/support/world.h"

namespace pawnstride::test {

enum class Wire { Loopback, WebSocket };

// pawnstride-server as a child process on 127.0.0.1, on a free port.
struct ServerProcess {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::filesystem::path logPath;
  bool Start();
  ~ServerProcess();
};

class StandInContent : public ContentState {
 public:
  int campaignId = 7;
  bool consent = true;
  bool missing = false;
  void Awake() override { device().SetInstance<ContentState>(this); }
  int CampaignID() const override { return campaignId; }
  std::string SelectedCampaign() const override { return "Wildlife"; }
  bool isDownloadingNow() const override { return false; }
  bool needToCheckAPIData() const override { return missing; }
  bool HasStoredCatalogue() const override { return true; }
  bool isGDRPSelected() const override { return consent; }
  bool IsVoiceChatAvailable() const override { return false; }
  int GetCampaignIDByName(const std::string&) override { return campaignId; }
  APIMenuState currentApiMenuState() const override { return APIMenuState::None; }
  bool IsUpdateMenuShown() const override { return false; }
  void APISubMenuAnimateBtnClick() override {}
};

class StandInReport : public SessionReportLink {
 public:
  std::vector<std::vector<User>> started;
  void Awake() override { device().SetInstance<SessionReportLink>(this); }
  void StartReport(const std::vector<User>& records) override { started.push_back(records); }
};

// One device's scene, rebuilt on each load.
struct SessionDevice {
  ps::Device* device = nullptr;
  std::unique_ptr<ps::InputSystem> input;
  std::unique_ptr<ps::ui::UiSystem> ui;
  std::unique_ptr<ps::tween::TweenSystem> tweens;
  LobbyManager* lobby = nullptr;
  ClientManager* client = nullptr;
  ServerManager* server = nullptr;
  ChatManager* chat = nullptr;
  StandInContent* content = nullptr;
  StandInReport* report = nullptr;
  QuizMngr* quiz = nullptr;
  BoardScene board;
  int builds = 0;
  // Turn updates that arrived here, and those whose positions differed from
  // this board's copy of the sender's seat (must stay 0).
  int updatesChecked = 0;
  int disagreements = 0;

  SessionNet& net() const { return *SessionNet::Of(*device); }
  ps::net::RoomClient& room() const { return net().room(); }
  Game& game() const { return *board.game; }
};

class SessionWorld {
 public:
  // With `dataRootBase`, each device gets a persistent data folder below it
  // ("device<N>"); without, none.
  SessionWorld(int devices, Wire wire, std::uint64_t seed = 1,
               const std::string& dataRootBase = "");
  ~SessionWorld();

  ps::test::World& world() { return *world_; }
  SessionDevice& at(int i) { return *devices_.at(static_cast<std::size_t>(i)); }
  int size() const { return static_cast<int>(devices_.size()); }
  Wire wire() const { return wire_; }
  rt::LoopbackHub* hub() { return hub_.get(); }
  ps::CaptureSink& logOf(int i) { return world_->logOf(i); }

  // One frame of 1/30 s (the loopback server ticks with it; over sockets a
  // short real pause lets the server's thread work).
  void Step();
  void RunFor(double seconds);
  // Serviced at every step (raw clients of a test).
  std::function<void()> extraService;
  // Frames until `done` or `seconds` of logical time passed; false then.
  bool RunUntil(const std::function<bool()>& done, double seconds);

  // Connects every device's lobby, as the update check's close does.
  bool ConnectAll();
  // Fills the form of device i (name, e-mail, division) and taps "Play".
  bool Register(int i, const std::string& name, const std::string& email = "ann@example.org",
                const std::string& division = "North");
  // Registers every device in turn, each joining the first's room.
  bool RegisterAll();
  // Taps the master's start button and waits for every board's pins.
  bool StartMatch();
  // One frame of play: rolls, pin taps and answers on the first `devices`
  // devices (all when 0).
  void Play(double wrongShare = 0.3, int devices = 0);
  // Puts pin `pin` of `seat` on `position` on every device's board.
  void PutPin(int seat, int pin, int position);
  // Every one of the first `devices` devices (all when 0) shows the
  // session-end board.
  bool SessionsEnded(int devices = 0);
  // Play (all answers drawn with `wrongShare`) on the first `devices`
  // devices until SessionsEnded, at most `frames` frames; false then.
  bool PlayToSessionEnd(int devices = 0, int frames = 40000, double wrongShare = 0.3);
  // Taps the answer of the open question on device i; false when none.
  bool Answer(int i, bool right);
  bool Tap(int i, ps::GameObject* object);

  int taps = 0;
  // Per device, the share of wrong answers (else Play's argument).
  std::vector<double> wrongShareOf;

 private:
  void Build(ps::Device& device, int index);

  Wire wire_;
  std::unique_ptr<ps::test::World> world_;
  std::unique_ptr<ps::TtfFontCache> fonts_;
  std::unique_ptr<rt::LoopbackHub> hub_;
  std::unique_ptr<ServerProcess> server_;
  std::shared_ptr<ps::net::WsClientIo> io_;
  ps::Log serverLog_;
  std::vector<std::unique_ptr<SessionDevice>> devices_;
  std::vector<std::filesystem::path> folders_;
  ps::Random rng_{99};
};

}  // namespace pawnstride::test
