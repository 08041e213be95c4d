// Whole matches to the session-end board on one device with the real quiz
// round (answered by taps on the quiz screen), the board and its finish;
// the stand-in plays the other devices and the master's finishing order.
// Then leaving, and a headless picture of the session-end board.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/board_link.h"
#include "match/board/finish_rules.h"
#include "platform/input/input.h"
#include "platform/render/software_renderer.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/tween/tween.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_system.h"
#include "quiz/round/quiz_canvas.h"
#include "quiz/round/quiz_mngr.h"
#include "tests/match/stand_in.h"
#include "tests/quiz_round/round_env.h"

namespace pawnstride::test {
namespace {

// The master's side of the finish: every device's report goes to device 0,
// which keeps the order, sends it to all and asks the last player to finish.
class StandInMaster : public ps::Component {
 public:
  StandInNetwork* net = nullptr;
  int index = 0;
  std::vector<User> finalRecords;  // on device 0
  void Start() override {
    Subscribe<RXMsg>([this](const RXMsg& msg) {
      if (const auto* won = msg.data().As<WinPlayerData>();
          won && msg.msgID() == MSG_ID::CC_SEND_GAMEOVER_MESSAGE) {
        WinPlayerData record = *won;
        net->Post(0, [net = net, record] { Receive(*net, record); });
      } else if (const auto* user = msg.data().As<User>();
                 user && msg.msgID() == MSG_ID::SEND_ADDED_USER_FINAL_DATA) {
        User copy = *user;
        net->Post(0, [net = net, copy] { MasterOf(*net).finalRecords.push_back(copy); });
      }
    });
  }
  static StandInMaster& MasterOf(StandInNetwork& net) {
    return *net.devices[0].roster->gameObject().GetComponent<StandInMaster>();
  }
  static void Receive(StandInNetwork& net, const WinPlayerData& won) {
    FinishPlayerData& order = net.devices[0].roster->winPlayerFinishList;
    PlayerPosData entry;
    entry.playerID = won.winnnerID;
    entry.playerName = won.winnerName;
    entry.playerPos = static_cast<int>(order.playerData.size()) + 1;
    entry.playerScores = won.scores;
    order.playerData.push_back(entry);
    const int room = net.devices[0].roster->RoomPlayerCount();
    order.IsGameSessionEnded = static_cast<int>(order.playerData.size()) >= room;
    const FinishPlayerData copy = order;
    for (int i = 0; i < static_cast<int>(net.devices.size()); ++i)
      net.Post(i, [&net, i, copy] { Apply(net.devices[static_cast<std::size_t>(i)], copy); });
    if (room == static_cast<int>(copy.playerData.size()) + 1)
      for (int i = 0; i < static_cast<int>(net.devices.size()); ++i)
        net.Post(i, [&net, i] {
          Game& g = *net.devices[static_cast<std::size_t>(i)].board.game;
          if (!g.isMyGameOver) g.win->FinishLastPlayerGame();
        });
  }
  static void Apply(MatchDevice& m, const FinishPlayerData& order) {
    m.roster->winPlayerFinishList = order;
    Game& g = *m.board.game;
    g.endGameSession = order.IsGameSessionEnded;
    for (const auto& e : order.playerData)
      if (IsValidSeat(e.playerID)) {
        g.win->playerWinList[static_cast<std::size_t>(e.playerID - 1)] = true;
        g.win->flag(e.playerID) = e.playerID;
      }
    g.VisualizePlayerPositions();
  }
};

class StandInRoom : public RoomLink {
 public:
  bool inRoom = true, inLobby = false, confirms = true;
  int leaves = 0;
  void Awake() override { device().SetInstance<RoomLink>(this); }
  bool InRoom() const override { return inRoom; }
  bool InLobby() const override { return inLobby; }
  void LeaveRoom(bool becomeInactive) override {
    ++leaves;
    EXPECT_TRUE(becomeInactive);
    if (confirms) inRoom = false;
  }
  void LeaveLobby() override { inLobby = false; }
};

struct Calls {
  std::vector<std::string> list;
};

class StandInChat : public ChatLink {
 public:
  Calls* calls = nullptr;
  void Awake() override { device().SetInstance<ChatLink>(this); }
  void HideChatCanvas() override { calls->list.push_back("hide chat"); }
  void DisconnectChat() override { calls->list.push_back("disconnect chat"); }
};

class StandInVoice : public VoiceLink {
 public:
  Calls* calls = nullptr;
  void Awake() override { device().SetInstance<VoiceLink>(this); }
  void UninitializeVivoxClient() override { calls->list.push_back("voice down"); }
  void DestroyVivoxInstance() override { calls->list.push_back("voice gone"); }
};

Question Q(int id, int number, std::string text, std::string right, std::string wrong) {
  Question q;
  q.id = id;
  q.question = std::move(text);
  q.categoryID = 100 + number;
  q.categoryName = "Category " + std::to_string(number);
  q.typeIndex = number;
  q.catgryCode = std::to_string(number);
  for (auto [t, ok] : {std::pair{right, true}, std::pair{wrong, false}}) {
    Answer a;
    a.answer = t;
    a.isCorrect = ok;
    q.answers.push_back(a);
  }
  return q;
}

constexpr int kCategories = 3;
constexpr int kQuestions = 12;

struct Room {
  explicit Room(int size, std::uint64_t seed) : world(size, seed), roomSize(size) {
    ps::Device& d = world.device(0);
    fonts = std::make_unique<ps::TtfFontCache>(d.log());
    fonts->RegisterSystemFonts();
    input = std::make_unique<ps::InputSystem>(d);
    // Drawn only for the picture, so that the match plays fast.
    ui = std::make_unique<ps::ui::UiSystem>(d,
                                            ps::ui::UiBackends{fonts.get(), nullptr, input.get()});
    ui->screen().SetSize(720, 1000);
    tweens = std::make_unique<ps::tween::TweenSystem>(d);
    net = std::make_unique<StandInNetwork>();
    net->devices.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
      seats[static_cast<std::size_t>(i)] =
          "player" + std::to_string(i + 1) + "_u" + std::to_string(i);
    d.RegisterScene("Pawnstride_MainGame", [this](ps::Device& dev) { BuildMain(dev); });
    d.LoadSceneNow("Pawnstride_MainGame");
    for (int i = 1; i < size; ++i) BuildDevice(world.device(i), i, nullptr);
    Open();
  }

  // The main scene of device 0: relay stand-ins, board, quiz round, links.
  void BuildMain(ps::Device& d) {
    ++builds;
    auto* loaderObject = d.CreateObject("QuizLoader");
    loader = loaderObject->AddComponent<QuizLoader>();
    auto quiz = std::make_shared<Quiz>();
    for (int id = 0; id < kQuestions; ++id)
      quiz->questionList.push_back(Q(id, id % kCategories + 1, "Question " + std::to_string(id),
                                     "Right " + std::to_string(id), "Wrong " + std::to_string(id)));
    loader->quiz = quiz;
    auto* round = d.CreateObject("QuizMngr");
    mngr = round->AddComponent<QuizMngr>();
    auto* timer = round->AddComponent<QuestionTimer>();
    mngr->timerRef = ps::Ref<QuestionTimer>(timer);
    mngr->videoBackend = ps::VideoBackendKind::Headless;
    round->AddComponent<QuizBoardLink>();
    round->AddComponent<BoardTurnLink>();
    BuildQuizCanvas(*mngr, nullptr);
    GiveNumberedCategories(*loader, *mngr, kCategories);
    mngr->userInGameDetails->username = seats[0];
    mngr->SetCatgrySavingDataList();
    auto* services = d.CreateObject("Services");
    room = services->AddComponent<StandInRoom>();
    services->AddComponent<StandInChat>()->calls = &calls;
    services->AddComponent<StandInVoice>()->calls = &calls;
    services->AddComponent<StandInTexts>();
    BuildDevice(d, 0, mngr);
  }

  void BuildDevice(ps::Device& d, int i, QuizMngr* real) {
    MatchDevice& m = net->devices[static_cast<std::size_t>(i)];
    m = MatchDevice{};
    m.device = &d;
    ps::GameObject* relayObject = d.CreateObject("ClientManager");
    m.roster = relayObject->AddComponent<StandInRoster>();
    m.roster->roomSize = roomSize;
    m.roster->master = i == 0;
    for (int k = 0; k < roomSize; ++k)
      m.roster->InGamePlayersList[static_cast<std::size_t>(k)] = seats[static_cast<std::size_t>(k)];
    m.relay = relayObject->AddComponent<StandInRelay>();
    m.relay->net = net.get();
    m.relay->index = i;
    auto* master = relayObject->AddComponent<StandInMaster>();
    master->net = net.get();
    master->index = i;
    if (!real) {
      ps::GameObject* services = d.CreateObject("QuizStandIn");
      m.quiz = services->AddComponent<StandInQuiz>();
      m.quiz->user->username = seats[static_cast<std::size_t>(i)];
      m.quiz->answerDelay = 1.0;
      services->AddComponent<StandInTexts>();
    }
    m.board = BuildBoardScene(d);
    AddMatchCountdowns(*relayObject, m.board);
    m.turnTimer = relayObject->GetComponent<PlayerTurnTimer>();
    m.lobbyTimer = relayObject->GetComponent<Timer>();
  }

  // Opens the boards as the match start does, with every seat's pin 0 a
  // few squares before the end so that the match stays short.
  void Open() {
    OpenBoards(world, *net, roomSize, [](MatchDevice& m, int seat) {
      m.board.game->pp(seat)[0] = 49;
      m.board.game->firstTurnTime = false;
    });
  }

  // Taps the right (or wrong) answer of the open question at its place on
  // the screen; false while no answer takes taps.
  bool Answer(bool right) {
    if (!mngr->quizCanvas || !mngr->quizCanvas->activeSelf() || mngr->answerBtnPressed ||
        mngr->fittingAnswerTexts() || mngr->IsSequenceRunning(quiz_names::kShowAnswersWithDelay) ||
        !mngr->currentAskedQuestion)
      return false;
    const std::string want =
        (right ? "Right " : "Wrong ") + std::to_string(mngr->currentAskedQuestion->id);
    for (auto* text : mngr->AnswersBtnsTextsList()) {
      ps::GameObject* button = text->gameObject().parent();
      if (text->text != want || !button->GetComponent<ps::ui::Button>()->enabled()) continue;
      const ps::ui::Vec2 at =
          ui->ToFrame(button->GetComponent<ps::ui::RectTransform>()->position());
      input->Tap(at.x, at.y);
      return true;
    }
    return false;
  }

  // Plays until device 0 shows the session-end board; false past the cap.
  bool PlayToSessionEnd(AutoPlayers& players, int& taps) {
    Game* g = net->devices[0].board.game;
    for (int frame = 0; frame < 60000; ++frame) {
      players.Act(*net);
      if (Answer(taps % 3 != 1)) ++taps;
      world.Step(1.0 / 30.0);
      if (g->endSessionUIObj && g->endSessionUIObj->activeSelf()) return true;
    }
    return false;
  }

  ps::test::World world;
  int roomSize;
  std::array<std::string, 4> seats;
  std::unique_ptr<ps::TtfFontCache> fonts;
  std::unique_ptr<ps::InputSystem> input;
  ps::SoftwareRenderer renderer;
  std::unique_ptr<ps::ui::UiSystem> ui;
  std::unique_ptr<ps::tween::TweenSystem> tweens;
  std::unique_ptr<StandInNetwork> net;
  QuizLoader* loader = nullptr;
  QuizMngr* mngr = nullptr;
  StandInRoom* room = nullptr;
  Calls calls;
  int builds = 0;
};

class MatchToSessionEnd : public testing::TestWithParam<int> {};

TEST_P(MatchToSessionEnd, PlaysFinishesShowsTheBoardAndLeaves) {
  const int size = GetParam();
  Room r(size, 500 + static_cast<std::uint64_t>(size));
  AutoPlayers players(77, 0.0);
  int taps = 0;
  ASSERT_TRUE(r.PlayToSessionEnd(players, taps)) << "no session end";
  Game& g = *r.net->devices[0].board.game;
  const FinishPlayerData& order = r.net->devices[0].roster->winPlayerFinishList;
  ASSERT_EQ(static_cast<int>(order.playerData.size()), size);
  EXPECT_TRUE(order.IsGameSessionEnded);
  EXPECT_GT(taps, 0);
  // The local record: answers from the quiz screen, the score of its place.
  const User& user = *r.mngr->userInGameDetails;
  EXPECT_GT(user.answersResponseStats.size(), 0u);
  int place = 0;
  for (const auto& e : order.playerData)
    if (e.playerID == 1) place = e.playerPos;
  ASSERT_GE(place, 1);
  const int a = static_cast<int>(user.answersResponseStats.size());
  const int c = user.totalCorrectAnswers;
  const float expect = WeightedScore(PlaceWeight(place - 1, size, false), a, c, kQuestions);
  EXPECT_EQ(user.scores, RecordedScore(expect)) << a << " answers, " << c << " right";
  EXPECT_TRUE(user.playTime && user.playTime->size() == 5);
  EXPECT_GT(r.mngr->gameEndTime, r.mngr->gameStartTime);
  // Every seat's medal shows; the leaderboard lists every finisher.
  for (int i = 0; i < size; ++i) {
    const int seat = SeatOfDevice(i, size);
    EXPECT_TRUE(g.winMedalPosObj[static_cast<std::size_t>(seat - 1)]->gameObject().activeSelf());
  }
  ps::GameObject* names = g.miniLeaderboardNamesHolder.get();
  for (int j = 0; j < size; ++j) {
    const auto* t = names->GetChild(static_cast<std::size_t>(j))->GetComponent<ps::ui::Text>();
    EXPECT_EQ(t->text, ShownName(*order.playerData[static_cast<std::size_t>(j)].playerName));
  }
  EXPECT_FALSE(g.Dice->activeSelf());
  r.world.RunFor(1.0);
  // Every device sent its final record once.
  EXPECT_EQ(static_cast<int>(StandInMaster::MasterOf(*r.net).finalRecords.size()), size);
  EXPECT_EQ(r.calls.list, (std::vector<std::string>{"hide chat"}));

  r.ui->SetRenderer(&r.renderer);
  r.ui->clearColor = ps::Rgba8{228, 232, 238, 255};
  r.ui->Draw();
  const char* dir = std::getenv("PAWNSTRIDE_BINARY_DIR");
  const std::string path =
      std::string(dir ? dir : ".") + "/session_end_board_" + std::to_string(size) + ".png";
  std::string error;
  ASSERT_TRUE(r.renderer.WriteScreenshot(path, &error)) << error;
  std::cout << "screenshot: " << path << "\n";
  r.ui->SetRenderer(nullptr);

  // Leaving: a tap on "Play again", a second tap does nothing.
  ps::GameObject* leave = g.endSessionUIObj->Find("LeaveButton");
  ps::Device& d0 = r.world.device(0);
  {
    ps::Device::CurrentScope scope(d0);
    leave->GetComponent<ps::ui::Button>()->Click();
    leave->GetComponent<ps::ui::Button>()->Click();
  }
  r.world.RunFor(0.5);
  EXPECT_EQ(r.calls.list,
            (std::vector<std::string>{"hide chat", "voice down", "voice gone", "disconnect chat"}));
  EXPECT_EQ(r.builds, 2);
  // The builder of the reloaded scene made a new board, switched off.
  Game* fresh = r.net->devices[0].board.game;
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, &g);
  EXPECT_FALSE(fresh->isGamePlayStarted);
  EXPECT_FALSE(fresh->gameObject().activeSelf());
  EXPECT_TRUE(
      r.world.logOf(0).Contains("---------------------------------- Loading Registration Scene "
                                "----------------------------------"));
}

INSTANTIATE_TEST_SUITE_P(Rooms, MatchToSessionEnd, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& p) {
                           return "OfSize" + std::to_string(p.param);
                         });

// The rules panel comes with the rules button under the board and goes away
// with its own button: real taps, at the buttons' places on the screen.
TEST(RulesPanel, TheRulesButtonShowsItAndItsButtonPutsItAway) {
  Room r(2, 17);
  ps::GameObject* rules = r.net->devices[0].board.game->rulesTutorialHolder.get();
  ASSERT_NE(rules, nullptr);
  ASSERT_FALSE(rules->activeInHierarchy());  // put away when the boards opened
  ASSERT_TRUE(r.ui->TapObject("MyLudoCanvas/RulesButton"));
  r.world.RunFor(0.2);
  EXPECT_TRUE(rules->activeInHierarchy());
  ASSERT_TRUE(r.ui->TapObject("MyLudoCanvas/RulesPanel/CloseRulesButton"));
  r.world.RunFor(0.2);
  EXPECT_FALSE(rules->activeInHierarchy());
}

// Quitting asks the room service to leave and waits for it at most 5 s; only
// the first press counts.
TEST(Leaving, QuitWaitsAtMostFiveSecondsForTheRoomService) {
  Room r(2, 31);
  r.room->confirms = false;
  Game& g = *r.net->devices[0].board.game;
  ps::Device& d0 = r.world.device(0);
  {
    ps::Device::CurrentScope scope(d0);
    g.QuitApplicationBtnClick();
    g.QuitApplicationBtnClick();
    g.GoBackToRegistration();
  }
  r.world.RunFor(4.9);
  EXPECT_EQ(r.room->leaves, 1);
  EXPECT_FALSE(d0.quitRequested());
  EXPECT_EQ(std::count(r.calls.list.begin(), r.calls.list.end(), "disconnect chat"), 0);
  r.world.RunFor(0.2);
  EXPECT_TRUE(d0.quitRequested());
  EXPECT_TRUE(r.world.logOf(0).Contains("did not confirm leaving within 5 s"));
  EXPECT_TRUE(r.world.logOf(0).Contains(
      "---------------------------------- Quiting Application ----------------------------------"));
  EXPECT_EQ(r.calls.list.back(), "disconnect chat");
  EXPECT_EQ(r.builds, 1);  // quitting loads no scene
}

// A finishing order from another device is checked entry by entry: an entry
// whose seat or place cannot index a medal is dropped with a log line, the
// others still show, and each seat's medal is set once.
TEST(FinishingOrder, OutOfRangeEntriesAreDroppedAndTheRestShow) {
  ps::test::World world(2, 9);
  auto net = OpenMatch(world, 2);
  world.RunFor(1.0);
  MatchDevice& m = net->devices[0];
  Game& g = *m.board.game;
  FinishPlayerData order;
  order.playerData = {{9, 1, "Nine_1", 10.0f},
                      {3, 0, "Zero_2", 10.0f},
                      {1, 7, "Seven_3", 10.0f},
                      {3, 2, "Bo_4", 30.0f},
                      {3, 1, "Again_5", 40.0f}};
  m.roster->winPlayerFinishList = order;
  {
    ps::Device::CurrentScope scope(world.device(0));
    g.VisualizePlayerPositions();
  }
  EXPECT_TRUE(g.winMedalPosObj[2]->gameObject().activeSelf());
  EXPECT_EQ(g.winMedalPosObj[2]->sprite->texture(), g.winPosMedalSprite[1]->texture());  // place 2
  EXPECT_FALSE(g.winMedalPosObj[0]->gameObject().activeSelf());
  EXPECT_EQ(world.logOf(0).Count("Dropped finishing-order entry"), 3);
  EXPECT_FALSE(g.isMyGameOver);  // the session has not ended
}

// A finish reached with a six passes the turn like one by 1 to 5: the
// finisher advances once and every other device advances once on the update.
// (In a room of two a finish ends the turns, so the room here has four.)
TEST(FinishingMove, ASixThatFinishesPassesTheTurnOnEveryDevice) {
  ps::test::World world(4, 12);
  auto net = OpenMatch(world, 4);
  world.RunFor(1.0);
  for (auto& m : net->devices) m.board.game->pp(1)[0] = 51;
  Game& g = *net->devices[0].board.game;
  ASSERT_EQ(g.manager->playerTurnID, 1);
  {
    ps::Device::CurrentScope scope(world.device(0));
    g.facedice = 6;
    g.verif = true;
    g.player->buttonmov("g0");
  }
  world.RunFor(3.0);
  EXPECT_EQ(g.pp(1)[0], 57);
  EXPECT_TRUE(world.logOf(0).Contains("Finished with a six -> passing the turn to the others"));
  for (auto& m : net->devices) EXPECT_EQ(m.board.game->manager->playerTurnID, 2);
  EXPECT_EQ(net->devices[1].board.game->pp(1)[0], 57);
  world.RunFor(3.0);  // and no device advances a second time
  for (auto& m : net->devices) EXPECT_EQ(m.board.game->manager->playerTurnID, 2);
}

}  // namespace
}  // namespace pawnstride::test
