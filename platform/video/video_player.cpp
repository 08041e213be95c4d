/*
 * Plays one video by turning time steps from the caller into frame requests to a VideoSource. Open
 * checks the path and file first, then lets the chosen backend open it and decodes the audio track
 * last. Advance and Rewind change the time and then go through ShowCurrentFrame, while Play and
 * Pause mainly switch the flag that Advance obeys.
 */
#include "platform/video/video_player.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/video/ffmpeg/audio_track.h"
#include "platform/video/video_source.h"

namespace ps {

std::string_view VideoErrorName(VideoError error) {
  switch (error) {
    case VideoError::None:
      return "none";
    case VideoError::UrlRefused:
      return "url refused";
    case VideoError::NotFound:
      return "not found";
    case VideoError::NotARegularFile:
      return "not a regular file";
    case VideoError::FileTooLarge:
      return "file too large";
    case VideoError::UnreadableContainer:
      return "unreadable container";
    case VideoError::NoVideoStream:
      return "no video stream";
    case VideoError::UnsupportedCodec:
      return "unsupported codec";
    case VideoError::BadFrameSize:
      return "bad frame size";
    case VideoError::BadDuration:
      return "bad duration";
    case VideoError::DecodeFailed:
      return "decode failed";
  }
  return "unknown";
}

bool LooksLikeUrl(std::string_view path) {
  const auto colon = path.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto scheme = path.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  for (const char c : scheme) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

VideoPlayer::VideoPlayer(VideoBackendKind backend, Log& log) : backend_(backend), log_(log) {}

// Defined here because the header only forward-declares VideoSource, and unique_ptr needs the
// complete type to delete it.
VideoPlayer::~VideoPlayer() = default;

VideoStatus VideoPlayer::Fail(const std::string& path, VideoError error, std::string reason) {
  // The log line has to come before the return, which moves the reason away.
  log_.Error("Video: cannot open '" + path + "': " + reason);
  return {error, std::move(reason)};
}

VideoStatus VideoPlayer::Open(const std::string& path) {
  // Closing first means that each failure below leaves the player closed, not on the previous
  // video.
  Close();
  if (LooksLikeUrl(path)) {
    return Fail(path, VideoError::UrlRefused, "URLs are refused; only local files are played");
  }
  namespace fs = std::filesystem;
  // With an error_code these filesystem calls report failures through it instead of throwing.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (path.empty() || !fs::exists(status)) {
    return Fail(path, VideoError::NotFound, "no such file");
  }
  if (!fs::is_regular_file(status)) {
    return Fail(path, VideoError::NotARegularFile, "not a regular file");
  }
  const auto size = fs::file_size(path, ec);
  // Checked before the limit, because a failed file_size returns the largest possible value and
  // would be reported as a file that is too large.
  if (ec) return Fail(path, VideoError::NotFound, "cannot read the file size: " + ec.message());
  if (size > static_cast<std::uintmax_t>(kMaxVideoFileBytes)) {
    return Fail(path, VideoError::FileTooLarge,
                "file of " + std::to_string(size) + " bytes is above the limit of " +
                    std::to_string(kMaxVideoFileBytes));
  }

  VideoSourceResult opened = backend_ == VideoBackendKind::Decoding ? OpenDecodingVideoSource(path)
                                                                    : OpenHeadlessVideoSource(path);
  if (!opened.source) {
    return Fail(path, opened.status.error, std::move(opened.status.reason));
  }
  source_ = std::move(opened.source);
  path_ = path;
  // A failed audio track does not undo the opening: source_ is already set and the result stays
  // ok.
  ffmpeg::AudioTrackResult track = ffmpeg::DecodeAudioTrack(path);
  if (!track.error.empty())
    log_.Warning("Video: '" + path + "' plays without sound: " + track.error);
  audio_ = std::move(track.clip);
  return {};
}

void VideoPlayer::Close() {
  source_.reset();
  audio_.reset();
  path_.clear();
  time_ = 0;
  playing_ = false;
  finished_ = false;
  decodeFailed_ = false;
}

void VideoPlayer::Play() {
  if (!source_) return;
  // Without the rewind, time_ would still equal the duration and the next Advance would finish the
  // video again at once.
  if (finished_) Rewind();
  playing_ = true;
}

void VideoPlayer::Pause() {
  playing_ = false;
}

void VideoPlayer::Rewind() {
  if (!source_) return;
  time_ = 0;
  finished_ = false;
  ShowCurrentFrame();
}

void VideoPlayer::Advance(Micros delta) {
  if (!source_ || !playing_ || delta <= 0) return;
  const Micros length = source_->info().duration;
  // Written so that a huge delta cannot overflow.
  const Micros remaining = length - time_;
  // Take a length of 3000000, a time of 2900000 and a delta of 250000: 100000 remain, so a looping
  // video lands at 150000 and any other stops at 3000000. The modulo also covers deltas longer
  // than the whole video, and it relies on the container check that the duration is above 0.
  if (delta < remaining) {
    time_ += delta;
  } else if (looping_) {
    time_ = (delta - remaining) % length;
  } else {
    time_ = length;
    finished_ = true;
    playing_ = false;
  }
  ShowCurrentFrame();
}

void VideoPlayer::ShowCurrentFrame() {
  // Only Close clears this flag, so after one failure neither Advance nor Rewind asks the source
  // again, and the error is logged once.
  if (decodeFailed_) return;
  std::string reason;
  if (!source_->ShowFrameAt(time_, &reason)) {
    decodeFailed_ = true;
    log_.Error("Video: decoding '" + path_ + "' stopped at " + std::to_string(currentSeconds()) +
               " s: " + reason);
  }
}

Micros VideoPlayer::duration() const {
  return source_ ? source_->info().duration : 0;
}
int VideoPlayer::width() const {
  return source_ ? source_->info().width : 0;
}
int VideoPlayer::height() const {
  return source_ ? source_->info().height : 0;
}

std::shared_ptr<Texture> VideoPlayer::texture() const {
  return source_ ? source_->texture() : nullptr;
}

}  // namespace ps
