/*
 * Carries board actions between the devices of a simulated room, answers quiz requests, opens the
 * boards and plays turns. A board publishes on its own device's bus; the relay there copies the
 * payload and posts one closure per receiver through the shared network, and the closure runs on
 * the receiver's main thread and enters its bus or board. OpenMatch creates every device's objects
 * first and only then steps the world, because relay and quiz subscribe in Start. Posted closures
 * hold raw pointers to the relay and the network, so both must outlive the calls still in flight.
 */
#include "tests/match/stand_in.h"

#include "platform/scene/object.h"
#include "platform/ui/selectable.h"

namespace pawnstride::test {

StandInQuiz::StandInQuiz() {
  // Start launches the sequence by this name, so the two strings must stay equal.
  RegisterSequence("Answer", &StandInQuiz::Answer);
}

// Starts one timed answer per question request. The request is stored before its answer begins, so
// a test can see requests that are still waiting.
void StandInQuiz::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() != MSG_ID::SEND_SELECTED_QUESTION_DETAILS) return;
    if (const auto* q = msg.data().As<QuestionRecvFormat>()) {
      requests.push_back(*q);
      StartSequence("Answer");
    }
  });
}

ps::Seq StandInQuiz::Answer() {
  co_await ps::WaitSeconds(answerDelay);
  // Looked up after the wait, not before, since the board may be gone by then; in that case
  // neither counter moves.
  Game* game = Game::instance(device());
  if (!game) co_return;
  // With no judge set the answer counts as right.
  const bool correct = !judge || judge();
  game->QuestionClosed(correct);
  if (correct) {
    ++right;
    const int local = game->player ? game->player->pl_ID : 0;
    game->EnableHandAnim(local);
    // The relay turns this into a countdown restart on every device, this one included.
    RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER));
    game->EnableHighLighter(local);
  } else {
    ++wrong;
    // The relay has no case for this id, so it stays on the answering device's bus.
    RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::WRONG_ANSWER_DONT_MOVE, "Wrong Answer"));
  }
}

// Queues a call for device `to`, which must be a valid index because at() throws otherwise.
// inFlight counts calls that were posted and have not begun.
void StandInNetwork::Post(int to, std::function<void()> call) {
  ++inFlight;
  devices.at(static_cast<std::size_t>(to))
      .device->mainThread()
      .Post([this, call = std::move(call)] {
        // Lowered before the call runs, so inside it the count covers just the calls still
        // waiting, including those it posts itself.
        --inFlight;
        call();
      });
}

// Forwards this device's outgoing messages. Payloads are copied by value because the closures run
// in a later frame, when the message may no longer exist.
void StandInRelay::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    const int n = static_cast<int>(net->devices.size());
    // Captures the index and looks the device up when the call runs, so no pointer into the
    // devices vector is kept between frames.
    auto toOthers = [&](const std::function<void(MatchDevice&)>& call) {
      for (int i = 0; i < n; ++i)
        if (i != index)
          net->Post(i, [this, i, call] { call(net->devices[static_cast<std::size_t>(i)]); });
    };
    // The sender is reached through Post as well, so its own board acts later and not in the
    // middle of the publish.
    auto toAll = [&](const std::function<void(MatchDevice&)>& call) {
      for (int i = 0; i < n; ++i)
        net->Post(i, [this, i, call] { call(net->devices[static_cast<std::size_t>(i)]); });
    };
    switch (msg.msgID()) {
      case MSG_ID::CC_SEND_UPDATE_TURN_WAIT:
        if (const auto* pins = msg.data().As<PlayerPinsData>()) {
          PlayerPinsData data = *pins;
          toOthers([data](MatchDevice& to) {
            StandInRelay& relay = *to.relay;
            // Compared before the update is published, so the check sees what this board worked
            // out by itself and not what the update brings. An update without a valid seat is
            // passed on unchecked.
            if (IsValidSeat(data.playerID)) {
              ++relay.updatesChecked;
              if (to.board.game->pp(data.playerID) != data.pinsID) ++relay.disagreements;
            }
            RXMsg::Publish(*to.device,
                           RXMsg::Create(to.relay, MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT, data));
          });
        }
        break;
      case MSG_ID::CC_SEND_MESSAGE_TO_KILL:
        if (const auto* kill = msg.data().As<KillPinData>()) {
          KillPinData data = *kill;
          toAll([data](MatchDevice& to) {
            RXMsg::Publish(*to.device,
                           RXMsg::Create(to.relay, MSG_ID::CC_RECEIVE_MESSAGE_TO_GET_KILLED, data));
          });
        }
        break;
      case MSG_ID::CC_SEND_MESSAGE_TO_MOVE_PIN_ONOTHERS_DEVICES:
        if (const auto* move = msg.data().As<PlayerMove>()) {
          // Recorded once at the sender, before delivery, however many devices receive it.
          movesSent.push_back(*move);
          PlayerMove data = *move;
          toOthers([data](MatchDevice& to) { to.board.game->ReplayPlayerMove(data); });
        }
        break;
      case MSG_ID::CC_SEND_USER_ANSWERING_A_QUESTION_STATUS:
        toOthers([](MatchDevice& to) {
          RXMsg::Publish(
              *to.device,
              RXMsg::Create(to.relay, MSG_ID::CC_RECEIVE_OPPONENT_ANSWERING_A_QUESTION_STATUS));
        });
        break;
      case MSG_ID::CC_SEND_DICEFACE_NUMBER:
        if (const int* face = msg.data().As<int>()) {
          const int f = *face;
          toOthers([f](MatchDevice& to) { to.board.game->VisualizeOpponentDiceFace(f); });
        }
        break;
      case MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER:
        toAll([](MatchDevice& to) { to.turnTimer->StartPlayerTurnTimer(); });
        break;
      default:
        break;
    }
  });
}

// Matches the seat move in OpenBoards: in a room of two, device 1 gets seat 3; in a room of four,
// device 1 gets seat 2.
int SeatOfDevice(int i, int roomSize) {
  return roomSize == 2 ? (i == 0 ? 1 : 3) : i + 1;
}

std::unique_ptr<StandInNetwork> OpenMatch(ps::test::World& world, int roomSize,
                                          int countdownSeconds) {
  auto net = std::make_unique<StandInNetwork>();
  // Filled in device order, "player1_u0", "player2_u1" and so on; entries past roomSize keep their
  // default.
  std::array<NullableText, 4> seatList;
  for (int i = 0; i < roomSize; ++i)
    seatList[static_cast<std::size_t>(i)] =
        "player" + std::to_string(i + 1) + "_u" + std::to_string(i);
  for (int i = 0; i < roomSize; ++i) {
    ps::Device& d = world.device(i);
    MatchDevice m;
    m.device = &d;
    ps::GameObject* relayObject = d.CreateObject("ClientManager");
    m.roster = relayObject->AddComponent<StandInRoster>();
    m.roster->roomSize = roomSize;
    m.roster->master = i == 0;
    m.roster->InGamePlayersList = seatList;
    m.relay = relayObject->AddComponent<StandInRelay>();
    m.relay->net = net.get();
    m.relay->index = i;
    ps::GameObject* services = d.CreateObject("QuizStandIn");
    m.quiz = services->AddComponent<StandInQuiz>();
    m.quiz->user->username = seatList[static_cast<std::size_t>(i)];
    services->AddComponent<StandInTexts>();
    m.ads = services->AddComponent<StandInAds>();
    m.board = BuildBoardScene(d);
    AddMatchCountdowns(*relayObject, m.board);
    // Must follow AddMatchCountdowns, which puts the timers on the relay object; the next line
    // already uses the pointer.
    m.turnTimer = relayObject->GetComponent<PlayerTurnTimer>();
    m.turnTimer->_countdownTime = countdownSeconds;
    m.lobbyTimer = relayObject->GetComponent<Timer>();
    net->devices.push_back(m);
  }
  // Runs after the loop because the first step may already post to any index, so all devices have
  // to be in the network.
  OpenBoards(world, *net, roomSize);
  return net;
}

void OpenBoards(ps::test::World& world, StandInNetwork& net, int roomSize,
                const std::function<void(MatchDevice&, int seat)>& beforePins) {
  for (auto& m : net.devices) m.board.canvas->SetActive(true);
  // One frame lets Start run on the boards just switched on, before the calls below reach into
  // them.
  world.Step(1.0 / 60.0);
  for (auto& m : net.devices) {
    m.board.game->ShowHideRules(false);
    if (roomSize == 2) {
      // The match start moves the second player of a room of two to seat 3.
      auto& list = m.roster->InGamePlayersList;
      // The list is indexed by seat minus one: "player2_u1" goes from index 1 (seat 2) to index 2
      // (seat 3), and index 1 is blanked.
      list[2] = list[1];
      list[1] = std::string();
    }
    for (const auto& active : m.roster->activePlayerList) {
      if (beforePins) beforePins(m, active.activePlID);
      PlacePinSet(m.board, active.activePlID);
    }
    m.board.game->StartSequence("SetPlayerPinsBtnReferences");
  }
}

// Takes at most one step per device and call, a roll or a pin tap. Whose turn it is comes from
// each device's own manager, so devices that disagree for a frame act on their own view.
void AutoPlayers::Act(StandInNetwork& net) {
  seats_.resize(net.devices.size());
  for (std::size_t i = 0; i < net.devices.size(); ++i) {
    Game& game = *net.devices[i].board.game;
    Manager& manager = *game.manager;
    Player& player = *game.player;
    if (manager.playerTurnID != player.pl_ID || game.isMyGameOver) continue;
    Seat& seat = seats_[i];
    if (seat.turn != manager.turnSerial()) {
      // A new turn serial resets the taps and draws the idle chance once, so the choice holds for
      // the whole turn.
      seat = {manager.turnSerial(), rng.Value() < idleChance, 0};
      if (seat.idle) ++idleTurns;
    }
    if (seat.idle) continue;
    if (game.canBounceDice && !game.verif && !game.questionOpen && player.buttonBounceDice &&
        player.buttonBounceDice->activeSelf()) {
      if (auto* button = player.buttonBounceDice->GetComponent<ps::ui::Button>()) button->Click();
      continue;
    }
    // Eight taps try each of four pins twice; after that the seat waits for the turn to pass.
    if (!game.verif || game.questionOpen || seat.taps >= 8) continue;
    const auto& pp = game.pp(player.pl_ID);
    const SeatPositions positions = {pp[0], pp[1], pp[2], pp[3]};
    std::vector<int> movable;
    for (int k = 0; k < kPinsPerSeat; ++k)
      if (Moves(
              DecideTap(positions[static_cast<std::size_t>(k)], game.facedice, positions).outcome))
        movable.push_back(k);
    // With no movable pin the taps go round in order: after five taps, 5 % 4 picks pin index 1.
    const int pin =
        movable.empty()
            ? seat.taps % kPinsPerSeat
            : movable[static_cast<std::size_t>(rng.Range(0, static_cast<int>(movable.size())))];
    // Counted even when the pin has no button to click, so the limit above is still reached.
    ++seat.taps;
    if (ps::GameObject* pinObject = game.pins(player.pl_ID)[static_cast<std::size_t>(pin)].get())
      if (auto* button = pinObject->GetComponent<ps::ui::Button>()) button->Click();
  }
}

}  // namespace pawnstride::test
