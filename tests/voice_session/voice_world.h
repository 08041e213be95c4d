#pragma once
// Two to four devices of one room on one manual clock, each with the voice
// manager, the voice controller, the lobby's voice operations, the voice
// screens and the audio manager; microphones play a tone each (made here),
// speakers collect what they hear. The realtime services run in-process
// behind the loopback, or in a server on 127.0.0.1 reached over WebSocket.
// Frames are 20 ms of logical time.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/links/content_links.h"
#include "match/audio/sfx_manager.h"
#include "platform/input/input.h"
#include "platform/net/ws_transport.h"
#include "platform/render/software_renderer.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "platform/voice/voice_audio.h"
#include "server/loopback.h"
#include "server/ws_server.h"
#include "session/voice/local_hosting.h"
#include "session/voice/voice_panel.h"
#include "tests/support/world.h"

namespace pawnstride::test {

enum class Wire { Loopback, WebSocket };

class VoiceContent : public ContentState {
 public:
  bool voice = true;
  void Awake() override { device().SetInstance<ContentState>(this); }
  int CampaignID() const override { return 7; }
  std::string SelectedCampaign() const override { return "Wildlife"; }
  bool isDownloadingNow() const override { return false; }
  bool needToCheckAPIData() const override { return false; }
  bool HasStoredCatalogue() const override { return true; }
  bool isGDRPSelected() const override { return true; }
  bool IsVoiceChatAvailable() const override { return voice; }
  int GetCampaignIDByName(const std::string&) override { return 7; }
  APIMenuState currentApiMenuState() const override { return APIMenuState::None; }
  bool IsUpdateMenuShown() const override { return false; }
  void APISubMenuAnimateBtnClick() override {}
};

// A sine tone of `hz` at amplitude `level`, 48 kHz mono.
ps::AudioClip Tone(double hz, double level, double seconds);
// Zero crossings per second / 2: the frequency of a clean tone.
double Frequency(const std::vector<std::int16_t>& samples);

struct VoiceDevice {
  ps::Device* device = nullptr;
  std::unique_ptr<ps::InputSystem> input;
  std::unique_ptr<ps::ui::UiSystem> ui;
  std::unique_ptr<ps::tween::TweenSystem> tweens;
  ps::voice::CollectingOutput* speaker = nullptr;  // owned by the voice audio
  // Set before the first step: this device's speaker instead of a collecting one.
  std::function<std::unique_ptr<ps::voice::OutputDevice>()> openOutput;
  VivoxVoiceManager* voice = nullptr;
  VoiceChatManager* chat = nullptr;
  LobbyVoice* lobby = nullptr;
  VoiceContent* content = nullptr;
  TextChatUI* panel = nullptr;
  RosterManager* roster = nullptr;
  NetworkingUI* hosting = nullptr;
  VivoxNetworkManager* network = nullptr;
  ps::SoundSource* music = nullptr;
  double toneHz = 0;
  int microphonesOpened = 0;
  bool voiceAllowed = true;
  int builds = 0;

  ps::net::RoomClient& room() const;
};

class VoiceWorld {
 public:
  VoiceWorld(int devices, Wire wire, bool voiceAllowed = true);
  ~VoiceWorld();

  VoiceDevice& at(int i) { return *devices_.at(static_cast<std::size_t>(i)); }
  int size() const { return static_cast<int>(devices_.size()); }
  ps::CaptureSink& logOf(int i) { return world_->logOf(i); }
  ps::test::World& world() { return *world_; }

  void Step();
  bool RunUntil(const std::function<bool()>& done, double seconds);
  void RunFor(double seconds);
  // Connects device i and puts it into the room "Pawnstride_Wildlife_1";
  // the lobby's voice operations start as on entering a room.
  bool EnterRoom(int i, const std::string& name,
                 const std::string& roomName = "Pawnstride_Wildlife_1");
  bool EnterAll();
  // Every device logged in and seeing `count` participants in its roster.
  bool AllInVoice(int count);
  bool Tap(int i, ps::GameObject* object);
  void Reload(int i);
  // Device i's log, for failure messages.
  std::string Dump(int i);
  // Device i's voice canvas drawn to a PNG in the build folder.
  std::string Screenshot(int i, const std::string& name);

  static constexpr const char* kNames[] = {"Ann", "Bob", "Cyd", "Dee"};

 private:
  void Build(ps::Device& device, int index);

  Wire wire_;
  std::unique_ptr<ps::test::World> world_;
  std::unique_ptr<ps::TtfFontCache> fonts_;
  std::unique_ptr<rt::LoopbackHub> hub_;
  std::unique_ptr<rt::Server> wsCore_;
  std::unique_ptr<rt::WsServer> ws_;
  std::shared_ptr<ps::net::WsClientIo> io_;
  std::thread wsThread_;
  ps::Log serverLog_;
  std::vector<std::unique_ptr<VoiceDevice>> devices_;
  ps::SoftwareRenderer renderer_;
};

}  // namespace pawnstride::test
