// SDL capture and playback for voice chat: 48 kHz mono 16-bit, data handed
// across with SDL's audio queues (no callback thread of ours).

#include <SDL.h>

#include "platform/voice/voice_audio.h"

namespace ps::voice {

namespace {

// Initialises SDL's audio on first use, so opening a second device finds it running and goes
// straight on.
bool EnsureAudio() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// The callback stays null from the zero initialisation, which is what puts SDL into queue mode.
// AUDIO_S16SYS is the machine's own byte order, so samples pass as plain int16 values.
SDL_AudioSpec Spec() {
  SDL_AudioSpec spec{};
  spec.freq = kSampleRate;
  spec.format = AUDIO_S16SYS;
  spec.channels = 1;
  spec.samples = kFrameSamples;
  return spec;
}

class SdlInput : public InputDevice {
 public:
  // SDL opens devices paused; 0 starts the capture.
  explicit SdlInput(SDL_AudioDeviceID id) : id_(id) { SDL_PauseAudioDevice(id_, 0); }
  ~SdlInput() override { SDL_CloseAudioDevice(id_); }
  std::string name() const override { return "microphone"; }
  // Takes a whole frame or nothing: a partial one stays queued for a later call. On false the
  // frame is normally full-length silence, as it is zeroed first.
  bool Read(Frame& frame) override {
    frame.assign(kFrameSamples, 0);
    const Uint32 want = kFrameSamples * sizeof(std::int16_t);
    if (SDL_GetQueuedAudioSize(id_) < want) return false;
    return SDL_DequeueAudio(id_, frame.data(), want) == want;
  }

 private:
  SDL_AudioDeviceID id_;
};

class SdlOutput : public OutputDevice {
 public:
  explicit SdlOutput(SDL_AudioDeviceID id) : id_(id) { SDL_PauseAudioDevice(id_, 0); }
  ~SdlOutput() override { SDL_CloseAudioDevice(id_); }
  std::string name() const override { return "speaker"; }
  // At 48 kHz the limit is 48000 bytes. Above it the new frame is dropped and the queued ones
  // still play.
  void Play(const std::string&, const Frame& frame) override {
    // Half a second queued at most: a stalled stream never grows without bound.
    if (SDL_GetQueuedAudioSize(id_) > kSampleRate * sizeof(std::int16_t) / 2) return;
    SDL_QueueAudio(id_, frame.data(), static_cast<Uint32>(frame.size() * sizeof(std::int16_t)));
  }

 private:
  SDL_AudioDeviceID id_;
};

}  // namespace

std::unique_ptr<InputDevice> OpenSdlInput() {
  if (!EnsureAudio()) return nullptr;
  SDL_AudioSpec want = Spec(), have{};
  // The 1 asks for a capture device and nullptr for the default one. With 0 allowed changes SDL
  // converts to the requested format itself, so `have` needs no check.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (id == 0) return nullptr;
  return std::make_unique<SdlInput>(id);
}

std::unique_ptr<OutputDevice> OpenSdlOutput() {
  if (!EnsureAudio()) return nullptr;
  SDL_AudioSpec want = Spec(), have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return nullptr;
  return std::make_unique<SdlOutput>(id);
}

}  // namespace ps::voice
