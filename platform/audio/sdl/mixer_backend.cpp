/*
 * Plays sources through SDL_mixer, giving a voice or one-shot its own channel and a chunk of the
 * clip in device format. The hooks call Impl::Start and Impl::End, which share the converted
 * clips, the table of voices and the stack of free channels. When a sound ends is decided by the
 * source's logical time, and the hook that reports it returns the channel. The device can be
 * opened on the caller's thread through Create or on a separate one through Open; both finish in
 * Opening::Made.
 */
#include "platform/audio/sdl/mixer_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace ps {

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
// At most this many voices and one-shots sound at once, over all sources together.
constexpr int kChannels = 64;

struct Converted {
  // Weak, so that the cache does not keep a clip alive and can tell when its entry is stale.
  std::weak_ptr<const AudioClip> clip;
  std::vector<Uint8> bytes;  // device format
};

struct Voice {
  int channel = -1;
  Mix_Chunk* chunk = nullptr;
};

}  // namespace

struct MixerAudioBackend::Impl {
  Log& log;
  std::map<const AudioClip*, Converted> clips;
  std::map<std::pair<AudioSource*, std::uint64_t>, Voice> voices;  // id 0: the main voice
  std::vector<int> freeChannels;
  bool reportedFull = false;

  explicit Impl(Log& l) : log(l) {
    // Pushed in descending order so that back() hands out channel 0 first.
    for (int c = kChannels - 1; c >= 0; --c) freeChannels.push_back(c);
  }

  const std::vector<Uint8>* Device(const std::shared_ptr<const AudioClip>& clip) {
    // Stale entries go before the lookup: a new clip may sit at the address of a destroyed one and
    // would otherwise be given the old sound.
    std::erase_if(clips, [](const auto& item) { return item.second.clip.expired(); });
    auto found = clips.find(clip.get());
    if (found != clips.end()) return &found->second.bytes;
    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, AUDIO_S16SYS, static_cast<Uint8>(clip->channels),
                          clip->sampleRate, AUDIO_S16SYS, kDeviceChannels, kDeviceRate) < 0) {
      log.Error("clip " + clip->name + " cannot be converted: " + SDL_GetError());
      return nullptr;
    }
    const auto length = static_cast<int>(clip->samples.size() * 2);
    // SDL converts in place and may need room beyond the input, hence len_mult. One second of mono
    // at 22050 Hz is 44,100 bytes and becomes about 176,400 as stereo at 44100 Hz.
    std::vector<Uint8> bytes(static_cast<std::size_t>(length) *
                             static_cast<std::size_t>(std::max(convert.len_mult, 1)));
    std::memcpy(bytes.data(), clip->samples.data(), static_cast<std::size_t>(length));
    convert.buf = bytes.data();
    convert.len = length;
    if (convert.needed) {
      if (SDL_ConvertAudio(&convert) != 0) {
        log.Error("clip " + clip->name + " conversion failed: " + SDL_GetError());
        return nullptr;
      }
      bytes.resize(static_cast<std::size_t>(convert.len_cvt));
    } else {
      bytes.resize(static_cast<std::size_t>(length));
    }
    // Map nodes do not move, so this pointer, and chunks already playing from other entries, stay
    // valid when more clips are added.
    return &(clips[clip.get()] = {clip, std::move(bytes)}).bytes;
  }

  void Start(AudioSource& source, std::uint64_t id, const std::shared_ptr<const AudioClip>& clip,
             Micros from, bool loop, float volume) {
    // Restarting an id first releases its old channel and chunk, which the assignment at the end
    // would otherwise overwrite and lose.
    End(source, id);
    const std::vector<Uint8>* bytes = Device(clip);
    if (!bytes || bytes->empty()) return;
    if (freeChannels.empty()) {
      // Logged once in the life of the backend, since the flag is not reset.
      if (!reportedFull) log.Warning("all mixer channels busy; a sound is skipped");
      reportedFull = true;
      return;
    }
    constexpr std::size_t kFrameBytes = 2 * kDeviceChannels;
    const std::size_t frames = bytes->size() / kFrameBytes;
    // 1,500,000 microseconds are 66,150 frames, which is byte 264,600 at 4 bytes a frame. The
    // minimum keeps the offset inside the buffer.
    const auto skip = std::min(frames, static_cast<std::size_t>(from * kDeviceRate / 1'000'000));
    // The chunk points into the cached bytes without copying them, so the cache entry must outlive
    // it. The entry stays while the clip is alive, and the source holds the clip as it plays.
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(const_cast<Uint8*>(bytes->data()) + skip * kFrameBytes,
                                         static_cast<Uint32>((frames - skip) * kFrameBytes));
    if (!chunk) return;
    const int channel = freeChannels.back();
    freeChannels.pop_back();
    // Set before playing, so the sound does not begin at the volume left by the channel's previous
    // user.
    Mix_Volume(channel, static_cast<int>(volume * MIX_MAX_VOLUME));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
      log.Warning(std::string("mixer play failed: ") + Mix_GetError());
      Mix_FreeChunk(chunk);
      freeChannels.push_back(channel);
      return;
    }
    voices[{&source, id}] = {channel, chunk};
  }

  void End(AudioSource& source, std::uint64_t id) {
    auto found = voices.find({&source, id});
    // An id without a voice is normal here: its sound may have been skipped for want of a channel.
    if (found == voices.end()) return;
    // The channel is halted before its chunk is freed and its number is offered for reuse.
    Mix_HaltChannel(found->second.channel);
    Mix_FreeChunk(found->second.chunk);
    freeChannels.push_back(found->second.channel);
    voices.erase(found);
  }
};

MixerAudioBackend::MixerAudioBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

// Starts SDL's audio and opens the device; empty when it opened, else why
// not, with SDL's audio stopped again. SDL keeps its error text per thread,
// so this may run on the opening thread.
std::string StartAndOpen() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return std::string("audio start failed: ") + SDL_GetError();
  if (Mix_OpenAudio(kDeviceRate, AUDIO_S16SYS, kDeviceChannels, 1024) == 0) return {};
  // The text is copied before SDL's audio is stopped, as later SDL calls may replace it.
  std::string error = std::string("audio device open failed: ") + Mix_GetError();
  // Stopping can take a tenth of a second (SDL waits for its device watcher).
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return error;
}

// The opening thread is not one of SDL's, so SDL does not free what it keeps
// for the thread (its error text among it) when the thread ends: done here.
std::string OpenDevice() {
  std::string result = StartAndOpen();
  // The message already lives in result, so clearing the thread's SDL storage cannot lose it.
  SDL_TLSCleanup();
  return result;
}

}  // namespace

// The device opens on the opening's own thread; the channels and the backend
// are made on the main thread once it has.
class MixerAudioBackend::Opening final : public PendingAudioBackend {
 public:
  // The explicit launch::async matters: a deferred task would not run until Take, and ready()
  // would stay false.
  explicit Opening(Log& log) : log_(log), opened_(std::async(std::launch::async, OpenDevice)) {}
  ~Opening() override {
    // If nobody took the backend, it is made and dropped here, so that its destructor closes the
    // opened device. After a Take the future is no longer valid and this is skipped.
    if (opened_.valid()) Take();
  }

  bool ready() const override {
    return opened_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  std::unique_ptr<AudioBackend> Take() override { return Made(log_, opened_.get()); }

  // Errors are logged here and not in OpenDevice, so the log is used on the caller's thread.
  static std::unique_ptr<MixerAudioBackend> Made(Log& log, const std::string& error) {
    if (!error.empty()) {
      log.Error(error);
      return nullptr;
    }
    // Must match the channel numbers that Impl puts in freeChannels.
    Mix_AllocateChannels(kChannels);
    return std::unique_ptr<MixerAudioBackend>(new MixerAudioBackend(std::make_unique<Impl>(log)));
  }

 private:
  Log& log_;
  std::future<std::string> opened_;
};

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::Create(Log& log) {
  return Opening::Made(log, OpenDevice());
}

std::unique_ptr<PendingAudioBackend> MixerAudioBackend::Open(Log& log) {
  return std::make_unique<Opening>(log);
}

MixerAudioBackend::~MixerAudioBackend() {
  // All channels are halted before their chunks are freed, and the chunks are freed before the
  // mixer closes.
  Mix_HaltChannel(-1);
  for (auto& [key, voice] : impl_->voices) Mix_FreeChunk(voice.chunk);
  impl_->voices.clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudioBackend::OnVoiceStarted(AudioSource& source) {
  // Id 0 is free for the main voice because one-shot ids start at 1.
  impl_->Start(source, 0, source.clip(), source.position(), source.loop(),
               source.effectiveVolume());
}

void MixerAudioBackend::OnVoiceStopped(AudioSource& source) {
  impl_->End(source, 0);
}

void MixerAudioBackend::OnPaused(AudioSource& source, bool paused) {
  for (auto& [key, voice] : impl_->voices) {
    if (key.first != &source) continue;
    if (paused) {
      Mix_Pause(voice.channel);
    } else {
      Mix_Resume(voice.channel);
    }
  }
}

void MixerAudioBackend::OnOneShotStarted(AudioSource& source, const AudioSource::OneShot& shot) {
  // volumeScale may exceed 1, so the product is capped: 0.8 times 2 plays at 1. OnVolumeChanged
  // applies the same formula.
  impl_->Start(source, shot.id, shot.clip, 0, false,
               std::min(1.0f, source.effectiveVolume() * shot.volumeScale));
}

void MixerAudioBackend::OnOneShotEnded(AudioSource& source, std::uint64_t id) {
  impl_->End(source, id);
}

void MixerAudioBackend::OnVolumeChanged(AudioSource& source) {
  for (auto& [key, voice] : impl_->voices) {
    if (key.first != &source) continue;
    float volume = source.effectiveVolume();
    // A one-shot's scale is looked up in the source by id, since Voice does not store it.
    if (key.second != 0) {
      for (const auto& shot : source.oneShots()) {
        if (shot.id == key.second) volume = std::min(1.0f, volume * shot.volumeScale);
      }
    }
    Mix_Volume(voice.channel, static_cast<int>(volume * MIX_MAX_VOLUME));
  }
}

void MixerAudioBackend::OnRemoved(AudioSource& source) {
  // The ids are collected first because End erases from voices, which would invalidate the
  // iterator of a loop over it.
  std::vector<std::uint64_t> ids;
  for (auto& [key, voice] : impl_->voices) {
    if (key.first == &source) ids.push_back(key.second);
  }
  for (std::uint64_t id : ids) impl_->End(source, id);
}

int MixerAudioBackend::busyChannels() const {
  // A sound that the mixer has finished still counts until its source reports the end.
  return static_cast<int>(impl_->voices.size());
}

}  // namespace ps
