/*
 * Publishes messages through a device's broker and records who hears them and in what order.
 * Delivery happens inside the Publish call, so a message published by a handler is finished before
 * the outer one goes on. Listeners subscribe when they start, so a frame has to run before they
 * hear anything. The last test uses the broker directly to change the subscriber list while it is
 * being walked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world.h"

namespace ps {
namespace {

struct Ping {
  int value = 0;
};
struct Pong {
  int value = 0;
};

class Listener : public Component {
 public:
  void Start() override {
    Subscribe<Ping>([this](const Ping& p) {
      heard.push_back("ping" + std::to_string(p.value));
      // Only the value 1 sets off the nested message, so other pings can be published without it.
      if (p.value == 1) broker().Publish(Pong{2});  // nested publish
    });
    Subscribe<Pong>([this](const Pong& p) { heard.push_back("pong" + std::to_string(p.value)); });
  }
  std::vector<std::string> heard;
};

class Bus : public ::testing::Test {
 protected:
  test::World world;
  Device& d = world.device();
};

TEST_F(Bus, NestedPublishIsDeliveredCompletelyFirst) {
  auto* a = d.CreateObject("A")->AddComponent<Listener>();
  auto* b = d.CreateObject("B")->AddComponent<Listener>();
  world.Step(0.01);
  BrokerRecorder<Pong> pongs(d.broker());
  d.broker().Publish(Ping{1});
  // a hears ping1, its nested pong2 reaches a and b, only then b hears ping1.
  EXPECT_EQ(a->heard, (std::vector<std::string>{"ping1", "pong2", "pong2"}));
  EXPECT_EQ(b->heard, (std::vector<std::string>{"pong2", "ping1", "pong2"}));
  // Both listeners answer the ping with a pong of their own, hence two.
  EXPECT_EQ(pongs.values.size(), 2u);
}

TEST_F(Bus, DestroyedSubscriberHearsNothingMore) {
  auto* obj = d.CreateObject("A");
  auto* a = obj->AddComponent<Listener>();
  world.Step(0.01);
  // One listener holds two subscriptions, one for each message type.
  EXPECT_EQ(d.broker().subscriberCount(), 2u);
  d.Destroy(obj);
  world.Step(0.01);
  EXPECT_EQ(d.broker().subscriberCount(), 0u);
  // A subscription left behind would call into the destroyed listener here.
  d.broker().Publish(Ping{5});  // the broker lives on
  (void)a;
}

TEST_F(Bus, SubscribingAndUnsubscribingDuringDeliveryIsSafe) {
  Broker& broker = d.broker();
  std::vector<std::string> heard;
  // Declared ahead of the first handler, which captures it by reference and so sees the id
  // assigned later.
  SubscriptionId second = 0;
  SubscriptionId first = broker.Subscribe<Ping>(nullptr, [&](const Ping& p) {
    heard.push_back("first" + std::to_string(p.value));
    broker.Unsubscribe(second);   // removed while the delivery runs
    for (int i = 0; i < 50; ++i)  // growth forces the list to move
      broker.Subscribe<Ping>(nullptr, [&](const Ping&) { heard.push_back("late"); });
  });
  second = broker.Subscribe<Ping>(nullptr, [&](const Ping&) { heard.push_back("second"); });
  broker.Publish(Ping{1});
  // The removed handler is skipped although its turn was still to come, and the fifty new ones
  // wait for the next message.
  EXPECT_EQ(heard, (std::vector<std::string>{"first1"}));
  // If it stayed, the next ping would add fifty more handlers.
  broker.Unsubscribe(first);
  heard.clear();
  broker.Publish(Ping{2});
  EXPECT_EQ(heard.size(), 50u);
}

}  // namespace
}  // namespace ps
