/*
 * Decodes the audio track of a media file into memory as 16-bit samples, at the track's own rate
 * and in mono or stereo. Packets of the chosen stream go to the decoder, and each frame it yields
 * passes through Append, which converts it and adds it to the clip. At the end of the file the
 * decoder and then the resampler are flushed, since both can hold samples back. Decoding stops at
 * a length limit, and an error after some samples were gained keeps those.
 */
#include "platform/video/ffmpeg/audio_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/video/ffmpeg/container.h"

namespace ps::ffmpeg {
namespace {

constexpr int kMinRate = 8'000;
constexpr int kMaxRate = 192'000;

struct ResamplerCloser {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

AudioTrackResult Failure(std::string why) {
  return {nullptr, std::move(why)};
}

// Converts `frame` (null: flush the resampler) and appends to `clip`, up
// to `maxFrames` frames in all. False when the conversion fails.
bool Append(SwrContext* resampler, const AVFrame* frame, AudioClip& clip, std::int64_t maxFrames) {
  const int inFrames = frame ? frame->nb_samples : 0;
  // An upper bound that includes samples the resampler still holds. The buffer grows to it and is
  // cut to the real count after the conversion.
  const int room = swr_get_out_samples(resampler, inFrames);
  if (room < 0) return false;
  if (room == 0) return true;
  const std::size_t before = clip.samples.size();
  // `room` counts frames while the vector counts single values: 1024 stereo frames need 2048
  // entries.
  clip.samples.resize(before + static_cast<std::size_t>(room) * clip.channels);
  // Taken after the resize, which may move the buffer. One pointer is enough because the output
  // format is interleaved.
  auto* out = reinterpret_cast<std::uint8_t*>(clip.samples.data() + before);
  const int got = swr_convert(
      resampler, &out, room,
      frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inFrames);
  if (got < 0) {
    clip.samples.resize(before);
    return false;
  }
  clip.samples.resize(before + static_cast<std::size_t>(got) * clip.channels);
  if (clip.frames() > maxFrames)
    clip.samples.resize(static_cast<std::size_t>(maxFrames) * clip.channels);
  return true;
}

}  // namespace

AudioTrackResult DecodeAudioTrack(const std::string& path) {
  std::string why;
  FormatPtr format = OpenFormat(path, why);
  if (!format) return Failure("not a readable video: " + why);
  if (const int probed = avformat_find_stream_info(format.get(), nullptr); probed < 0)
    return Failure("cannot read stream info: " + ErrorText(probed));
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // An empty result with no message: a video without sound is not a failure.
  if (index < 0) return {};  // no audio track

  const AVCodecParameters* parameters = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) return Failure("no decoder for the audio track");
  CodecPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return Failure("cannot open the audio decoder");
  const int rate = decoder->sample_rate;
  const int channels = decoder->ch_layout.nb_channels;
  if (rate < kMinRate || rate > kMaxRate)
    return Failure("audio rate " + std::to_string(rate) + " Hz is outside 8 to 192 kHz");
  if (channels < 1 || channels > kMaxClipChannels)
    return Failure("audio track of " + std::to_string(channels) + " channels");

  auto clip = std::make_shared<AudioClip>();
  clip->name = path;
  clip->sampleRate = rate;
  // Tracks with more than two channels are mixed down to stereo by the resampler.
  clip->channels = channels >= 2 ? 2 : 1;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, clip->channels);
  SwrContext* rawResampler = nullptr;
  // The rate is the same on both sides, so only the sample format and channel layout are
  // converted.
  const int made = swr_alloc_set_opts2(&rawResampler, &outLayout, AV_SAMPLE_FMT_S16, rate,
                                       &decoder->ch_layout, decoder->sample_fmt, rate, 0, nullptr);
  std::unique_ptr<SwrContext, ResamplerCloser> resampler(rawResampler);
  if (made < 0 || !resampler || swr_init(resampler.get()) < 0)
    return Failure("cannot convert the audio track's samples");

  const std::int64_t maxFrames = static_cast<std::int64_t>(rate) * kMaxClipSeconds;
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return Failure("out of memory");

  // Takes every frame the decoder has ready; false on a decode error.
  auto drain = [&]() {
    while (true) {
      const int received = avcodec_receive_frame(decoder.get(), frame.get());
      // EAGAIN means the decoder wants another packet and EOF that it is fully flushed; both end
      // the loop normally.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return false;
      const bool ok = Append(resampler.get(), frame.get(), *clip, maxFrames);
      av_frame_unref(frame.get());
      if (!ok) return false;
    }
  };
  bool failed = false;
  while (!failed && clip->frames() < maxFrames && av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      // A damaged packet is skipped, as players do; the rest still plays.
      if (avcodec_send_packet(decoder.get(), packet.get()) >= 0) failed = !drain();
    }
    av_packet_unref(packet.get());
  }
  // The null packet makes the decoder release its delayed frames, and the null frame then empties
  // the resampler, so the order matters. At the length limit this is skipped, as anything more
  // would be cut off.
  if (!failed && clip->frames() < maxFrames) {
    avcodec_send_packet(decoder.get(), nullptr);
    failed = !drain() || !Append(resampler.get(), nullptr, *clip, maxFrames);
  }
  // A track that yields no samples but raises no error still returns a clip, an empty one.
  if (failed && clip->samples.empty()) return Failure("the audio track cannot be decoded");
  return {std::move(clip), {}};
}

}  // namespace ps::ffmpeg
