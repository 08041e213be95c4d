/*
 * Turns encoded bytes or a file into a clip of 16-bit samples. LoadAudioFile reads the file under
 * a size cap and hands it to DecodeAudio, which picks a decoder by the leading bytes. Failures
 * come back as an empty value with a text.
 */
#include "platform/audio/audio_clip.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ps {

namespace {
constexpr std::size_t kMaxAudioFileBytes = 128u * 1024 * 1024;

// The size is tested before memcmp runs, so input shorter than the mark gives false without a read
// past its end.
bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* magic) {
  const std::size_t length = std::strlen(magic);
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, magic, length) == 0;
}
}  // namespace

AudioClipResult DecodeOgg(std::span<const std::uint8_t> bytes, std::string name) {
  // stb_vorbis takes the length as an int, so a larger size could not be passed on intact.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return {std::nullopt, name + ": no usable OGG data"};
  }
  // Open first to check the declared shape before decoding everything.
  int error = 0;
  stb_vorbis* stream =
      stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
  if (!stream)
    return {std::nullopt, name + ": not an OGG Vorbis stream (" + std::to_string(error) + ")"};
  const stb_vorbis_info info = stb_vorbis_get_info(stream);
  const unsigned declared = stb_vorbis_stream_length_in_samples(stream);
  // info is a copy, so the stream can be closed before the checks and the early return leaves
  // nothing open.
  stb_vorbis_close(stream);
  if (info.channels < 1 || info.channels > kMaxClipChannels || info.sample_rate == 0 ||
      info.sample_rate > 384000 ||
      static_cast<std::uint64_t>(declared) >
          static_cast<std::uint64_t>(info.sample_rate) * kMaxClipSeconds) {
    return {std::nullopt, name + ": OGG shape out of bounds"};
  }
  int channels = 0;
  int rate = 0;
  short* output = nullptr;
  const int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()),
                                              &channels, &rate, &output);
  // stb_vorbis allocates the output with malloc, hence std::free. Ownership is taken before the
  // check so the failure path releases it too.
  std::unique_ptr<short, void (*)(void*)> owned(output, std::free);
  if (frames < 0 || !output || channels != info.channels) {
    return {std::nullopt, name + ": OGG decode failed"};
  }
  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = rate;
  clip.channels = channels;
  // frames counts per channel: 1000 stereo frames copy 2000 values.
  clip.samples.assign(
      output, output + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  return {std::move(clip), {}};
}

AudioClipResult DecodeAudio(std::span<const std::uint8_t> bytes, std::string name) {
  // Bytes 4 to 7 of a RIFF header hold a size, so the form type is compared at offset 8.
  if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WAVE")) {
    return DecodeWav(bytes, std::move(name));
  }
  if (StartsWith(bytes, 0, "OggS")) return DecodeOgg(bytes, std::move(name));
  return {std::nullopt, name + ": neither WAV nor OGG"};
}

AudioClipResult LoadAudioFile(const std::string& path) {
  std::string error;
  auto bytes = ReadFileBytes(path, kMaxAudioFileBytes, &error);
  if (!bytes) return {std::nullopt, error};
  return DecodeAudio(*bytes, path);
}

}  // namespace ps
