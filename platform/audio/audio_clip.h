#pragma once
// Decoded sound: interleaved signed 16-bit samples at the clip's own rate and
// channel count, decoded fully at load (no audio device needed). WAV goes
// through SDL's RIFF reader, OGG Vorbis through stb_vorbis. Input is
// untrusted: garbage, truncated data, more than kMaxClipChannels channels or
// more than kMaxClipSeconds of sound give an error value, never a crash.
// Thread: decoding may run on any thread; a clip is immutable once made.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/image/image.h"

namespace ps {

inline constexpr int kMaxClipChannels = 8;
inline constexpr int kMaxClipSeconds = 600;

struct AudioClip {
  std::string name;
  int sampleRate = 0;  // frames per second
  int channels = 0;
  std::vector<std::int16_t> samples;  // frames * channels, interleaved

  std::int64_t frames() const {
    return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
  }
  Micros length() const { return sampleRate > 0 ? frames() * 1'000'000 / sampleRate : 0; }
  double lengthSeconds() const { return ToSeconds(length()); }
};

using AudioClipResult = Decoded<AudioClip>;

// By content: "RIFF....WAVE" or "OggS".
AudioClipResult DecodeAudio(std::span<const std::uint8_t> bytes, std::string name);
AudioClipResult DecodeWav(std::span<const std::uint8_t> bytes, std::string name);
AudioClipResult DecodeOgg(std::span<const std::uint8_t> bytes, std::string name);
AudioClipResult LoadAudioFile(const std::string& path);

}  // namespace ps
