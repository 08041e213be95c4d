/*
 * Drives the sound manager on a simulated device: the stored music switch, ducking during voice
 * chat, the routing of tracks and one-shots, and the rule of one manager per device. Stored
 * settings have to be written before Build, because Build steps the first frame and the manager
 * applies them there. Most tests use silent clips of known length, so playback ends on stepped
 * time and no sound file is needed; the last test loads the default clips instead.
 */
#include <gtest/gtest.h>

#include "match/audio/sfx_manager.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

// Silent mono clip at 1000 samples a second, so one sample is a millisecond: 0.3 seconds gives 300
// samples.
std::shared_ptr<const ps::AudioClip> Clip(const char* name, double seconds) {
  auto clip = std::make_shared<ps::AudioClip>();
  clip->name = name;
  clip->sampleRate = 1000;
  clip->channels = 1;
  clip->samples.assign(static_cast<std::size_t>(seconds * 1000), 0);
  return clip;
}

class AudioManager : public ::testing::Test {
 protected:
  // Builds the manager's object as the scene would; Start runs on the first frame.
  void Build(ps::test::World& w) {
    auto* holder = d.CreateObject("SFXManager");
    sfx = holder->AddComponent<SFXManager>();
    bg = holder->AddComponent<ps::SoundSource>();
    voices = holder->AddComponent<ps::SoundSource>();
    buttons = holder->AddComponent<ps::SoundSource>();
    // Not assigned to any field of the manager, so it can only be found by a search of the scene.
    // Its volume of 0.5 differs from the full volume of 1, which lets a test tell a restored value
    // from a reset one.
    other = d.CreateObject("Board")->AddComponent<ps::SoundSource>();
    other->SetVolume(0.5f);
    sfx->bgAudioSource = bg;
    sfx->voicesAudioSource = voices;
    sfx->btnsAudioSource = buttons;
    sfx->quizbgSFX = Clip("quizbg", 2);
    sfx->bonusbgSFX = Clip("bonusbg", 2);
    sfx->scanSFX = Clip("scan", 0.3);
    sfx->correctAnsSFX = Clip("correct", 0.3);
    w.Step(0.01);
  }
  ps::test::World world;
  // Bound to `world`, so it must be declared after it, and Build must be given that same world.
  ps::Device& d = world.device();
  SFXManager* sfx = nullptr;
  ps::SoundSource *bg = nullptr, *voices = nullptr, *buttons = nullptr, *other = nullptr;
};

// With no stored settings the start counts as the first one and writes both keys.
TEST_F(AudioManager, FirstStartSwitchesMusicOnAndPlaysTheQuizTrack) {
  Build(world);
  EXPECT_EQ(d.settings().GetInt("PlayedFirstTime"), 1);
  EXPECT_EQ(d.settings().GetInt("CanPlayBG"), 1);
  EXPECT_TRUE(bg->isPlaying());
  EXPECT_EQ(bg->clip()->name, "quizbg");
  EXPECT_FALSE(bg->mute());
  EXPECT_EQ(bg->volume(), 1.0f);
}

TEST_F(AudioManager, StoredMusicOffStartsMutedAndTheButtonTurnsItOn) {
  // Marks the first start as done; otherwise the start would switch the music on and the stored 0
  // would not be tested.
  d.settings().SetInt("PlayedFirstTime", 1);
  d.settings().SetInt("CanPlayBG", 0);
  Build(world);
  // The track runs while muted, so the button only has to lift the mute.
  EXPECT_TRUE(bg->isPlaying());
  EXPECT_TRUE(bg->mute());
  sfx->ChangeBGPlayStatus();
  EXPECT_EQ(d.settings().GetInt("CanPlayBG"), 1);
  EXPECT_FALSE(bg->mute());
  sfx->ChangeBGPlayStatus();
  EXPECT_EQ(d.settings().GetInt("CanPlayBG"), 0);
  EXPECT_TRUE(bg->mute());
}

TEST_F(AudioManager, VoiceChatDucksListedSourcesAndMayRestoreMusic) {
  d.settings().SetInt("PlayedFirstTime", 1);
  d.settings().SetInt("CanPlayBG", 0);  // the player switched music off
  Build(world);
  ASSERT_EQ(sfx->audioSourcesToMuteOnVoiceChat.size(), 3u);  // voices, buttons, board

  // False means voice chat begins. Voices are muted, while the board's source is only lowered,
  // from 0.5 to 0.1, and must come back to 0.5 and not to 1.
  d.broker().Publish(BackgroundMusicState{false});
  EXPECT_TRUE(bg->mute());
  EXPECT_TRUE(voices->mute());
  EXPECT_FLOAT_EQ(other->volume(), 0.1f);
  EXPECT_TRUE(world.logOf().Contains(ps::LogLevel::Error, "ChangeBackgroundMusicOnOff False"));

  d.broker().Publish(BackgroundMusicState{true});
  EXPECT_FLOAT_EQ(other->volume(), 0.5f);
  EXPECT_FALSE(voices->mute());
  EXPECT_TRUE(bg->mute());  // the player's "music off" holds
  // Switches the music on, so the next off and on round has to end unmuted, unlike the one before.
  sfx->ChangeBGPlayStatus();
  d.broker().Publish(BackgroundMusicState{false});
  d.broker().Publish(BackgroundMusicState{true});
  EXPECT_FALSE(bg->mute());

  sfx->SetEnabled(false);  // listens only while enabled
  d.broker().Publish(BackgroundMusicState{false});
  EXPECT_FLOAT_EQ(other->volume(), 0.5f);
}

TEST_F(AudioManager, TracksAndOneShots) {
  Build(world);
  sfx->PlayBGSFX(SFXManager::SoundTrack::BonusGameBG);
  EXPECT_EQ(bg->clip()->name, "bonusbg");
  // The volume belongs to the track: the bonus track lowers it and the quiz track must set it back
  // to full.
  EXPECT_FLOAT_EQ(bg->volume(), 0.08f);
  sfx->PlayBGSFX(SFXManager::SoundTrack::QuizBG);
  EXPECT_FLOAT_EQ(bg->volume(), 1.0f);

  // The quiz track has a clip but is no one-shot, so it must not sound here either.
  sfx->PlayOneShotSound(SFXManager::SoundTrack::QuizBG);
  sfx->PlayOneShotSound(SFXManager::SoundTrack::WrongAns);  // no clip in this scene
  EXPECT_TRUE(buttons->source()->oneShots().empty());
  sfx->PlayOneShotSound(SFXManager::SoundTrack::ImageScan);
  EXPECT_EQ(buttons->source()->oneShots().size(), 1u);
  // The second argument sends the sound to the music source instead of the buttons' source.
  sfx->PlayOneShotSound(SFXManager::SoundTrack::CorrectAns, true);
  EXPECT_EQ(bg->source()->oneShots().size(), 1u);
  // Half a second outlasts the 0.3 second one-shots but not the 2 second track, so the music still
  // playing does not depend on looping.
  world.RunFor(0.5, 0.05);  // the one-shots end on logical time
  EXPECT_TRUE(buttons->source()->oneShots().empty());
  EXPECT_TRUE(bg->isPlaying());

  sfx->StopAudio();
  EXPECT_FALSE(bg->isPlaying());
  EXPECT_EQ(bg->clip(), nullptr);
}

TEST_F(AudioManager, SourceSwitchAndSecondManager) {
  Build(world);
  sfx->BgMusicAudioSourceActivationBtn();  // absent -> 1, then flipped to 0
  EXPECT_EQ(d.settings().GetInt("BgMusicAudioSourceActive"), 0);
  EXPECT_FALSE(bg->enabled());
  sfx->BgMusicAudioSourceActivationBtn();
  EXPECT_EQ(d.settings().GetInt("BgMusicAudioSourceActive"), 1);
  EXPECT_TRUE(bg->enabled());

  // The stored switch is applied at the next start.
  {
    // A separate world brings its own settings, so the value stored above does not carry over.
    // Only the music source is assigned, so this start also runs without clips and the other
    // sources.
    ps::test::World again;
    again.device().settings().SetInt("BgMusicAudioSourceActive", 0);
    auto* holder = again.device().CreateObject("SFXManager");
    auto* other_sfx = holder->AddComponent<SFXManager>();
    auto* other_bg = holder->AddComponent<ps::SoundSource>();
    other_sfx->bgAudioSource = other_bg;
    again.Step(0.01);
    EXPECT_FALSE(other_bg->enabled());
  }

  // The reference turns false once its object is destroyed, where a plain pointer would dangle.
  // The later manager has to go and the first stays the device's instance.
  ps::Ref<ps::GameObject> second(d.CreateObject("SFXManager2"));
  second->AddComponent<SFXManager>();
  world.Step(0.01);
  EXPECT_FALSE(second);
  EXPECT_EQ(d.Instance<SFXManager>(), sfx);
}

TEST(AudioManagerClips, BuildTimeSoundsLoad) {
  ps::test::World world;
  // No frame is stepped, so the clips come from the direct call below and not from Start.
  auto* sfx = world.device().CreateObject("SFXManager")->AddComponent<SFXManager>();
  sfx->LoadDefaultClips();
  ASSERT_NE(sfx->quizbgSFX, nullptr);
  EXPECT_NEAR(sfx->quizbgSFX->lengthSeconds(), 2.0, 0.01);
  EXPECT_NE(sfx->registerBtnSFX, nullptr);
  // Covers the clips that are not checked one by one above.
  EXPECT_FALSE(world.logOf().Contains("not loaded"));
}

}  // namespace
}  // namespace pawnstride
