/*
 * Runs the whole game inside the test process against a content host and a realtime server on
 * loopback. GameHosts starts both servers and hands out their addresses, which ComposedGame writes
 * into the configuration its client starts from. Game time moves only through Step, and the longer
 * waits, taps and menu walks are built on it, while server replies arrive in real time on other
 * threads. The wait loops therefore pace themselves against the steady clock as well. A GameHosts
 * must exist before its games and outlive them, since a game keeps a reference to it.
 */
#include "tests/app/composed_game.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/script.h"
#include "content/update_manager.h"
#include "platform/config/config.h"
#include "platform/image/image.h"
#include "platform/input/input.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "server/server.h"
#include "server/settings.h"
#include "server/ws_server.h"
#include "session/net/session_net.h"
#include "tests/support/screenshot_path.h"

namespace pawnstride::test {

namespace fs = std::filesystem;

namespace {

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same folder, and a second call wipes what the first one left there. GameHosts adds
// "_host" to its name, so hosts and a game both called "texts" do not share a folder.
fs::path FreshFolder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() /
                 ("pawnstride_composed_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

rt::Settings RealtimeSettings() {
  rt::Settings s;
  s.framesPerSecond = 100000;  // a fast manual clock sends many frames per real second
  s.frameBurst = 100000;
  return s;
}

// Depth first, parents before children: an object's whole subtree is searched before its next
// sibling, so with duplicate names a deep match under an earlier sibling wins over a shallow one
// further on.
ps::GameObject* FindNamedIn(const std::vector<std::shared_ptr<ps::GameObject>>& objects,
                            std::string_view name) {
  for (const auto& o : objects) {
    if (o->name() == name) return o.get();
    if (ps::GameObject* found = FindNamedIn(o->children(), name)) return found;
  }
  return nullptr;
}

}  // namespace

GameHosts::GameHosts(const std::string& name) : contentData_(FreshFolder(name + "_host")) {
  // Attached before the host is built, so that its start-up lines are captured too.
  contentLog_.AddSink(contentCapture_);
  devhost::Options options;
  options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
  options.dataDir = contentData_.string();
  options.credential = kComposedCredential;
  options.wallClockMs = [] { return std::int64_t{1'800'000'000'000}; };
  content_ = std::make_unique<devhost::Host>(options, contentLog_);
  std::string error;
  if (!content_->Start(error)) throw std::runtime_error("content host: " + error);

  static ps::RealClock serverClock;  // read-only, thread-safe
  core_ = std::make_unique<rt::Server>(RealtimeSettings(), serverLog_);
  ws_ = std::make_unique<rt::WsServer>(*core_, serverClock, serverLog_);
  // Port 0 lets the system pick a free port, so the real number can be read only after Listen has
  // succeeded.
  if (!ws_->Listen("127.0.0.1", 0, error)) throw std::runtime_error("realtime server: " + error);
  realtimePort_ = ws_->port();
  // Started last: the constructor has nothing left that could throw while the thread is joinable,
  // which would end the process.
  wsThread_ = std::thread([this] { ws_->Run(); });
}

GameHosts::~GameHosts() {
  // Stop has to come before join, because the thread is inside Run until the server is told to
  // end. The WebSocket server then goes before the core it was built on, and the data folder only
  // after the content host that uses it.
  ws_->Stop();
  wsThread_.join();
  ws_.reset();
  core_.reset();
  content_.reset();
  std::error_code ec;
  fs::remove_all(contentData_, ec);
}

int GameHosts::CountLogged(const std::string& part) const {
  return contentCapture_->Count(part);
}

ComposedGame::ComposedGame(GameHosts& hosts, const std::string& name, ComposedGameOptions options)
    : hosts_(hosts) {
  if (options.dataRoot.empty()) {
    dataRoot_ = FreshFolder(name).string();
    ownsDataRoot_ = true;
  } else {
    dataRoot_ = options.dataRoot;
  }
  ps::DeviceOptions deviceOptions;
  deviceOptions.name = "pawnstride";
  deviceOptions.dataRoot = dataRoot_;
  deviceOptions.seed = 7;
  device_ = std::make_unique<ps::Device>(loop_.time(), deviceOptions);
  device_->log().AddSink(capture_);
  loop_.Add(*device_);

  ps::config::Config config;
  const std::string base = hosts.content().base();
  const std::string realtime = std::to_string(hosts.realtimePort());
  // Room and chat share the one realtime port. Each line is split at its first '=', so a value may
  // itself contain that character.
  for (const std::string& line : std::vector<std::string>{
           "content.base=" + base, "statistics.base=" + base, "voices.base=" + base + "/voices/",
           "room.host=127.0.0.1", "room.port=" + realtime, "chat.host=127.0.0.1",
           "chat.port=" + realtime, std::string("net.reachability=on")}) {
    const auto eq = line.find('=');
    config.Set(line.substr(0, eq), line.substr(eq + 1));
  }
  for (const std::string& line : options.config) {
    const auto eq = line.find('=');
    std::string error;
    // A line without '=' is refused before Set is called, so its exception carries no reason after
    // the colon.
    if (eq == std::string::npos || !config.Set(line.substr(0, eq), line.substr(eq + 1), &error))
      throw std::runtime_error("configuration " + line + ": " + error);
  }
  config.SetCredentialForTest(kComposedCredential);

  app::GameClientOptions clientOptions;
  clientOptions.headless = true;
  clientOptions.width = options.width;
  clientOptions.height = options.height;
  clientOptions.config = config;
  clientOptions.scenes = options.scenes;
  client_ = app::GameClient::Start(*device_, clientOptions);
  if (!client_) throw std::runtime_error("the game client did not start");
}

ComposedGame::~ComposedGame() {
  // The scene goes before the client's systems and the device's services.
  loop_.Remove(*device_);
  client_.reset();
  device_.reset();
  if (ownsDataRoot_) {
    std::error_code ec;
    fs::remove_all(dataRoot_, ec);
  }
}

void ComposedGame::Step(double seconds) {
  clock_.Advance(seconds);
  loop_.Frame();
  // Loopback replies (HTTP, WebSocket) come on other threads.
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}

void ComposedGame::RunFor(double seconds, double frame) {
  // The small allowance absorbs rounding: thirty additions of 1/30 can end a hair below 1.0, and
  // without it RunFor(1.0) could run a 31st frame. A length that is no multiple of the frame is
  // rounded up, so 0.05 s takes two frames.
  const double end = now() + seconds - 1e-9;
  while (now() < end) Step(frame);
}

namespace {

// The hosts answer in real time, the games run their logical time many times
// faster: a wait lasts at least a fifth of its length in real time, so that
// its outcome does not hang on how fast this machine runs frames.
class RealTimeFloor {
 public:
  explicit RealTimeFloor(double logicalStart)
      : logicalStart_(logicalStart), realStart_(std::chrono::steady_clock::now()) {}
  // Sleeps until a point counted from the start, not for a fixed time per call, so slow frames use
  // up the wait instead of adding to it. With 30 logical seconds gone, at least 6 real seconds
  // have passed.
  void Wait(double logicalNow) const {
    std::this_thread::sleep_until(
        realStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>((logicalNow - logicalStart_) / 5.0)));
  }

 private:
  double logicalStart_;
  std::chrono::steady_clock::time_point realStart_;
};

}  // namespace

// The condition is tested before the deadline, so one that already holds costs no frame, and one
// that comes true in the last frame still counts.
bool ComposedGame::RunUntil(const std::function<bool()>& done, double maxSeconds, double frame) {
  const double end = now() + maxSeconds;
  RealTimeFloor floor(now());
  while (!done()) {
    if (now() >= end) return false;
    floor.Wait(now());
    Step(frame);
  }
  return true;
}

bool ComposedGame::PassSplash(double maxSeconds) {
  return RunUntil(
      [this] { return !Active("SplashCanvas") && Active("LobbyCanvas/CreateJoinRoomScreen"); },
      maxSeconds);
}

bool ComposedGame::ReadyToPlay(double maxSeconds) {
  const double end = now() + maxSeconds;
  auto settled = [this] {
    UpdateAPIManager* m = UpdateAPIManager::Instance(*device_);
    if (!m || m->isDownloadingNow) return false;
    // Being idle is not enough: either the restart must be on offer or the stored status must read
    // successful. A download that ends with neither keeps this false until the time runs out.
    return (m->restartScreen && m->restartScreen->activeInHierarchy()) ||
           device_->settings().GetString(kDownloadStatus) == "Successful";
  };
  // All the waits share one deadline: if the splash takes 20 of 60 seconds, 40 remain for the
  // download and a possible second splash.
  if (!PassSplash(end - now()) || !RunUntil(settled, end - now())) return false;
  UpdateAPIManager* m = UpdateAPIManager::Instance(*device_);
  if (!m->restartScreen || !m->restartScreen->activeInHierarchy()) return true;
  ps::GameObject* restart = FindNamedIn(m->restartScreen->children(), "RestartButton");
  return restart && Tap(*restart) && PassSplash(end - now());
}

ps::GameObject* ComposedGame::Find(std::string_view path) const {
  return app::FindByPath(*device_, path);
}

bool ComposedGame::Active(std::string_view path) const {
  ps::GameObject* o = Find(path);
  return o && o->activeInHierarchy();
}

ps::GameObject* ComposedGame::FindNamed(std::string_view name) const {
  if (const ps::Scene* active = device_->activeScene())
    if (ps::GameObject* found = FindNamedIn(active->roots(), name)) return found;
  return FindNamedIn(device_->keptScene().roots(), name);
}

// A missing object also gives "", so an empty result does not prove that the object exists.
std::string ComposedGame::TextOf(std::string_view path) const {
  ps::GameObject* o = Find(path);
  if (!o) return "";
  auto* text = o->GetComponent<ps::ui::Text>();
  return text ? text->text : "";
}

bool ComposedGame::Tap(std::string_view path) {
  ps::GameObject* o = Find(path);
  return o && Tap(*o);
}

bool ComposedGame::Tap(const ps::GameObject& object) {
  if (!client_->ui().TapObject(object)) return false;
  Step();
  Step();
  return true;
}

// The five taps take two frames each, ten frames or a third of a second in all.
bool ComposedGame::OpenSettingsMenu(std::string_view subMenuButton) {
  for (int i = 0; i < 5; ++i)
    if (!Tap("SettingsCanvas/APIMenuButton")) return false;
  RunFor(1.0);  // the sub-menu slides in
  if (!Tap(std::string("SettingsCanvas/") + std::string(subMenuButton))) return false;
  return Active("SettingsCanvas/UpdateMenu");
}

bool ComposedGame::SwitchLanguage(const std::string& code) {
  if (!OpenSettingsMenu("ChangeContentButton")) return false;
  UpdateAPIManager* manager = UpdateAPIManager::Instance(*device_);
  if (!manager || !manager->languageDropDown) return false;
  ps::ui::Dropdown* dropdown = manager->languageDropDown.get();
  // The language drop-down shows a moment after the campaign's.
  if (!RunUntil([dropdown] { return dropdown->gameObject().activeInHierarchy(); }, 5.0))
    return false;
  bool chosen = false;
  for (std::size_t i = 0; i < dropdown->options.size() && !chosen; ++i)
    if (dropdown->options[i].text == code) {
      dropdown->SetValue(static_cast<int>(i));
      chosen = true;
    }
  Step();
  Step();
  // The close button is tapped first in the expression, so the menu is closed even when the code
  // was not found.
  return Tap("SettingsCanvas/UpdateMenu/Panel/CloseButton") && chosen;
}

bool ComposedGame::Logged(std::string_view part) const {
  return capture_->Contains(part);
}

int ComposedGame::CountLogged(std::string_view part) const {
  return capture_->Count(part);
}

ps::Image ComposedGame::Capture() {
  return client_->ui().DrawAndCapture();
}

std::string ComposedGame::Screenshot(const std::string& fileName) {
  const std::string path = ps::test::ScreenshotPath(fileName);
  std::string error;
  const ps::Image frame = Capture();
  if (frame.empty() || !ps::SavePngFile(frame, path, &error)) return "";
  return path;
}

namespace {
constexpr const char* kLobbyForm = "LobbyCanvas/CreateJoinRoomScreen/";
}  // namespace

bool Register(ComposedGame& game, const std::string& name) {
  const std::string fields = std::string(kLobbyForm) + "RegInputFieldHolder/";
  for (const auto& [field, text] : {std::pair<const char*, std::string>{"NameInput", name},
                                    {"EmailInput", name + "@example.org"},
                                    {"DivisionInput", "North"}}) {
    if (!game.Tap(fields + field)) return false;
    game.client().input().TypeText(text);
    // Lets a frame take the typed text before the next tap moves on to another field.
    game.Step();
  }
  auto* toggle =
      game.Find(std::string(kLobbyForm) + "GdprHolder/Toggle")->GetComponent<ps::ui::Toggle>();
  // Tapping a toggle that is already on would withdraw the consent.
  if (!toggle->isOn()) game.Tap(toggle->gameObject());
  // The saved form is offered half a second after the form shows, so this waits just past that and
  // declines it before going for the play button.
  game.RunFor(0.6);
  if (game.Active("LobbyCanvas/RegistrationDataFillPopup"))
    game.Tap("LobbyCanvas/RegistrationDataFillPopup/Box/NoBtn");
  if (!game.Tap(std::string(kLobbyForm) + "CreateRoomBtn")) return false;
  return game.RunUntil(
      [&] {
        SessionNet* net = SessionNet::Of(game.device());
        return net && net->room().InRoom();
      },
      60.0);
}

// Deadline and pacing follow the first game's clock only. Both games advance by one equal frame
// per round, and the condition is tested between rounds, never after only one of them has moved.
bool RunBoth(ComposedGame& a, ComposedGame& b, const std::function<bool()>& done, double seconds) {
  const double end = a.now() + seconds;
  RealTimeFloor floor(a.now());
  while (!done()) {
    if (a.now() >= end) return false;
    floor.Wait(a.now());
    a.Step();
    b.Step();
  }
  return true;
}

}  // namespace pawnstride::test
