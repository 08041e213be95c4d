// The room's text chat between devices of one room: one connection per
// device, the channel switched to the room's name, plain-text lines, and the
// reconnect inside a room (none outside).

#include <gtest/gtest.h>

#include "tests/session/session_world.h"

namespace pawnstride::test {
namespace {

bool Connected(SessionWorld& w, const std::string& channel) {
  for (int i = 0; i < w.size(); ++i)
    if (!w.at(i).chat->isConnectd || w.at(i).chat->channelName != channel) return false;
  return true;
}

bool Shows(SessionWorld& w, const std::string& line) {
  for (int i = 0; i < w.size(); ++i)
    if (w.at(i).chat->transcript().find(line) == std::string::npos) return false;
  return true;
}

TEST(RoomChat, MembersChatOnTheRoomsChannelInPlainText) {
  SessionWorld w(2, Wire::Loopback, 3);
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  const std::string room = w.at(0).room().CurrentRoom()->name;
  ASSERT_TRUE(w.RunUntil([&] { return Connected(w, room); }, 5.0));
  // The creator connects on "created" and again on "joined": one connection.
  EXPECT_EQ(w.at(0).chat->connectAttempts(), 1);
  EXPECT_EQ(w.at(1).chat->connectAttempts(), 1);
  EXPECT_TRUE(w.at(0).chat->openChatBtn->activeSelf());

  w.at(0).chat->OpenChatMenu();
  w.at(0).chat->msgInput->SetText("hello <b>all</b> {0} %s");
  ASSERT_TRUE(w.Tap(0, w.at(0).chat->msgPanel->Find("SendBtn")));
  ASSERT_TRUE(w.RunUntil([&] { return Shows(w, "Ann: hello <b>all</b> {0} %s, \n"); }, 3.0));
  EXPECT_EQ(w.at(0).chat->msgInput->text(), "");
  // The new-message sound, on each receiver's own source.
  for (int i = 0; i < 2; ++i) {
    const ps::AudioSource* source = w.at(i).chat->audioSource->source();
    ASSERT_TRUE(source);
    ASSERT_FALSE(source->oneShots().empty()) << i;
    EXPECT_EQ(source->oneShots().back().clip, w.at(i).chat->notifySound);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(w.at(i).chat->allMsgTxtArea->supportRichText);
    EXPECT_EQ(w.at(i).chat->allMsgTxtArea->text, w.at(i).chat->transcript());
  }
  // An empty input publishes an empty message and stays empty.
  w.at(1).chat->SendMessage();
  ASSERT_TRUE(w.RunUntil([&] { return Shows(w, "Bob: , \n"); }, 3.0));
}

struct ReconnectCase {
  const char* name;
  bool inRoom;
};

class ChatReconnect : public testing::TestWithParam<ReconnectCase> {};

TEST_P(ChatReconnect, AfterALostConnection) {
  SessionWorld w(2, Wire::Loopback, 5);
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  const std::string room = w.at(0).room().CurrentRoom()->name;
  ASSERT_TRUE(w.RunUntil([&] { return Connected(w, room); }, 5.0));
  SessionDevice& bob = w.at(1);
  if (!GetParam().inRoom) {
    bob.room().LeaveRoom();
    ASSERT_TRUE(w.RunUntil([&] { return !bob.room().InRoom(); }, 2.0));
  }
  ps::net::ChatClient* first = bob.chat->client();
  first->SimulateConnectionLoss();
  ASSERT_TRUE(w.RunUntil([&] { return !bob.chat->isConnectd; }, 1.0));
  EXPECT_FALSE(bob.chat->openChatBtn->activeSelf());
  w.RunFor(1.8);
  EXPECT_EQ(bob.chat->connectAttempts(), 1);
  if (GetParam().inRoom) {
    // A new client 2 s after the loss, on the room's channel again.
    ASSERT_TRUE(w.RunUntil([&] { return bob.chat->isConnectd; }, 1.0));
    EXPECT_EQ(bob.chat->connectAttempts(), 2);
    EXPECT_EQ(bob.chat->channelName, room);
    w.at(0).chat->msgInput->SetText("back?");
    w.at(0).chat->SendMessage();
    ASSERT_TRUE(w.RunUntil([&] { return Shows(w, "Ann: back?, \n"); }, 3.0));
  } else {
    w.RunFor(5.0);
    EXPECT_EQ(bob.chat->connectAttempts(), 1);
    EXPECT_FALSE(bob.chat->isConnectd);
    EXPECT_TRUE(w.logOf(1).Contains("!@!! Not in Room -> So dont reconnect chat !@!!"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatReconnect,
                         testing::Values(ReconnectCase{"InsideARoom", true},
                                         ReconnectCase{"OutsideARoom", false}),
                         [](const testing::TestParamInfo<ReconnectCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace pawnstride::test
