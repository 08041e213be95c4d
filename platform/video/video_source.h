#pragma once
// VideoSource: the backend side of VideoPlayer, one opened video. The player
// owns the playback state; a source only knows the stream and, when it
// decodes, the frame for a given time. Implementations live in
// platform/video/ffmpeg/ (the only files that see FFmpeg headers).
//
// Thread: main thread only.

#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/image/texture.h"
#include "platform/video/video_player.h"

namespace ps {

struct VideoStreamInfo {
  Micros duration = 0;  // > 0 and <= kMaxVideoDuration
  int width = 0;        // 1..kMaxVideoSide
  int height = 0;
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;

  virtual const VideoStreamInfo& info() const = 0;
  // Makes the frame for playback time `time` current: the latest frame whose
  // presentation time is at or before it (the first frame for times before
  // it). Times may go backwards (rewind, loop). False with *reason when
  // decoding failed; the last good frame stays.
  virtual bool ShowFrameAt(Micros time, std::string* reason) = 0;
  // Null when the source does not decode.
  virtual std::shared_ptr<Texture> texture() const = 0;
};

struct VideoSourceResult {
  std::unique_ptr<VideoSource> source;  // null on failure
  VideoStatus status;
};

// `path` names an existing regular file (checked by the player); the
// sources still treat its content as untrusted.
VideoSourceResult OpenDecodingVideoSource(const std::string& path);
VideoSourceResult OpenHeadlessVideoSource(const std::string& path);

}  // namespace ps
