#pragma once
// VideoPlayer: plays one local video file on logical time.
//
// Time is an input: the player never reads a clock. While playing, each
// Advance(delta) moves the playback time forward by delta microseconds and,
// with the decoding backend, decodes on demand up to the frame whose
// presentation time is the latest one at or before the playback time. With
// the headless backend only the container's duration and frame size are read
// (the file is closed right after Open); time, "first frame ready" and
// "finished" behave exactly as with the decoding backend, so headless runs
// report the end of a video at the same logical time as a window build.
//
// Only local files are played: a URL ("scheme://...") is refused with an
// error value and a log line, and the demuxer is restricted to the file
// protocol and to MP4/QuickTime and Matroska/WebM containers. Every file is
// untrusted input: a missing file, a directory, garbage, an unsupported
// codec, a frame larger than kMaxVideoSide or a duration outside
// (0, kMaxVideoDuration] gives an error value with a reason and an error log
// line, never a crash.
//
// Audio: Open also decodes the file's audio track (both backends; see
// ffmpeg/audio_track.h), available as audioTrack(). The player makes no
// sound itself: a caller plays the track in step with the player's time,
// its playing state and its mute flag (ps::VideoSound in platform/sound).
// A track that cannot be decoded is logged as a warning; the video plays
// without sound.
// Pixel aspect ratio is ignored: frames have the coded size.
//
// Thread: main thread only. The log is borrowed and must outlive the player.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_clip.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/image/texture.h"

namespace ps {

class VideoSource;

inline constexpr int kMaxVideoSide = 4096;
inline constexpr std::int64_t kMaxVideoFileBytes = 1024LL * 1024 * 1024;
inline constexpr Micros kMaxVideoDuration = 6LL * 3600 * 1'000'000;

enum class VideoBackendKind {
  Decoding,  // decodes frames to an RGBA texture (window builds)
  Headless,  // reads duration and size only; no frames
};

enum class VideoError {
  None,
  UrlRefused,
  NotFound,
  NotARegularFile,  // a directory, a device, ...
  FileTooLarge,
  UnreadableContainer,  // garbage, truncated header, unsupported container
  NoVideoStream,
  UnsupportedCodec,
  BadFrameSize,
  BadDuration,
  DecodeFailed,  // no first frame could be decoded
};

std::string_view VideoErrorName(VideoError error);

struct VideoStatus {
  VideoError error = VideoError::None;
  std::string reason;  // empty when ok

  bool ok() const { return error == VideoError::None; }
};

class VideoPlayer {
 public:
  VideoPlayer(VideoBackendKind backend, Log& log);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  VideoBackendKind backend() const { return backend_; }

  // Closes the current video, then opens `path` (a local file path). On
  // success the player is paused at time 0 with its first frame ready. On
  // failure the player stays closed and the reason is logged as an error.
  VideoStatus Open(const std::string& path);
  void Close();

  // Play and Pause do nothing while no video is open. Play on a finished
  // video starts it again from the beginning.
  void Play();
  void Pause();
  // Back to time 0 (and its frame); clears "finished"; playing or paused
  // stays as it was.
  void Rewind();

  // The decoded audio track of the open video; null while closed and for
  // a video without one.
  const std::shared_ptr<const AudioClip>& audioTrack() const { return audio_; }

  // Kept across Open and Close.
  void SetMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }
  // A looping video wraps to the start at its end and never finishes.
  void SetLooping(bool looping) { looping_ = looping; }
  bool looping() const { return looping_; }

  // Moves playback time forward by delta (microseconds of logical time;
  // a negative delta counts as 0) when playing. Playback time never passes
  // the duration: reaching it sets "finished" and pauses, unless looping.
  // A decode failure during playback is logged once; time keeps running and
  // the last good frame stays shown.
  void Advance(Micros delta);

  bool isOpen() const { return source_ != nullptr; }
  bool isPlaying() const { return playing_; }
  // The first frame is ready: true from a successful Open until Close.
  bool isPrepared() const { return isOpen(); }
  // Playback reached the end and the video is not looping.
  bool isFinished() const { return finished_; }

  // 0 while closed.
  Micros duration() const;
  Micros currentTime() const { return time_; }
  double durationSeconds() const { return ToSeconds(duration()); }
  double currentSeconds() const { return ToSeconds(time_); }
  // Frame size in pixels; 0 x 0 while closed.
  int width() const;
  int height() const;
  const std::string& path() const { return path_; }

  // The frame for the current time, RGBA, width() x height(); its version
  // changes with each new frame. Null with the headless backend and while
  // closed. Shared: a holder keeps the last frame after Close.
  std::shared_ptr<Texture> texture() const;

 private:
  VideoStatus Fail(const std::string& path, VideoError error, std::string reason);
  void ShowCurrentFrame();

  VideoBackendKind backend_;
  Log& log_;
  std::unique_ptr<VideoSource> source_;
  std::shared_ptr<const AudioClip> audio_;
  std::string path_;
  Micros time_ = 0;
  bool playing_ = false;
  bool finished_ = false;
  bool muted_ = false;
  bool looping_ = false;
  bool decodeFailed_ = false;
};

// True for "scheme://..." texts (http, https, rtsp, file, ...).
bool LooksLikeUrl(std::string_view path);

}  // namespace ps
