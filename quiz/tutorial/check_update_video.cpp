/*
 * Opens question videos on the player once their path passes a check, and polls a tutorial player
 * so that the panel hears when a video ends. Both jobs share one cached player reference, filled
 * on first use.
 */
#include "quiz/tutorial/check_update_video.h"

#include "platform/scene/object.h"
#include "quiz/tutorial/tutorial_mngr.h"
#include "quiz/tutorial/video_paths.h"

namespace pawnstride {

MediaPlayer* CheckUpdateVideo::Player() {
  if (!thisMediaPlayer) thisMediaPlayer = ps::Ref<MediaPlayer>(GetComponent<MediaPlayer>());
  return thisMediaPlayer.get();
}

bool CheckUpdateVideo::PlayQuizVideo(const std::string& path) {
  log().Info("Video File : " + path);
  MediaPlayer* player = Player();
  if (!player) {
    log().Error("CheckUpdateVideo on " + gameObject().path() + ": no video player");
    return false;
  }
  const VideoPathCheck check = CheckVideoPath(path, device());
  if (!check.ok()) {
    log().Warning("CheckUpdateVideo: question video \"" + path + "\" not played (" + check.error +
                  "); the picture shows instead");
    return false;
  }
  log().Info("Video File Exists");
  return player->OpenVideo(check.path, true);
}

void CheckUpdateVideo::FixedUpdate() {
  if (!isTutorialVideo) return;
  MediaPlayer* player = Player();
  if (!player) return;
  // Compared before the finished test, so a playback that starts and ends between two steps is
  // still reported.
  if (player->playbackCount() != seenPlaybacks_) {
    seenPlaybacks_ = player->playbackCount();
    endVideoOnce = true;
  }
  if (!endVideoOnce || !player->isFinished()) return;
  // Disarmed before the lookups, so an end that finds no registration or panel is dropped and not
  // retried on the next step.
  endVideoOnce = false;
  TutorialRegistration* registration = TutorialRegistration::Instance(device());
  if (!registration) return;
  if (TutorialMngr* panel = registration->tutorialMngrRef.get()) panel->VideoEnded(*player);
}

}  // namespace pawnstride
