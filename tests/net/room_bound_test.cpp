// A room's voice channel and text chat belong to its members: raw clients
// against the real server (a child process on 127.0.0.1) try to hear, read,
// speak as or outlast the members of a room, and the members' own audio and
// text arrive whole and in order all the while.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/raw_peer.h"

namespace nettest {
namespace {

using ps::net::Json;

constexpr int kWaitMs = 5'000;
// How long an outsider listens, once the members have all of it, for
// anything of theirs that would still come its way.
constexpr int kListenMs = 300;

std::vector<std::string> ServerArgs() {
  return {"--keepalive-timeout-ms", "120000"};
}

// One raw connection to one service, keeping every text frame it read.
class Raw {
 public:
  bool Open(std::uint16_t port, const std::string& path) {
    return ws.Connect(port) && ws.Upgrade(path);
  }
  bool Send(const Json& body) { return ws.SendJson(body); }
  // The first frame since the last one awaited whose op is one of `ops`;
  // an empty object when none came within the wait.
  Json Await(const std::vector<std::string>& ops, int ms = kWaitMs) {
    for (;;) {
      for (; cursor_ < seen.size(); ++cursor_) {
        const std::string op = seen[cursor_].value("op", "");
        if (std::find(ops.begin(), ops.end(), op) != ops.end()) return seen[cursor_++];
      }
      if (!ReadOne(ms)) return Json::object();
    }
  }
  // Reads until `done` holds for what was read, or the wait ends.
  bool ReadUntil(const std::function<bool()>& done, int ms = kWaitMs) {
    while (!done()) {
      if (!ReadOne(ms)) return false;
    }
    return true;
  }
  // Reads whatever comes within `ms`.
  void Listen(int ms) {
    while (ReadOne(ms)) {
    }
  }
  std::vector<Json> Of(const std::string& op) const {
    std::vector<Json> out;
    for (const Json& f : seen)
      if (f.value("op", "") == op) out.push_back(f);
    return out;
  }

  RawWs ws;
  std::vector<Json> seen;

 private:
  bool ReadOne(int ms) {
    WsFrame f;
    if (!ws.Read(f, ms)) return false;
    if (f.opcode != 0x1) return true;
    Json body = Json::parse(f.payload, nullptr, false);
    if (body.is_object()) seen.push_back(std::move(body));
    return true;
  }
  std::size_t cursor_ = 0;
};

// A room member over the room service: its user id, chat token and nickname.
struct Member {
  explicit Member(std::string memberName) : name(std::move(memberName)) {}
  Raw room;
  std::string name;
  std::string user, chatToken, nick;

  bool Connect(std::uint16_t port, const std::string& app = "quiz") {
    if (!room.Open(port, "/room")) return false;
    room.Send({{"op", "hello"}, {"app", app}, {"version", "1"}});
    Json w = room.Await({"welcome"});
    if (!w.contains("op")) return false;
    user = w.value("user", "");
    chatToken = w.value("chatToken", "");
    nick = name + "_" + user;
    return room.Send({{"op", "nick"}, {"nick", nick}});
  }
  bool Enter(std::uint16_t port, const std::string& roomName, const std::string& app = "quiz") {
    if (!Connect(port, app)) return false;
    return EnterRoom(roomName);
  }
  bool EnterRoom(const std::string& roomName) {
    room.Send({{"op", "join_or_create"}, {"room", roomName}});
    return room.Await({"joined", "join_failed"}).value("op", "") == "joined";
  }
  bool Leave() {
    room.Send({{"op", "leave"}});
    return room.Await({"left"}).contains("op");
  }
  // The voice_token answer (or the error that refused it).
  Json VoiceToken(const std::string& action, const std::string& account) {
    Json ask{{"op", "voice_token"}, {"action", action}};
    if (!account.empty()) ask["account"] = account;
    room.Send(ask);
    return room.Await({"voice_token", "error"});
  }
  std::string Token(const std::string& action, const std::string& account) {
    return VoiceToken(action, account).value("token", "");
  }
  // The account a member asks its logins for: its own, by its user id.
  std::string Account() const { return user + ".v"; }
};

// A voice login.
struct Voice {
  Raw ws;
  std::string account, channel;

  // True when welcomed; false when refused (or closed).
  bool Login(std::uint16_t port, const std::string& token, const std::string& displayName,
             const std::string& app = "quiz") {
    if (!ws.Open(port, "/voice")) return false;
    ws.Send(
        {{"op", "hello"}, {"app", app}, {"version", "1"}, {"name", displayName}, {"token", token}});
    Json w = ws.Await({"welcome", "closing"});
    if (w.value("op", "") != "welcome") return false;
    account = w.value("account", "");
    return true;
  }
  // The joined answer (or the error that refused the join).
  Json Join(const std::string& token) {
    ws.Send({{"op", "join"}, {"token", token}, {"audio", true}});
    Json j = ws.Await({"joined", "error"});
    if (j.value("op", "") == "joined") channel = j.value("channel", "");
    return j;
  }
  void Audio(int seq) {
    ws.Send({{"op", "audio"}, {"channel", channel}, {"seq", seq}, {"data", "AAECAwQ="}});
  }
  void Text(const std::string& text) {
    ws.Send({{"op", "text"}, {"channel", channel}, {"text", text}});
  }
  // The seqs of the audio frames from `account`, in arrival order.
  std::vector<int> HeardFrom(const std::string& from) const {
    std::vector<int> out;
    for (const Json& f : ws.Of("audio"))
      if (f.value("from", "") == from) out.push_back(f.value("seq", -1));
    return out;
  }
  std::vector<std::string> TextsFrom(const std::string& from) const {
    std::vector<std::string> out;
    for (const Json& f : ws.Of("text"))
      if (f.value("from", "") == from) out.push_back(f.value("text", ""));
    return out;
  }
  // Anything at all of `account`'s: audio, text, or its arrival.
  bool HeardAnythingOf(const std::string& from) const {
    if (!HeardFrom(from).empty() || !TextsFrom(from).empty()) return true;
    for (const Json& f : ws.Of("participant_added"))
      if (f["participant"].value("account", "") == from) return true;
    for (const Json& f : ws.Of("joined"))
      for (const Json& p : f["participants"])
        if (p.value("account", "") == from) return true;
    return false;
  }
};

// Logs `m` in under its own account and joins its room's channel.
bool JoinVoice(std::uint16_t port, Member& m, Voice& v, const std::string& app = "quiz") {
  return v.Login(port, m.Token("login", m.Account()), m.name, app) &&
         v.Join(m.Token("join", v.account)).value("op", "") == "joined";
}

std::vector<int> Seqs(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

class RoomBound : public ::testing::Test {
 protected:
  RoomBound() : server(ServerArgs()) {}
  void SetUp() override { ASSERT_TRUE(server.ok()); }
  std::uint16_t port() const { return server.port(); }
  // Both members in the room "r" and its voice channel.
  bool BothInVoice(Member& m1, Voice& v1, Member& m2, Voice& v2) {
    return m1.Enter(port(), "r") && m2.Enter(port(), "r") && JoinVoice(port(), m1, v1) &&
           JoinVoice(port(), m2, v2);
  }

  ServerProcess server;
};

// Neither a room whose name is the other's channel name, nor a room of the
// same name in another app, shares the channel of "Match one".
TEST_F(RoomBound, OutsidersHearAndReadNothingOfARoomsChannel) {
  Member ann{"ann"}, bob{"bob"}, near{"near"}, far{"far"};
  ASSERT_TRUE(ann.Enter(port(), "Match one"));
  ASSERT_TRUE(bob.Enter(port(), "Match one"));
  // What "Match one" was filtered to, itself a valid room name.
  ASSERT_TRUE(near.Enter(port(), "Matchone.b56e31da"));
  ASSERT_TRUE(far.Enter(port(), "Match one", "other-app"));
  Voice a, b, n, f;
  ASSERT_TRUE(JoinVoice(port(), ann, a));
  ASSERT_TRUE(JoinVoice(port(), bob, b));
  ASSERT_TRUE(JoinVoice(port(), near, n));
  // Its voice hello names the members' app.
  ASSERT_TRUE(JoinVoice(port(), far, f, "quiz"));

  for (int i = 0; i < 20; ++i) {
    a.Audio(i);
    if (i % 5 == 0) a.Text("line " + std::to_string(i / 5));
  }
  ASSERT_TRUE(b.ws.ReadUntil([&] { return b.HeardFrom(a.account).size() == 20; }));
  ASSERT_TRUE(a.ws.ReadUntil([&] { return a.TextsFrom(a.account).size() == 4; }));
  EXPECT_EQ(b.HeardFrom(a.account), Seqs(20));
  EXPECT_EQ(b.TextsFrom(a.account),
            (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3"}));
  n.ws.Listen(kListenMs);
  f.ws.Listen(kListenMs);
  EXPECT_FALSE(n.HeardAnythingOf(a.account));
  EXPECT_FALSE(f.HeardAnythingOf(a.account));
  EXPECT_FALSE(n.HeardAnythingOf(b.account));
  EXPECT_FALSE(f.HeardAnythingOf(b.account));
}

// A login is the member's own: nobody gets a token for another member's
// account, and a live account does not log in twice.
TEST_F(RoomBound, AnImpostorsLoginIsRefused) {
  Member ann{"ann"}, bob{"bob"};
  ASSERT_TRUE(ann.Enter(port(), "r"));
  ASSERT_TRUE(bob.Enter(port(), "r"));
  Voice a, b;
  const std::string annLogin = ann.Token("login", ann.Account());
  ASSERT_TRUE(a.Login(port(), annLogin, "ann"));
  ASSERT_TRUE(a.Join(ann.Token("join", a.account)).value("op", "") == "joined");

  // Bob asks for ann's account, for a login and for a join.
  for (const char* action : {"login", "join"}) {
    Json answer = bob.VoiceToken(action, a.account);
    EXPECT_EQ(answer.value("op", ""), "error") << action;
    EXPECT_TRUE(answer.value("token", "").empty()) << action;
  }
  // Ann's login token, seen by someone else, does not log in beside her.
  Voice twin;
  EXPECT_FALSE(twin.Login(port(), annLogin, "ann"));

  ASSERT_TRUE(JoinVoice(port(), bob, b));
  for (int i = 0; i < 10; ++i) a.Audio(i);
  a.Text("from ann");
  ASSERT_TRUE(b.ws.ReadUntil([&] { return b.TextsFrom(a.account).size() == 1; }));
  EXPECT_EQ(b.HeardFrom(a.account), Seqs(10));
  // Bob sees one ann, in the channel, herself.
  const Json joined = b.ws.Of("joined").at(0);
  std::vector<std::string> accounts;
  for (const Json& p : joined["participants"]) accounts.push_back(p.value("account", ""));
  EXPECT_EQ(accounts, (std::vector<std::string>{a.account, b.account}));
  EXPECT_TRUE(b.ws.Of("participant_removed").empty());
  EXPECT_TRUE(b.ws.Of("participant_updated").empty());
}

// One member cannot fill the channel with made-up accounts: each newer login
// of the member replaces the older, and the room's last member gets in.
TEST_F(RoomBound, OneMemberIsOneParticipant) {
  ServerProcess four({"--keepalive-timeout-ms", "120000", "--max-players", "4"});
  ASSERT_TRUE(four.ok());
  Member ann{"ann"}, bob{"bob"}, cy{"cy"}, dee{"dee"};
  for (Member* m : {&ann, &bob, &cy, &dee}) ASSERT_TRUE(m->Enter(four.port(), "r"));
  std::vector<std::unique_ptr<Voice>> anns;
  for (int i = 0; i < 13; ++i) {
    anns.push_back(std::make_unique<Voice>());
    Voice& v = *anns.back();
    if (!v.Login(four.port(), ann.Token("login", ann.user + ".fake" + std::to_string(i)), "ann"))
      continue;
    v.Join(ann.Token("join", v.account));
  }
  Voice d;
  ASSERT_TRUE(JoinVoice(four.port(), dee, d));
  const Json joined = d.ws.Of("joined").at(0);
  std::vector<std::string> accounts;
  for (const Json& p : joined["participants"]) accounts.push_back(p.value("account", ""));
  Voice& last = *anns.back();
  EXPECT_EQ(accounts, (std::vector<std::string>{last.account, d.account}));
  for (int i = 0; i < 10; ++i) last.Audio(i);
  ASSERT_TRUE(d.ws.ReadUntil([&] { return d.HeardFrom(last.account).size() == 10; }));
  EXPECT_EQ(d.HeardFrom(last.account), Seqs(10));
  // The earlier logins were closed as replaced.
  Json closing = anns.front()->ws.Await({"closing"});
  EXPECT_EQ(closing.value("code", ""), "Replaced");
}

// A voice seat lasts as long as its member's place in the room: a member
// who leaves is dropped, and its token does not join a later room of the
// same name.
TEST_F(RoomBound, TheReplayedTokenAndTheDepartedMemberAreRefusedOrDropped) {
  Member ann{"ann"}, bob{"bob"};
  Voice a, b;
  ASSERT_TRUE(BothInVoice(ann, a, bob, b));
  const std::string spare = ann.Token("join", a.account);
  ASSERT_FALSE(spare.empty());

  ASSERT_TRUE(ann.Leave());
  Json left = a.ws.Await({"left"});
  EXPECT_EQ(left.value("channel", ""), a.channel);
  Json removed = b.ws.Await({"participant_removed"});
  EXPECT_EQ(removed.value("account", ""), a.account);
  for (int i = 0; i < 10; ++i) b.Audio(i);
  b.Text("after ann");
  ASSERT_TRUE(b.ws.ReadUntil([&] { return b.TextsFrom(b.account).size() == 1; }));

  // The room ends; a new one of the same name starts with others.
  ASSERT_TRUE(bob.Leave());
  Member cy{"cy"}, dee{"dee"};
  ASSERT_TRUE(cy.Enter(port(), "r"));
  ASSERT_TRUE(dee.Enter(port(), "r"));
  Voice c, d;
  ASSERT_TRUE(JoinVoice(port(), cy, c));
  ASSERT_TRUE(JoinVoice(port(), dee, d));
  EXPECT_EQ(a.Join(spare).value("op", ""), "error");
  for (int i = 0; i < 10; ++i) c.Audio(i);
  ASSERT_TRUE(d.ws.ReadUntil([&] { return d.HeardFrom(c.account).size() == 10; }));
  EXPECT_EQ(d.HeardFrom(c.account), Seqs(10));
  a.ws.Listen(kListenMs);
  EXPECT_TRUE(a.HeardFrom(b.account).empty());
  EXPECT_TRUE(a.TextsFrom(b.account).empty());
  EXPECT_FALSE(a.HeardAnythingOf(c.account));
  EXPECT_TRUE(d.ws.Of("participant_added").empty() ||
              d.ws.Of("participant_added").at(0)["participant"].value("account", "") != a.account);
}

// Audio data that is not base64 is refused at the server, not relayed.
TEST_F(RoomBound, AudioThatIsNotBase64GoesToNobody) {
  Member ann{"ann"}, bob{"bob"};
  Voice a, b;
  ASSERT_TRUE(BothInVoice(ann, a, bob, b));
  a.ws.Send({{"op", "audio"}, {"channel", a.channel}, {"seq", 99}, {"data", "not base64!"}});
  Json error = a.ws.Await({"error"});
  EXPECT_EQ(error.value("code", ""), "InvalidField");
  for (int i = 0; i < 5; ++i) a.Audio(i);
  ASSERT_TRUE(b.ws.ReadUntil([&] { return b.HeardFrom(a.account).size() >= 5; }));
  b.ws.Listen(kListenMs);
  EXPECT_EQ(b.HeardFrom(a.account), Seqs(5));
}

// A chat connection to the chat service, as one member's.
struct Chat {
  Raw ws;
  bool Hello(std::uint16_t port, const std::string& user, const std::string& token) {
    if (!ws.Open(port, "/chat")) return false;
    ws.Send(
        {{"op", "hello"}, {"app", "chat-app"}, {"version", "1"}, {"user", user}, {"token", token}});
    return ws.Await({"welcome", "closing"}).value("op", "") == "welcome";
  }
  // The subscribed answer, or the error.
  Json Subscribe(const std::string& channel) {
    ws.Send({{"op", "subscribe"}, {"channels", {channel}}});
    return ws.Await({"subscribed", "error"});
  }
  void Publish(const std::string& channel, const std::string& text) {
    ws.Send({{"op", "publish"}, {"channel", channel}, {"text", text}});
  }
  // "sender:text" of every message.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const Json& m : ws.Of("msg"))
      out.push_back(m.value("sender", "") + ":" + m.value("text", ""));
    return out;
  }
};

// Only the room's members read and write its chat, each under its own name,
// and only while they are members.
TEST_F(RoomBound, RoomChatIsReadAndWrittenByTheRoomsMembersOnly) {
  Member ann{"ann"}, bob{"bob"}, lurker{"lurker"}, other{"other"};
  ASSERT_TRUE(ann.Enter(port(), "Match one"));
  ASSERT_TRUE(bob.Enter(port(), "Match one"));
  ASSERT_TRUE(lurker.Connect(port()));  // never joins a room
  ASSERT_TRUE(other.Enter(port(), "Other"));
  const std::string channel = "Match one";
  Chat a, b, l, o;
  ASSERT_TRUE(a.Hello(port(), ann.nick, ann.chatToken));
  ASSERT_TRUE(b.Hello(port(), bob.nick, bob.chatToken));
  ASSERT_TRUE(l.Hello(port(), lurker.nick, lurker.chatToken));
  ASSERT_TRUE(o.Hello(port(), other.nick, other.chatToken));
  ASSERT_EQ(a.Subscribe(channel).value("op", ""), "subscribed");
  ASSERT_EQ(b.Subscribe(channel).value("op", ""), "subscribed");
  EXPECT_EQ(l.Subscribe(channel).value("op", ""), "error");
  o.Subscribe(channel);  // its own room's channel of that name, if any

  // Bob's token under another name than his own.
  Chat posing;
  EXPECT_FALSE(posing.Hello(port(), "ann_" + bob.user, bob.chatToken));

  l.Publish(channel, "from outside");
  o.Publish(channel, "from another room");
  a.Publish(channel, "a1");
  b.Publish(channel, "b1");
  a.Publish(channel, "a2");
  ASSERT_TRUE(a.ws.ReadUntil([&] { return a.Lines().size() >= 3; }));
  ASSERT_TRUE(b.ws.ReadUntil([&] { return b.Lines().size() >= 3; }));
  // One order for both, each sender's own kept, under each one's own name.
  const std::vector<std::string> expected = a.Lines();
  EXPECT_EQ(b.Lines(), expected);
  std::vector<std::string> anns;
  for (const std::string& line : expected)
    if (line.rfind(ann.nick + ":", 0) == 0) anns.push_back(line);
  EXPECT_EQ(anns, (std::vector<std::string>{ann.nick + ":a1", ann.nick + ":a2"}));
  EXPECT_EQ(std::count(expected.begin(), expected.end(), bob.nick + ":b1"), 1);
  EXPECT_EQ(expected.size(), 3u);

  // Ann leaves the room: her chat there ends with it.
  ASSERT_TRUE(ann.Leave());
  Json gone = a.ws.Await({"unsubscribed"});
  EXPECT_EQ(gone.value("channels", Json::array()), Json::array({channel}));
  b.Publish(channel, "b2");
  ASSERT_TRUE(b.ws.ReadUntil([&] { return b.Lines().size() == 4; }));
  EXPECT_EQ(b.Lines().back(), bob.nick + ":b2");
  a.ws.Listen(kListenMs);
  l.ws.Listen(kListenMs);
  o.ws.Listen(kListenMs);
  EXPECT_EQ(a.Lines(), expected);
  EXPECT_TRUE(l.Lines().empty());
  for (const std::string& line : o.Lines()) EXPECT_EQ(line, other.nick + ":from another room");
}

}  // namespace
}  // namespace nettest
