/*
 * Opens checked local videos, moves them on by the frame's time and keeps picture and sound in
 * step. The player and its sound are created on first need. Public methods that change the
 * playback finish with FollowSound, so the sound takes up the new state without waiting for a
 * frame. Update advances the time first, then hands over the picture, then the sound.
 */
#include "quiz/tutorial/media_player.h"

#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "quiz/tutorial/video_paths.h"

namespace pawnstride {

ps::VideoPlayer& MediaPlayer::player() {
  if (!player_) player_ = std::make_unique<ps::VideoPlayer>(backend_, log());
  return *player_;
}

bool MediaPlayer::OpenVideo(std::string_view path, bool autoPlay) {
  const VideoPathCheck check = CheckVideoPath(path, device());
  if (!check.ok()) {
    log().Error("MediaPlayer on " + gameObject().path() + ": video \"" + std::string(path) +
                "\" not opened: " + check.error);
    return false;
  }
  if (!player().Open(check.path).ok()) {  // the player logs why
    FollowSound();
    return false;
  }
  if (autoPlay) StartPlayback();
  FollowSound();
  return true;
}

bool MediaPlayer::Play() {
  if (!isOpen()) {
    if (videoPath.empty()) {
      log().Error("MediaPlayer on " + gameObject().path() + ": nothing to play");
      return false;
    }
    // Opened without autoplay, because the StartPlayback below serves both this case and a video
    // already open.
    if (!OpenVideo(videoPath, false)) return false;
  }
  StartPlayback();
  FollowSound();
  return true;
}

void MediaPlayer::SetMuted(bool muted) {
  player().SetMuted(muted);
  FollowSound();
}

void MediaPlayer::FollowSound() {
  if (!player_) return;
  if (!sound_) sound_ = std::make_unique<ps::VideoSound>(ps::DeviceAudio::Of(device()).backend());
  sound_->Follow(*player_);
}

void MediaPlayer::StartPlayback() {
  ps::VideoPlayer& p = player();
  // Must be tested before Play changes the state. A video paused at 3 s resumes uncounted; one
  // standing at 0 or finished adds one.
  if (!p.isPlaying() && (p.isFinished() || p.currentTime() == 0)) ++playbacks_;
  p.Play();
}

void MediaPlayer::Pause() {
  if (player_) player_->Pause();
  FollowSound();
}

void MediaPlayer::Rewind() {
  if (player_) player_->Rewind();
  FollowSound();
}

void MediaPlayer::Update() {
  if (!isOpen()) {
    FollowSound();
    return;
  }
  player_->Advance(time().delta);
  if (ps::ui::RawImage* target = surface.get())
    if (auto frame = player_->texture()) target->texture = std::move(frame);
  FollowSound();
}

void MediaPlayer::OnDisable() {
  // Playback stands still while disabled, and so does its sound.
  if (sound_) sound_->Stop();
}

}  // namespace pawnstride
