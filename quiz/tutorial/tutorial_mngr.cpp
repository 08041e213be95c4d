/*
 * Shows and hides the objects of the tutorial panel and runs the game tutorial as a timed
 * sequence. A bus message or a direct call starts it: all is closed, the holder and the game
 * surface are shown, the player is muted and started, and the controls follow after a wait.
 * VideoEnded closes everything and leaves the player rewound and paused for the next showing.
 */
#include "quiz/tutorial/tutorial_mngr.h"

#include "match/bus/rx_msg.h"

namespace pawnstride {
namespace {

void Show(const ps::Ref<ps::GameObject>& object, bool show) {
  if (ps::GameObject* o = object.get()) o->SetActive(show);
}

}  // namespace

TutorialMngr::TutorialMngr() {
  RegisterSequence("ShowVideoTutorial", &TutorialMngr::ShowVideoTutorialSequence);
}

void TutorialMngr::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() == MSG_ID::REQUEST_TO_PLAY_TUTORIAL_VIDEO_ON_CLIENT) ShowVideoTutorial();
  });
}

void TutorialMngr::ShowVideoTutorial() {
  // Stopping first drops a run still waiting to show its controls, which would otherwise appear
  // too early in the new one.
  StopSequence("ShowVideoTutorial");
  StartSequence("ShowVideoTutorial");
}

ps::Seq TutorialMngr::ShowVideoTutorialSequence() {
  log().Info("--------------- Showing Tutorial Video ---------------");
  CloseAllTutorials();
  Show(tutorialVideoHolder, true);
  Show(gameTutorialVideo, true);
  // Muted before Play, so that the video does not begin with sound.
  TutorialSoundBtnClick(false);
  MediaPlayer* player = tutorialMediaPlayer.get();
  if (!player || !player->Play()) {
    log().Error("TutorialMngr: the tutorial video cannot be played; the panel closes");
    CloseAllTutorials();
    co_return;
  }
  co_await ps::WaitSeconds(kMediaControlsDelay);
  Show(mediaGUIObj, true);
}

void TutorialMngr::ShowVideoRoundTutorial() {
  log().Info("--------------- Showing Tutorial Round Video ---------------");
  CloseAllTutorials();
  Show(tutorialVideoHolder, true);
  Show(roundTutorialVideo, true);
}

void TutorialMngr::TutorialSoundBtnClick(bool soundOn) {
  Show(volumeMuteBtn, !soundOn);
  Show(volumeUnmuteBtn, soundOn);
  if (MediaPlayer* player = tutorialMediaPlayer.get()) player->SetMuted(!soundOn);
}

void TutorialMngr::CloseAllTutorials() {
  Show(tutorialVideoHolder, false);
  Show(gameTutorialVideo, false);
  Show(roundTutorialVideo, false);
  Show(mediaGUIObj, false);
}

void TutorialMngr::VideoEnded(MediaPlayer& player) {
  CloseAllTutorials();
  player.Rewind();
  player.Pause();
}

}  // namespace pawnstride
