/*
 * Builds a group of simulated devices on one clock and drives them through registration, a match
 * and its end. The constructor prepares devices and transports, then loads a scene on each, and
 * Build fills that scene and keeps the pointers the other methods use. ConnectAll, RegisterAll and
 * StartMatch run in that order, after which Play or PlayToSessionEnd carries the match on. Time
 * advances through Step, which moves the devices by one frame and gives the server its turn. Turn
 * updates received on the way are compared with the local board.
 */
#include "tests/session/session_world.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "app/board_link.h"
#include "match/board/board_rules.h"
#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "platform/scene/object.h"
#include "platform/storage/settings.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "quiz/round/quiz_canvas.h"
#include "session/chat/chat_panel.h"
#include "session/voice/vivox_voice_manager.h"
#include "tests/match/stand_in.h"
#include "tests/quiz_round/round_env.h"

namespace pawnstride::test {

// Learns the child's port by polling its log. False means a failed fork, no port line within about
// 5 s (200 tries of 25 ms), or a port of 0. Once the fork succeeded pid stays set, so the
// destructor ends the child even then.
bool ServerProcess::Start() {
  // Its log goes to a file, read for the port it names:
  // "... listening on 127.0.0.1:PORT ...".
  logPath = std::filesystem::temp_directory_path() /
            ("pawnstride-server-" + std::to_string(::getpid()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log");
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    const char* exe = PAWNSTRIDE_SERVER_EXE;
    // Port 0 leaves the choice of a free port to the system, which is why the log has to be read
    // for it.
    execl(exe, exe, "--listen", "127.0.0.1:0", "--frames-per-second", "100000", "--frame-burst",
          "100000", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio flushes inherited
    // from the test process.
    _exit(127);
  }
  constexpr std::string_view kMark = "listening on 127.0.0.1:";
  for (int tries = 0; tries < 200; ++tries) {
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);)
      if (const auto at = line.find(kMark); at != std::string::npos) {
        port = static_cast<std::uint16_t>(std::atoi(line.c_str() + at + kMark.size()));
        return port != 0;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// A pid of -1 means no child was started. Otherwise waitpid blocks until the child is gone, which
// leaves no zombie process behind.
ServerProcess::~ServerProcess() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove(logPath);
}

namespace {

constexpr int kCategories = 3;
constexpr int kQuestions = 12;

// The answer texts carry the question's id, so that Answer can find a button by text alone. Q(4,
// 2) gives category 102, "Category 2", and the answers "Right 4" and "Wrong 4".
Question Q(int id, int number) {
  Question q;
  q.id = id;
  q.question = "Question " + std::to_string(id);
  q.categoryID = 100 + number;
  q.categoryName = "Category " + std::to_string(number);
  q.typeIndex = number;
  q.catgryCode = std::to_string(number);
  for (auto [t, ok] :
       {std::pair{std::string("Right "), true}, std::pair{std::string("Wrong "), false}}) {
    Answer a;
    a.answer = t + std::to_string(id);
    a.isCorrect = ok;
    q.answers.push_back(a);
  }
  return q;
}

rt::Settings ServerSettings() {
  rt::Settings s;
  s.framesPerSecond = 100000;  // a fast manual clock sends many frames per real second
  s.frameBurst = 100000;
  return s;
}

}  // namespace

SessionWorld::SessionWorld(int devices, Wire wire, std::uint64_t seed,
                           const std::string& dataRootBase)
    : wire_(wire),
      world_(dataRootBase.empty()
                 ? std::make_unique<ps::test::World>(devices, seed)
                 : std::make_unique<ps::test::World>(devices, seed, dataRootBase)) {
  fonts_ = std::make_unique<ps::TtfFontCache>(world_->device(0).log());
  fonts_->RegisterSystemFonts();
  ps::net::TransportFactory rooms, chats;
  if (wire == Wire::Loopback) {
    hub_ = std::make_unique<rt::LoopbackHub>(ServerSettings(), world_->clock(), serverLog_);
    rooms = hub_->RoomTransports();
    chats = hub_->ChatTransports();
  }
  for (int i = 0; i < devices; ++i) {
    ps::Device& d = world_->device(i);
    auto dev = std::make_unique<SessionDevice>();
    dev->device = &d;
    folders_.push_back(std::filesystem::temp_directory_path() /
                       ("pawnstride-session-" + std::to_string(::getpid()) + "-" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                        std::to_string(i)));
    std::filesystem::create_directories(folders_.back());
    d.UseSettings(std::make_unique<ps::MemorySettings>());
    d.settings().SetString("SelectedCampaignPrefs", "Wildlife");
    dev->input = std::make_unique<ps::InputSystem>(d);
    dev->ui = std::make_unique<ps::ui::UiSystem>(
        d, ps::ui::UiBackends{fonts_.get(), nullptr, dev->input.get()});
    dev->ui->screen().SetSize(540, 960);
    dev->tweens = std::make_unique<ps::tween::TweenSystem>(d);
    devices_.push_back(std::move(dev));
  }
  if (wire == Wire::WebSocket) {
    server_ = std::make_unique<ServerProcess>();
    // When this throws, the destructor body does not run, but the members built so far are
    // destroyed, and ~ServerProcess still stops the child.
    if (!server_->Start()) throw std::runtime_error("pawnstride-server did not start");
    io_ = std::make_shared<ps::net::WsClientIo>();
    ps::net::WsEndpoint room, chat;
    room.port = chat.port = server_->port;
    room.path = "/room";
    chat.path = "/chat";
    rooms = ps::net::WebSocketTransportFactory(room, io_);
    chats = ps::net::WebSocketTransportFactory(chat, io_);
  }
  // A second loop, because with WebSocket the transports exist only from here on, and loading a
  // scene runs Build, which needs the network installed.
  for (int i = 0; i < devices; ++i) {
    ps::Device& d = world_->device(i);
    SessionNetConfig config;
    config.rooms = rooms;
    config.chats = chats;
    // Logical time runs far ahead of the sockets' real time here: the
    // server's silence is judged on a longer logical span.
    if (wire == Wire::WebSocket) config.link.serverTimeout = 120'000'000;
    SessionNet::Install(d, std::move(config));
    d.RegisterScene("Pawnstride_MainGame", [this, i](ps::Device& dev) { Build(dev, i); });
    d.LoadSceneNow("Pawnstride_MainGame");
  }
}

SessionWorld::~SessionWorld() {
  // Interface systems first, then the devices with their clients, while the
  // server they talk to still stands.
  devices_.clear();
  // hub_ is not reset here: as a member it outlives this body, and so the devices, in the loopback
  // case.
  world_.reset();
  server_.reset();
  for (auto& f : folders_) std::filesystem::remove_all(f);
}

// Runs at every load of the scene and overwrites the pointers in SessionDevice, so fetch them
// again after a reload. updatesChecked and disagreements are not reset and add up over reloads.
void SessionWorld::Build(ps::Device& d, int index) {
  SessionDevice& s = at(index);
  ++s.builds;
  // The quiz round on its screen, with a small numbered question set.
  auto* loaderObject = d.CreateObject("QuizLoader");
  auto* loader = loaderObject->AddComponent<QuizLoader>();
  auto quiz = std::make_shared<Quiz>();
  // Ids 0 to 11 go round the categories: id 0 to category 1, 1 to 2, 2 to 3, 3 to 1 again, so each
  // has four questions.
  for (int id = 0; id < kQuestions; ++id) quiz->questionList.push_back(Q(id, id % kCategories + 1));
  loader->quiz = quiz;
  auto* round = d.CreateObject("QuizMngr");
  s.quiz = round->AddComponent<QuizMngr>();
  auto* timer = round->AddComponent<QuestionTimer>();
  s.quiz->timerRef = ps::Ref<QuestionTimer>(timer);
  s.quiz->videoBackend = ps::VideoBackendKind::Headless;
  round->AddComponent<QuizBoardLink>();
  round->AddComponent<BoardTurnLink>();
  BuildQuizCanvas(*s.quiz, nullptr);
  GiveNumberedCategories(*loader, *s.quiz, kCategories);

  auto* services = d.CreateObject("Services");
  s.content = services->AddComponent<StandInContent>();
  s.report = services->AddComponent<StandInReport>();
  services->AddComponent<StandInTexts>();
  services->AddComponent<StandInAds>();
  services->AddComponent<SessionRoomLink>();
  services->AddComponent<VivoxVoiceManager>();
  services->AddComponent<SessionTutorialRegistration>();

  // The relays and the board.
  auto* serverObject = d.CreateObject("ServerManager");
  s.server = serverObject->AddComponent<ServerManager>();
  auto* clientObject = d.CreateObject("ClientManager");
  s.client = clientObject->AddComponent<ClientManager>();
  s.board = BuildBoardScene(d);
  s.client->board = s.board;
  AddMatchCountdowns(*clientObject, s.board);

  // Chat and lobby.
  auto* chatObject = d.CreateObject("ChatManager");
  s.chat = chatObject->AddComponent<ChatManager>();
  s.chat->gameNameForRoom = "Pawnstride";
  s.chat->chatAppId = "pawnstride-chat";
  chatObject->AddComponent<ps::SoundSource>();
  auto notify = std::make_shared<ps::AudioClip>();
  notify->name = "notify";
  notify->sampleRate = 8000;
  notify->channels = 1;
  notify->samples.assign(8000, 0);  // 1 s
  s.chat->notifySound = notify;
  BuildChatCanvas(*s.chat);
  auto* lobbyObject = d.CreateObject("LobbyManager");
  s.lobby = lobbyObject->AddComponent<LobbyManager>();
  ps::Ref<ps::ui::Text> timerText;
  BuildLobbyCanvas(*s.lobby, &s.client->askStartGameGO, &timerText);
  // BuildLobbyCanvas fills timerText through its last argument, so this must come after it; a
  // client object without a Timer is left alone.
  if (Timer* lobbyTimer = clientObject->GetComponent<Timer>()) lobbyTimer->timerText = timerText;

  // Every turn update must match this board's copy of the sender's seat.
  SessionDevice* self = &s;
  s.client->Subscribe<RXMsg>([self](const RXMsg& msg) {
    if (msg.msgID() != MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT) return;
    const auto* pins = msg.data().As<PlayerPinsData>();
    if (!pins || !IsValidSeat(pins->playerID) || !self->board.game) return;
    ++self->updatesChecked;
    if (self->board.game->pp(pins->playerID) != pins->pinsID) ++self->disagreements;
  });
}

// A test's raw clients go first, then the devices, then the loopback hub, whose tick thus follows
// the devices' frame. A server process runs by itself and only gets a 300 µs pause.
void SessionWorld::Step() {
  if (extraService) extraService();
  world_->Step(1.0 / 30.0);
  if (hub_) hub_->Tick();
  if (server_) std::this_thread::sleep_for(std::chrono::microseconds(300));
}

void SessionWorld::RunFor(double seconds) {
  // Adding 0.5 rounds to the nearest frame: 3.0 s is 90 frames, 0.02 s is one, 0.01 s none.
  const int frames = static_cast<int>(seconds * 30.0 + 0.5);
  for (int f = 0; f < frames; ++f) Step();
}

// The condition is tested before each frame and once more after the last, so one that already
// holds costs no frame, and 0 seconds means a single test. Seconds are cut to whole frames here,
// not rounded.
bool SessionWorld::RunUntil(const std::function<bool()>& done, double seconds) {
  const int frames = static_cast<int>(seconds * 30.0);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(60);
  // The server process keeps real time (a lobby client gets at most one room
  // list per 250 ms, sent at its next tick), the devices a logical time many
  // times faster: a wait lasts at least a fifth of its length in real time,
  // so that its outcome does not hang on how fast this machine runs frames.
  constexpr auto kRealFrame = std::chrono::microseconds(1'000'000 / 30 / 5);
  for (int f = 0; f < frames; ++f) {
    if (done()) return true;
    if (server_) {
      // Targets are counted from start, not from the previous frame, so the next frames make up
      // for a slow one. A 5 s wait is 150 frames of 6666 µs, about 1 s of real time.
      std::this_thread::sleep_until(start + f * kRealFrame);
      if (std::chrono::steady_clock::now() > deadline) return done();
    }
    Step();
  }
  return done();
}

bool SessionWorld::ConnectAll() {
  for (auto& d : devices_) d->lobby->ConnectToMasterIfNotConnected();
  return RunUntil(
      [&] {
        for (auto& d : devices_)
          if (!d->room().InLobby() || d->room().RoomList().size() > 1000) return false;
        return true;
      },
      20.0);
}

bool SessionWorld::Register(int i, const std::string& name, const std::string& email,
                            const std::string& division) {
  SessionDevice& d = at(i);
  d.lobby->playerNameInput->SetText(name);
  d.lobby->emailInput->SetText(email);
  d.lobby->divisionInput->SetText(division);
  // Tap checks only that the object is active, so the wait for an interactable button has to come
  // first.
  if (!RunUntil([&] { return d.lobby->createRoomBtn->interactable; }, 2.0)) return false;
  if (!Tap(i, &d.lobby->createRoomBtn->gameObject())) return false;
  return RunUntil([&] { return d.room().InRoom(); }, 20.0);
}

bool SessionWorld::RegisterAll() {
  static const char* names[] = {"Ann", "Bob", "Cyd", "Dee"};
  for (int i = 0; i < size(); ++i) {
    // The lobby's room list must show the first room before the next player
    // looks for it.
    if (i > 0 && !RunUntil([&] { return !at(i).lobby->currentRoomsList.empty(); }, 5.0))
      return false;
    if (!Register(i, names[i], std::string(names[i]) + "@example.org")) return false;
  }
  return RunUntil(
      [&] {
        for (auto& d : devices_)
          if (!d->room().InRoom() || d->room().PlayerList().size() != devices_.size()) return false;
        return true;
      },
      10.0);
}

bool SessionWorld::StartMatch() {
  SessionDevice& master = at(0);
  ps::ui::Button* start = master.lobby->startGameBtn[0].get();
  if (!RunUntil([&] { return start->gameObject().activeInHierarchy() && start->interactable; },
                5.0))
    return false;
  if (!Tap(0, &start->gameObject())) return false;
  return RunUntil(
      [&] {
        for (auto& d : devices_)
          if (!d->client->gameScriptRef || !d->board.player || d->board.player->pl_ID == 0)
            return false;
        return true;
      },
      5.0);
}

// True means only that a tap was sent to the input system; callers wait for its effect in later
// frames. The canvases are updated first so that the position read is current.
bool SessionWorld::Tap(int i, ps::GameObject* object) {
  SessionDevice& d = at(i);
  auto* rt = object ? object->GetComponent<ps::ui::RectTransform>() : nullptr;
  if (!rt || !object->activeInHierarchy()) return false;
  d.ui->ForceUpdateCanvases();
  const ps::ui::Vec2 p = d.ui->ToFrame(rt->position());
  d.input->Tap(p.x, p.y);
  ++taps;
  return true;
}

bool SessionWorld::Answer(int i, bool right) {
  QuizMngr* mngr = at(i).quiz;
  // No tap while the quiz canvas is hidden, an answer was already pressed, or the answers are
  // still being fitted or shown.
  if (!mngr->quizCanvas || !mngr->quizCanvas->activeSelf() || mngr->answerBtnPressed ||
      mngr->fittingAnswerTexts() || mngr->IsSequenceRunning(quiz_names::kShowAnswersWithDelay) ||
      !mngr->currentAskedQuestion)
    return false;
  const std::string want =
      (right ? "Right " : "Wrong ") + std::to_string(mngr->currentAskedQuestion->id);
  for (auto* text : mngr->AnswersBtnsTextsList()) {
    ps::GameObject* button = text->gameObject().parent();
    // Matching by text makes the order in which answers are shown irrelevant. With question 5 and
    // right false, the wanted text is "Wrong 5".
    if (text->text != want || !button->GetComponent<ps::ui::Button>()->enabled()) continue;
    return Tap(i, button);
  }
  return false;
}

void SessionWorld::PutPin(int seat, int pin, int position) {
  for (auto& d : devices_) {
    if (!d->board.game) continue;
    Game& g = d->game();
    // The stored position and the placed pin are set together, on all boards alike, or the boards
    // would disagree. pp and pins count seats from 1, PlacePin from 0, hence seat - 1.
    g.pp(seat)[static_cast<std::size_t>(pin)] = position;
    g.PlacePin(g.pins(seat)[static_cast<std::size_t>(pin)].get(), seat - 1, position, pin);
  }
}

bool SessionWorld::SessionsEnded(int devices) {
  for (int i = 0; i < (devices > 0 ? devices : size()); ++i) {
    SessionDevice& d = at(i);
    if (!d.board.game) return false;
    const Game& g = d.game();
    if (!g.endSessionUIObj || !g.endSessionUIObj->activeSelf()) return false;
  }
  return true;
}

bool SessionWorld::PlayToSessionEnd(int devices, int frames, double wrongShare) {
  for (int f = 0; f < frames && !SessionsEnded(devices); ++f) Play(wrongShare, devices);
  return SessionsEnded(devices);
}

// Gives each device at most one action, then steps the world once, even when nobody could act. An
// open question comes first, then the dice, then a pin.
void SessionWorld::Play(double wrongShare, int devices) {
  for (int i = 0; i < (devices > 0 ? devices : size()); ++i) {
    SessionDevice& d = at(i);
    // A device out of the room (its player left) plays no more.
    if (!d.client->gameScriptRef || !d.room().InRoom()) continue;
    Game& game = d.game();
    const double share = i < static_cast<int>(wrongShareOf.size())
                             ? wrongShareOf[static_cast<std::size_t>(i)]
                             : wrongShare;
    // The number is drawn before Answer looks for a question, so each playing device uses one per
    // frame, and moving the draw changes the random sequence. With a share of 0.3, 0.25 answers
    // wrong and 0.7 right.
    if (Answer(i, rng_.Value() >= share)) continue;
    Player& player = *game.player;
    if (game.manager->playerTurnID != player.pl_ID || game.isMyGameOver) continue;
    if (game.canBounceDice && !game.verif && !game.questionOpen && player.buttonBounceDice &&
        player.buttonBounceDice->activeSelf()) {
      if (auto* b = player.buttonBounceDice->GetComponent<ps::ui::Button>()) b->Click();
      continue;
    }
    if (!game.verif || game.questionOpen) continue;
    const auto& pp = game.pp(player.pl_ID);
    const SeatPositions positions = {pp[0], pp[1], pp[2], pp[3]};
    // The first pin, by index, that DecideTap lets move with this roll is clicked, and the break
    // keeps it to one pin. If none can move, the device waits.
    for (int k = 0; k < kPinsPerSeat; ++k)
      if (Moves(DecideTap(positions[static_cast<std::size_t>(k)], game.facedice, positions)
                    .outcome)) {
        if (ps::GameObject* pin = game.pins(player.pl_ID)[static_cast<std::size_t>(k)].get())
          if (auto* b = pin->GetComponent<ps::ui::Button>()) b->Click();
        break;
      }
  }
  Step();
}

}  // namespace pawnstride::test
