#pragma once
// CheckUpdateVideo: sits on a video player's object. It opens question
// videos for the quiz round and, on the tutorial player, reports the end of
// a tutorial video to the tutorial panel that the registration manager
// names.
//
// End report (isTutorialVideo only, polled each fixed step): once the player
// has finished while endVideoOnce is set, endVideoOnce is cleared and, when
// the device has a registration manager with a tutorial panel, the panel's
// VideoEnded is called with the player. The report is armed at creation, on
// every disable and whenever the player starts a new playback, so each
// playback is reported once.
// Thread: main thread only.

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/device.h"
#include "platform/scene/handle.h"
#include "quiz/tutorial/media_player.h"

namespace pawnstride {

class TutorialMngr;

// The registration manager as the tutorial player sees it. Registration,
// built on top of the quiz, derives its manager from this class and
// registers it as the device's single instance:
//   device().SetInstance<TutorialRegistration>(this);
class TutorialRegistration : public ps::Component {
 public:
  // The tutorial panel that hears the end of tutorial videos.
  ps::Ref<TutorialMngr> tutorialMngrRef;

  static TutorialRegistration* Instance(const ps::Device& device) {
    return device.Instance<TutorialRegistration>();
  }
};

class CheckUpdateVideo : public ps::Behaviour<CheckUpdateVideo> {
 public:
  // Looked up on this object when not set.
  ps::Ref<MediaPlayer> thisMediaPlayer;
  std::string nameOfVideo = "/backgroundVideo.mp4";  // not used
  bool isTutorialVideo = false;
  bool endVideoOnce = true;

  // Opens and plays a question video. Only a file inside the data folder
  // (a relative path is taken from there) or the built-in assets is opened;
  // otherwise nothing is opened, the reason is logged and the result is
  // false, so that the caller shows the question's picture instead.
  bool PlayQuizVideo(const std::string& path);

  void OnDisable() override { endVideoOnce = true; }
  void FixedUpdate() override;

 private:
  MediaPlayer* Player();
  int seenPlaybacks_ = 0;
};

}  // namespace pawnstride
