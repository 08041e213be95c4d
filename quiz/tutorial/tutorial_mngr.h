#pragma once
// TutorialMngr: the panel that plays a tutorial video over the game. The
// game tutorial starts muted, its media controls appear 0.5 s later, and
// the panel closes when the video ends (reported by the CheckUpdateVideo on
// the tutorial player, through the registration manager). The round
// tutorial only shows its surface.
//
// Bus: from its Start, for its lifetime, REQUEST_TO_PLAY_TUTORIAL_VIDEO_ON_CLIENT
// starts the game tutorial; the payload is not read.
// Scene references may be empty: what is missing is skipped. When the
// tutorial video cannot be played the panel closes again at once (logged),
// so that nothing is left covering the game.
// Thread: main thread only.

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"
#include "quiz/tutorial/media_player.h"

namespace pawnstride {

enum class TutorialVideoType : int { GameTutorial = 0, RoundTutorial = 1 };

// Describes a tutorial video; not used.
struct TutorialVideoData {
  std::string tutorialVideoName;
  TutorialVideoType videoScene = TutorialVideoType::GameTutorial;
};

class TutorialMngr : public ps::Behaviour<TutorialMngr> {
 public:
  TutorialMngr();

  ps::Ref<MediaPlayer> tutorialMediaPlayer;
  ps::Ref<ps::GameObject> tutorialVideoHolder;  // the panel
  ps::Ref<ps::GameObject> gameTutorialVideo;
  ps::Ref<ps::GameObject> roundTutorialVideo;          // optional
  ps::Ref<ps::GameObject> mediaGUIObj;                 // the media controls
  ps::Ref<ps::GameObject> volumeMuteBtn;               // shown while muted
  ps::Ref<ps::GameObject> volumeUnmuteBtn;             // shown while the sound is on
  ps::Ref<MediaPlayer> defaultRegMediaPlayer;          // not used
  ps::Ref<MediaPlayer> defaultLeaderboardMediaPlayer;  // not used

  // Starts the game tutorial (the sequence "ShowVideoTutorial"); a game
  // tutorial already being shown starts over.
  void ShowVideoTutorial();
  void ShowVideoRoundTutorial();
  // true: sound on (the unmute button shows); false: muted.
  void TutorialSoundBtnClick(bool soundOn);
  // Closes the panel, then rewinds `player` to its start and pauses it.
  void VideoEnded(MediaPlayer& player);
  void CloseAllTutorials();

  void Start() override;

 private:
  static constexpr double kMediaControlsDelay = 0.5;  // seconds
  ps::Seq ShowVideoTutorialSequence();
};

}  // namespace pawnstride
