// The decoding backend: frames are decoded on demand when the player asks
// for a later time, and converted to RGBA at the stream's declared size (a
// stream that changes size midway is scaled back to it, so the texture keeps
// one size). Going back in time seeks to the start and decodes forward.
// Decoding runs on the calling thread (thread_count 1): no worker threads.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/video/ffmpeg/container.h"

namespace ps {
namespace {

using ffmpeg::CodecPtr;
using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;
struct ScalerCloser {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerCloser>;

// Holds one frame more than it shows: only the time of the frame in next_ tells whether shown_ is
// still the right one. ShowFrameAt moves frames from next_ to shown_ until the next one lies in
// the future, Receive feeds the decoder to refill next_, and Convert writes the final choice into
// the texture.
class DecodingSource final : public VideoSource {
 public:
  DecodingSource(ffmpeg::Container container, CodecPtr codec)
      : container_(std::move(container)),
        codec_(std::move(codec)),
        next_(av_frame_alloc()),
        shown_(av_frame_alloc()),
        packet_(av_packet_alloc()) {}

  // The constructor cannot report a failed allocation, so this must be checked before the first
  // ShowFrameAt, which uses all three pointers unchecked.
  bool allocated() const { return next_ && shown_ && packet_; }

  const VideoStreamInfo& info() const override { return container_.info; }
  std::shared_ptr<Texture> texture() const override { return texture_; }

  bool ShowFrameAt(Micros time, std::string* reason) override {
    // The decoder only runs forward, so an earlier time means starting over; asking for the same
    // time again does not.
    if (time < lastRequest_ && !Restart(reason)) return false;
    lastRequest_ = time;
    bool changed = false;
    // With frames at 0, 40000 and 80000 us, a first request for 50000 passes 0, shows 40000 and
    // keeps 80000 in next_. A request for 60000 then decodes nothing and leaves the texture alone.
    while (true) {
      if (!haveNext_) {
        const int received = Receive(reason);
        // Past the last frame this is no error: the loop ends and the frame already shown stays.
        if (received == AVERROR_EOF) break;
        if (received < 0) return false;
        haveNext_ = true;
      }
      // The first frame is shown for every time before it.
      if (haveShown_ && FrameTime(next_.get()) > time) break;
      // av_frame_move_ref overwrites its target without releasing it, so the old frame's buffers
      // would leak without this unref. The move also leaves next_ empty for the next receive.
      av_frame_unref(shown_.get());
      av_frame_move_ref(shown_.get(), next_.get());
      haveNext_ = false;
      haveShown_ = true;
      shownTime_ = FrameTime(shown_.get());
      changed = true;
    }
    if (!haveShown_) {
      *reason = "the stream has no decodable frame";
      return false;
    }
    // Only the last frame reached is converted; frames skipped on the way cost decoding but no
    // scaling.
    return !changed || Convert(reason);
  }

 private:
  // Playback time counts from the stream's start: a timestamp of 1040000 us in a stream starting
  // at 1000000 gives 40000. A frame without a timestamp takes the time of the shown frame, so it
  // is due at once.
  Micros FrameTime(const AVFrame* frame) const {
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return shownTime_;
    return av_rescale_q(frame->best_effort_timestamp, container_.stream()->time_base,
                        AV_TIME_BASE_Q) -
           container_.startTime;
  }

  // 0 with a frame in next_, AVERROR_EOF once the decoder is drained, or a
  // negative error with *reason. Corrupt packets are skipped.
  int Receive(std::string* reason) {
    while (true) {
      const int received = avcodec_receive_frame(codec_.get(), next_.get());
      if (received == 0 || received == AVERROR_EOF) return received;
      // EAGAIN means the decoder wants more input before it can give a frame, which is normal for
      // codecs that reorder frames; any other error ends the call.
      if (received != AVERROR(EAGAIN)) {
        *reason = "decoder failed: " + ffmpeg::ErrorText(received);
        return received;
      }
      if (demuxed_) return AVERROR_EOF;  // drained without an explicit end
      const int read = av_read_frame(container_.format.get(), packet_.get());
      if (read < 0) {
        // End of file, or a truncated one: decode what was read.
        demuxed_ = true;
        // A null packet puts the decoder into draining mode, so the following receives return the
        // frames it still holds and then AVERROR_EOF.
        avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      // The demuxer returns packets of all streams interleaved, audio included; only the chosen
      // stream's go to the decoder.
      if (packet_->stream_index == container_.streamIndex) {
        avcodec_send_packet(codec_.get(), packet_.get());
      }
      av_packet_unref(packet_.get());
    }
  }

  bool Restart(std::string* reason) {
    AVStream* stream = container_.stream();
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // The backward flag accepts a keyframe at or before the start, from which decoding can begin.
    const int sought =
        av_seek_frame(container_.format.get(), container_.streamIndex, start, AVSEEK_FLAG_BACKWARD);
    if (sought < 0) {
      *reason = "cannot seek to the start: " + ffmpeg::ErrorText(sought);
      return false;
    }
    // The decoder still holds frames from before the seek and, once drained, would accept no more
    // packets; flushing clears both states.
    avcodec_flush_buffers(codec_.get());
    av_frame_unref(next_.get());
    haveNext_ = false;
    // With no frame counted as shown, the next decoded one is taken whatever its time. The texture
    // keeps its picture until Convert succeeds.
    haveShown_ = false;
    demuxed_ = false;
    lastRequest_ = 0;
    return true;
  }

  bool Convert(std::string* reason) {
    const AVFrame* frame = shown_.get();
    const int width = container_.info.width;
    const int height = container_.info.height;
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxVideoSide ||
        frame->height > kMaxVideoSide || frame->format < 0) {
      *reason = "decoded frame has a bad size or format";
      return false;
    }
    // sws_getCachedContext returns the old context if the parameters still match, or frees it and
    // makes a new one. Ownership is therefore released first; otherwise reset would free the same
    // context again.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), width, height,
                                       AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
      *reason = "no conversion from the decoded pixel format to RGBA";
      return false;
    }
    Image image(width, height);
    std::uint8_t* planes[4] = {image.mutableBytes().data(), nullptr, nullptr, nullptr};
    // RGBA is packed into the first plane at four bytes per pixel, so a width of 320 gives rows of
    // 1280 bytes.
    const int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        height) {
      *reason = "pixel conversion failed";
      return false;
    }
    // Later frames go into the same Texture object, so pointers handed out by texture() keep
    // following the video.
    if (texture_) {
      texture_->Replace(std::move(image));
    } else {
      texture_ = Texture::Create(std::move(image), "video");
    }
    return true;
  }

  ffmpeg::Container container_;
  CodecPtr codec_;
  FramePtr next_;   // decoded, not yet due
  FramePtr shown_;  // the frame in the texture
  PacketPtr packet_;
  ScalerPtr scaler_;
  std::shared_ptr<Texture> texture_;
  bool haveNext_ = false;
  bool haveShown_ = false;
  bool demuxed_ = false;
  Micros shownTime_ = 0;
  Micros lastRequest_ = 0;
};

}  // namespace

VideoSourceResult OpenDecodingVideoSource(const std::string& path) {
  ffmpeg::ContainerResult opened = ffmpeg::OpenContainer(path);
  if (!opened.container) return {nullptr, std::move(opened.status)};

  const AVCodecParameters* parameters = opened.container->stream()->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) {
    return {nullptr,
            {VideoError::UnsupportedCodec,
             std::string("no decoder for codec ") + avcodec_get_name(parameters->codec_id)}};
  }
  CodecPtr codec(avcodec_alloc_context3(decoder));
  if (!codec) return {nullptr, {VideoError::DecodeFailed, "out of memory"}};
  int result = avcodec_parameters_to_context(codec.get(), parameters);
  if (result >= 0) {
    // The thread count has to be set before avcodec_open2, which sets up the decoder's threading.
    codec->thread_count = 1;
    result = avcodec_open2(codec.get(), decoder, nullptr);
  }
  if (result < 0) {
    return {
        nullptr,
        {VideoError::UnsupportedCodec, "cannot open the decoder: " + ffmpeg::ErrorText(result)}};
  }

  auto source = std::make_unique<DecodingSource>(std::move(*opened.container), std::move(codec));
  if (!source->allocated()) return {nullptr, {VideoError::DecodeFailed, "out of memory"}};
  std::string reason;
  // Decoding the first frame here makes an undecodable stream fail at opening and has the texture
  // ready before playback starts.
  if (!source->ShowFrameAt(0, &reason)) {
    return {nullptr, {VideoError::DecodeFailed, "no first frame: " + reason}};
  }
  return {std::move(source), {}};
}

}  // namespace ps
