// Talkers heard together on the desktop speaker. The room's devices talk
// through the voice service (its loopback front) at a tone each; device 0's
// speaker is the game's SDL output, run on SDL's disk driver, which writes
// what it plays to a file. Every 20 ms block of that file is measured for
// each talker's tone.
//
// The disk driver plays on its own thread at its own pace; the devices' frames
// are paced by what it has written (a bounded wait on the file growing), so
// the talkers keep a steady lead over the speaker without any sleep.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/voice/voice_mixer.h"
#include "tests/support/temp_dir.h"
#include "tests/voice_session/voice_world.h"

namespace pawnstride::test {
namespace {

constexpr std::size_t kBlock = ps::voice::kFrameSamples;  // 20 ms
constexpr std::size_t kBlockBytes = kBlock * sizeof(std::int16_t);

// The size of a file that another thread writes, and a bounded wait for it
// to pass a size (inotify, so the wait ends at the write).
class FileGrowth {
 public:
  explicit FileGrowth(const std::string& path) : path_(path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
  }
  ~FileGrowth() {
    if (fd_ >= 0) close(fd_);
  }
  std::size_t size() const {
    std::error_code error;
    const auto n = std::filesystem::file_size(path_, error);
    return error ? 0 : static_cast<std::size_t>(n);
  }
  bool WaitBeyond(std::size_t bytes, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (size() <= bytes) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (fd_ < 0 || left.count() <= 0) return size() > bytes;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char events[4096];
        while (read(fd_, events, sizeof events) > 0) {
        }
      }
    }
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The amplitude of the tone `hz` in a block (Goertzel under a Hann window).
double ToneLevel(const std::int16_t* block, std::size_t n, double hz) {
  const double k = 2 * std::cos(2 * M_PI * hz / ps::voice::kSampleRate);
  double s1 = 0, s2 = 0, windowSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w =
        0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (static_cast<double>(n) - 1.0));
    windowSum += w;
    const double s0 = w * block[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

struct Case {
  int devices;
  bool listenerTalks;  // device 0's own microphone open too
  Wire wire = Wire::Loopback;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.devices << " devices, the listener " << (c.listenerTalks ? "talking" : "silent")
      << (c.wire == Wire::Loopback ? ", loopback" : ", WebSocket");
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  const int talkers = info.param.devices - (info.param.listenerTalks ? 0 : 1);
  return std::to_string(talkers) + "TalkersIn" + std::to_string(info.param.devices) + "Devices" +
         (info.param.wire == Wire::Loopback ? "OverTheLoopback" : "OverWebSocket");
}

class VoiceMixing : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    file_ = dir_ / "speaker.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    // 100 ms per 20 ms period: the speaker runs at a fifth of real time, so
    // the four devices stay ahead of it on a loaded machine, sanitizers on.
    setenv("SDL_DISKAUDIODELAY", "100", 1);
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
  }

  ps::test::TempDir dir_;
  std::string file_;
};

TEST_P(VoiceMixing, EveryBlockTheSpeakerPlaysHoldsEveryOtherTalkerAndNoFrameIsLost) {
  const Case c = GetParam();
  VoiceWorld w(c.devices, c.wire);
  VoiceDevice& listener = w.at(0);
  listener.openOutput = [] { return ps::voice::OpenSdlOutput(); };
  ASSERT_TRUE(w.EnterAll());
  ASSERT_TRUE(w.AllInVoice(c.devices)) << w.Dump(0);
  ASSERT_EQ(listener.speaker, nullptr) << "device 0 collects instead of playing";
  ASSERT_TRUE(std::filesystem::exists(file_)) << "SDL's disk driver did not open " << file_;

  // The talkers open their microphones, the listener its speaker last.
  for (int i = c.listenerTalks ? 0 : 1; i < w.size(); ++i)
    ASSERT_TRUE(w.Tap(i, w.at(i).chat->micBtn.get()));
  FileGrowth growth(file_);
  auto* mixing = dynamic_cast<ps::voice::MixingOutput*>(&listener.voice->audio()->output());
  ASSERT_NE(mixing, nullptr) << "device 0's speaker does not mix";
  ps::voice::VoiceMixer& mixer = mixing->mixer();
  ASSERT_TRUE(w.Tap(0, listener.chat->speakerBtn.get()));
  ASSERT_FALSE(listener.voice->OutputMuted());
  const std::size_t base = growth.size();
  const std::uint64_t periods0 = mixer.stats().periods;

  // 1.2 s of talk. The devices step while the listener holds
  // fewer than kLead frames of every voice, with at most kLead + 2 frames
  // sent beyond what the speaker has taken (frames still on the way count);
  // else the test waits for the speaker to write. The file grows in the
  // writer's 4 KiB steps (two periods), so the buffers hold about four to
  // nine frames: under their bound of ten, never dry.
  constexpr int kFrames = 60;
  constexpr int kLead = 7;
  auto least = [&] {
    int n = kLead;
    for (int j = 1; j < w.size(); ++j)
      n = std::min(n, mixer.queuedFrames(w.at(j).voice->accountName()));
    return n;
  };
  for (int produced = 1; produced < kFrames;) {
    const auto taken = static_cast<int>(mixer.stats().periods - periods0);
    if (least() < kLead && produced - taken < kLead + 2) {
      w.Step();
      ++produced;
      continue;
    }
    ASSERT_TRUE(growth.WaitBeyond(growth.size(), std::chrono::seconds(10)))
        << "the speaker stopped playing";
  }
  // The talkers fall silent in the same frame, each having sent as many
  // frames; the speaker plays what it still holds.
  for (int i = c.listenerTalks ? 0 : 1; i < w.size(); ++i) w.at(i).chat->MicBtnClick(false);
  w.Step();
  ASSERT_TRUE(growth.WaitBeyond(base + (kFrames + 20) * kBlockBytes, std::chrono::seconds(20)));
  const auto mix = mixer.stats();
  const auto received = listener.voice->audio()->receiveStats();
  std::cout << "mixer: " << mix.framesQueued << " queued, " << mix.framesDropped << " dropped, "
            << mix.ranDry << " ran dry, " << mix.mixedPeriods << " of " << mix.periods
            << " periods mixed; " << received.concealed << " concealed, " << received.late
            << " late\n";
  // Nothing pushed out of a full buffer, nothing lost or late on the way, and
  // each voice ran dry once: when it stopped.
  EXPECT_EQ(mix.framesDropped, 0u);
  EXPECT_EQ(received.concealed + received.late, 0u);
  EXPECT_EQ(mix.ranDry, static_cast<std::uint64_t>(w.size() - 1));
  listener.voice->UninitializeVivoxClient();  // closes the device: the file is complete

  std::ifstream in(file_, std::ios::binary);
  std::vector<std::int16_t> played((growth.size() - base) / sizeof(std::int16_t));
  in.seekg(static_cast<std::streamoff>(base));
  in.read(reinterpret_cast<char*>(played.data()),
          static_cast<std::streamsize>(played.size() * sizeof(std::int16_t)));
  ASSERT_GT(played.size(), kFrames * kBlock);

  // Per block: which tones sound (above a third of the talkers' level).
  constexpr double kLevel = 8000;
  std::vector<int> others;
  for (int j = 1; j < w.size(); ++j) others.push_back(j);
  std::vector<int> blocksWith(static_cast<std::size_t>(w.size()), 0);
  int first = -1, last = -1, mixed = 0, silentBetween = 0, ownHeard = 0;
  std::vector<bool> allThere, anyThere;
  for (std::size_t b = 0; b + kBlock <= played.size(); b += kBlock) {
    int there = 0;
    for (int j : others) {
      if (ToneLevel(&played[b], kBlock, w.at(j).toneHz) > kLevel / 3) {
        ++there;
        ++blocksWith[static_cast<std::size_t>(j)];
      }
    }
    if (ToneLevel(&played[b], kBlock, listener.toneHz) > kLevel / 10) ++ownHeard;
    allThere.push_back(there == static_cast<int>(others.size()));
    anyThere.push_back(there > 0);
  }
  for (std::size_t b = 0; b < anyThere.size(); ++b) {
    if (!anyThere[b]) continue;
    if (first < 0) first = static_cast<int>(b);
    last = static_cast<int>(b);
  }
  ASSERT_GE(first, 0) << "nothing was heard";
  for (int b = first; b <= last; ++b) {
    mixed += allThere[static_cast<std::size_t>(b)] ? 1 : 0;
    silentBetween += anyThere[static_cast<std::size_t>(b)] ? 0 : 1;
  }
  const int span = last - first + 1;
  std::cout << others.size() << " voices: " << span << " blocks with sound, " << mixed
            << " with every voice, " << silentBetween << " silent between\n";

  // The talkers start and stop within a block or two of each other; in
  // between every block holds every voice, and nothing falls silent.
  EXPECT_GE(mixed, span - 4) << "blocks with only some of the voices";
  EXPECT_EQ(silentBetween, 0) << "the speaker ran dry";
  EXPECT_EQ(ownHeard, 0) << "the listener hears itself";
  // Every frame each talker sent while the speaker was open is played once:
  // none dropped, none repeated.
  for (int j : others)
    EXPECT_NEAR(blocksWith[static_cast<std::size_t>(j)], kFrames, 3) << "talker " << j;
}

INSTANTIATE_TEST_SUITE_P(Desktop, VoiceMixing,
                         testing::Values(Case{3, false}, Case{4, true},
                                         Case{4, true, Wire::WebSocket}),
                         CaseName);

}  // namespace
}  // namespace pawnstride::test
