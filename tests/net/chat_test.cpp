// Text chat behaviour over both transports.
#include <gtest/gtest.h>

#include "tests/net/net_harness.h"

namespace nettest {
namespace {

// Runs chat clients of several room members against one chat service and checks who sees which
// messages, joins, departures, status changes and refusals. The listener turns callbacks into text
// lines that tests compare or search. The fixture first takes a member through the room service,
// since the chat user id and token both come from the joined member, and only then connects its
// chat client. Progress depends on the harness: clients are registered to be serviced, and each
// wait pumps until a condition on the recorded text or the client state holds.
class ChatDevice : public ps::net::ChatListener {
 public:
  ChatDevice(World& world, std::string userId)
      : client(*this, world.Chats(), world.clock, world.log), user(std::move(userId)) {}

  ps::net::ChatClient client;
  std::string user;
  std::string token;
  // Events other than chat messages, in arrival order. Lines are never removed, so a test can look
  // at the first one or search for one that came long ago.
  std::vector<std::string> lines;
  std::vector<std::string> messages;  // "channel:sender:text"

  void OnConnected() override { lines.push_back("connected"); }
  void OnDisconnected() override {
    // The cause is read from the client during the callback and becomes part of the line, as in
    // "disconnected:Replaced".
    lines.push_back("disconnected:" +
                    std::string(ps::net::DisconnectCauseName(client.LastDisconnectCause())));
  }
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& texts) override {
    // One callback can carry several messages; senders and texts are parallel, so index i pairs
    // them.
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
  // Matches a whole line exactly, anywhere in the history, without consuming it.
  bool Saw(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

class ChatTest : public ::testing::TestWithParam<Kind> {
 protected:
  ChatTest() : h(GetParam()) {}

  // A member named `name` of the room `room` and its chat client, whose user
  // id is the member's nickname (name, "_", room user id), proven by its
  // chat token.
  ChatDevice& Add(const std::string& name, const std::string& room = "r1") {
    Device& member = h.AddDevice(name);
    EXPECT_TRUE(member.client.Connect("quiz", "1"));
    EXPECT_TRUE(h.Pump([&] { return member.client.IsConnectedAndReady(); }));
    // The nickname contains the room user id, so it is set after the connection is ready and
    // before the join.
    member.client.SetNickName(name + "_" + member.client.UserId());
    EXPECT_TRUE(member.client.JoinOrCreateRoom(room));
    EXPECT_TRUE(h.Pump([&] { return member.client.InRoom(); }));
    chats.push_back(std::make_unique<ChatDevice>(h.world(), member.client.NickName()));
    ChatDevice* d = chats.back().get();
    // The token is taken once the member is in the room, and belongs to the nickname used as the
    // chat user above.
    d->token = member.client.ChatToken();
    // The lambda keeps a plain pointer. It stays valid when the vector grows, because the vector
    // moves only the unique_ptrs and not the devices.
    h.AddServiced([d] { d->client.Service(); });
    return *d;
  }
  bool Connect(ChatDevice& d) { return d.client.Connect("chat-app", "1", d.user, d.token); }

  // Connects and subscribes ann, bob and cy to "room_1", one after the other.
  void ThreeOnOneChannel() {
    // Each device finishes subscribing before the next is added, which fixes both the indexes (ann
    // 0, bob 1, cy 2) and who sees whose join.
    for (const char* name : {"ann", "bob", "cy"}) {
      ChatDevice& d = Add(name);
      ASSERT_TRUE(Connect(d));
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
  ChatDevice& cy = *chats[2];
  EXPECT_TRUE(ann.Saw("joined:room_1:" + bob.user));
  EXPECT_TRUE(ann.Saw("joined:room_1:" + cy.user));
  EXPECT_TRUE(bob.Saw("joined:room_1:" + cy.user));
  // Ann subscribed before bob, and a newcomer gets no join line for those already there.
  EXPECT_FALSE(bob.Saw("joined:room_1:" + ann.user));

  ASSERT_TRUE(ann.client.PublishMessage("room_1", "one"));
  ASSERT_TRUE(bob.client.PublishMessage("room_1", "two"));
  // The braces must arrive unchanged as plain text.
  ASSERT_TRUE(ann.client.PublishMessage("room_1", "three {0}"));
  ASSERT_TRUE(h.Pump([&] {
    for (auto& c : chats) {
      if (c->messages.size() < 3) return false;
    }
    return true;
  }));
  std::vector<std::string> reference = chats[0]->messages;
  auto at = [&](const std::string& m) { return std::find(reference.begin(), reference.end(), m); };
  // Ann's two messages must keep their order on both transports. Bob's may fall anywhere among
  // them, as it is sent by another client, so the next check asks only that it is present.
  EXPECT_LT(at("room_1:" + ann.user + ":one"), at("room_1:" + ann.user + ":three {0}"));
  EXPECT_NE(at("room_1:" + bob.user + ":two"), reference.end());
  for (auto& c : chats) EXPECT_EQ(c->messages, reference) << c->user;
  if (GetParam() == Kind::Loopback) {
    // Deterministic order on the loopback: the order of the sends.
    EXPECT_EQ(reference, (std::vector<std::string>{"room_1:" + ann.user + ":one",
                                                   "room_1:" + bob.user + ":two",
                                                   "room_1:" + ann.user + ":three {0}"}));
  }
}

TEST_P(ChatTest, StatusAndUnsubscribeReachTheOthers) {
  ThreeOnOneChannel();
  ChatDevice& ann = *chats[0];
  ChatDevice& bob = *chats[1];
  ChatDevice& cy = *chats[2];
  const std::string annStatus = "status:" + ann.user + ":2:Connected";
  ASSERT_TRUE(ann.client.SetOnlineStatus(2, "Connected"));
  ASSERT_TRUE(h.Pump([&] { return bob.Saw(annStatus) && cy.Saw(annStatus); }));
  // Checked after both others have the status, so a copy to the sender has had its chance to show
  // up.
  EXPECT_FALSE(ann.Saw(annStatus));

  ASSERT_TRUE(cy.client.Unsubscribe({"room_1"}));
  ASSERT_TRUE(h.Pump(
      [&] { return ann.Saw("left:room_1:" + cy.user) && bob.Saw("left:room_1:" + cy.user); }));
  // Publishing without a subscription is accepted by the client, yet the text must reach nobody:
  // bob ends with exactly one message, ann's "after".
  ASSERT_TRUE(cy.client.PublishMessage("room_1", "not subscribed"));
  ASSERT_TRUE(ann.client.PublishMessage("room_1", "after"));
  ASSERT_TRUE(h.Pump([&] { return bob.messages.size() == 1; }));
  EXPECT_EQ(bob.messages, std::vector<std::string>{"room_1:" + ann.user + ":after"});
  EXPECT_TRUE(cy.messages.empty());
}

TEST_P(ChatTest, SecondConnectionOfTheSameMemberReplacesTheFirst) {
  ThreeOnOneChannel();
  ChatDevice& first = *chats[0];
  ChatDevice& bob = *chats[1];
  chats.push_back(std::make_unique<ChatDevice>(h.world(), first.user));
  ChatDevice& second = *chats.back();
  second.token = first.token;
  h.AddServiced([&second] { second.client.Service(); });
  ASSERT_TRUE(Connect(second));
  // Waiting for both conditions covers either order of the new connection's welcome and the old
  // one's end.
  ASSERT_TRUE(h.Pump([&] { return second.client.CanChat() && !first.client.CanChat(); }));
  EXPECT_TRUE(first.Saw("disconnected:Replaced"));
  ASSERT_TRUE(h.Pump([&] { return bob.Saw("left:room_1:" + first.user); }));
  // The replacement took the user out of the channel, as bob's line shows, so the second
  // connection has to subscribe for itself.
  ASSERT_TRUE(second.client.Subscribe({"room_1"}));
  ASSERT_TRUE(h.Pump([&] { return second.Saw("subscribed:room_1"); }));
  ASSERT_TRUE(second.client.PublishMessage("room_1", "back"));
  ASSERT_TRUE(h.Pump([&] { return bob.messages.size() == 1 && second.messages.size() == 1; }));
  EXPECT_EQ(bob.messages, std::vector<std::string>{"room_1:" + first.user + ":back"});
  EXPECT_TRUE(first.messages.empty());
}

// Nobody can chat as another member or push that member's chat out: a user
// id is taken only with the chat token its room member was given.
TEST_P(ChatTest, UserIdsWithoutTheirMembersTokenAreRefused) {
  ThreeOnOneChannel();
  ChatDevice& ann = *chats[0];
  ChatDevice& bob = *chats[1];
  struct Case {
    std::string user, token, why;
  };
  // The part after the last underscore is the room user id. If ann were "ann_7", the fourth case
  // would try "mallory_70", which merely begins with her id. The last two use bob's real id and
  // token and differ only in the form or the name in front.
  const std::vector<Case> cases = {
      {ann.user, bob.token, "another member's token"},
      {ann.user, "", "no token"},
      {ann.user, "00000000000000000000000000000000", "a made-up token"},
      {"mallory_" + ann.user.substr(ann.user.rfind('_') + 1) + "0", bob.token, "a longer id"},
      {"x" + bob.user.substr(bob.user.rfind('_') + 1), bob.token, "no separator before the id"},
      {"ann_" + bob.user.substr(bob.user.rfind('_') + 1), bob.token, "another name than its own"},
  };
  for (const auto& c : cases) {
    chats.push_back(std::make_unique<ChatDevice>(h.world(), c.user));
    ChatDevice& thief = *chats.back();
    thief.token = c.token;
    h.AddServiced([&thief] { thief.client.Service(); });
    // Connect succeeds even for a bad token; the refusal arrives later through the listener.
    ASSERT_TRUE(Connect(thief));
    ASSERT_TRUE(h.Pump([&] { return !thief.lines.empty(); })) << c.why;
    // Being the first line, the refusal also proves that no "connected" came before it.
    EXPECT_EQ(thief.lines.front(), "disconnected:InvalidHello") << c.why;
  }
  // The refused attempts under their ids must leave the real members connected.
  EXPECT_TRUE(ann.client.CanChat());
  EXPECT_TRUE(bob.client.CanChat());
  // The member's own nickname and its bare user id both pass.
  chats.push_back(
      std::make_unique<ChatDevice>(h.world(), bob.user.substr(bob.user.rfind('_') + 1)));
  ChatDevice& bare = *chats.back();
  bare.token = bob.token;
  h.AddServiced([&bare] { bare.client.Service(); });
  ASSERT_TRUE(Connect(bare));
  ASSERT_TRUE(h.Pump([&] { return bare.client.CanChat(); }));
}

// Runs each test once per transport, with the transport's name in the test name.
INSTANTIATE_TEST_SUITE_P(Transports, ChatTest, ::testing::Values(Kind::Loopback, Kind::WebSocket),
                         [](const ::testing::TestParamInfo<Kind>& p) { return KindName(p.param); });

}  // namespace
}  // namespace nettest
