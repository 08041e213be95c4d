#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/sdl/mixer_backend.h"
#include "platform/sound/sound.h"
#include "platform/sound/video_sound.h"
#include "platform/video/generated_assets.h"
#include "tests/support/world.h"

namespace ps {
namespace {

std::shared_ptr<const AudioClip> OneSecond() {
  auto clip = std::make_shared<AudioClip>();
  clip->sampleRate = 1000;
  clip->channels = 1;
  clip->samples.assign(1000, 0);
  return clip;
}

TEST(SoundSource, PlaysOnLogicalTimeAndFallsSilentWhenSwitchedOff) {
  test::World world;
  auto* obj = world.device().CreateObject("Speaker");
  auto* s = obj->AddComponent<SoundSource>();
  s->SetClip(OneSecond());
  s->Play();
  world.RunFor(0.5, 0.1);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.5, 1e-9);
  world.RunFor(0.6, 0.1);
  EXPECT_FALSE(s->isPlaying());  // ended with its clip

  s->SetLoop(true);
  s->Play();
  s->SetEnabled(false);
  EXPECT_FALSE(s->isPlaying());
  s->Play();  // a disabled source stays silent
  EXPECT_FALSE(s->isPlaying());
  s->SetEnabled(true);
  s->Play();
  obj->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
}

TEST(SoundSource, InactiveObjectKeepsItsSettingsUntilFirstActivation) {
  test::World world;
  auto* obj = world.device().CreateObject("Speaker");
  obj->SetActive(false);
  auto* s = obj->AddComponent<SoundSource>();
  s->SetClip(OneSecond());
  s->SetVolume(2.0f);
  s->playOnAwake = true;
  EXPECT_EQ(s->source(), nullptr);
  EXPECT_EQ(s->volume(), 1.0f);  // clamped
  obj->SetActive(true);
  ASSERT_NE(s->source(), nullptr);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->source()->clip(), s->clip());
}

// A device opening on its own thread: the first sound source waits for it
// and plays on it, at the listener volume set before; an opening that fails
// (no such driver) is logged and leaves the silent backend playing on.
TEST(DeviceAudio, SoundsWaitForADeviceStillOpeningAndAFailedOneLeavesSilence) {
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "a device that opens" : "no such driver");
    setenv("SDL_AUDIODRIVER", opens ? "dummy" : "no-such-driver", 1);
    {
      test::World world;
      DeviceAudio& audio = DeviceAudio::Of(world.device());
      audio.backend().SetListenerVolume(0.5f);
      audio.UseBackend(MixerAudioBackend::Open(world.device().log()));
      auto* s = world.device().CreateObject("Speaker")->AddComponent<SoundSource>();
      auto* mixer = dynamic_cast<MixerAudioBackend*>(&audio.backend());
      if (opens && !mixer) GTEST_SKIP() << "no dummy audio device";
      EXPECT_EQ(mixer != nullptr, opens);
      EXPECT_EQ(audio.backend().listenerVolume(), 0.5f);
      EXPECT_EQ(world.logOf().Contains("audio start failed"), !opens);
      s->SetClip(OneSecond());
      s->Play();
      world.RunFor(0.5, 0.1);
      EXPECT_TRUE(s->isPlaying());
      if (mixer) {
        EXPECT_EQ(mixer->busyChannels(), 1);
      }
    }
    SDL_Quit();
  }
}

// A video's sound follows its player: the decoded track, playing and paused
// with it, at its time after a rewind, silent while the player is muted,
// stopped once it has finished.
TEST(VideoSound, FollowsThePlayersTrackTimeStateAndMuteFlag) {
  Log log;
  VideoPlayer player(VideoBackendKind::Headless, log);
  ASSERT_TRUE(player.Open(GeneratedTutorialClipPath()).ok());
  NullAudioBackend backend;
  VideoSound sound(backend);
  const AudioSource& source = sound.source();
  auto step = [&](double seconds) {
    player.Advance(ToMicros(seconds));
    backend.Advance(ToMicros(seconds));
    sound.Follow(player);
  };

  sound.Follow(player);
  ASSERT_EQ(source.clip(), player.audioTrack());
  EXPECT_FALSE(source.isPlaying());
  player.Play();
  for (int i = 0; i < 30; ++i) step(1.0 / 30.0);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), player.currentSeconds(), 0.01);
  EXPECT_GT(source.effectiveVolume(), 0.0f);

  player.SetMuted(true);
  step(0.1);
  EXPECT_TRUE(source.isPlaying());  // time runs on, silently
  EXPECT_EQ(source.effectiveVolume(), 0.0f);
  player.SetMuted(false);
  player.Pause();
  step(0.5);
  EXPECT_TRUE(source.isPaused());
  EXPECT_NEAR(source.time(), player.currentSeconds(), 0.01);
  player.Rewind();
  player.Play();
  step(0.2);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.2, 0.01);
  EXPECT_GT(source.effectiveVolume(), 0.0f);

  for (int i = 0; i < 40 && !player.isFinished(); ++i) step(0.1);
  ASSERT_TRUE(player.isFinished());
  EXPECT_FALSE(source.isPlaying());
  player.Close();
  sound.Follow(player);
  EXPECT_EQ(source.clip(), nullptr);
}

}  // namespace
}  // namespace ps
