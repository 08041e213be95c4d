/*
 * Steers an audio source from a video player's state on each call, checking for no sound first,
 * then paused, then playing, and correcting the position last.
 */
#include "platform/sound/video_sound.h"

#include <cmath>

namespace ps {

void VideoSound::Follow(const VideoPlayer& player) {
  const std::shared_ptr<const AudioClip>& track = player.audioTrack();
  if (source_.clip() != track) source_.SetClip(track);
  source_.SetMute(player.muted());
  if (!track || !player.isOpen() || player.isFinished()) {
    source_.Stop();
    return;
  }
  const double at = player.currentSeconds();
  if (!player.isPlaying()) {
    if (source_.isPlaying()) source_.Pause();
    // Also applied while paused, so a seek made then is heard from the right place later.
    if (std::fabs(source_.time() - at) > kMaxDrift) source_.SetTime(at);
    return;
  }
  // Without this stop, the branch below would call Play() again on every frame after the track has
  // ended.
  if (at >= track->lengthSeconds()) {
    // The picture runs on past the end of its sound.
    source_.Stop();
    return;
  }
  if (source_.isPaused()) {
    source_.UnPause();
  } else if (!source_.isPlaying()) {
    source_.Play();
    if (at > 0.0) source_.SetTime(at);  // starts where the picture is
  }
  // With the picture at 2.25 s, sound at 2.00 s is moved, while sound at 2.20 s is left alone.
  if (std::fabs(source_.time() - at) > kMaxDrift) source_.SetTime(at);
}

}  // namespace ps
