/*
 * Opens a file under a fixed protocol and demuxer whitelist, picks its best video stream and
 * checks that stream's frame size and duration before a Container is handed out. OpenContainer
 * builds on OpenFormat, which owns the context through a FormatPtr as soon as opening succeeds, so
 * each early return closes the file. Failures become a VideoError with a reason, and times leave
 * here in microseconds.
 */
#include "platform/video/ffmpeg/container.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace ps::ffmpeg {
namespace {

constexpr const char* kAllowedDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";

// The log level is global to the process, and call_once lets threads that open files at the same
// time set it just once.
void QuietFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

ContainerResult Failure(VideoError error, std::string reason) {
  return {std::nullopt, {error, std::move(reason)}};
}

// A value of 270000 at time base 1/90000 becomes 3000000, because AV_TIME_BASE_Q is 1/1000000.
Micros RescaleToMicros(std::int64_t value, AVRational timeBase) {
  return av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
}

}  // namespace

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

FormatPtr OpenFormat(const std::string& path, std::string& error) {
  QuietFfmpegLog();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kAllowedDemuxers, 0);
  AVFormatContext* raw = nullptr;
  // The "file:" prefix keeps a path with a colon from being read as a
  // protocol name.
  const int opened = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
  // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
  // success and on failure alike. The context needs no such care: a failed open has already freed
  // it.
  av_dict_free(&options);
  if (opened < 0) {
    error = ErrorText(opened);
    return nullptr;
  }
  return FormatPtr(raw);
}

ContainerResult OpenContainer(const std::string& path) {
  std::string why;
  FormatPtr opened = OpenFormat(path, why);
  if (!opened) return Failure(VideoError::UnreadableContainer, "not a readable video: " + why);
  Container container;
  container.format = std::move(opened);
  AVFormatContext* format = container.format.get();

  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Probing reads packets, so it is skipped when the header already gives a width. The index test
  // comes first because a negative index must not reach streams[].
  if (index < 0 || format->streams[index]->codecpar->width <= 0) {
    // Some files only reveal their streams' parameters after probing packets.
    const int probed = avformat_find_stream_info(format, nullptr);
    if (probed < 0) {
      return Failure(VideoError::UnreadableContainer,
                     "cannot read stream info: " + ErrorText(probed));
    }
    index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  }
  if (index < 0) return Failure(VideoError::NoVideoStream, "the file has no video stream");
  container.streamIndex = index;

  const AVStream* stream = format->streams[index];
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxVideoSide ||
      parameters->height > kMaxVideoSide) {
    return Failure(VideoError::BadFrameSize, "frame size " + std::to_string(parameters->width) +
                                                 "x" + std::to_string(parameters->height) +
                                                 " is outside 1.." + std::to_string(kMaxVideoSide));
  }

  // AV_NOPTS_VALUE stands for "not stated" until one of the two sources gives a duration. The
  // stream's own value comes first and needs rescaling; the container's is already in
  // microseconds.
  Micros duration = AV_NOPTS_VALUE;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    duration = RescaleToMicros(stream->duration, stream->time_base);
  } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    duration = format->duration;
  }
  // The test for zero still matters after the checks above, since a very short positive duration
  // can round down to 0 us.
  if (duration == AV_NOPTS_VALUE || duration <= 0 || duration > kMaxVideoDuration) {
    return Failure(VideoError::BadDuration, duration == AV_NOPTS_VALUE
                                                ? std::string("the file states no duration")
                                                : "duration of " + std::to_string(duration) +
                                                      " us is outside (0, " +
                                                      std::to_string(kMaxVideoDuration) + "]");
  }
  if (stream->start_time != AV_NOPTS_VALUE) {
    container.startTime = RescaleToMicros(stream->start_time, stream->time_base);
  }
  container.info = {duration, parameters->width, parameters->height};
  return {std::move(container), {}};
}

}  // namespace ps::ffmpeg
