/*
 * Builds the tutorial panel on a device with a headless video backend, starts clips by bus
 * message, button or direct call, and moves a manual clock past their end. When a clip ends,
 * CheckUpdateVideo reports it through the device's TutorialRegistration instance, which leads to
 * the TutorialMngr that closes the panel; without that instance the panel stays open. The panel
 * must have run one frame before a bus request reaches it. The last test drives CheckUpdateVideo
 * alone, to pin which paths may be played.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "match/bus/rx_msg.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/video/generated_assets.h"
#include "quiz/tutorial/check_update_video.h"
#include "quiz/tutorial/media_player.h"
#include "quiz/tutorial/tutorial_mngr.h"
#include "quiz/tutorial/tutorial_panel.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

// The committed clip lasts 1 s.
const fs::path kClip = PAWNSTRIDE_TUTORIAL_TEST_CLIP;

// Makes itself the device's TutorialRegistration on Awake, which is how an ended clip finds the
// panel to close. The tests that leave it out show what happens with no such instance.
class FakeRegistration : public TutorialRegistration {
 public:
  void Awake() override { device().SetInstance<TutorialRegistration>(this); }
};

// A device with a scratch data folder holding the clip as "Videos/clip.mp4",
// on the world's manual clock; frames of 0.05 s.
class TutorialTest : public testing::Test {
 protected:
  TutorialTest() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterised tests contain slashes, which would turn the folder name into a nested
    // path.
    std::replace(name.begin(), name.end(), '/', '_');
    scratch = fs::temp_directory_path() / ("pawnstride_tutorial_" + name);
    // Clears what an aborted run may have left; copy_file below throws when its target already
    // exists.
    fs::remove_all(scratch);
    fs::create_directories(scratch / "data" / "Videos");
    data = scratch / "data";
    fs::copy_file(kClip, data / "Videos" / "clip.mp4");
    // The device takes its time from the world's loop, so clips advance only when a test calls
    // Run.
    device = std::make_unique<ps::Device>(world.loop().time(),
                                          ps::DeviceOptions{"tutorial", data.string(), 1});
    device->log().AddSink(log);
    world.loop().Add(*device);
    canvas = ps::ui::CreateUiObject(*device, "Canvas");
    canvas->AddComponent<ps::ui::Canvas>();
  }
  ~TutorialTest() override {
    // The order matters: the loop was given a reference to the device, so it has to let go before
    // the device is freed. The folder goes last, when no player can still have a clip open in it.
    world.loop().Remove(*device);
    device.reset();
    fs::remove_all(scratch);
  }

  void Run(double seconds) { world.RunFor(seconds, 0.05); }
  TutorialMngr* Panel(const std::string& videoPath) {
    TutorialMngr* m =
        BuildTutorialPanel(*device, canvas, {videoPath, ps::VideoBackendKind::Headless});
    Run(0.05);  // Start: the panel subscribes
    return m;
  }
  // The panel reference is filled in after the component exists, so call this before a clip can
  // reach its end.
  FakeRegistration* Registration(TutorialMngr* panel) {
    auto* r = device->CreateObject("RegistrationMngr")->AddComponent<FakeRegistration>();
    r->tutorialMngrRef = ps::Ref<TutorialMngr>(panel);
    return r;
  }
  // The panel reacts before Publish returns: the tests check it right after this call, without a
  // frame in between.
  void RequestTutorial() {
    RXMsg::Publish(*device, RXMsg::Create(MSG_ID::REQUEST_TO_PLAY_TUTORIAL_VIDEO_ON_CLIENT));
  }
  // A reference that tests false counts as hidden. activeSelf is the object's own flag and ignores
  // its parents, so true does not prove that the object is visible on screen.
  static bool Shown(const ps::Ref<ps::GameObject>& o) { return o && o->activeSelf(); }

  ps::test::World world;
  fs::path scratch;
  fs::path data;
  std::unique_ptr<ps::Device> device;
  // Shared with the device, so a test can read what was logged. The initialiser runs before the
  // constructor body, which hands the sink to the device.
  std::shared_ptr<ps::CaptureSink> log = std::make_shared<ps::CaptureSink>();
  ps::GameObject* canvas = nullptr;
};

TEST_F(TutorialTest, BusRequestPlaysTheTutorialMutedAndTheEndClosesThePanel) {
  TutorialMngr* m = Panel("Videos/clip.mp4");
  Registration(m);
  MediaPlayer* player = m->tutorialMediaPlayer.get();
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));

  RequestTutorial();
  EXPECT_TRUE(log->Contains("--------------- Showing Tutorial Video ---------------"));
  EXPECT_TRUE(Shown(m->tutorialVideoHolder));
  EXPECT_TRUE(Shown(m->gameTutorialVideo));
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(player->muted());
  EXPECT_TRUE(Shown(m->volumeMuteBtn));
  EXPECT_FALSE(Shown(m->volumeUnmuteBtn));
  // The media controls stay hidden for the first half second of playback: not yet there at 0.45 s,
  // shown at 0.5 s.
  Run(0.45);
  EXPECT_FALSE(Shown(m->mediaGUIObj));
  Run(0.05);
  EXPECT_TRUE(Shown(m->mediaGUIObj));

  Run(0.45);  // 0.95 s of the clip
  EXPECT_TRUE(Shown(m->tutorialVideoHolder));
  // 0.95 + 0.1 = 1.05 s, just past the end of the 1 s clip. The frame that sees the end also hides
  // the panel and rewinds the player to 0.
  Run(0.1);
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));
  EXPECT_FALSE(Shown(m->gameTutorialVideo));
  EXPECT_FALSE(Shown(m->mediaGUIObj));
  EXPECT_FALSE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->currentSeconds(), 0.0);

  // The next request plays it again, and its end closes the panel again.
  RequestTutorial();
  EXPECT_TRUE(player->isPlaying());
  Run(1.1);
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));
}

TEST_F(TutorialTest, SoundButtonsSwapAndSetTheMuteFlag) {
  TutorialMngr* m = Panel("Videos/clip.mp4");
  RequestTutorial();
  Run(0.5);
  MediaPlayer* player = m->tutorialMediaPlayer.get();
  // volumeMuteBtn is the button on show while the sound is off, so clicking it turns the sound on
  // and brings up volumeUnmuteBtn, which turns it off again.
  ASSERT_TRUE(m->volumeMuteBtn->GetComponent<ps::ui::Button>()->Click());
  EXPECT_FALSE(player->muted());
  EXPECT_FALSE(Shown(m->volumeMuteBtn));
  EXPECT_TRUE(Shown(m->volumeUnmuteBtn));
  ASSERT_TRUE(m->volumeUnmuteBtn->GetComponent<ps::ui::Button>()->Click());
  EXPECT_TRUE(player->muted());
  EXPECT_TRUE(Shown(m->volumeMuteBtn));
  EXPECT_FALSE(Shown(m->volumeUnmuteBtn));

  // Unmuted by hand, the next game tutorial starts muted again.
  m->TutorialSoundBtnClick(true);
  m->ShowVideoTutorial();
  EXPECT_TRUE(player->muted());
  EXPECT_TRUE(Shown(m->volumeMuteBtn));
}

// A player that stays active while the panel closes, so only a new playback
// re-arms its end report.
TEST_F(TutorialTest, EachPlaybackIsReportedOnceAndTheNextOneIsReportedAgain) {
  TutorialMngr* m = Panel("Videos/clip.mp4");
  Registration(m);
  ps::GameObject* standalone = device->CreateObject("tutorialMediaPlayer");
  auto* player = standalone->AddComponent<MediaPlayer>(ps::VideoBackendKind::Headless);
  player->videoPath = "Videos/clip.mp4";
  auto* check = standalone->AddComponent<CheckUpdateVideo>();
  check->isTutorialVideo = true;
  // Puts this player in place of the panel's own before the request, so that the manager starts it
  // and its checker reports the end.
  m->tutorialMediaPlayer = ps::Ref<MediaPlayer>(player);

  RequestTutorial();
  Run(1.1);
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));
  // Down once the end has been reported; while it stays down, a further end of the same playback
  // is ignored.
  EXPECT_FALSE(check->endVideoOnce);

  // The same playback running to its end again is not reported again.
  m->tutorialVideoHolder->SetActive(true);
  // Goes straight to the inner player, past MediaPlayer, so this run does not count as a new
  // playback.
  player->player().Play();
  Run(1.1);
  EXPECT_TRUE(player->isFinished());
  EXPECT_TRUE(Shown(m->tutorialVideoHolder));

  m->ShowVideoTutorial();
  Run(1.1);
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));
  // The clip ran three times, but the direct Play on the inner player is not counted.
  EXPECT_EQ(player->playbackCount(), 2);
}

TEST_F(TutorialTest, WithoutARegistrationManagerThePanelStaysOpen) {
  TutorialMngr* m = Panel("Videos/clip.mp4");
  RequestTutorial();
  Run(1.5);
  EXPECT_TRUE(m->tutorialMediaPlayer->isFinished());
  EXPECT_TRUE(Shown(m->tutorialVideoHolder));
  // The flag is down after an end that closed nothing, just as after one that closed the panel.
  EXPECT_FALSE(m->gameTutorialVideo->GetComponent<CheckUpdateVideo>()->endVideoOnce);
}

TEST_F(TutorialTest, ATutorialThatCannotBePlayedClosesThePanelAtOnce) {
  // The clip itself is valid and plays in other tests; it is refused here only for where it lies.
  TutorialMngr* m = Panel(kClip.string());  // outside the data folder and the assets
  RequestTutorial();
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));
  EXPECT_FALSE(m->tutorialMediaPlayer->isOpen());
  EXPECT_TRUE(log->Contains(ps::LogLevel::Error, "cannot be played"));
  // Runs past the half second after which the controls would appear, to show that the refused
  // start left nothing pending.
  Run(1.0);
  EXPECT_FALSE(Shown(m->mediaGUIObj));
}

TEST_F(TutorialTest, RoundTutorialShowsThePanelAndCloseAllHidesIt) {
  TutorialMngr* m = Panel("");
  m->ShowVideoRoundTutorial();
  EXPECT_TRUE(log->Contains("--------------- Showing Tutorial Round Video ---------------"));
  // The round tutorial opens the holder alone and leaves the game tutorial's video object hidden.
  EXPECT_TRUE(Shown(m->tutorialVideoHolder));
  EXPECT_FALSE(Shown(m->gameTutorialVideo));
  m->CloseAllTutorials();
  EXPECT_FALSE(Shown(m->tutorialVideoHolder));
}

TEST_F(TutorialTest, TheBuiltInTutorialClipPlays) {
  TutorialMngr* m = Panel("");
  m->ShowVideoTutorial();
  ASSERT_TRUE(m->tutorialMediaPlayer->isPlaying());
  // The player holds the resolved path, so the expected one is made canonical too; the raw string
  // could differ by a symbolic link or a dot segment.
  EXPECT_EQ(m->tutorialMediaPlayer->player().path(),
            fs::canonical(ps::GeneratedTutorialClipPath()).string());
}

// The tutorial's sound plays on the device's audio: silent while the game
// tutorial starts muted, audible once the sound button unmutes it, silent
// again when it mutes, and stopped while the panel is closed.
TEST_F(TutorialTest, TheSoundButtonsMakeTheTutorialsSoundAudibleOrSilent) {
  TutorialMngr* m = Panel("");  // the built-in clip, which has a tone
  RequestTutorial();
  Run(0.5);
  MediaPlayer* player = m->tutorialMediaPlayer.get();
  // Asserted, not just expected, because the next line dereferences it.
  ASSERT_NE(player->sound(), nullptr);
  const ps::AudioSource& sound = player->sound()->source();
  ASSERT_NE(sound.clip(), nullptr);
  EXPECT_EQ(sound.clip(), player->player().audioTrack());
  EXPECT_TRUE(sound.isPlaying());
  // Sound and picture may lie up to one 0.05 s frame apart; the rest is slack for rounding.
  EXPECT_NEAR(sound.time(), player->currentSeconds(), 0.06);
  // Muting sets the volume to zero but keeps the source playing, so the sound is at the right
  // place in the clip when it is switched on.
  EXPECT_EQ(sound.effectiveVolume(), 0.0f);

  ASSERT_TRUE(m->volumeMuteBtn->GetComponent<ps::ui::Button>()->Click());  // sound on
  EXPECT_GT(sound.effectiveVolume(), 0.0f);
  Run(0.5);
  EXPECT_TRUE(sound.isPlaying());
  EXPECT_NEAR(sound.time(), player->currentSeconds(), 0.06);
  ASSERT_TRUE(m->volumeUnmuteBtn->GetComponent<ps::ui::Button>()->Click());  // sound off
  EXPECT_EQ(sound.effectiveVolume(), 0.0f);

  m->CloseAllTutorials();
  Run(0.1);
  EXPECT_FALSE(sound.isPlaying());
}

TEST_F(TutorialTest, QuestionVideosOpenOnlyFromTheDataFolderOrTheAssets) {
  // A sibling of the data folder, so that "../outside/clip.mp4" names a real, playable file and
  // only the folder rule can refuse it.
  fs::create_directories(scratch / "outside");
  fs::copy_file(kClip, scratch / "outside" / "clip.mp4");
  // The link lies inside the data folder but its target does not, so a check on the unresolved
  // path would let it through.
  fs::create_symlink(scratch / "outside" / "clip.mp4", data / "Videos" / "link.mp4");
  fs::create_directories(data / "Videos" / "folder.mp4");
  std::ofstream(data / "Videos" / "garbage.mp4") << "not a video";

  struct Case {
    std::string path;
    bool plays;
    const char* logged;  // the reason, when refused
  };
  const Case cases[] = {
      {"Videos/clip.mp4", true, ""},
      {(data / "Videos" / "clip.mp4").string(), true, ""},
      {ps::GeneratedTutorialClipPath(), true, ""},
      {kClip.string(), false, "outside the data folder"},
      {"../outside/clip.mp4", false, "outside the data folder"},
      {"Videos/link.mp4", false, "outside the data folder"},
      {"Videos/missing.mp4", false, "no such file"},
      {"Videos/folder.mp4", false, "not a regular file"},
      {"Videos/garbage.mp4", false, "garbage.mp4"},
      {"https://example.com/question.mp4", false, "a URL"},
      {"", false, "no path"},
  };
  ps::GameObject* object = device->CreateObject("quizMediaPlayer");
  auto* player = object->AddComponent<MediaPlayer>(ps::VideoBackendKind::Headless);
  auto* check = object->AddComponent<CheckUpdateVideo>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts each case with nothing open and an empty log, so that neither a clip nor a message
    // from the case before can satisfy the checks.
    player->player().Close();
    log->Clear();
    EXPECT_EQ(check->PlayQuizVideo(c.path), c.plays);
    EXPECT_EQ(player->isPlaying(), c.plays);
    EXPECT_EQ(player->isOpen(), c.plays);
    EXPECT_TRUE(log->Contains("Video File : " + c.path));
    // Logged once the path has passed its checks and before the file is opened: the garbage file
    // gets this far and fails only as a video.
    EXPECT_EQ(log->Contains("Video File Exists"),
              c.plays || std::string(c.logged) == "garbage.mp4");
    if (!c.plays) {
      EXPECT_TRUE(log->Contains(c.logged));
    }
  }
}

}  // namespace
}  // namespace pawnstride
