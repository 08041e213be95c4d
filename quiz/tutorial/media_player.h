#pragma once
// MediaPlayer: a video player on a scene object. Playback time moves with
// the frame's logical time, in Update, so it stands still while the object
// is inactive or the component disabled. Only files that pass
// CheckVideoPath (video_paths.h) are opened; anything else is refused with
// a log line and leaves the player closed. With `surface` set, the current
// frame is shown on it (the headless backend has no frames). The video's
// audio track plays on the device's audio in step with the playback,
// silent while the player is muted, and stops while the component is
// disabled or its object inactive.
// Thread: main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/sound/video_sound.h"
#include "platform/ui/graphic.h"
#include "platform/video/video_player.h"

namespace pawnstride {

class MediaPlayer : public ps::Component {
 public:
  explicit MediaPlayer(ps::VideoBackendKind backend = ps::VideoBackendKind::Decoding)
      : backend_(backend) {}

  // The video that Play opens when none is open.
  std::string videoPath;
  ps::Ref<ps::ui::RawImage> surface;

  // Opens `path` after the check and plays it when `autoPlay`; false when
  // nothing was opened.
  bool OpenVideo(std::string_view path, bool autoPlay);
  // Plays the open video, opening videoPath first when none is open; a
  // finished video starts again from the beginning. False when there is
  // nothing to play.
  bool Play();
  void Pause();
  void Rewind();
  // The sound follows the flag (and the playback) at once.
  void SetMuted(bool muted);
  bool muted() { return player().muted(); }

  bool isOpen() const { return player_ && player_->isOpen(); }
  bool isPlaying() const { return player_ && player_->isPlaying(); }
  bool isFinished() const { return player_ && player_->isFinished(); }
  // Playback time in seconds; 0 while closed.
  double currentSeconds() const { return player_ ? player_->currentSeconds() : 0.0; }
  // Playbacks started so far: a Play from the beginning or after the end
  // counts, a Play that resumes a paused video does not.
  int playbackCount() const { return playbacks_; }

  ps::VideoPlayer& player();
  // The video's sound on the device's audio (null until a video opened).
  const ps::VideoSound* sound() const { return sound_.get(); }

  void Update() override;
  void OnDisable() override;

 private:
  void StartPlayback();
  void FollowSound();

  ps::VideoBackendKind backend_;
  std::unique_ptr<ps::VideoPlayer> player_;
  std::unique_ptr<ps::VideoSound> sound_;
  int playbacks_ = 0;
};

}  // namespace pawnstride
