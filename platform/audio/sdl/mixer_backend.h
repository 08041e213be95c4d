#pragma once
// AudioBackend that plays through SDL2_mixer on the default output device
// (44.1 kHz stereo, 16-bit). Logical time still comes only from Advance;
// the device plays along, so a sound can end a little before or after its
// logical end, and at that logical end its channel is halted and reused.
// Clips are converted to the device format once and cached while the clip
// lives. A looping voice started mid-clip loops from that point.
//
// Create fails (null, logged) without an audio device. Opening a device can
// take a tenth of a second (sound servers are asked, drivers tried, and after
// a failure SDL waits for its device watcher to stop), so a start-up may use
// Open instead: SDL's audio is started and the device opened on a thread of
// the opening's own while the caller goes on with its window and first
// frames. Until the pending backend is taken nothing else may touch SDL's
// audio; SDL's video may run on meanwhile.
// Thread: main thread only (but for the opening's own thread).

#include <memory>

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"

namespace ps {

class MixerAudioBackend final : public AudioBackend {
 public:
  static std::unique_ptr<MixerAudioBackend> Create(Log& log);
  // The backend of a device opening meanwhile; its Take gives null (logged)
  // when the device does not open.
  static std::unique_ptr<PendingAudioBackend> Open(Log& log);
  ~MixerAudioBackend() override;

  void OnVoiceStarted(AudioSource& source) override;
  void OnVoiceStopped(AudioSource& source) override;
  void OnPaused(AudioSource& source, bool paused) override;
  void OnOneShotStarted(AudioSource& source, const AudioSource::OneShot& shot) override;
  void OnOneShotEnded(AudioSource& source, std::uint64_t id) override;
  void OnVolumeChanged(AudioSource& source) override;
  void OnRemoved(AudioSource& source) override;

  // Channels currently sounding (tests and diagnostics).
  int busyChannels() const;

 private:
  struct Impl;
  class Opening;
  explicit MixerAudioBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ps
