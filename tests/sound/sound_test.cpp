#include <gtest/gtest.h>

#include "platform/sound/sound.h"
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

}  // namespace
}  // namespace ps
