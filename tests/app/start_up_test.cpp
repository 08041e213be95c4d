// The start-up flow on the manual clock: the boot scene, the splash, the
// saved-form offer, leaving and quitting, with the app's real main scene.

#include <gtest/gtest.h>

#include "app/main_scene.h"
#include "app/script.h"
#include "match/board/game.h"
#include "match/shell/special_class.h"
#include "match/shell/start_up.h"
#include "platform/scene/object.h"
#include "session/chat/chat_manager.h"
#include "session/voice/voice_chat_manager.h"
#include "tests/support/world.h"

namespace pawnstride::test {
namespace {

// Active reports this popup as shown only when LobbyCanvas above it is active too, because it asks
// for the state in the hierarchy.
constexpr const char* kSavedForm = "LobbyCanvas/RegistrationDataFillPopup";

// Registers both scene builders on a manual-clock world, seeds the settings and loads the boot
// scene before the first step. The fixture never loads the main scene itself, so mainBuilds counts
// only loads that the running app asked for.
struct StartUp {
  StartUp() {
    ps::Device& d = world.device();
    d.RegisterScene(std::string(kBootSceneName), app::BuildBootScene);
    // The builder captures this, so a StartUp has to stay where it was constructed. Resetting
    // mainStartedAt on each build lets Run note the first frame again after a reload.
    d.RegisterScene(std::string(kMainSceneName), [this](ps::Device& dev) {
      ++mainBuilds;
      app::GameSceneOptions options;
      options.videoBackend = ps::VideoBackendKind::Headless;
      app::BuildMainScene(dev, options);
      mainStartedAt = -1;
    });
    // A form saved at an earlier start: the lobby offers it.
    d.settings().SetInt("isInitialData", 1);
    d.settings().SetString("SavedRegFillData",
                           R"({"userName":"Ann","userEmail":"ann@example.org","userAge":null,)"
                           R"("userDivision":"North"})");
    // Takes effect at once, without a step: the first test reads the boot scene's name before it
    // runs any frame.
    d.LoadSceneNow(kBootSceneName);
  }
  ps::Device& device() { return world.device(); }
  // A path that is not found counts as inactive, so a mistyped path would satisfy EXPECT_FALSE.
  // Pair such a check with an EXPECT_TRUE on the same path, as the tests here do.
  bool Active(const char* path) {
    ps::GameObject* o = app::FindByPath(device(), path);
    return o && o->activeInHierarchy();
  }
  // Steps frames of `frame` seconds until `seconds` more have passed,
  // noting when the main scene's first frame runs (the one after its load).
  void Run(double seconds, double frame = 0.02) {
    // The small slack stops a rounding error in the summed time from adding a frame: 0.04 at 0.02
    // per frame is two steps, not three. A span that is no multiple of the frame runs over by less
    // than one frame.
    const double end = world.time().time() + seconds - 1e-9;
    while (world.time().time() < end) {
      world.Step(frame);
      // The scene is already active when the step that loaded it returns, so its first frame is
      // the next one. If that step ends at 0.02, the start is noted as 0.04.
      if (mainStartedAt < 0 && device().activeScene()->name() == kMainSceneName)
        mainStartedAt = world.time().time() + frame;
    }
  }
  Game* BoardGame() {
    ps::GameObject* board = app::FindByPath(device(), "MyLudoCanvas");
    return board ? board->GetComponent<Game>() : nullptr;
  }

  ps::test::World world;
  int mainBuilds = 0;
  double mainStartedAt = -1;
};

TEST(StartUp, BootLoadsTheMainSceneOnceWhileFixedStepsKeepComing) {
  StartUp s;
  EXPECT_EQ(s.device().activeScene()->name(), kBootSceneName);
  EXPECT_EQ(s.device().activeScene()->buildIndex(), kBootSceneIndex);
  // Long frames: several fixed steps in the frame that asks for the load.
  s.Run(3.0, 0.1);
  // Counts builder calls, since a second load would leave the same scene active and go unnoticed
  // by the name check.
  EXPECT_EQ(s.mainBuilds, 1);
  EXPECT_EQ(s.device().activeScene()->name(), kMainSceneName);
  EXPECT_EQ(s.device().activeScene()->buildIndex(), kMainSceneIndex);
}

TEST(StartUp, SplashShowsFourSecondsThenRegistrationAndTheOfferHalfASecondLater) {
  StartUp s;
  s.Run(0.04);  // the boot frame and the main scene's first frame
  ASSERT_GE(s.mainStartedAt, 0);
  const double start = s.mainStartedAt;
  EXPECT_TRUE(s.Active("SplashCanvas"));
  EXPECT_FALSE(s.Active("LobbyCanvas"));
  // Runs up to one frame before the four-second mark, whatever time has already gone by. With a
  // start at 0.04 this stops at 4.02, and the single frame after it reaches 4.04.
  s.Run(start + 4.0 - 0.02 - s.world.time().time());
  EXPECT_TRUE(s.Active("SplashCanvas")) << "at " << s.world.time().time();
  s.Run(0.02);
  EXPECT_FALSE(s.Active("SplashCanvas")) << "at " << s.world.time().time();
  EXPECT_TRUE(s.Active("LobbyCanvas"));
  const double shown = s.world.time().time();
  EXPECT_NEAR(shown - start, 4.0, 1e-6);
  // 24 frames of 0.02 end just short of the half second; the next frame completes it.
  s.Run(0.48);
  EXPECT_FALSE(s.Active(kSavedForm));
  s.Run(0.02);
  EXPECT_TRUE(s.Active(kSavedForm)) << "at " << s.world.time().time() - shown << " s";
}

TEST(StartUp, TheVoiceScreensShowThreeSecondsAfterStartAndBothChatsHaveANotifySound) {
  StartUp s;
  s.Run(0.04);
  ASSERT_GE(s.mainStartedAt, 0);
  const double start = s.mainStartedAt;
  EXPECT_FALSE(s.Active("VoiceCanvas"));
  // Stops at 2.98 seconds after the start. The two frames that follow lead to 3.02, which leaves
  // one frame of slack past the mark.
  s.Run(start + 3.0 - 0.02 - s.world.time().time());
  EXPECT_FALSE(s.Active("VoiceCanvas")) << "at " << s.world.time().time() - start;
  s.Run(0.04);
  EXPECT_TRUE(s.Active("VoiceCanvas")) << "at " << s.world.time().time() - start;

  ChatManager* chat = s.device().Instance<ChatManager>();
  VoiceChatManager* voice = VoiceChatManager::Instance(s.device());
  ASSERT_TRUE(chat && voice);
  ASSERT_TRUE(chat->notifySound);
  EXPECT_GT(chat->notifySound->frames(), 0);
  // Compares the handles, so both managers must share one clip; two clips with equal content would
  // fail.
  EXPECT_EQ(voice->notifySound, chat->notifySound);
  EXPECT_TRUE(chat->gameObject().GetComponent<ps::SoundSource>());
}

TEST(StartUp, LeavingReloadsTheMainSceneWithItsSplashAndQuittingEnds) {
  StartUp s;
  // Covers the four-second splash and the half second before the offer, with some time to spare.
  s.Run(5.0);
  ASSERT_TRUE(s.Active("LobbyCanvas"));
  // The session-end board's buttons run on the board's Game.
  app::FindByPath(s.device(), "LobbyCanvas")->SetActive(false);
  Game* game = s.BoardGame();
  ASSERT_NE(game, nullptr);
  game->gameObject().SetActive(true);
  game->GoBackToRegistration();
  // Five frames are enough for the reload and far too few for the new splash to end.
  s.Run(0.1);
  EXPECT_EQ(s.mainBuilds, 2);
  EXPECT_EQ(s.device().activeScene()->name(), kMainSceneName);
  EXPECT_TRUE(s.Active("SplashCanvas"));
  EXPECT_FALSE(s.Active("LobbyCanvas"));
  // Brings the time since leaving to 4.7 seconds, past both the splash and the offer's delay.
  s.Run(4.6);
  EXPECT_TRUE(s.Active("LobbyCanvas"));
  EXPECT_TRUE(s.Active(kSavedForm)) << "offered again after the reload";

  // The reload built a new scene, so the Game fetched earlier must not be used any more.
  game = s.BoardGame();
  ASSERT_NE(game, nullptr);
  game->gameObject().SetActive(true);
  EXPECT_FALSE(s.world.loop().quitRequested());
  game->QuitApplicationBtnClick();
  s.Run(0.1);
  EXPECT_TRUE(s.world.loop().quitRequested());
  EXPECT_EQ(s.mainBuilds, 2) << "quitting loads nothing";
}

TEST(SpecialCharacters, KeepOnlyAsciiLettersDigitsDotsAndUnderscores) {
  // The filter works on bytes, so every byte of a multi-byte UTF-8 character is dropped. The
  // literal with the accented letter is split because the "a" after \x87 is itself a hex digit and
  // would be read as part of the escape.
  const struct {
    std::optional<std::string> in;
    std::string out;
  } cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"Room7_ab.c", "Room7_ab.c"},
      {"Room 7_a-b.c", "Room7_ab.c"},
      {"\xC3\x87"
       "ay 12",
       "ay12"},  // an accented capital C
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85_1", "_1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpecialClass::RemoveSpecialCharacters(c.in), c.out) << c.in.value_or("(missing)");
}

}  // namespace
}  // namespace pawnstride::test
