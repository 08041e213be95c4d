#pragma once
// Opening a video container with libavformat, shared by both backends so
// that they agree on duration and frame size.
//
// The demuxer only gets the file protocol and the MP4/QuickTime and
// Matroska/WebM demuxers; FFmpeg's own log output is reduced to fatal
// messages because every failure comes back here with a reason.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <optional>
#include <string>

#include "platform/video/video_source.h"

namespace ps::ffmpeg {

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

struct CodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

struct Container {
  FormatPtr format;
  int streamIndex = -1;
  Micros startTime = 0;  // presentation time of the stream's start
  VideoStreamInfo info;

  AVStream* stream() const { return format->streams[streamIndex]; }
};

struct ContainerResult {
  std::optional<Container> container;
  VideoStatus status;
};

ContainerResult OpenContainer(const std::string& path);

// Opens `path` with the same restrictions (file protocol, MP4/QuickTime and
// Matroska/WebM); null with the reason in `error` when it cannot be read.
FormatPtr OpenFormat(const std::string& path, std::string& error);

// FFmpeg's text for an error code.
std::string ErrorText(int code);

}  // namespace ps::ffmpeg
