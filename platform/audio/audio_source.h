#pragma once
// AudioSource: one playing voice (its clip) plus any number of one-shots
// mixed over it. Playback time is logical: it moves only when the backend is
// advanced (AudioBackend::Advance), never with the real clock. A non-looping
// voice stops at its clip's end (time back to 0); a looping one wraps.
// Pause freezes the voice and its one-shots; mute silences them while time
// runs on.
//
// AudioBackend: owns the logical clock of its sources and tells a device
// about changes through the hooks. NullAudioBackend makes no sound and is
// the backend of headless runs and tests; MixerAudioBackend (sdl/) plays
// through SDL2_mixer.
//
// Ownership: a source registers with its backend for its lifetime; the
// backend must outlive its sources. Clips are shared and immutable.
// Thread: main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/clock.h"

namespace ps {

class AudioBackend;

class AudioSource {
 public:
  struct OneShot {
    std::uint64_t id;
    std::shared_ptr<const AudioClip> clip;
    float volumeScale;
    Micros position;
  };

  explicit AudioSource(AudioBackend& backend);
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Replacing the clip stops the voice (one-shots go on).
  void SetClip(std::shared_ptr<const AudioClip> clip);
  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }

  void SetVolume(float volume);  // clamped to 0..1
  float volume() const { return volume_; }
  void SetMute(bool mute);
  bool mute() const { return mute_; }
  void SetLoop(bool loop) { loop_ = loop; }
  bool loop() const { return loop_; }

  // From the start; does nothing without a clip of some length.
  void Play();
  void Pause();
  void UnPause();
  // Stops the voice and every one-shot; time back to 0.
  void Stop();
  // Plays `clip` once at volume() * volumeScale, over whatever plays.
  void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);

  // The voice is playing (not paused, not ended).
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  double time() const { return ToSeconds(position_); }
  Micros position() const { return position_; }
  // Clamped to the clip's length.
  void SetTime(double seconds);
  const std::vector<OneShot>& oneShots() const { return oneShots_; }

  // 0 when muted, else volume() times the listener volume.
  float effectiveVolume() const;

 private:
  friend class AudioBackend;
  void Advance(Micros delta);

  AudioBackend& backend_;
  std::shared_ptr<const AudioClip> clip_;
  float volume_ = 1.0f;
  bool mute_ = false;
  bool loop_ = false;
  bool playing_ = false;
  bool paused_ = false;
  Micros position_ = 0;
  std::vector<OneShot> oneShots_;
  std::uint64_t nextOneShot_ = 1;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Moves the logical time of every source by delta (negative deltas are
  // ignored).
  void Advance(Micros delta);

  void SetListenerVolume(float volume);  // clamped to 0..1
  float listenerVolume() const { return listenerVolume_; }

  // Device hooks; the null backend ignores them all.
  virtual void OnVoiceStarted(AudioSource&) {}  // from source.position()
  virtual void OnVoiceStopped(AudioSource&) {}  // Stop, clip end, clip change
  virtual void OnPaused(AudioSource&, bool /*paused*/) {}
  virtual void OnOneShotStarted(AudioSource&, const AudioSource::OneShot&) {}
  virtual void OnOneShotEnded(AudioSource&, std::uint64_t /*id*/) {}
  virtual void OnVolumeChanged(AudioSource&) {}
  virtual void OnRemoved(AudioSource&) {}

 private:
  friend class AudioSource;
  std::vector<AudioSource*> sources_;
  float listenerVolume_ = 1.0f;
};

class NullAudioBackend final : public AudioBackend {};

// A backend still being made elsewhere (a sound device opening on a thread
// of its own), so that a start-up need not wait for the device.
// Thread: made, asked and taken on the main thread.
class PendingAudioBackend {
 public:
  virtual ~PendingAudioBackend() = default;
  // The backend can be taken without waiting.
  virtual bool ready() const = 0;
  // Waits until it is made; null when it could not be (the pending side
  // logged why). Called once.
  virtual std::unique_ptr<AudioBackend> Take() = 0;
};

}  // namespace ps
