/*
 * Checks messages in two stages: what the different ways of building one leave set or empty, then
 * the trip through the broker of a single device. The payload is held without a fixed type and
 * read back through As, which gives a null pointer when the requested type is not the stored one.
 * A receiver therefore tests the message id first and the pointer second before it uses the data.
 */
#include <gtest/gtest.h>

#include <memory>

#include "match/bus/rx_msg.h"
#include "match/records/records.h"
#include "match/records/user.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

TEST(RXMsg, CreateOverloadsSetExactlyTheirProperties) {
  ps::test::World world;
  auto* sender = world.device().CreateObject("Board")->AddComponent<ps::Component>();

  RXMsg wrong = RXMsg::Create(MSG_ID::WRONG_ANSWER_DONT_MOVE, "Wrong Answer");
  ASSERT_NE(wrong.data().As<std::string>(), nullptr);
  EXPECT_EQ(*wrong.data().As<std::string>(), "Wrong Answer");
  EXPECT_EQ(wrong.command(), "");

  // The Command wrapper picks the overload for command text, so the data stays empty. The plain
  // literal above went the other way and became a std::string payload.
  RXMsg load = RXMsg::Create(MSG_ID::CC_LOAD_LUDO_GAME, RXMsg::Command{""});
  EXPECT_TRUE(load.data().empty());

  RXMsg face = RXMsg::Create(sender, MSG_ID::CC_SEND_DICEFACE_NUMBER, 6);
  EXPECT_EQ(face.sender(), sender);
  ASSERT_NE(face.data().As<int>(), nullptr);
  EXPECT_EQ(*face.data().As<int>(), 6);
  EXPECT_EQ(face.data().As<std::string>(), nullptr);  // a payload of another type reads empty

  RXMsg full = RXMsg::Create(sender, MSG_ID::CC_ADD_NEW_USER, RXMsg::Command{"note"},
                             std::make_shared<User>());
  EXPECT_EQ(full.command(), "note");
  EXPECT_NE(full.data().As<std::shared_ptr<User>>(), nullptr);

  RXMsg bare = RXMsg::Create(MSG_ID::CC_SEND_USER_ANSWERING_A_QUESTION_STATUS);
  EXPECT_EQ(bare.sender(), nullptr);
  EXPECT_TRUE(bare.data().empty());
  EXPECT_EQ(static_cast<int>(MSG_ID::CC_SEND_MESSAGE_FOR_LEAVINGGAME), 49);
  EXPECT_EQ(static_cast<int>(MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER), 48);
}

TEST(RXMsg, TravelsThroughTheDeviceBrokerAndOnlyItsHandlerActs) {
  ps::test::World world;
  ps::Device& d = world.device();
  struct Relay : ps::Component {
    void Start() override {
      Subscribe<RXMsg>([this](const RXMsg& m) {
        if (m.msgID() != MSG_ID::CC_SEND_MESSAGE_TO_MOVE_PIN_ONOTHERS_DEVICES) return;
        if (const auto* move = m.data().As<PlayerMove>()) moves.push_back(*move);
      });
    }
    std::vector<PlayerMove> moves;
  };
  auto* relay = d.CreateObject("ServerManager")->AddComponent<Relay>();
  // Start makes the subscription, so a step has to run before the first Publish.
  world.Step(0.01);
  PlayerMove move;
  move.playerID = 2;
  move.pinID = 1;
  RXMsg::Publish(d, RXMsg::Create(MSG_ID::CC_SEND_MESSAGE_TO_MOVE_PIN_ONOTHERS_DEVICES, move));
  // Right id but an int payload: As<PlayerMove> gives null and nothing is stored. The User message
  // below already stops at the id check, which leaves one move.
  RXMsg::Publish(d, RXMsg::Create(MSG_ID::CC_SEND_MESSAGE_TO_MOVE_PIN_ONOTHERS_DEVICES, 7));
  RXMsg::Publish(d, RXMsg::Create(MSG_ID::ADD_NEW_USER, std::make_shared<User>()));
  ASSERT_EQ(relay->moves.size(), 1u);
  EXPECT_EQ(relay->moves[0].playerID, 2);
}

}  // namespace
}  // namespace pawnstride
