/*
 * Checks the decoding of WAV and Ogg data into clips, then playback on a backend without a device
 * and on the SDL mixer with its dummy driver. MakeWav builds the WAV bytes in memory, Clip decodes
 * them, and the playback tests hand the resulting shared clips to an AudioSource. The tests move
 * playback time themselves by calling Advance with microseconds, so no test waits for real sound.
 * A source refers to its backend and has to be destroyed before it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/sdl/mixer_backend.h"
#include "platform/core/log.h"

namespace ps {
namespace {

// A PCM WAV file of `seconds` of silence, 16-bit, in memory.
std::vector<std::uint8_t> MakeWav(double seconds, int rate = 8000, int channels = 1) {
  // The fraction of a frame is cut off. At the default rate, 0.25 seconds give 2000 frames and,
  // with one 16-bit channel, 4000 data bytes.
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t dataBytes = frames * 2u * static_cast<std::uint32_t>(channels);
  std::vector<std::uint8_t> out;
  // Copies exactly four characters without the terminating zero, which is why "fmt " needs its
  // trailing space.
  auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  // WAV numbers are little-endian. Shifting out the low byte first gives that order on any host.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  text("RIFF");
  // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk and 8
  // for the data chunk's header, 36 in all, plus the samples.
  u32(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<std::uint32_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  // Bytes per second, followed by bytes per frame: 16000 and 2 for the default mono format.
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint32_t>(channels * 2));
  u16(16);
  text("data");
  u32(dataBytes);
  out.resize(out.size() + dataBytes, 0);
  return out;
}

std::shared_ptr<const AudioClip> Clip(double seconds) {
  AudioClipResult decoded = DecodeWav(MakeWav(seconds), "test");
  EXPECT_TRUE(decoded.ok()) << decoded.error;
  return std::make_shared<const AudioClip>(std::move(*decoded.value));
}

constexpr Micros kTenth = 100'000;

TEST(AudioClip, DecodesWavAndOggWithTheirLengths) {
  // Two channels make sure the length is counted in frames: counting single samples would give 2.0
  // seconds.
  const AudioClipResult wav = DecodeAudio(MakeWav(1.0, 11025, 2), "stereo.wav");
  ASSERT_TRUE(wav.ok()) << wav.error;
  EXPECT_EQ(wav.value->channels, 2);
  EXPECT_EQ(wav.value->sampleRate, 11025);
  EXPECT_DOUBLE_EQ(wav.value->lengthSeconds(), 1.0);

  // Without the variable, the sample file is looked up relative to the working directory, so the
  // test must then run from the source root.
  const std::string dir =
      std::getenv("PAWNSTRIDE_SOURCE_DIR") ? std::getenv("PAWNSTRIDE_SOURCE_DIR") : ".";
  const AudioClipResult ogg = LoadAudioFile(dir + "/tests/audio/data/tone_1s.ogg");
  ASSERT_TRUE(ogg.ok()) << ogg.error;
  EXPECT_EQ(ogg.value->channels, 1);
  EXPECT_EQ(ogg.value->sampleRate, 22050);
  EXPECT_NEAR(ogg.value->lengthSeconds(), 1.0, 1e-3);
}

TEST(AudioClip, BadInputGivesErrorValue) {
  std::vector<std::uint8_t> wav = MakeWav(0.5);
  std::vector<std::uint8_t> wrongFormat = wav;
  // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of the fmt chunk's
  // header come before it.
  wrongFormat[20] = 0x55;  // format tag nobody knows
  std::vector<std::uint8_t> oggHead{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<std::uint8_t>(500, 0x33)},
      {"truncated wav header", std::vector<std::uint8_t>(wav.begin(), wav.begin() + 30)},
      {"unknown wav format", wrongFormat},
      {"ogg page header only", oggHead},
  };
  for (const auto& c : cases) {
    const AudioClipResult result = DecodeAudio(c.bytes, c.name);
    EXPECT_FALSE(result.ok()) << c.name;
    // The caller's name has to appear in the error, so that a failing sound can be found from the
    // message alone.
    EXPECT_NE(result.error.find(c.name), std::string::npos) << result.error;
  }
  EXPECT_FALSE(LoadAudioFile("/nonexistent/sound.ogg").ok());
}

// The source is built on the backend, so the backend must be declared first; members are destroyed
// in reverse order, which removes the source before it.
class NullBackendTest : public testing::Test {
 protected:
  NullAudioBackend backend;
  AudioSource source{backend};
  std::shared_ptr<const AudioClip> second = Clip(1.0);

  // Advances in single tenths instead of one jump, so a sound that ends between two tenths is gone
  // at the next one.
  void Step(int tenths) {
    for (int i = 0; i < tenths; ++i) backend.Advance(kTenth);
  }
};

TEST_F(NullBackendTest, PlaysTracksTimeAndStopsAtTheEnd) {
  EXPECT_DOUBLE_EQ(second->lengthSeconds(), 1.0);
  source.SetClip(second);
  EXPECT_FALSE(source.isPlaying());
  source.Play();
  EXPECT_TRUE(source.isPlaying());
  Step(4);
  EXPECT_DOUBLE_EQ(source.time(), 0.4);
  Step(5);
  EXPECT_DOUBLE_EQ(source.time(), 0.9);
  EXPECT_TRUE(source.isPlaying());
  // The tenth step reaches the clip's end. The position goes back to zero instead of resting at
  // 1.0, and further steps leave it there.
  Step(1);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0.0);
  Step(3);
  EXPECT_EQ(source.time(), 0.0);
}

TEST_F(NullBackendTest, LoopWrapsPauseFreezesMuteRuns) {
  source.SetClip(second);
  source.SetLoop(true);
  source.Play();
  // 1.3 seconds into a looping clip of 1.0 is one wrap and 0.3.
  Step(13);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.3, 1e-9);

  source.Pause();
  Step(5);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.3, 1e-9);
  source.UnPause();
  Step(1);
  EXPECT_NEAR(source.time(), 0.4, 1e-9);

  // Muting only takes the effective volume to zero; the position still moves from 0.4 to 0.6.
  source.SetMute(true);
  Step(2);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.6, 1e-9);
  EXPECT_EQ(source.effectiveVolume(), 0.0f);

  source.SetMute(false);
  // The source's volume is capped at 1, so the result is 1.0 * 0.5. Without the cap it would be
  // 1.0.
  source.SetVolume(2.0f);
  backend.SetListenerVolume(0.5f);
  EXPECT_FLOAT_EQ(source.effectiveVolume(), 0.5f);

  source.Stop();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0.0);
}

TEST_F(NullBackendTest, OneShotsMixAndEndOnTheirOwn) {
  const auto short_ = Clip(0.25);
  source.SetClip(second);
  source.Play();
  source.PlayOneShot(short_, 0.5f);
  Step(1);
  // Starts at 0.1 and lasts until 1.1, while the short one started at 0.
  source.PlayOneShot(second);
  ASSERT_EQ(source.oneShots().size(), 2u);
  EXPECT_EQ(source.oneShots()[0].volumeScale, 0.5f);
  Step(2);
  EXPECT_EQ(source.oneShots().size(), 1u);  // the 0.25 s one ended at 0.3 s
  // Pausing holds one-shots as well: two seconds pass here, yet the remaining one, 0.2 seconds in,
  // does not end.
  source.Pause();
  Step(20);
  EXPECT_EQ(source.oneShots().size(), 1u);
  source.UnPause();
  Step(10);
  EXPECT_TRUE(source.oneShots().empty());
  EXPECT_FALSE(source.isPlaying());

  // A new clip stops the voice; a clip of no length never plays.
  source.Play();
  source.SetClip(std::make_shared<const AudioClip>());
  EXPECT_FALSE(source.isPlaying());
  source.Play();
  EXPECT_FALSE(source.isPlaying());
}

TEST(MixerBackend, PlaysOnTheDummyDevice) {
  // Must be set before the backend opens the audio device. The last argument replaces a driver
  // already chosen in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Log log;
  auto backend = MixerAudioBackend::Create(log);
  if (!backend) GTEST_SKIP() << "no audio device";
  {
    AudioSource source(*backend);
    source.SetClip(Clip(1.0));
    source.Play();
    source.PlayOneShot(Clip(0.2), 0.5f);
    // One channel for the clip and one for the one-shot. The 0.3 seconds that follow outlast only
    // the 0.2 second one-shot.
    EXPECT_EQ(backend->busyChannels(), 2);
    backend->Advance(300'000);
    EXPECT_EQ(backend->busyChannels(), 1);
    source.Pause();
    source.UnPause();
    source.SetVolume(0.3f);
    EXPECT_NEAR(source.time(), 0.3, 1e-9);
  }
  // The source left its scope while its clip was still playing, so its destruction must have freed
  // the channel.
  EXPECT_EQ(backend->busyChannels(), 0);
  // The backend uses SDL, so it goes before SDL is shut down.
  backend.reset();
  SDL_Quit();
}

}  // namespace
}  // namespace ps
