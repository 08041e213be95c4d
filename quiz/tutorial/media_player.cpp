#include "quiz/tutorial/media_player.h"

#include "platform/scene/object.h"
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
  if (!player().Open(check.path).ok()) return false;  // the player logs why
  if (autoPlay) StartPlayback();
  return true;
}

bool MediaPlayer::Play() {
  if (!isOpen()) {
    if (videoPath.empty()) {
      log().Error("MediaPlayer on " + gameObject().path() + ": nothing to play");
      return false;
    }
    if (!OpenVideo(videoPath, false)) return false;
  }
  StartPlayback();
  return true;
}

void MediaPlayer::StartPlayback() {
  ps::VideoPlayer& p = player();
  if (!p.isPlaying() && (p.isFinished() || p.currentTime() == 0)) ++playbacks_;
  p.Play();
}

void MediaPlayer::Pause() {
  if (player_) player_->Pause();
}

void MediaPlayer::Rewind() {
  if (player_) player_->Rewind();
}

void MediaPlayer::Update() {
  if (!isOpen()) return;
  player_->Advance(time().delta);
  if (ps::ui::RawImage* target = surface.get())
    if (auto frame = player_->texture()) target->texture = std::move(frame);
}

}  // namespace pawnstride
