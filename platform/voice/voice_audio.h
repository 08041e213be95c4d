#pragma once
// The audio side of voice chat: 20 ms frames of 48 kHz mono 16-bit sound,
// encoded with Opus for the wire; where the sound comes from (an input
// device) and where the others' voices go (an output device); and the
// speech detector that tells the roster who is talking.
//
// Time is logical: VoiceAudio::Capture(now) takes from the input device as
// many frames as are due since the last call, so a test on a manual clock
// sends exactly as much as a person would in that time.
//
// Devices: null (silence in, nothing out: headless runs), a WAV file as the
// microphone and a collecting output (tests), SDL capture and playback
// (sdl/, the desktop game), which mixes the speakers (voice_mixer.h).
//
// Incoming frames carry their sender's sequence number. Per speaker, frames
// arrive in the order sent (one connection, relayed in order), so a gap is a
// loss: up to kMaxConcealedFrames missing frames are filled by the decoder's
// concealment, a longer gap is a pause; a frame at or behind the last one is
// late or repeated and dropped. Output devices get each speaker's frames in
// order.
// Thread: main thread. The SDL capture hands data across with SDL's queue;
// the SDL output mixes on SDL's audio thread (see voice_mixer.h).

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/clock.h"

struct OpusEncoder;
struct OpusDecoder;

namespace ps::voice {

inline constexpr int kSampleRate = 48000;
inline constexpr int kFrameSamples = 960;  // 20 ms
inline constexpr Micros kFrameMicros = 20'000;
inline constexpr std::size_t kMaxEncodedBytes = 1000;
inline constexpr int kMaxConcealedFrames = 3;  // 60 ms

using Frame = std::vector<std::int16_t>;  // kFrameSamples samples

class Encoder {
 public:
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  // Empty when the frame has the wrong length or Opus fails.
  std::vector<std::uint8_t> Encode(std::span<const std::int16_t> frame);

 private:
  OpusEncoder* encoder_ = nullptr;
};

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  // One frame; empty for bytes that do not decode (outside input).
  Frame Decode(std::span<const std::uint8_t> encoded);
  // A stand-in for one lost frame, from the decoder's state; empty on failure.
  Frame Conceal();

 private:
  OpusDecoder* decoder_ = nullptr;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual std::string name() const = 0;
  // Fills one frame; false when there is nothing to give (then silence).
  virtual bool Read(Frame& frame) = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual std::string name() const = 0;
  // One decoded frame of `speaker`, in the speaker's order.
  virtual void Play(const std::string& speaker, const Frame& frame) = 0;
  // The speaker left: what is still queued of it is dropped.
  virtual void Forget(const std::string& /*speaker*/) {}
  // The output was muted: everything queued is dropped.
  virtual void Clear() {}
};

class NullInput : public InputDevice {
 public:
  std::string name() const override { return "null input"; }
  bool Read(Frame& frame) override;
};

class NullOutput : public OutputDevice {
 public:
  std::string name() const override { return "null output"; }
  void Play(const std::string&, const Frame&) override {}
};

// A sound clip as the microphone (any rate and channel count: mixed to mono
// and resampled to 48 kHz); silence after its end unless it loops.
class ClipInput : public InputDevice {
 public:
  ClipInput(const AudioClip& clip, bool loop);
  std::string name() const override { return "clip input"; }
  bool Read(Frame& frame) override;

 private:
  std::vector<std::int16_t> samples_;  // 48 kHz mono
  std::size_t position_ = 0;
  bool loop_ = false;
};

// Keeps every frame played, per speaker, in arrival order.
class CollectingOutput : public OutputDevice {
 public:
  std::string name() const override { return "collecting output"; }
  void Play(const std::string& speaker, const Frame& frame) override;
  const std::vector<std::int16_t>& samplesOf(const std::string& speaker) const;
  std::size_t frameCount() const { return frames_; }

 private:
  std::map<std::string, std::vector<std::int16_t>> samples_;
  std::size_t frames_ = 0;
};

// Speech by energy: a frame whose RMS level is above the threshold starts or
// continues speech; speech ends after `hangover` without such a frame.
class SpeechDetector {
 public:
  explicit SpeechDetector(double thresholdRms = 500.0, Micros hangover = 300'000)
      : threshold_(thresholdRms), hangover_(hangover) {}
  // The detector's verdict after this frame.
  bool Update(std::span<const std::int16_t> frame);
  bool speaking() const { return speaking_; }

 private:
  double threshold_;
  Micros hangover_;
  Micros quiet_ = 0;
  bool speaking_ = false;
};

double Rms(std::span<const std::int16_t> samples);

// One device's voice audio: the microphone through the detector and the
// encoder, and the others' frames through one decoder each to the output.
// Mute flags: a muted input captures nothing (no frames are sent), a muted
// output plays nothing.
class VoiceAudio {
 public:
  VoiceAudio(std::unique_ptr<InputDevice> input, std::unique_ptr<OutputDevice> output);

  struct Captured {
    std::vector<std::vector<std::uint8_t>> frames;  // encoded, in order
    bool speaking = false;
  };
  // The frames due at `now` (the first call starts the count).
  Captured Capture(Micros now);
  // One frame of `speaker` numbered `seq` by its sender (outside input).
  void Receive(const std::string& speaker, std::int64_t seq, std::span<const std::uint8_t> encoded);
  // The speaker left: its decoder and what the output holds of it go.
  void Forget(const std::string& speaker);

  struct ReceiveStats {
    std::uint64_t late = 0;         // at or behind the speaker's last frame: dropped
    std::uint64_t concealed = 0;    // lost frames filled in
    std::uint64_t undecodable = 0;  // bytes that do not decode: dropped
  };
  const ReceiveStats& receiveStats() const { return receiveStats_; }

  bool inputMuted() const { return inputMuted_; }
  bool outputMuted() const { return outputMuted_; }
  void SetInputMuted(bool muted) { inputMuted_ = muted; }
  // Muting drops whatever the output still holds, so the voices stop at once.
  void SetOutputMuted(bool muted);
  InputDevice& input() { return *input_; }
  OutputDevice& output() { return *output_; }

 private:
  std::unique_ptr<InputDevice> input_;
  std::unique_ptr<OutputDevice> output_;
  struct Stream {
    Decoder decoder;
    std::int64_t lastSeq = 0;
    bool started = false;
  };
  Encoder encoder_;
  std::map<std::string, std::unique_ptr<Stream>> streams_;
  ReceiveStats receiveStats_;
  SpeechDetector detector_;
  bool inputMuted_ = false;
  bool outputMuted_ = false;
  bool started_ = false;
  Micros next_ = 0;
};

// SDL capture and playback (sdl/); null when the device cannot be opened.
std::unique_ptr<InputDevice> OpenSdlInput();
std::unique_ptr<OutputDevice> OpenSdlOutput();

}  // namespace ps::voice
