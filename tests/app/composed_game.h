#pragma once
// The game as the executable composes it, on the manual clock: a device with
// its own data folder, the app's GameClient (fonts, input, interface, tweens,
// the software renderer, the device services from a configuration) with the
// boot and the main scene registered as the game registers them, against
// the content host (the sample campaign) and the realtime server, both
// started in-process on 127.0.0.1.
//
// Time: logical time comes from the manual clock only; a frame helper gives
// the real clock a little time between frames so that loopback replies
// (HTTP, WebSocket) arrive, and every wait is bounded in frames.
// "Starting the app again" is a new ComposedGame on the same data folder
// and the same GameHosts.
// Thread: main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/game_client.h"
#include "devhost/devhost.h"
#include "platform/core/log.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/scene/loop.h"

namespace rt {
class Server;
class WsServer;
}  // namespace rt

namespace pawnstride::test {

inline constexpr const char* kComposedCredential = "composed-test-credential-5e2a";

// The content host with the sample campaign and the realtime server, each
// on a free loopback port. Outlives the games that use it.
class GameHosts {
 public:
  explicit GameHosts(const std::string& name);
  ~GameHosts();

  devhost::Host& content() { return *content_; }
  std::uint16_t realtimePort() const { return realtimePort_; }
  ps::CaptureSink& contentLog() { return *contentCapture_; }
  // Lines the content host logged that contain `part`.
  int CountLogged(const std::string& part) const;

 private:
  ps::Log contentLog_;
  std::shared_ptr<ps::CaptureSink> contentCapture_ = std::make_shared<ps::CaptureSink>();
  ps::Log serverLog_;
  std::filesystem::path contentData_;
  std::unique_ptr<devhost::Host> content_;
  std::unique_ptr<rt::Server> core_;
  std::unique_ptr<rt::WsServer> ws_;
  std::thread wsThread_;
  std::uint16_t realtimePort_ = 0;
};

struct ComposedGameOptions {
  // The device's data folder; empty: a fresh one below the temp folder,
  // removed with the game. A given folder (relative ones too, as
  // --data-dir takes them) is kept.
  std::string dataRoot;
  // Extra configuration lines "key=value", applied after the hosts' links.
  std::vector<std::string> config;
  // The main scene's options before the configuration's are added (splash
  // delay, video backend: headless by default).
  app::GameSceneOptions scenes;
  int width = 540;
  int height = 960;
};

class ComposedGame {
 public:
  // Starts the game on `hosts` (not owned). The boot scene is loaded; no
  // frame has run yet.
  ComposedGame(GameHosts& hosts, const std::string& name, ComposedGameOptions options = {});
  ~ComposedGame();

  ps::Device& device() { return *device_; }
  app::GameClient& client() { return *client_; }
  GameHosts& hosts() { return hosts_; }
  ps::CaptureSink& log() { return *capture_; }
  const std::string& dataRoot() const { return dataRoot_; }
  double now() const { return loop_.time().time(); }

  // ---- Time ----
  // One frame of `seconds` logical time.
  void Step(double seconds = kFrame);
  // Frames until `seconds` more have passed.
  void RunFor(double seconds, double frame = kFrame);
  // Frames until `done` holds, for at most `maxSeconds` of logical time,
  // paced to at least a fifth of it in real time (the hosts' answers come in
  // real time); true when it held.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 30.0, double frame = kFrame);
  // Runs until the splash has ended and the registration form shows (the
  // start-up download and the connection to the room service included).
  // True when it did.
  bool PassSplash(double maxSeconds = 30.0);
  // PassSplash, then waits for the start-up download to end; when it offers
  // the restart that applies new content (a first start), takes it and
  // passes the splash again. True when the form shows with the content in
  // place.
  bool ReadyToPlay(double maxSeconds = 60.0);

  // ---- The scene ----
  // An object by path from a root of the active or the kept scene ("a/b/c"),
  // inactive ones included; null when there is none.
  ps::GameObject* Find(std::string_view path) const;
  // The object exists and is active in the hierarchy.
  bool Active(std::string_view path) const;
  // The first object anywhere in the scenes named `name` (inactive included).
  ps::GameObject* FindNamed(std::string_view name) const;
  // The text of the object's Text component ("" when it has none).
  std::string TextOf(std::string_view path) const;
  // A synthetic tap on the object's centre, delivered in the next frame,
  // which this runs (and one more, for the click's handlers). False when
  // there is no such object.
  bool Tap(std::string_view path);
  bool Tap(const ps::GameObject& object);
  // Opens the settings menu as a player does (five quick taps on its hidden
  // opener) and then its sub-menu button ("UpdateContentButton" or
  // "ChangeContentButton"). True when the menu shows.
  bool OpenSettingsMenu(std::string_view subMenuButton);
  // Picks the interface language `code` in the settings menu's language
  // drop-down, as a player does, and closes the menu. False when the
  // drop-down does not offer it.
  bool SwitchLanguage(const std::string& code);

  // ---- What came out ----
  bool Logged(std::string_view part) const;
  int CountLogged(std::string_view part) const;
  // The next frame drawn by the software renderer.
  ps::Image Capture();
  // Writes the frame as PNG to the screenshot folder (tests/support's
  // ScreenshotPath); returns the path written, empty on failure.
  std::string Screenshot(const std::string& fileName);

  static constexpr double kFrame = 1.0 / 30.0;

 private:
  GameHosts& hosts_;
  std::string dataRoot_;
  bool ownsDataRoot_ = false;
  ps::ManualClock clock_;
  ps::Loop loop_{clock_};
  std::unique_ptr<ps::Device> device_;
  std::shared_ptr<ps::CaptureSink> capture_ = std::make_shared<ps::CaptureSink>();
  std::unique_ptr<app::GameClient> client_;
};

// Fills the lobby's form as a player does (name, "<name>@example.org", a
// division), gives the consent, declines the saved form and taps "Play";
// true once the device is in a room.
bool Register(ComposedGame& game, const std::string& name);
// Frames on each game in turn until `done` holds, for at most `seconds` of
// the first game's time, paced as ComposedGame::RunUntil; true when it held.
bool RunBoth(ComposedGame& a, ComposedGame& b, const std::function<bool()>& done,
             double seconds = 60.0);

}  // namespace pawnstride::test
