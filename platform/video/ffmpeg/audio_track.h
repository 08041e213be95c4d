#pragma once
// A video file's audio track, decoded whole with libavcodec and converted by
// libswresample to interleaved signed 16-bit samples at the track's own rate
// (8 to 192 kHz) with at most two channels (more are mixed down to two).
// At most kMaxClipSeconds are kept; a longer track is cut there.
//
// The file is untrusted: every failure is an error text, never a crash.
// A file without an audio track gives no clip and no error.
// Thread: any; no shared state.

#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"

namespace ps::ffmpeg {

struct AudioTrackResult {
  std::shared_ptr<const AudioClip> clip;  // null without an audio track
  std::string error;                      // empty unless decoding failed
};

AudioTrackResult DecodeAudioTrack(const std::string& path);

}  // namespace ps::ffmpeg
