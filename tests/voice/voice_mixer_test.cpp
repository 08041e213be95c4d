// The speaker output's mix and its jitter buffers, pulled period by period
// as the audio device would (the pulls are the output's time); and the
// receiving side's order, loss and late-frame rules in front of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "platform/voice/voice_audio.h"
#include "platform/voice/voice_mixer.h"

namespace {

namespace voice = ps::voice;
constexpr std::size_t kFrame = voice::kFrameSamples;

// A frame whose every sample is `value`, so the output shows which frame played.
voice::Frame Flat(int value) {
  return voice::Frame(kFrame, static_cast<std::int16_t>(value));
}

// Pulls `samples` of output in periods of `period`.
std::vector<std::int16_t> Pull(voice::VoiceMixer& mixer, std::size_t samples,
                               std::size_t period = kFrame) {
  std::vector<std::int16_t> out(samples);
  for (std::size_t at = 0; at < samples; at += period)
    mixer.Mix(std::span<std::int16_t>(out.data() + at, std::min(period, samples - at)));
  return out;
}

// The value of each whole frame of output (0: silence).
std::vector<int> FramesOf(const std::vector<std::int16_t>& out) {
  std::vector<int> values;
  for (std::size_t at = 0; at + kFrame <= out.size(); at += kFrame) values.push_back(out[at]);
  return values;
}

TEST(VoiceMixer, SpeakersAreSummedSampleBySampleInPeriodsOfAnySize) {
  for (std::size_t period : {kFrame, std::size_t{441}, std::size_t{2048}, std::size_t{1}}) {
    voice::VoiceMixer mixer;
    voice::Frame a(kFrame), b(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i) {
      a[i] = static_cast<std::int16_t>(i % 200);
      b[i] = static_cast<std::int16_t>(-3 * static_cast<int>(i % 300));
    }
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(mixer.Push("ana", a));
      ASSERT_TRUE(mixer.Push("bo", b));
    }
    const auto out = Pull(mixer, 3 * kFrame, period);
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], a[i % kFrame] + b[i % kFrame]) << "period " << period << " sample " << i;
    const auto stats = mixer.stats();
    EXPECT_EQ(stats.samplesPlayed, 2 * 3 * kFrame);
    EXPECT_EQ(stats.periods, (3 * kFrame + period - 1) / period);
    EXPECT_EQ(stats.mixedPeriods, stats.periods);
  }
  // A sum past 16 bits is clamped, not wrapped.
  voice::VoiceMixer mixer;
  for (int v : {30000, 30000, -30000}) {
    mixer.Push("ana", Flat(v));
    mixer.Push("bo", Flat(v));
  }
  EXPECT_EQ(FramesOf(Pull(mixer, 3 * kFrame)), (std::vector<int>{32767, 32767, -32768}));
}

TEST(VoiceMixer, ASpeakerStartsWithSixtyMillisecondsQueuedAndALateFrameIsHeardLaterNotSkipped) {
  voice::VoiceMixer mixer;
  mixer.Push("ana", Flat(1));
  mixer.Push("ana", Flat(2));
  std::vector<int> heard = FramesOf(Pull(mixer, kFrame));  // two frames: not yet
  mixer.Push("ana", Flat(3));
  // Then a period with nothing queued: ana runs dry, is silent, and starts
  // again once three are queued; every frame plays once, in order.
  for (int v : FramesOf(Pull(mixer, 4 * kFrame))) heard.push_back(v);
  for (int f = 4; f <= 6; ++f) {
    mixer.Push("ana", Flat(f));
    for (int v : FramesOf(Pull(mixer, kFrame))) heard.push_back(v);
  }
  for (int v : FramesOf(Pull(mixer, 3 * kFrame))) heard.push_back(v);
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2, 3, 0, 0, 0, 4, 5, 6, 0}));
  EXPECT_EQ(mixer.stats().ranDry, 2u);
}

TEST(VoiceMixer, AShortBurstThatNeverFillsTheStartPlaysOnceNothingMoreComes) {
  voice::VoiceMixer mixer;
  mixer.Push("ana", Flat(7));
  EXPECT_EQ(FramesOf(Pull(mixer, 5 * kFrame)), (std::vector<int>{0, 0, 0, 7, 0}));
}

TEST(VoiceMixer, AFullBufferDropsItsOldestFramesSoTheDelayStaysBounded) {
  voice::VoiceMixer mixer;  // 10 frames at most
  for (int f = 1; f <= 14; ++f) EXPECT_TRUE(mixer.Push("ana", Flat(f)));
  mixer.Push("bo", Flat(100));
  EXPECT_EQ(mixer.queuedFrames("ana"), 10);
  const auto frames = FramesOf(Pull(mixer, 11 * kFrame));
  // ana: 5..14; bo's lone frame waits its 60 ms, then joins.
  EXPECT_EQ(frames, (std::vector<int>{5, 6, 7, 108, 9, 10, 11, 12, 13, 14, 0}));
  EXPECT_EQ(mixer.stats().framesDropped, 4u);
}

TEST(VoiceMixer, BuffersAreFreedWhenTheSpeakerLeavesGoesQuietOrTheOutputIsMuted) {
  voice::VoiceMixer mixer;
  for (int f = 0; f < 3; ++f) {
    mixer.Push("ana", Flat(1));
    mixer.Push("bo", Flat(2));
    mixer.Push("cy", Flat(4));
  }
  EXPECT_EQ(mixer.speakers(), 3);
  mixer.Forget("bo");  // bo left: gone at once, not played out
  EXPECT_EQ(mixer.speakers(), 2);
  EXPECT_EQ(FramesOf(Pull(mixer, 3 * kFrame)), (std::vector<int>{5, 5, 5}));
  // Quiet for just under a second: still held; at a second: freed.
  Pull(mixer, 49 * kFrame);
  EXPECT_EQ(mixer.speakers(), 2);
  Pull(mixer, kFrame);
  EXPECT_EQ(mixer.speakers(), 0);
  EXPECT_EQ(mixer.stats().released, 2u);
  // Back after the pause: a fresh buffer that fills its start again.
  mixer.Push("ana", Flat(1));
  EXPECT_EQ(FramesOf(Pull(mixer, kFrame)), (std::vector<int>{0}));
  EXPECT_EQ(mixer.speakers(), 1);
  mixer.Clear();  // the output muted
  EXPECT_EQ(mixer.speakers(), 0);
  EXPECT_EQ(FramesOf(Pull(mixer, 5 * kFrame)), (std::vector<int>(5, 0)));
}

TEST(VoiceMixer, FramesOfTheWrongSizeOrOfOneSpeakerTooManyAreRefused) {
  voice::VoiceMixer mixer(voice::VoiceMixer::Policy{.maxSpeakers = 2});
  EXPECT_FALSE(mixer.Push("ana", voice::Frame(kFrame - 1, 5)));
  EXPECT_TRUE(mixer.Push("ana", Flat(1)));
  EXPECT_TRUE(mixer.Push("bo", Flat(1)));
  EXPECT_FALSE(mixer.Push("cy", Flat(1)));
  mixer.Forget("ana");
  EXPECT_TRUE(mixer.Push("cy", Flat(1)));  // a freed place is taken again
  EXPECT_EQ(mixer.stats().framesRefused, 2u);
}

// The device's thread pulls while the main thread pushes: what comes out
// is the frames pushed, in order, each sample counted once.
TEST(VoiceMixer, PullsOnAnotherThreadSeeThePushedFramesInOrder) {
  voice::VoiceMixer mixer;
  constexpr int kFrames = 2000;
  std::atomic<bool> done{false};
  std::vector<std::int16_t> heard;
  std::thread device([&] {
    std::vector<std::int16_t> period(500);
    for (;;) {
      const bool last = done.load();
      mixer.Mix(period);
      for (std::int16_t s : period)
        if (s != 0) heard.push_back(s);
      if (last && mixer.speakers() == 0) break;
    }
  });
  for (int f = 1; f <= kFrames; ++f) {
    mixer.Push("ana", Flat(f));
    if (f % 500 == 0) mixer.Forget("nobody");
  }
  done = true;
  device.join();
  const auto stats = mixer.stats();
  EXPECT_EQ(stats.framesQueued, static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(heard.size(), stats.samplesPlayed);
  EXPECT_GE(heard.size(), (stats.framesQueued - stats.framesDropped) * kFrame);
  for (std::size_t i = 1; i < heard.size(); ++i)
    ASSERT_LE(heard[i - 1], heard[i]) << "out of order at " << i;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), kFrames) << "the last frame pushed is not the last heard";
}

// ---- the receiving side ------------------------------------------------------

// An output that writes down what it is given.
class Recorder : public voice::OutputDevice {
 public:
  std::string name() const override { return "recorder"; }
  void Play(const std::string& speaker, const voice::Frame&) override { ++frames[speaker]; }
  void Forget(const std::string& speaker) override { forgotten.push_back(speaker); }
  void Clear() override { ++clears; }
  std::map<std::string, std::size_t> frames;
  std::vector<std::string> forgotten;
  int clears = 0;
};

class IncomingVoice : public testing::Test {
 protected:
  IncomingVoice() : audio(std::make_unique<voice::NullInput>(), MakeRecorder()) {
    for (int i = 0; i < 40; ++i) {
      voice::Frame tone(kFrame);
      for (std::size_t k = 0; k < kFrame; ++k)
        tone[k] = static_cast<std::int16_t>(
            6000 * std::sin(2 * M_PI * 440 * static_cast<double>(i * kFrame + k) / 48000.0));
      frames.push_back(encoder.Encode(tone));
    }
  }
  std::unique_ptr<voice::OutputDevice> MakeRecorder() {
    auto r = std::make_unique<Recorder>();
    out = r.get();
    return r;
  }
  std::size_t heard(const std::string& who = "ana") const {
    auto it = out->frames.find(who);
    return it == out->frames.end() ? 0 : it->second;
  }

  Recorder* out = nullptr;
  voice::Encoder encoder;
  std::vector<std::vector<std::uint8_t>> frames;
  voice::VoiceAudio audio;
};

TEST_F(IncomingVoice, LossIsConcealedLateAndRepeatedFramesAreDroppedALongGapIsAPause) {
  struct Step {
    std::int64_t seq;
    std::size_t heardAfter;  // frames the output was given so far
    const char* what;
  };
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const Step steps[] = {
      {5, 1, "the first frame, whatever its number"},
      {6, 2, "in order"},
      {9, 5, "two lost before it: concealed, then it"},
      {9, 5, "repeated"},
      {7, 5, "late"},
      {13, 9, "three lost: concealed"},
      {30, 10, "sixteen lost: a pause, nothing made up"},
      {kMin, 10, "far behind"},
      {kMax, 11, "far ahead"},
      {kMax, 11, "the last number again"},
  };
  std::size_t i = 0;
  for (const Step& s : steps) {
    audio.Receive("ana", s.seq, frames[i++ % frames.size()]);
    EXPECT_EQ(heard(), s.heardAfter) << s.what;
  }
  EXPECT_EQ(audio.receiveStats().concealed, 5u);
  EXPECT_EQ(audio.receiveStats().late, 4u);
  // Each speaker has its own numbering; one who left starts afresh.
  audio.Receive("bo", 1, frames[0]);
  EXPECT_EQ(heard("bo"), 1u);
  audio.Forget("ana");
  EXPECT_EQ(out->forgotten, (std::vector<std::string>{"ana"}));
  audio.Receive("ana", 1, frames[0]);
  EXPECT_EQ(heard(), 12u);
  // Bytes that do not decode neither play nor move the numbering on.
  audio.Receive("ana", 2, std::vector<std::uint8_t>(3, 0xff));
  EXPECT_EQ(audio.receiveStats().undecodable, 1u);
  audio.Receive("ana", 2, frames[1]);
  EXPECT_EQ(heard(), 13u);
}

TEST_F(IncomingVoice, AMutedOutputIsClearedOnceAndGivenNothingWhileTheNumberingGoesOn) {
  audio.Receive("ana", 1, frames[0]);
  audio.SetOutputMuted(true);
  audio.SetOutputMuted(true);
  EXPECT_EQ(out->clears, 1);
  audio.Receive("ana", 2, frames[1]);
  audio.Receive("ana", 3, frames[2]);
  EXPECT_EQ(heard(), 1u);
  audio.SetOutputMuted(false);
  audio.Receive("ana", 4, frames[3]);
  EXPECT_EQ(heard(), 2u);
  EXPECT_EQ(audio.receiveStats().concealed, 0u) << "frames heard while muted taken for lost";
}

}  // namespace
