// SDL capture and playback for voice chat, 48 kHz mono 16-bit. Capture is
// read from SDL's queue on the main thread. Playback is SDL pulling: its
// audio thread calls Pull() once a period, which takes the mix of every
// speaker's buffer (voice_mixer.h); the main thread only pushes frames.

#include <SDL.h>

#include "platform/voice/voice_audio.h"
#include "platform/voice/voice_mixer.h"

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

class SdlOutput : public MixingOutput {
 public:
  ~SdlOutput() override {
    // Closing waits for SDL's audio thread, so no Pull() outlives the mixer.
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }
  bool Open() {
    SDL_AudioSpec want = Spec(), have{};
    want.callback = &SdlOutput::Pull;
    want.userdata = &mixer();
    // Format, rate and channels as asked (SDL converts if the device differs).
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) return false;
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }
  std::string name() const override { return "speaker"; }

 private:
  // SDL's audio thread.
  static void SDLCALL Pull(void* userdata, Uint8* stream, int len) {
    auto* mixer = static_cast<VoiceMixer*>(userdata);
    mixer->Mix(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream),
                                       static_cast<std::size_t>(len) / sizeof(std::int16_t)));
  }

  SDL_AudioDeviceID id_ = 0;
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
  auto out = std::make_unique<SdlOutput>();
  if (!out->Open()) return nullptr;
  return out;
}

}  // namespace ps::voice
