/*
 * Turns the bytes of a WAV file into a clip of signed 16-bit samples in the machine's byte order.
 * SDL parses the data, the shape is checked against the clip limits, and the samples are converted
 * in a scratch buffer, with channel count and sample rate kept. A failure at any step gives no
 * clip and a text that starts with the clip's name.
 */
#include <SDL.h>

#include <climits>
#include <cstring>
#include <memory>

#include "platform/audio/audio_clip.h"

namespace ps {

AudioClipResult DecodeWav(std::span<const std::uint8_t> bytes, std::string name) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return {std::nullopt, name + ": no usable WAV data"};
  }
  SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!stream || !SDL_LoadWAV_RW(stream, 1, &spec, &buffer, &length)) {
    return {std::nullopt, name + ": WAV decode failed: " + SDL_GetError()};
  }
  // Frees SDL's buffer on each return from here on, the error ones included.
  std::unique_ptr<Uint8, void (*)(Uint8*)> owned(buffer, SDL_FreeWAV);
  // The length limit is counted in frames: 16-bit stereo takes 4 bytes a frame, so 176400 bytes at
  // 44100 Hz are 44100 frames, or one second.
  if (spec.channels < 1 || spec.channels > kMaxClipChannels || spec.freq <= 0 ||
      length / (SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels) >
          static_cast<Uint32>(spec.freq) * kMaxClipSeconds) {
    return {std::nullopt, name + ": WAV shape out of bounds"};
  }
  SDL_AudioCVT convert;
  if (SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                        spec.channels, spec.freq) < 0) {
    return {std::nullopt, name + ": WAV format unsupported: " + SDL_GetError()};
  }
  // SDL converts in place and the data may grow by up to len_mult on the way, so the buffer must
  // be that large from the start.
  std::vector<Uint8> work(static_cast<std::size_t>(length) *
                          static_cast<std::size_t>(convert.len_mult));
  std::memcpy(work.data(), buffer, length);
  convert.buf = work.data();
  convert.len = static_cast<int>(length);
  if (convert.needed && SDL_ConvertAudio(&convert) != 0) {
    return {std::nullopt, name + ": WAV conversion failed: " + SDL_GetError()};
  }
  const std::size_t converted = convert.needed ? static_cast<std::size_t>(convert.len_cvt) : length;
  const std::size_t frameBytes = 2u * spec.channels;
  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = spec.freq;
  clip.channels = spec.channels;
  // Only whole frames are kept: 10 converted bytes of stereo give 10 / 4 = 2 frames, so 4 samples.
  clip.samples.resize(converted / frameBytes * spec.channels);
  std::memcpy(clip.samples.data(), work.data(), clip.samples.size() * 2);
  return {std::move(clip), {}};
}

}  // namespace ps
