#pragma once
// VideoSound: plays a video player's audio track on a device's audio, in
// step with the player. Follow(player) after every frame's Advance (and
// after Play, Pause, Rewind or a mute change) makes the sound match it:
// the track as the clip, the player's mute flag, playing while the player
// plays, paused while it is paused, stopped when it is closed or finished,
// and moved to the player's time when the two drift apart by more than
// kMaxDrift (a rewind, a seek, a long frame).
//
// Both sides advance by the same logical delta each frame (the player in
// the frame's updates, the audio after them), so they stay together.
// Ownership: the backend must outlive the VideoSound; the player is not
// kept between calls.
// Thread: main thread only.

#include "platform/audio/audio_source.h"
#include "platform/video/video_player.h"

namespace ps {

class VideoSound {
 public:
  static constexpr double kMaxDrift = 0.1;  // seconds

  explicit VideoSound(AudioBackend& backend) : source_(backend) {}

  void Follow(const VideoPlayer& player);
  void Stop() { source_.Stop(); }

  const AudioSource& source() const { return source_; }

 private:
  AudioSource source_;
};

}  // namespace ps
