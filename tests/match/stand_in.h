#pragma once
// A stand-in for what stands around the board in the product: the seat list
// of the client relay, the quiz that answers question requests, and the two
// relays that carry board actions between the devices of a room. Each
// device of a ps::test::World gets one board and one stand-in; the stand-in
// network delivers every call at the receiving device's next frame, as the
// room service would, through the same entry points the relays use.
//
// Bus taken: 3 (question), 36, 38, 42, 44, 46, 48. Bus given: 31 or the
// countdown restart (answer), 37, 39, 45. Direct board calls: the dice face
// replay, the pin move replay, the countdown restart.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "match/board/board_scene.h"
#include "match/board/links.h"
#include "match/bus/rx_msg.h"
#include "platform/core/random.h"
#include "tests/support/world.h"

namespace pawnstride::test {

struct StandInNetwork;

class StandInRoster : public MatchRoster {
 public:
  int roomSize = 2;
  bool master = false;
  void Awake() override { device().SetInstance<MatchRoster>(this); }
  int RoomPlayerCount() const override { return roomSize; }
  bool IsMasterClient() const override { return master; }
};

class StandInQuiz : public QuizLink {
 public:
  StandInQuiz();
  std::vector<int> order{0, 1, 2, 3, 4, 5};
  std::size_t categories = 6;
  // The category number at each index of the draw order's list.
  std::vector<int> numbers{1, 2, 3, 4, 5, 6};
  std::shared_ptr<User> user = std::make_shared<User>();
  double startTime = -1.0;
  // Decides each answer; null: every answer is right.
  std::function<bool()> judge;
  double answerDelay = 2.0;
  std::vector<QuestionRecvFormat> requests;
  int right = 0, wrong = 0;

  void Awake() override { device().SetInstance<QuizLink>(this); }
  void Start() override;
  std::vector<int>* shuffledID() override { return &order; }
  std::size_t categoryCount() const override { return categories; }
  std::optional<int> categoryNumberAt(int index) const override {
    if (index < 0 || static_cast<std::size_t>(index) >= numbers.size()) return std::nullopt;
    return numbers[static_cast<std::size_t>(index)];
  }
  std::shared_ptr<User> userInGameDetails() const override { return user; }
  void SetGameStartTime(double seconds) override { startTime = seconds; }

 private:
  ps::Seq Answer();
};

class StandInTexts : public InterfaceTexts {
 public:
  std::map<std::string, std::string, std::less<>> texts = {
      {"yourTurnText", "Your turn"},
      {"opponentTurnText", "is playing"},
      {"opponentAnsweringText", "is answering"}};
  void Awake() override { device().SetInstance<InterfaceTexts>(this); }
  std::string GetUITextByIndentifier(std::string_view id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
};

class StandInAds : public TurnAds {
 public:
  int shown = 0;
  void Awake() override { device().SetInstance<TurnAds>(this); }
  void ShowAd() override { ++shown; }
};

// The relays of one device.
class StandInRelay : public ps::Component {
 public:
  StandInNetwork* net = nullptr;
  int index = 0;
  // Every turn update delivered here whose positions differed from this
  // board's own copy of the sender's seat (must stay 0).
  int disagreements = 0;
  int updatesChecked = 0;
  std::vector<PlayerMove> movesSent;
  void Start() override;
};

// One device of the room: its board and its stand-ins.
struct MatchDevice {
  ps::Device* device = nullptr;
  BoardScene board;
  StandInRoster* roster = nullptr;
  StandInQuiz* quiz = nullptr;
  StandInRelay* relay = nullptr;
  StandInAds* ads = nullptr;
  PlayerTurnTimer* turnTimer = nullptr;
  Timer* lobbyTimer = nullptr;
};

struct StandInNetwork {
  std::vector<MatchDevice> devices;
  int inFlight = 0;
  // Runs `call` on device `to` at its next frame.
  void Post(int to, std::function<void()> call);
};

// Builds a room of `roomSize` players (seats 1 and 3 for two) on the first
// `roomSize` devices of `world`, opens the boards and places every seat's
// pins, as the match start does. Device 0 is the master.
std::unique_ptr<StandInNetwork> OpenMatch(ps::test::World& world, int roomSize,
                                          int countdownSeconds = 30);

// The seat of device i in a room of `roomSize`.
// Opens the boards as the match start does: every board switched on, the
// seats of a room of two moved to 1 and 3, every active seat's pins placed
// (after `beforePins`, when given) and the local pins wired.
void OpenBoards(ps::test::World& world, StandInNetwork& net, int roomSize,
                const std::function<void(MatchDevice&, int seat)>& beforePins = {});

int SeatOfDevice(int i, int roomSize);

// The players of the room: each frame, on the device whose turn it is, roll
// when the dice button takes taps and tap a pin once a move is open (a
// random pin among those that can move, else the next pin in turn). A turn
// may be left idle (seeded chance), so that the countdown passes it.
struct AutoPlayers {
  explicit AutoPlayers(std::uint64_t seed, double chance = 0.1) : rng(seed), idleChance(chance) {}
  void Act(StandInNetwork& net);
  ps::Random rng;
  double idleChance;
  int idleTurns = 0;

 private:
  struct Seat {
    std::uint64_t turn = ~0ull;
    bool idle = false;
    int taps = 0;
  };
  std::vector<Seat> seats_;
};

}  // namespace pawnstride::test
