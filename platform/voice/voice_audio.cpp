/*
 * Turns microphone frames into Opus packets, and received packets back into sound for an output
 * device. Capture reads the input once for each 20 ms that has passed, then runs the speech
 * detector and the encoder. Receive goes the other way: it checks the sequence number, lets the
 * speaker's own decoder fill a small gap, decodes the frame and plays the result. Codec failures
 * come back as empty results, which the callers drop.
 */
#include "platform/voice/voice_audio.h"

#include <opus/opus.h>

#include <algorithm>
#include <cmath>

namespace ps::voice {

Encoder::Encoder() {
  int error = 0;
  encoder_ = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK) encoder_ = nullptr;
}

Encoder::~Encoder() {
  if (encoder_) opus_encoder_destroy(encoder_);
}

std::vector<std::uint8_t> Encoder::Encode(std::span<const std::int16_t> frame) {
  // opus_encode reads kFrameSamples samples whatever the span holds, so a shorter frame must be
  // turned away here.
  if (!encoder_ || frame.size() != static_cast<std::size_t>(kFrameSamples)) return {};
  std::vector<std::uint8_t> out(kMaxEncodedBytes);
  const opus_int32 n = opus_encode(encoder_, frame.data(), kFrameSamples, out.data(),
                                   static_cast<opus_int32>(out.size()));
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Decoder::Decoder() {
  int error = 0;
  decoder_ = opus_decoder_create(kSampleRate, 1, &error);
  if (error != OPUS_OK) decoder_ = nullptr;
}

Decoder::~Decoder() {
  if (decoder_) opus_decoder_destroy(decoder_);
}

Frame Decoder::Decode(std::span<const std::uint8_t> encoded) {
  // Opus takes an empty packet as a lost one, so it is refused here; concealment is asked for only
  // through Conceal.
  if (!decoder_ || encoded.empty() || encoded.size() > kMaxEncodedBytes) return {};
  Frame frame(kFrameSamples);
  const int n = opus_decode(decoder_, encoded.data(), static_cast<opus_int32>(encoded.size()),
                            frame.data(), kFrameSamples, 0);
  // A valid packet of another duration is refused too: 10 ms would give 480 samples, not 960.
  if (n != kFrameSamples) return {};
  return frame;
}

Frame Decoder::Conceal() {
  if (!decoder_) return {};
  Frame frame(kFrameSamples);
  if (opus_decode(decoder_, nullptr, 0, frame.data(), kFrameSamples, 0) != kFrameSamples) return {};
  return frame;
}

bool NullInput::Read(Frame& frame) {
  frame.assign(kFrameSamples, 0);
  return false;
}

ClipInput::ClipInput(const AudioClip& clip, bool loop) : loop_(loop) {
  const std::int64_t frames = clip.frames();
  if (frames <= 0 || clip.sampleRate <= 0) return;
  // Multiplies before dividing: 441 frames at 44100 Hz become 480.
  const auto outFrames = static_cast<std::size_t>(frames * kSampleRate / clip.sampleRate);
  samples_.reserve(outFrames);
  for (std::size_t i = 0; i < outFrames; ++i) {
    // Linear interpolation between the two nearest source frames, channels mixed.
    const double at = static_cast<double>(i) * clip.sampleRate / kSampleRate;
    const auto a = static_cast<std::int64_t>(at);
    // The last source frame has no successor, so it is blended with itself.
    const std::int64_t b = std::min(a + 1, frames - 1);
    const double t = at - static_cast<double>(a);
    double sum = 0;
    for (int c = 0; c < clip.channels; ++c) {
      const double va = clip.samples[static_cast<std::size_t>(a * clip.channels + c)];
      const double vb = clip.samples[static_cast<std::size_t>(b * clip.channels + c)];
      sum += va + (vb - va) * t;
    }
    samples_.push_back(static_cast<std::int16_t>(std::lround(sum / clip.channels)));
  }
}

bool ClipInput::Read(Frame& frame) {
  frame.assign(kFrameSamples, 0);
  if (samples_.empty()) return false;
  for (int i = 0; i < kFrameSamples; ++i) {
    if (position_ >= samples_.size()) {
      // A clip that ends inside a frame still returns true, with zeros after the end; the Read
      // after that returns false.
      if (!loop_) return i > 0;
      position_ = 0;
    }
    frame[static_cast<std::size_t>(i)] = samples_[position_++];
  }
  return true;
}

void CollectingOutput::Play(const std::string& speaker, const Frame& frame) {
  auto& s = samples_[speaker];
  s.insert(s.end(), frame.begin(), frame.end());
  ++frames_;
}

const std::vector<std::int16_t>& CollectingOutput::samplesOf(const std::string& speaker) const {
  static const std::vector<std::int16_t> kNone;
  auto it = samples_.find(speaker);
  return it == samples_.end() ? kNone : it->second;
}

double Rms(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

bool SpeechDetector::Update(std::span<const std::int16_t> frame) {
  if (Rms(frame) >= threshold_) {
    speaking_ = true;
    quiet_ = 0;
  } else if (speaking_) {
    // With the default hangover of 300 ms, the 15th quiet frame in a row ends speech; a loud one
    // before that restarts the count.
    quiet_ += kFrameMicros;
    if (quiet_ >= hangover_) speaking_ = false;
  }
  return speaking_;
}

VoiceAudio::VoiceAudio(std::unique_ptr<InputDevice> input, std::unique_ptr<OutputDevice> output)
    : input_(input ? std::move(input) : std::make_unique<NullInput>()),
      output_(output ? std::move(output) : std::make_unique<NullOutput>()) {}

VoiceAudio::Captured VoiceAudio::Capture(Micros now) {
  Captured out;
  if (!started_) {
    started_ = true;
    next_ = now;
  }
  Frame frame;
  // At most a second's worth after a long stall: older sound is stale.
  int budget = 50;
  // The first call reads nothing, as next_ equals now. A call 50 ms later reads two frames and
  // leaves next_ 10 ms behind, so the remainder counts towards the following call.
  while (next_ + kFrameMicros <= now && budget-- > 0) {
    next_ += kFrameMicros;
    // Read even while muted, so that sound made during the mute is used up and not sent
    // afterwards.
    input_->Read(frame);
    if (inputMuted_) continue;
    detector_.Update(frame);
    auto encoded = encoder_.Encode(frame);
    if (!encoded.empty()) out.frames.push_back(std::move(encoded));
  }
  // Time still due here means the budget ran out: the rest of the stall is skipped, not made up in
  // later calls.
  if (next_ + kFrameMicros <= now) next_ = now;
  out.speaking = !inputMuted_ && detector_.speaking();
  return out;
}

void VoiceAudio::Receive(const std::string& speaker, std::int64_t seq,
                         std::span<const std::uint8_t> encoded) {
  auto& stream = streams_[speaker];
  if (!stream) stream = std::make_unique<Stream>();
  if (stream->started && seq <= stream->lastSeq) {
    ++receiveStats_.late;
    return;
  }
  // Frames missing before this one (seq is the sender's word: any value).
  const std::uint64_t gap = stream->started ? static_cast<std::uint64_t>(seq) -
                                                  static_cast<std::uint64_t>(stream->lastSeq) - 1
                                            : 0;
  // Decoded and concealed even while the output is muted, so the decoder's
  // state follows the stream.
  std::vector<Frame> standIns;
  if (gap > 0 && gap <= static_cast<std::uint64_t>(kMaxConcealedFrames)) {
    for (std::uint64_t i = 0; i < gap; ++i) {
      Frame lost = stream->decoder.Conceal();
      if (lost.empty()) break;
      standIns.push_back(std::move(lost));
    }
  }
  Frame frame = stream->decoder.Decode(encoded);
  // lastSeq stays as it was, so the next good frame counts this one as missing: 5, a bad 6, then 7
  // gives a gap of 1.
  if (frame.empty()) {
    ++receiveStats_.undecodable;
    return;
  }
  stream->started = true;
  stream->lastSeq = seq;
  receiveStats_.concealed += standIns.size();
  if (outputMuted_) return;
  for (const Frame& lost : standIns) output_->Play(speaker, lost);
  output_->Play(speaker, frame);
}

void VoiceAudio::Forget(const std::string& speaker) {
  // The numbering starts over too: a later frame of this speaker is accepted with any seq.
  streams_.erase(speaker);
  output_->Forget(speaker);
}

void VoiceAudio::SetOutputMuted(bool muted) {
  if (muted && !outputMuted_) output_->Clear();
  outputMuted_ = muted;
}

}  // namespace ps::voice
