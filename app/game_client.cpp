/*
 * Assembles one running game on a device in a single pass. Services are placed on the device
 * first, then the Client makes the fonts, input, renderer and interface it owns, and the scenes
 * come last because their components use all of these. The configuration flows from the options
 * into the services, the session's network set-up and the scene options. Start hands the Client
 * out only if the whole pass succeeded.
 */
#include "app/game_client.h"

#include "content/content_environment.h"
#include "content/services/share.h"
#include "match/shell/start_up.h"
#include "platform/audio/sdl/mixer_backend.h"
#include "platform/http/http_client.h"
#include "platform/input/input.h"
#include "platform/input/sdl/sdl_input_source.h"
#include "platform/net/ws_transport.h"
#include "platform/render/sdl/sdl_renderer.h"
#include "platform/render/software_renderer.h"
#include "platform/sound/sound.h"
#include "platform/system/reachability.h"
#include "platform/system/worker.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "quiz/report/report_service.h"
#include "session/net/session_net.h"
#include "session/voice/vivox_voice_manager.h"

namespace pawnstride::app {
namespace {

class Client final : public GameClient {
 public:
  Client(ps::Device& device, const GameClientOptions& options)
      : device_(device), options_(options) {}

  // The order of the steps is part of the contract: each uses what earlier ones made. On false the
  // Client is dropped by Start, while services already placed stay with the device.
  bool Build() {
    ps::Log& log = device_.log();
    // The device keeps its copy of the configuration: the report service
    // reads it for as long as the device lives.
    const ps::config::Config& config = device_.Service<ps::config::Config>(options_.config);
    // Done before the other services are made, so that the log can already mask the secrets when
    // they begin to write to it.
    config.RegisterSecrets(log);
    // Device services: they outlive the scene, whose components use them.
    auto& http = device_.Service<ps::http::HttpClient>(device_.mainThread(), config.HttpOptions());
    auto& reachability =
        device_.Service<ps::Reachability>(config.reachabilityMode(), config.ServiceHosts());
    auto& worker = device_.Service<ps::Worker>(device_.mainThread());
    ContentEnvironment& content = ContentEnvironment::Of(device_);
    content.Configure(config);
    content.http = &http;
    content.worker = &worker;
    // Captures the device's service and not this Client, so the copy handed to the session options
    // below does not depend on the Client's life.
    content.reachable = [&reachability] { return reachability.Reachable(); };
    InstallSession(config);
    // A reference into the Client's own copy of the options: the values filled in here reach
    // RegisterGameScenes, and the caller's options stay as they were.
    GameSceneOptions& scenes = options_.scenes;
    scenes.session.gameNameForRoom = config.gameNameForRoom();
    scenes.session.gameVersion = config.gameVersion();
    scenes.session.chatAppId = config.chatAppId();
    scenes.session.voicesStorageURL = config.voicesBase();
    // Only the exact text B2C selects B2C; whatever else the configuration returns falls to B2B.
    scenes.session.distributionModel =
        config.distributionModel() == "B2C" ? DistributionModel::B2C : DistributionModel::B2B;
    scenes.session.reachable = content.reachable;
    scenes.pushAppId = config.pushAppId();
    const ps::Device* device = &device_;
    auto elapsed = [device] { return device->time().unscaledNow; };
    const ps::WallClock& wallClock = device_.Service<ps::WallClock>(
        options_.wallClock
            ? *options_.wallClock
            : ps::WallClock(ps::WallTime{}, std::chrono::seconds(0), std::move(elapsed)));
    InstallReportService(device_, http, config, wallClock);
    fonts_ = std::make_unique<ps::TtfFontCache>(log);
    // Tested before the window is made, so a machine without usable fonts fails without opening
    // one.
    if (!fonts_->ok() || !fonts_->RegisterSystemFonts()) {
      log.Error("The system fonts are missing");
      return false;
    }
    // The software renderer is the default, and a window replaces it below; the interface is given
    // whichever stands here at the end.
    ps::Renderer* renderer = &software_;
    input_ = std::make_unique<ps::InputSystem>(device_);
    if (!options_.headless) {
      window_ = ps::SdlRenderer::CreateWindow(options_.title, options_.width, options_.height, log,
                                              {options_.windowSlot, options_.windowSlots});
      if (!window_) return false;
      renderer = window_.get();
      sdlInput_ = std::make_unique<ps::SdlInputSource>(options_.width, options_.height);
      input_->AddSource(sdlInput_.get());
      // The sound device opens while the first frames are made; the main
      // scene's first sound waits for it if need be.
      if (auto mixer = ps::MixerAudioBackend::Open(log))
        ps::DeviceAudio::Of(device_).UseBackend(std::move(mixer));
    }
    ui_ = std::make_unique<ps::ui::UiSystem>(
        device_, ps::ui::UiBackends{fonts_.get(), renderer, input_.get()});
    ui_->screen().SetSize(options_.width, options_.height);
    ui_->screen().keepScreenOn = true;
    ui_->clearColor = {7, 9, 16, 255};
    tweens_ = std::make_unique<ps::tween::TweenSystem>(device_);
    // Shares of the screen go through the picture worker into the data folder.
    ShareLayer& share = NativeShare::Layer(device_);
    ps::ui::UiSystem* ui = ui_.get();
    share.capture = [ui] { return ui->DrawAndCapture(); };
    share.worker = &device_.Service<ps::Worker>(device_.mainThread());
    RegisterGameScenes(device_, options_.scenes);
    // The boot scene is loaded by name, so it has to be registered first. The result of the load
    // is also Build's, and a failed load makes Start return null.
    return device_.LoadSceneNow(kBootSceneName);
  }

  // The room and chat clients over WebSocket to the configured server.
  void InstallSession(const ps::config::Config& config) {
    // One I/O object serves the room, chat and voice factories; shared ownership keeps it until
    // the last of them lets go.
    auto io = std::make_shared<ps::net::WsClientIo>();
    ps::net::WsEndpoint room, chat;
    room.host = config.roomHost();
    // The cast keeps the low 16 bits, so the port must already lie in 0 to 65535: 8080 passes
    // unchanged, while 70000 would become 4464.
    room.port = static_cast<std::uint16_t>(config.roomPort());
    room.path = "/room";
    chat.host = config.chatHost();
    chat.port = static_cast<std::uint16_t>(config.chatPort());
    chat.path = "/chat";
    SessionNetConfig net;
    net.rooms = ps::net::WebSocketTransportFactory(room, io);
    net.chats = ps::net::WebSocketTransportFactory(chat, io);
    net.roomAppId = config.roomAppId();
    net.chatAppId = config.chatAppId();
    SessionNet::Install(device_, std::move(net));
    // Voice on the room server beside the rooms; sound devices only with a window.
    ps::net::WsEndpoint voice = room;
    voice.path = "/voice";
    VoiceSetup& setup = device_.Service<VoiceSetup>();
    setup.transports = ps::net::WebSocketTransportFactory(voice, io);
    setup.appId = config.roomAppId();
    if (!options_.headless) {
      // A factory and not an open device: nothing is opened until it is called.
      setup.input = [] { return ps::voice::OpenSdlInput(); };
      setup.output = [] { return ps::voice::OpenSdlOutput(); };
    }
  }

  ps::ui::UiSystem& ui() override { return *ui_; }
  ps::InputSystem& input() override { return *input_; }
  bool closeRequested() const override { return input_->quitRequested(); }

 private:
  ps::Device& device_;
  GameClientOptions options_;
  // Members are destroyed in reverse order, so ui_ goes before the input, the renderers and the
  // fonts whose bare pointers it holds. Keep these fields ahead of it.
  std::unique_ptr<ps::TtfFontCache> fonts_;
  ps::SoftwareRenderer software_;
  std::unique_ptr<ps::SdlRenderer> window_;
  std::unique_ptr<ps::InputSystem> input_;
  std::unique_ptr<ps::SdlInputSource> sdlInput_;
  std::unique_ptr<ps::ui::UiSystem> ui_;
  std::unique_ptr<ps::tween::TweenSystem> tweens_;
};

}  // namespace

std::unique_ptr<GameClient> GameClient::Start(ps::Device& device,
                                              const GameClientOptions& options) {
  // Building is kept out of the constructor so that a failure can come back as null.
  auto client = std::make_unique<Client>(device, options);
  if (!client->Build()) return nullptr;
  return client;
}

}  // namespace pawnstride::app
