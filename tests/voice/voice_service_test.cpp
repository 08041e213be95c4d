// The voice service and its client over both transports: tokens from the
// room service, channels, text, audio through Opus, speech and mute.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/net/base64.h"
#include "platform/net/voice_client.h"
#include "platform/net/voice_names.h"
#include "platform/voice/voice_audio.h"
#include "tests/net/net_harness.h"

namespace nettest {
namespace {

namespace voice = ps::voice;

// A sine tone of `hz` at amplitude `level`, 48 kHz mono.
ps::AudioClip Tone(double hz, double level, double seconds) {
  ps::AudioClip clip;
  clip.sampleRate = voice::kSampleRate;
  clip.channels = 1;
  // The product is cut to a whole count, so 2.0 s at 48 kHz gives 96000 samples.
  const auto n = static_cast<std::size_t>(seconds * voice::kSampleRate);
  for (std::size_t i = 0; i < n; ++i) {
    // The phase comes from the sample's index, not a running sum, so rounding does not build up
    // over a long clip. The level must stay within 16 bits, as the 8000 used here does.
    clip.samples.push_back(static_cast<std::int16_t>(
        level * std::sin(2 * M_PI * hz * static_cast<double>(i) / voice::kSampleRate)));
  }
  return clip;
}

// Crossings of zero per second / 2: the frequency of a clean tone.
double Frequency(const std::vector<std::int16_t>& s) {
  int crossings = 0;
  // Zero counts as positive, so a sample of exactly 0 on the way down is not counted twice: 5, 0,
  // -3 is one crossing.
  for (std::size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  // A sine crosses zero twice a cycle: 440 crossings in half a second are 220 cycles, so 440 Hz.
  // An empty input would divide zero by zero, so callers first check that enough samples arrived.
  return crossings / 2.0 / (static_cast<double>(s.size()) / voice::kSampleRate);
}

// One room member with its voice client and audio.
class Talker : public ps::net::VoiceListener, public ps::net::RoomCallbacks {
 public:
  // The account may start empty, since the first login token fills it in. The room member, the
  // voice client and the harness are all handed this object's address, so a talker must not move
  // and must live for as long as the harness is serviced.
  Talker(Harness& h, Device& roomMember, std::string voiceAccount,
         std::unique_ptr<voice::InputDevice> mic)
      : member(roomMember),
        account(std::move(voiceAccount)),
        client(*this, h.world().Voices(), h.world().clock, h.world().log),
        audio(std::move(mic), std::make_unique<voice::CollectingOutput>()) {
    member.client.AddCallbackTarget(this);
    h.AddServiced([this] { client.Service(); });
  }
  // The device outlives the talker, so its client must drop this callback target here or it would
  // call into a destroyed object.
  ~Talker() override { member.client.RemoveCallbackTarget(this); }

  void OnVoiceToken(const std::string& action, const std::string& acct, const std::string& ch,
                    const std::string& token) override {
    // One token is kept for each action, the newest replacing the last; VoiceTest::Token waits for
    // the entry to appear.
    tokens[action] = token;
    // A token of either action sets the channel, which is why JoinRoomChannel can look for
    // t.channel once its join token has arrived.
    channel = ch;
    // The room service names the account of a login.
    if (action == ps::net::kVoiceLogin) account = acct;
  }
  void OnLoginStateChanged(ps::net::VoiceLoginState state) override {
    lines.push_back(std::string("login:") + ps::net::VoiceLoginStateName(state));
  }
  void OnParticipantAdded(const std::string& ch, const ps::net::VoiceParticipant& p) override {
    lines.push_back("added:" + ch + ":" + p.displayName);
  }
  void OnParticipantRemoved(const std::string& ch, const ps::net::VoiceParticipant& p) override {
    lines.push_back("removed:" + ch + ":" + p.displayName);
  }
  void OnParticipantValueUpdated(const std::string&, const ps::net::VoiceParticipant& p,
                                 const std::string& property) override {
    // Any property other than SpeechDetected is written with the mute flag. A talker starting to
    // speak gives "SpeechDetected:ana:1".
    lines.push_back(property + ":" + p.displayName + ":" +
                    ((property == "SpeechDetected" ? p.speechDetected : p.isMuted) ? "1" : "0"));
  }
  void OnTextMessage(const ps::net::VoiceTextMessage& m) override {
    lines.push_back("text:" + m.senderDisplayName + ":" + m.text);
  }
  void OnAudioFrame(const std::string&, const std::string& from, std::int64_t seq,
                    const std::vector<std::uint8_t>& bytes) override {
    // Counted before the audio side decides what to do with the frame, so frames that a muted
    // output never plays still count as arrived. Talk relies on this.
    ++received;
    audio.Receive(from, seq, bytes);
  }
  bool Saw(const std::string& line) const {
    // The whole line must match, and a line once recorded keeps matching until the list is
    // cleared.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  const voice::CollectingOutput& heard() {
    // The cast holds because the constructor always gives the audio a CollectingOutput.
    return static_cast<const voice::CollectingOutput&>(audio.output());
  }

  Device& member;
  std::string account;
  ps::net::VoiceClient client;
  voice::VoiceAudio audio;
  std::map<std::string, std::string> tokens;
  std::string channel;
  std::vector<std::string> lines;
  // Both counters run for the talker's whole life and are not reset between calls of Talk.
  int sent = 0;
  int received = 0;
};

class VoiceTest : public ::testing::TestWithParam<Kind> {
 protected:
  VoiceTest() : h(GetParam()) {}

  // Connects a device, puts it in the room and wraps it in a talker, which is not yet logged in to
  // voice. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  // Tests that only deal with tokens leave the microphone null.
  Talker& Add(const std::string& name, const std::string& room,
              std::unique_ptr<voice::InputDevice> mic = nullptr) {
    Device& member = h.AddDevice(name);
    EXPECT_TRUE(member.client.Connect("quiz", "1"));
    EXPECT_TRUE(h.Pump([&] { return member.client.IsConnectedAndReady(); }));
    EXPECT_TRUE(member.client.JoinOrCreateRoom(room));
    EXPECT_TRUE(h.Pump([&] { return member.client.InRoom(); }));
    // Held by pointer so that the returned reference, and the address given out for callbacks,
    // survive the vector growing.
    talkers.push_back(std::make_unique<Talker>(h, member, "", std::move(mic)));
    return *talkers.back();
  }
  std::string Token(Talker& t, const char* action) {
    // Without the erase, a token from an earlier request would end the wait below at once and be
    // returned as the new one.
    t.tokens.erase(action);
    const bool login = std::string(action) == ps::net::kVoiceLogin;
    // A login is asked for without an account, and the answer names one, so asking for a login
    // token also changes t.account. Other actions are asked for under the account already held.
    EXPECT_TRUE(t.member.client.RequestVoiceToken(action, login ? "" : t.account));
    EXPECT_TRUE(h.Pump([&] { return t.tokens.count(action) > 0; }));
    return t.tokens[action];
  }
  bool LogIn(Talker& t) {
    t.client.Login("quiz", "1", t.account, t.member.name, Token(t, ps::net::kVoiceLogin));
    return h.Pump([&] { return t.client.loginState() == ps::net::VoiceLoginState::LoggedIn; });
  }
  bool JoinRoomChannel(Talker& t) {
    t.client.Join(Token(t, ps::net::kVoiceJoin), true);
    return h.Pump([&] { return t.client.channels().count(t.channel) > 0; });
  }
  // Sends `seconds` of each talker's microphone, on the clients' clock.
  void Talk(double seconds) {
    for (int step = 0; step < static_cast<int>(seconds / 0.02); ++step) {
      // Each step moves the test clock by one 20 ms frame, so Capture yields audio by simulated
      // time, however fast the test itself runs.
      h.world().clock.Advance(0.02);
      for (auto& t : talkers) {
        // A talker outside its channel is neither captured nor counted as sending.
        if (t->client.channels().count(t->channel) == 0) continue;
        auto captured = t->audio.Capture(h.world().clock.Now());
        for (auto& frame : captured.frames)
          t->sent += t->client.SendAudio(t->channel, frame) ? 1 : 0;
      }
      h.ServiceAll();
    }
    // Every frame sent reaches every other member of the channel.
    EXPECT_TRUE(h.Pump([&] {
      // Each joined talker must have received all that was sent except its own frames: if ana has
      // sent 30 and bo 45, ana must have 45 and bo 30. As the counts are running totals, this
      // needs all senders in one channel, and joined before the first frame is sent.
      int total = 0;
      for (auto& t : talkers) total += t->sent;
      for (auto& t : talkers)
        if (t->client.channels().count(t->channel) && t->received != total - t->sent) return false;
      return true;
    }));
  }
  // Waits for the service's answer to a refused request.
  void AwaitRefusal(int before) {
    // The count must have been taken before the request was made; otherwise a refusal logged in
    // between would be missed and the wait would run out.
    EXPECT_TRUE(h.Pump(
        [&] { return h.world().capture->Count("voice client: the service refused") > before; }));
  }

  Harness h;
  // Declared after the harness so that it is destroyed first: a talker's destructor still calls
  // into its device.
  std::vector<std::unique_ptr<Talker>> talkers;
};

TEST_P(VoiceTest, MembersOfARoomHearAndReadEachOther) {
  // The two tones are an octave apart, so the pitch of what was heard tells whose voice it is.
  Talker& a = Add("ana", "r1", std::make_unique<voice::ClipInput>(Tone(440, 8000, 2.0), true));
  Talker& b = Add("bo", "r1", std::make_unique<voice::ClipInput>(Tone(880, 8000, 2.0), true));
  ASSERT_TRUE(LogIn(a));
  ASSERT_TRUE(LogIn(b));
  ASSERT_TRUE(JoinRoomChannel(a));
  ASSERT_TRUE(JoinRoomChannel(b));
  EXPECT_EQ(a.channel, ps::net::VoiceChannelOfRoom("r1"));
  ASSERT_TRUE(h.Pump([&] { return a.Saw("added:r1:bo"); }));
  EXPECT_TRUE(b.Saw("added:r1:ana"));
  // The participants include the member itself, hence two.
  EXPECT_EQ(a.client.channels().at("r1").participants.size(), 2u);

  // The markup must arrive unchanged, and the sender gets its own message back as well.
  ASSERT_TRUE(a.client.SendText("r1", "hello <b>bo</b>"));
  ASSERT_TRUE(h.Pump(
      [&] { return a.Saw("text:ana:hello <b>bo</b>") && b.Saw("text:ana:hello <b>bo</b>"); }));

  Talk(0.6);
  // Each hears the other's tone, not its own.
  const auto& aHeard = a.heard().samplesOf(b.account);
  const auto& bHeard = b.heard().samplesOf(a.account);
  // Ten frames are the least that leaves a useful stretch once the first four are cut off below.
  ASSERT_GT(bHeard.size(), 10u * voice::kFrameSamples);
  ASSERT_GT(aHeard.size(), 10u * voice::kFrameSamples);
  EXPECT_TRUE(a.heard().samplesOf(a.account).empty());
  // Past the codec's start-up, the decoded tone has its pitch and about its level.
  const std::vector<std::int16_t> bTail(bHeard.begin() + 4 * voice::kFrameSamples, bHeard.end());
  const std::vector<std::int16_t> aTail(aHeard.begin() + 4 * voice::kFrameSamples, aHeard.end());
  EXPECT_NEAR(Frequency(bTail), 440, 25);
  EXPECT_NEAR(Frequency(aTail), 880, 40);
  // The RMS of a sine is its amplitude over the square root of two, here about 5657, so levels
  // from about 4157 to 7157 pass.
  EXPECT_NEAR(voice::Rms(bTail), 8000 / std::sqrt(2.0), 1500);

  // The speech indicator follows what the talker reports.
  ASSERT_TRUE(a.client.SetOwnState("r1", true, false));
  ASSERT_TRUE(h.Pump([&] { return b.Saw("SpeechDetected:ana:1"); }));
  // A muted microphone sends nothing; a muted speaker plays nothing.
  a.audio.SetInputMuted(true);
  b.audio.SetOutputMuted(true);
  // The earlier Talk waited until every frame had arrived, so nothing still on its way can change
  // these sizes.
  const std::size_t before = bHeard.size();
  const std::size_t aBefore = a.heard().samplesOf(b.account).size();
  Talk(0.3);
  EXPECT_EQ(b.heard().samplesOf(a.account).size(), before);
  EXPECT_GT(a.heard().samplesOf(b.account).size(), aBefore);  // b's microphone is still open

  // Leaving the room's service ends the voice of that connection for the others.
  b.client.Logout();
  ASSERT_TRUE(h.Pump([&] { return a.Saw("removed:r1:bo"); }));
  EXPECT_TRUE(h.Pump([&] { return b.client.loginState() == ps::net::VoiceLoginState::LoggedOut; }));
}

TEST_P(VoiceTest, TokensThatDoNotHoldAreRefused) {
  Talker& a = Add("ana", "r1");
  Talker& c = Add("cy", "r2");
  ASSERT_TRUE(LogIn(a));
  ASSERT_TRUE(JoinRoomChannel(a));
  ASSERT_TRUE(LogIn(c));

  // The join token is fetched before the login token because the latter renames c's account. The
  // old name is then put back, as it is the one c is logged in with and the one its join token was
  // made for.
  const std::string cJoin = Token(c, ps::net::kVoiceJoin);
  const std::string cAccount = c.account;
  const std::string cLogin = Token(c, ps::net::kVoiceLogin);  // names a new account
  c.account = cAccount;
  std::string forged = cJoin;
  // The replacement always differs from the last character, whatever that was, so the signature is
  // sure to change.
  forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string token;
  };
  const Case joins[] = {
      {"garbage", "not.a.token"},
      {"a changed signature", forged},
      {"a login token used to join", cLogin},
      {"another account's join token", Token(a, ps::net::kVoiceJoin)},
  };
  for (const Case& k : joins) {
    const int before = h.world().capture->Count("voice client: the service refused");
    c.client.Join(k.token, true);
    AwaitRefusal(before);
    EXPECT_EQ(c.client.channels().size(), 0u) << k.what;
  }
  // The channel's other member sees no newcomer either, so the refusals held at the service and
  // not just in c's client.
  EXPECT_EQ(a.client.channels().at("r1").participants.size(), 1u);
  // Its own token joins its own room's channel, not another's.
  c.client.Join(cJoin, true);
  // The message is built only on failure, and then holds the whole captured log.
  ASSERT_TRUE(h.Pump([&] { return c.client.channels().count("r2") > 0; })) << [&] {
    std::string all;
    for (const auto& l : h.world().capture->lines()) all += l.text + "\n";
    return all;
  }();
  EXPECT_EQ(a.client.channels().at("r1").participants.size(), 1u);

  // A login needs a login token of a room member.
  Talker& d = Add("dee", "r1");
  // Called for its side effect: it gives d an account, so the login below fails over the kind of
  // token and not over a missing name.
  Token(d, ps::net::kVoiceLogin);
  d.client.Login("quiz", "1", d.account, "dee", Token(d, ps::net::kVoiceJoin));
  h.Pump([&] { return d.client.loginState() == ps::net::VoiceLoginState::LoggedOut; });
  EXPECT_NE(d.client.loginState(), ps::net::VoiceLoginState::LoggedIn);
  // Cleared so that the last check covers the attempt with an empty token alone.
  d.lines.clear();
  d.client.Login("quiz", "1", d.account, "dee", "");
  h.Pump([&] { return d.client.loginState() == ps::net::VoiceLoginState::LoggedOut; });
  EXPECT_NE(d.client.loginState(), ps::net::VoiceLoginState::LoggedIn);
  EXPECT_FALSE(d.Saw("login:LoggedIn"));
}

TEST(VoiceTokens, ExpireAfterTheirLifetime) {
  Harness h(Kind::Loopback);
  Device& member = h.AddDevice("ana");
  ASSERT_TRUE(member.client.Connect("quiz", "1"));
  ASSERT_TRUE(h.Pump([&] { return member.client.IsConnectedAndReady(); }));
  // Outside a room there is no voice token.
  EXPECT_FALSE(member.client.RequestVoiceToken(ps::net::kVoiceLogin));
  ASSERT_TRUE(member.client.JoinOrCreateRoom("r1"));
  ASSERT_TRUE(h.Pump([&] { return member.client.InRoom(); }));
  Talker t(h, member, "", nullptr);
  ASSERT_TRUE(member.client.RequestVoiceToken(ps::net::kVoiceLogin));
  // The key is the action name the service sends back, so this literal has to equal kVoiceLogin.
  ASSERT_TRUE(h.Pump([&] { return t.tokens.count("login") > 0; }));
  // Keep the room connection alive while the token ages past 90 s.
  for (int i = 0; i < 92; ++i) {
    h.world().clock.Advance(1.0);
    h.ServiceAll();
  }
  t.client.Login("quiz", "1", t.account, "ana", t.tokens["login"]);
  h.Pump([&] { return t.client.loginState() == ps::net::VoiceLoginState::LoggedOut; });
  EXPECT_NE(t.client.loginState(), ps::net::VoiceLoginState::LoggedIn);
  // The log line tells expiry apart from any other reason for refusing the login.
  EXPECT_TRUE(h.world().capture->Contains("the token has expired"));
}

TEST(VoiceChannels, RoomsThatLoseCharactersToTheFilterKeepDistinctChannels) {
  EXPECT_EQ(ps::net::VoiceChannelOfRoom("QXV-Pawnstride_Velkarion_12"),
            ps::net::VoiceChannelOfRoom("QXV-Pawnstride_Velkarion_12"));
  // The filter drops both the space and the hyphen, leaving "ab" for all three names, so only the
  // added suffix keeps their channels apart.
  EXPECT_NE(ps::net::VoiceChannelOfRoom("a b"), ps::net::VoiceChannelOfRoom("a-b"));
  EXPECT_NE(ps::net::VoiceChannelOfRoom("a b"), ps::net::VoiceChannelOfRoom("ab"));
  EXPECT_EQ(ps::net::VoiceChannelOfRoom("Room_1.2"), "Room_1.2");
  EXPECT_EQ(ps::net::RemoveSpecialCharacters("QXV-Pawn stride_ß1"), "QXVPawnstride_1");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(ps::net::VoiceChannelOfRoom("a b").rfind("ab.", 0), 0u);
  // No room's name is another room's channel: a kept name in the hashed form
  // is hashed too.
  const std::string hashed = ps::net::VoiceChannelOfRoom("Match one");
  EXPECT_EQ(hashed.rfind("Matchone.", 0), 0u);
  EXPECT_NE(ps::net::VoiceChannelOfRoom(hashed), hashed);
  // A name that merely resembles the hashed form is left as it is.
  EXPECT_EQ(ps::net::VoiceChannelOfRoom("Matchone.b56e31dz"), "Matchone.b56e31dz");
  // Within the name limit however long the room's name.
  EXPECT_LE(ps::net::VoiceChannelOfRoom(std::string(127, 'a') + " ").size(), 128u);
  EXPECT_EQ(ps::net::VoiceChannelOfRoom(std::string(128, 'a')), std::string(128, 'a'));
}

TEST(VoiceAudio, SpeechDetectionHoldsOverShortPauses) {
  // The level threshold is 500, and the hold of 300 ms is given in microseconds. Frames of
  // constant 2000 are well above the threshold.
  voice::SpeechDetector detector(500.0, 300'000);
  const voice::Frame loud(voice::kFrameSamples, 2000), quiet(voice::kFrameSamples, 0);
  EXPECT_FALSE(detector.Update(quiet));
  EXPECT_TRUE(detector.Update(loud));
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(detector.Update(quiet)) << i;  // 280 ms of pause
  EXPECT_FALSE(detector.Update(quiet));                                   // 300 ms: speech over
}

TEST(VoiceAudio, FramesThatDoNotDecodeAreDropped) {
  voice::Decoder decoder;
  EXPECT_TRUE(decoder.Decode(std::vector<std::uint8_t>{}).empty());
  EXPECT_TRUE(decoder.Decode(std::vector<std::uint8_t>(5000, 1)).empty());
  voice::Encoder encoder;
  EXPECT_TRUE(encoder.Encode(std::vector<std::int16_t>(10, 0)).empty());  // not a 20 ms frame
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(ps::net::DecodeBase64("a*==", bytes));
  // Lengths 0 to 5 meet each remainder of division by three twice, and so each case of padding.
  // The bytes 0xfb produce the 6-bit values 62 and 63, where the two alphabets differ.
  for (std::size_t n = 0; n < 6; ++n) {
    const std::vector<std::uint8_t> data(n, 0xfb);
    for (auto alphabet : {ps::net::Base64Alphabet::Standard, ps::net::Base64Alphabet::Url}) {
      EXPECT_TRUE(ps::net::DecodeBase64(ps::net::EncodeBase64(data, alphabet), bytes, alphabet))
          << n;
      // The same vector is reused in each round, so this also shows that decoding replaces its
      // contents and does not append.
      EXPECT_EQ(bytes, data) << n;
    }
  }
  // The 16 bits split into 62, 63 and 60, which are '+', '/' and '8'; the URL form swaps the first
  // two for '-' and '_' and leaves out the padding.
  EXPECT_EQ(ps::net::EncodeBase64(std::vector<std::uint8_t>{0xfb, 0xff}), "+/8=");
  EXPECT_EQ(
      ps::net::EncodeBase64(std::vector<std::uint8_t>{0xfb, 0xff}, ps::net::Base64Alphabet::Url),
      "-_8");
}

// Runs each VoiceTest case once per transport, with the transport's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Transports, VoiceTest, ::testing::Values(Kind::Loopback, Kind::WebSocket),
                         [](const ::testing::TestParamInfo<Kind>& p) { return KindName(p.param); });

}  // namespace
}  // namespace nettest
