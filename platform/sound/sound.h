#pragma once
// Sound on scene objects.
//
// DeviceAudio is one device's audio: its backend (null for headless runs and
// tests, SDL2_mixer for the window build) advanced by the frame's logical
// delta after the frame's updates. SoundSource is the component that plays
// clips on a scene object; while it is disabled or its object inactive it
// is silent and stopped, as a switched-off speaker would be.
// Thread: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/scene/device.h"

namespace ps {

class DeviceAudio : public FrameSystem {
 public:
  explicit DeviceAudio(Device& device);
  ~DeviceAudio() override;

  static DeviceAudio& Of(Device& device) { return device.Service<DeviceAudio>(device); }

  // Replaces the backend; sources made before keep the old one (it lives
  // on with the device), so call this before the scene is built.
  void UseBackend(std::unique_ptr<AudioBackend> backend);
  // The backend once it is made: taken at the first frame end that finds it
  // ready, or at the first call of backend() (a sound source or a video's
  // sound being made), which waits for it. Until then the frames advance the
  // backend in place. A pending backend that comes to nothing (logged)
  // leaves that one playing.
  void UseBackend(std::unique_ptr<PendingAudioBackend> pending);
  AudioBackend& backend();

  void AfterUpdate() override;

 private:
  void TakePending();

  Device& device_;
  std::unique_ptr<AudioBackend> backend_;
  std::unique_ptr<PendingAudioBackend> pending_;
  std::vector<std::unique_ptr<AudioBackend>> replaced_;
};

class SoundSource : public Behaviour<SoundSource> {
 public:
  SoundSource() = default;
  SoundSource(const SoundSource& other);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void SetClip(std::shared_ptr<const AudioClip> clip);
  std::shared_ptr<const AudioClip> clip() const { return clip_; }
  void SetVolume(float volume);
  float volume() const { return volume_; }
  void SetMute(bool mute);
  bool mute() const { return mute_; }
  void SetLoop(bool loop);
  bool loop() const { return loop_; }
  bool playOnAwake = false;

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);
  bool isPlaying() const { return source_ && source_->isPlaying(); }
  double time() const { return source_ ? source_->time() : 0.0; }
  // The playing source, for inspection (null before Awake).
  const AudioSource* source() const { return source_.get(); }

 private:
  void Apply();
  std::unique_ptr<AudioSource> source_;
  std::shared_ptr<const AudioClip> clip_;
  float volume_ = 1.0f;
  bool mute_ = false;
  bool loop_ = false;
};

}  // namespace ps
