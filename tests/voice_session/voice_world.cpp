/*
 * Builds a set of devices that share one in-process realtime service, either ticked by hand behind
 * a loopback or run on its own thread behind a local socket server. The constructor gives each
 * device its transports, fake microphone and speaker, then loads a scene whose build fills the raw
 * pointers tests read. Time moves only through Step, which the waiting, entering, tapping and
 * reloading helpers all go through. Devices must enter a room before a wait for voice can succeed.
 * Teardown drops the devices first and joins the server thread last.
 */
#include "tests/voice_session/voice_world.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

#include "platform/scene/object.h"
#include "platform/storage/settings.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride::test {

namespace {
rt::Settings ServerSettings() {
  rt::Settings s;
  s.framesPerSecond = 100000;  // a fast manual clock sends many frames per real second
  s.frameBurst = 100000;
  return s;
}
constexpr double kFrameSeconds = 0.02;
// Indexed by device number, like the four names, so a world holds at most four devices. Every
// pitch is a whole number of hertz, so the one-second microphone clip ends where its wave begins.
constexpr double kTones[] = {440.0, 620.0, 830.0, 1100.0};
}  // namespace

ps::AudioClip Tone(double hz, double level, double seconds) {
  ps::AudioClip clip;
  clip.sampleRate = ps::voice::kSampleRate;
  clip.channels = 1;
  const auto n = static_cast<std::size_t>(seconds * ps::voice::kSampleRate);
  clip.samples.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    clip.samples.push_back(static_cast<std::int16_t>(
        level * std::sin(2 * M_PI * hz * static_cast<double>(i) / ps::voice::kSampleRate)));
  return clip;
}

// A full cycle changes sign twice, with zero counted as positive. Half a second of 440 Hz is 24000
// samples with about 440 changes: 440 / 2 / 0.5 gives 440. Under two samples there is no pair to
// compare, and the early return also avoids dividing by zero.
double Frequency(const std::vector<std::int16_t>& s) {
  if (s.size() < 2) return 0;
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings / 2.0 / (static_cast<double>(s.size()) / ps::voice::kSampleRate);
}

ps::net::RoomClient& VoiceDevice::room() const {
  return SessionNet::Of(*device)->room();
}

VoiceWorld::VoiceWorld(int devices, Wire wire, bool voiceAllowed)
    : wire_(wire), world_(std::make_unique<ps::test::World>(devices, 31)) {
  fonts_ = std::make_unique<ps::TtfFontCache>(world_->device(0).log());
  fonts_->RegisterSystemFonts();
  ps::net::TransportFactory rooms, chats, voices;
  if (wire == Wire::Loopback) {
    hub_ = std::make_unique<rt::LoopbackHub>(ServerSettings(), world_->clock(), serverLog_);
    rooms = hub_->RoomTransports();
    chats = hub_->ChatTransports();
    voices = hub_->VoiceTransports();
  } else {
    static ps::RealClock serverClock;  // read-only, thread-safe
    wsCore_ = std::make_unique<rt::Server>(ServerSettings(), serverLog_);
    ws_ = std::make_unique<rt::WsServer>(*wsCore_, serverClock, serverLog_);
    std::string error;
    // Port 0 lets the system choose a free port, so the endpoints below can read the real one only
    // after this succeeds. A throw here leaves no server thread behind, since that starts last.
    if (!ws_->Listen("127.0.0.1", 0, error)) throw std::runtime_error(error);
    io_ = std::make_shared<ps::net::WsClientIo>();
    ps::net::WsEndpoint room, chat, voice;
    room.port = chat.port = voice.port = ws_->port();
    room.path = "/room";
    chat.path = "/chat";
    voice.path = "/voice";
    rooms = ps::net::WebSocketTransportFactory(room, io_);
    chats = ps::net::WebSocketTransportFactory(chat, io_);
    voices = ps::net::WebSocketTransportFactory(voice, io_);
    wsThread_ = std::thread([this] { ws_->Run(); });
  }
  for (int i = 0; i < devices; ++i) {
    ps::Device& d = world_->device(i);
    auto dev = std::make_unique<VoiceDevice>();
    dev->device = &d;
    dev->toneHz = kTones[i];
    dev->voiceAllowed = voiceAllowed;
    d.UseSettings(std::make_unique<ps::MemorySettings>());
    dev->input = std::make_unique<ps::InputSystem>(d);
    dev->ui = std::make_unique<ps::ui::UiSystem>(
        d, ps::ui::UiBackends{fonts_.get(), nullptr, dev->input.get()});
    dev->ui->screen().SetSize(540, 960);
    dev->tweens = std::make_unique<ps::tween::TweenSystem>(d);
    SessionNetConfig config;
    config.rooms = rooms;
    config.chats = chats;
    SessionNet::Install(d, std::move(config));
    VoiceSetup& setup = d.Service<VoiceSetup>();
    setup.transports = voices;
    // The callbacks keep this raw pointer. It stays valid when the vector grows, because only the
    // owning unique_ptr moves and not the device record.
    VoiceDevice* self = dev.get();
    setup.input = [self] {
      ++self->microphonesOpened;
      return std::make_unique<ps::voice::ClipInput>(Tone(self->toneHz, 8000, 1.0), true);
    };
    setup.output = [self]() -> std::unique_ptr<ps::voice::OutputDevice> {
      // Looked up when the speaker is opened, not when the world is built, so a test can still set
      // it after construction. With it set, the speaker pointer is left as it was.
      if (self->openOutput) return self->openOutput();
      auto out = std::make_unique<ps::voice::CollectingOutput>();
      self->speaker = out.get();
      return out;
    };
    // Must come before the scene loads, because Build finds its record through at(index).
    devices_.push_back(std::move(dev));
    d.RegisterScene("Pawnstride_MainGame", [this, i](ps::Device& device) { Build(device, i); });
    d.LoadSceneNow("Pawnstride_MainGame");
  }
}

VoiceWorld::~VoiceWorld() {
  // The input, UI and tween systems were constructed on the world's devices, so they go while
  // those still exist.
  devices_.clear();
  world_.reset();
  if (ws_) {
    ws_->Stop();
    // Destroying a thread that is still joinable terminates the program, so Run has to return
    // before the members are destroyed.
    wsThread_.join();
  }
}

void VoiceWorld::Build(ps::Device& d, int index) {
  VoiceDevice& s = at(index);
  ++s.builds;
  auto* services = d.CreateObject("Services");
  s.content = services->AddComponent<VoiceContent>();
  // Read from the device record, not the scene, so a rebuilt scene keeps the same voice
  // permission.
  s.content->voice = s.voiceAllowed;

  auto* sfxObject = d.CreateObject("SFXManager");
  auto* sfx = sfxObject->AddComponent<SFXManager>();
  s.music = sfxObject->AddComponent<ps::SoundSource>();
  sfx->bgAudioSource = ps::Ref<ps::SoundSource>(s.music);

  VoiceChatScene scene = BuildVoiceChat(d);
  s.voice = scene.voice;
  s.network = scene.network;
  s.network->port = 0;
  s.network->publicProbeAddress = "127.0.0.1";
  s.chat = scene.chat;
  s.lobby = scene.lobby;
  ps::GameObject* canvas = scene.canvas;
  s.panel = canvas->GetComponent<TextChatUI>();
  s.roster = canvas->GetComponent<RosterManager>();
  s.hosting = canvas->GetComponent<NetworkingUI>();
}

void VoiceWorld::Step() {
  world_->Step(kFrameSeconds);
  if (hub_) hub_->Tick();
  // Gives the server thread real time to answer. At 50 frames per logical second this is at least
  // 15 ms of real time, so the logical clock may run over sixty times faster than the real one.
  if (ws_) std::this_thread::sleep_for(std::chrono::microseconds(300));
}

// The condition is tested before each step and once more after the last, so one already met costs
// no frame. On the loopback, 5.0 seconds means at most 250 steps.
bool VoiceWorld::RunUntil(const std::function<bool()>& done, double seconds) {
  const int frames = static_cast<int>(seconds / kFrameSeconds);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Over WebSocket the server answers in real time while the frames run on
  // ahead, so a loaded machine may need more frames than the span holds:
  // there the real deadline bounds the wait.
  for (int f = 0; f < frames || ws_; ++f) {
    if (done()) return true;
    Step();
    if (ws_ && std::chrono::steady_clock::now() > deadline) return done();
  }
  return done();
}

void VoiceWorld::RunFor(double seconds) {
  const int frames = static_cast<int>(seconds / kFrameSeconds);
  for (int f = 0; f < frames; ++f) Step();
}

bool VoiceWorld::EnterRoom(int i, const std::string& name, const std::string& roomName) {
  VoiceDevice& d = at(i);
  ps::net::RoomClient& r = d.room();
  if (!r.IsConnected()) r.Connect("pawnstride", "1");
  if (!RunUntil([&] { return r.IsConnectedAndReady(); }, 5.0)) return false;
  r.SetNickName(name);
  if (!r.JoinOrCreateRoom(roomName)) return false;
  if (!RunUntil([&] { return r.InRoom(); }, 5.0)) return false;
  // Called by hand once the room is entered; this is what starts the voice login, so a failed
  // connect or join returns before it.
  d.lobby->OnJoinedRoom(name);
  return true;
}

bool VoiceWorld::EnterAll() {
  for (int i = 0; i < size(); ++i)
    if (!EnterRoom(i, kNames[i])) return false;
  return true;
}

bool VoiceWorld::AllInVoice(int count) {
  return RunUntil(
      [&] {
        for (auto& d : devices_) {
          if (d->voice == nullptr) d->voice = VivoxVoiceManager::Instance(*d->device);
          if (d->voice->LoginState != ps::net::VoiceLoginState::LoggedIn) return false;
          const auto* rows = d->roster->rowsOf(CreatedRoomNameForVivox(*d->device));
          // The count must match exactly: a departed participant still listed holds the wait back
          // just as a missing one does.
          if (!rows || static_cast<int>(rows->size()) != count) return false;
        }
        return true;
      },
      10.0);
}

// True means the tap was delivered and one frame ran, not that anything reacted. A null, inactive
// or non-UI object returns false without advancing time.
bool VoiceWorld::Tap(int i, ps::GameObject* object) {
  VoiceDevice& d = at(i);
  auto* rt = object ? object->GetComponent<ps::ui::RectTransform>() : nullptr;
  if (!rt || !object->activeInHierarchy()) return false;
  // Brings the layout up to date first, so the position read next is the current one.
  d.ui->ForceUpdateCanvases();
  const ps::ui::Vec2 p = d.ui->ToFrame(rt->position());
  d.input->Tap(p.x, p.y);
  Step();
  return true;
}

std::string VoiceWorld::Dump(int i) {
  std::string out;
  for (const auto& line : logOf(i).lines()) out += line.text + "\n";
  VoiceDevice& d = at(i);
  if (const auto* channels = d.voice->ActiveChannels())
    for (const auto& [name, c] : *channels)
      out += "channel " + name + ": " + std::to_string(c.participants.size()) + " participants\n";
  const auto* rows = d.roster->rowsOf(CreatedRoomNameForVivox(*d.device));
  out += "roster of " + CreatedRoomNameForVivox(*d.device) + ": " +
         std::to_string(rows ? rows->size() : 0) + "\n";
  return out;
}

void VoiceWorld::Reload(int i) {
  // Cleared first so that no pointer to the old scene's manager outlives it; the new one is
  // fetched after a frame has run.
  at(i).voice = nullptr;
  at(i).device->ReloadActiveScene();
  Step();
  at(i).voice = VivoxVoiceManager::Instance(*at(i).device);
}

std::string VoiceWorld::Screenshot(int i, const std::string& name) {
  VoiceDevice& d = at(i);
  d.ui->SetRenderer(&renderer_);
  d.ui->clearColor = ps::Rgba8{228, 232, 238, 255};
  d.ui->Draw();
  const char* dir = std::getenv("PAWNSTRIDE_BINARY_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  std::string error;
  const bool ok = renderer_.WriteScreenshot(path, &error);
  // The renderer is shared by all devices and attached only for this one drawing.
  d.ui->SetRenderer(nullptr);
  return ok ? path : std::string();
}

}  // namespace pawnstride::test
