// Text chat behaviour over both transports.
#include <gtest/gtest.h>

#include "tests/net/net_harness.h"

namespace nettest {
namespace {

class ChatDevice : public ps::net::ChatListener {
 public:
  ChatDevice(World& world, std::string userId)
      : client(*this, world.Chats(), world.clock, world.log), user(std::move(userId)) {}

  ps::net::ChatClient client;
  std::string user;
  std::vector<std::string> lines;
  std::vector<std::string> messages;  // "channel:sender:text"

  void OnConnected() override { lines.push_back("connected"); }
  void OnDisconnected() override {
    lines.push_back("disconnected:" +
                    std::string(ps::net::DisconnectCauseName(client.LastDisconnectCause())));
  }
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& texts) override {
    for (std::size_t i = 0; i < senders.size(); ++i) {
      messages.push_back(channel + ":" + senders[i] + ":" + texts[i]);
    }
  }
  void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>&) override {
    for (const auto& c : channels) lines.push_back("subscribed:" + c);
  }
  void OnStatusUpdate(const std::string& u, int status, bool, const std::string& m) override {
    lines.push_back("status:" + u + ":" + std::to_string(status) + ":" + m);
  }
  void OnUserSubscribed(const std::string& channel, const std::string& u) override {
    lines.push_back("joined:" + channel + ":" + u);
  }
  void OnUserUnsubscribed(const std::string& channel, const std::string& u) override {
    lines.push_back("left:" + channel + ":" + u);
  }
  bool Saw(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

class ChatTest : public ::testing::TestWithParam<Kind> {
 protected:
  ChatTest() : h(GetParam()) {}

  ChatDevice& Add(const std::string& user) {
    chats.push_back(std::make_unique<ChatDevice>(h.world(), user));
    ChatDevice* d = chats.back().get();
    h.AddServiced([d] { d->client.Service(); });
    return *d;
  }

  // Connects and subscribes each user to "room_1", one after the other.
  void ThreeOnOneChannel() {
    for (const char* u : {"ann_1", "bob_2", "cy_3"}) {
      ChatDevice& d = Add(u);
      ASSERT_TRUE(d.client.Connect("chat-app", "1", u));
      ASSERT_TRUE(h.Pump([&] { return d.client.CanChat(); }));
      ASSERT_TRUE(d.client.Subscribe({"room_1"}));
      ASSERT_TRUE(h.Pump([&] { return d.Saw("subscribed:room_1"); }));
    }
  }

  Harness h;
  std::vector<std::unique_ptr<ChatDevice>> chats;
};

TEST_P(ChatTest, PublishReachesEverySubscriberAndTheSenderInOneOrder) {
  ThreeOnOneChannel();
  ChatDevice& ann = *chats[0];
  ChatDevice& bob = *chats[1];
  EXPECT_TRUE(ann.Saw("joined:room_1:bob_2"));
  EXPECT_TRUE(ann.Saw("joined:room_1:cy_3"));
  EXPECT_TRUE(bob.Saw("joined:room_1:cy_3"));
  EXPECT_FALSE(bob.Saw("joined:room_1:ann_1"));

  ASSERT_TRUE(ann.client.PublishMessage("room_1", "one"));
  ASSERT_TRUE(bob.client.PublishMessage("room_1", "two"));
  ASSERT_TRUE(ann.client.PublishMessage("room_1", "three {0}"));
  ASSERT_TRUE(h.Pump([&] {
    for (auto& c : chats) {
      if (c->messages.size() < 3) return false;
    }
    return true;
  }));
  std::vector<std::string> reference = chats[0]->messages;
  auto at = [&](const std::string& m) { return std::find(reference.begin(), reference.end(), m); };
  EXPECT_LT(at("room_1:ann_1:one"), at("room_1:ann_1:three {0}"));
  EXPECT_NE(at("room_1:bob_2:two"), reference.end());
  for (auto& c : chats) EXPECT_EQ(c->messages, reference) << c->user;
  if (GetParam() == Kind::Loopback) {
    // Deterministic order on the loopback: the order of the sends.
    EXPECT_EQ(reference, (std::vector<std::string>{"room_1:ann_1:one", "room_1:bob_2:two",
                                                   "room_1:ann_1:three {0}"}));
  }
}

TEST_P(ChatTest, StatusAndUnsubscribeReachTheOthers) {
  ThreeOnOneChannel();
  ChatDevice& ann = *chats[0];
  ChatDevice& bob = *chats[1];
  ChatDevice& cy = *chats[2];
  ASSERT_TRUE(ann.client.SetOnlineStatus(2, "Connected"));
  ASSERT_TRUE(h.Pump(
      [&] { return bob.Saw("status:ann_1:2:Connected") && cy.Saw("status:ann_1:2:Connected"); }));
  EXPECT_FALSE(ann.Saw("status:ann_1:2:Connected"));

  ASSERT_TRUE(cy.client.Unsubscribe({"room_1"}));
  ASSERT_TRUE(h.Pump([&] { return ann.Saw("left:room_1:cy_3") && bob.Saw("left:room_1:cy_3"); }));
  ASSERT_TRUE(cy.client.PublishMessage("room_1", "not subscribed"));
  ASSERT_TRUE(ann.client.PublishMessage("room_1", "after"));
  ASSERT_TRUE(h.Pump([&] { return bob.messages.size() == 1; }));
  EXPECT_EQ(bob.messages, std::vector<std::string>{"room_1:ann_1:after"});
  EXPECT_TRUE(cy.messages.empty());
}

TEST_P(ChatTest, SecondConnectionWithTheSameUserIdReplacesTheFirst) {
  ThreeOnOneChannel();
  ChatDevice& first = *chats[0];
  ChatDevice& bob = *chats[1];
  ChatDevice& second = Add("ann_1");
  ASSERT_TRUE(second.client.Connect("chat-app", "1", "ann_1"));
  ASSERT_TRUE(h.Pump([&] { return second.client.CanChat() && !first.client.CanChat(); }));
  EXPECT_TRUE(first.Saw("disconnected:Replaced"));
  ASSERT_TRUE(h.Pump([&] { return bob.Saw("left:room_1:ann_1"); }));
  ASSERT_TRUE(second.client.Subscribe({"room_1"}));
  ASSERT_TRUE(h.Pump([&] { return second.Saw("subscribed:room_1"); }));
  ASSERT_TRUE(second.client.PublishMessage("room_1", "back"));
  ASSERT_TRUE(h.Pump([&] { return bob.messages.size() == 1 && second.messages.size() == 1; }));
  EXPECT_EQ(bob.messages, std::vector<std::string>{"room_1:ann_1:back"});
  EXPECT_TRUE(first.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, ChatTest, ::testing::Values(Kind::Loopback, Kind::WebSocket),
                         [](const ::testing::TestParamInfo<Kind>& p) { return KindName(p.param); });

}  // namespace
}  // namespace nettest
