// The composed game as a player meets it: the audio, the built-in question
// set, the stored campaign pictures, the update check's retry, consent, the
// voices download, the data folder and the stored catalogue, each on the
// scenes the executable builds.

#include <gtest/gtest.h>

#include "match/audio/sfx_manager.h"
#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "platform/ui/graphic.h"
#include "tests/app/composed_game.h"

namespace pawnstride::test {
namespace {

TEST(ComposedAudio, TheMainSceneHasTheAudioManagerAndTheQuizMusicPlaysAfterTheSplash) {
  GameHosts hosts("audio");
  ComposedGame game(hosts, "audio");
  ASSERT_TRUE(game.ReadyToPlay());
  SFXManager* sfx = game.device().Instance<SFXManager>();
  ASSERT_NE(sfx, nullptr) << "no audio manager in the main scene";
  ps::SoundSource* music = sfx->bgAudioSource.get();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->clip(), sfx->quizbgSFX);
  ASSERT_TRUE(music->clip());
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(music->mute()) << "the first start switches music on";
  EXPECT_EQ(game.device().settings().GetInt("CanPlayBG"), 1);
  for (const auto& clip : {sfx->scanSFX, sfx->correctAnsSFX, sfx->wrongAnsSFX, sfx->registerBtnSFX,
                           sfx->defaultBtnSFX, sfx->multiplierSFX})
    EXPECT_TRUE(clip);
  EXPECT_TRUE(sfx->btnsAudioSource);

  // The form's music button switches the music source, and shows it.
  const char* button = "LobbyCanvas/CreateJoinRoomScreen/MusicButton";
  ASSERT_TRUE(game.Active(button));
  game.Screenshot("composed_lobby_en.png");
  ASSERT_TRUE(game.Tap(button));
  EXPECT_FALSE(music->enabled());
  EXPECT_EQ(game.device().settings().GetInt("BgMusicAudioSourceActive", 1), 0);
  auto* picture = game.Find(button)->GetComponent<ps::ui::Image>();
  ASSERT_TRUE(picture->sprite && sfx->musicOffSprite);
  EXPECT_EQ(picture->sprite->texture(), sfx->musicOffSprite->texture());
  ASSERT_TRUE(game.Tap(button));
  EXPECT_TRUE(music->enabled());
  EXPECT_EQ(picture->sprite->texture(), sfx->musicOnSprite->texture());

  // The voice chat's signal, on the bus it publishes to, ducks the music
  // and the spoken feedback, and lets them back.
  ps::SoundSource* voices = sfx->voicesAudioSource.get();
  ASSERT_NE(voices, nullptr);
  game.device().broker().Publish(BackgroundMusicState{false});
  EXPECT_TRUE(music->mute());
  EXPECT_TRUE(voices->mute());
  EXPECT_TRUE(game.Logged("ChangeBackgroundMusicOnOff False"));
  game.device().broker().Publish(BackgroundMusicState{true});
  EXPECT_FALSE(music->mute());
  EXPECT_FALSE(voices->mute());
}

}  // namespace
}  // namespace pawnstride::test
