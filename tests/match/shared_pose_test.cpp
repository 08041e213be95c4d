// The shared pose of a scene object across the devices of a room, through
// the real room service over the loopback and over WebSocket.

#include <gtest/gtest.h>

#include <cmath>

#include "match/board/room_observed_state.h"
#include "match/board/sync_image_object.h"
#include "match/board/turn_engine.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "tests/match/stand_in.h"
#include "tests/net/net_harness.h"

namespace pawnstride::test {
namespace {

class SharedPose : public testing::TestWithParam<nettest::Kind> {};

TEST_P(SharedPose, TheCurrentSeatWritesTenTimesASecondAndTheOthersFollow) {
  nettest::Harness h(GetParam());
  h.AddDevice("a_1");
  h.AddDevice("b_2");
  ASSERT_TRUE(h.ConnectAll());
  ASSERT_TRUE(h.AllJoin("pose_room", 2));

  ps::test::World world(2, 5);
  auto net = OpenMatch(world, 2);
  std::vector<SyncImageObject*> sync;
  std::vector<ps::ui::RectTransform*> rt;
  for (int i = 0; i < 2; ++i) {
    ps::Device& d = world.device(i);
    d.CreateObject("RoomStream")->AddComponent<RoomObservedState>()->client =
        &h.devices[static_cast<std::size_t>(i)]->client;
    ps::GameObject* image = d.CreateObject("imageToChange");
    rt.push_back(image->AddComponent<ps::ui::RectTransform>());
    sync.push_back(image->AddComponent<SyncImageObject>());
    sync.back()->viewID = 9;
  }
  auto frame = [&] {
    world.Step(1.0 / 30.0);
    h.ServiceAll();
  };
  for (int i = 0; i < 30; ++i) frame();  // the boards run; seat 1 (device 0) is current

  // The owner moves its object every frame for a second: about ten writes.
  const int before = sync[0]->statesSent();
  for (int i = 0; i < 30; ++i) {
    rt[0]->SetPosition({100.0f + static_cast<float>(i), 50.0f});
    rt[0]->localRotation = 30.0f;
    frame();
  }
  EXPECT_NEAR(sync[0]->statesSent() - before, 10, 1);
  EXPECT_EQ(sync[1]->statesSent(), 0);
  for (int i = 0; i < 4; ++i) frame();  // the last change goes out within an interval
  ASSERT_TRUE(h.Pump([&] { return sync[1]->realPos.x == 129.0f; }));
  EXPECT_EQ(sync[1]->realPos.y, 50.0f);
  EXPECT_EQ(sync[1]->realRot, 30.0f);
  // A pose that does not change is not written again.
  const int still = sync[0]->statesSent();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(sync[0]->statesSent(), still);

  // The other device follows: 10 % of the way per frame, and the rotation
  // by the frame's duration; the owner is not pulled anywhere.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_NEAR(rt[1]->position().x, 129.0f, 0.5f);
  EXPECT_NEAR(rt[1]->position().y, 50.0f, 0.5f);
  EXPECT_NEAR(rt[1]->localRotation, 30.0f, 2.0f);
  EXPECT_EQ(rt[0]->position().x, 129.0f);
  EXPECT_EQ(sync[0]->statesRead(), 0);

  // Seat 3's turn: device 1 writes at once, device 0 now follows.
  for (auto& m : net->devices) m.board.manager->playerTurnID = 3;
  rt[1]->SetPosition({-20.0f, 10.0f});
  rt[1]->localRotation = -60.0f;
  frame();
  EXPECT_EQ(sync[1]->statesSent(), 1);
  ASSERT_TRUE(h.Pump([&] { return sync[0]->realPos.x == -20.0f; }));
  for (int i = 0; i < 90; ++i) frame();
  EXPECT_NEAR(rt[0]->position().x, -20.0f, 0.5f);
  EXPECT_NEAR(rt[0]->position().y, 10.0f, 0.5f);
  // From 30 towards -60 by 1/30 of the rest per frame: 95 % of the way.
  EXPECT_NEAR(rt[0]->localRotation, -60.0f + 90.0f * std::pow(29.0f / 30.0f, 90.0f), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Transports, SharedPose,
                         testing::Values(nettest::Kind::Loopback, nettest::Kind::WebSocket),
                         [](const auto& param) { return nettest::KindName(param.param); });

// A state that is not a pose is dropped with a log line.
TEST(SharedPose, AStateThatIsNoPoseIsDropped) {
  ps::test::World world(1, 5);
  ps::GameObject* image = world.device(0).CreateObject("imageToChange");
  image->AddComponent<ps::ui::RectTransform>();
  auto* sync = image->AddComponent<SyncImageObject>();
  EXPECT_FALSE(sync->ReadState({1.0f, 2.0f, 3.0f}));
  EXPECT_TRUE(sync->ReadState({1.0f, 2.0f, 3.0f, 45.0f}));
  EXPECT_EQ(sync->realRot, 45.0f);
  EXPECT_TRUE(world.logOf(0).Contains("dropped a state of 3 numbers for imageToChange"));
}

}  // namespace
}  // namespace pawnstride::test
