/*
 * Connects scene objects to a device's audio backend. DeviceAudio registers itself as a frame
 * system, starts with a null backend and swaps in another one directly or once a pending one is
 * taken. SoundSource keeps its clip, volume, mute and loop settings itself and copies them to an
 * AudioSource that exists only from Awake() on, so they can be set earlier.
 */
#include "platform/sound/sound.h"

namespace ps {

DeviceAudio::DeviceAudio(Device& device)
    : device_(device), backend_(std::make_unique<NullAudioBackend>()) {
  device_.AddSystem(this);
}

DeviceAudio::~DeviceAudio() {
  device_.RemoveSystem(this);
}

void DeviceAudio::UseBackend(std::unique_ptr<AudioBackend> backend) {
  if (!backend) return;
  // A backend given directly overrides one still being made.
  pending_.reset();
  // The listener's volume stays what the device set, whichever backend plays.
  backend->SetListenerVolume(backend_->listenerVolume());
  // Kept rather than destroyed, because sources made earlier still play through it.
  replaced_.push_back(std::move(backend_));
  backend_ = std::move(backend);
}

void DeviceAudio::UseBackend(std::unique_ptr<PendingAudioBackend> pending) {
  pending_ = std::move(pending);
}

void DeviceAudio::TakePending() {
  // Moving it out first clears pending_ even when Take() yields null, where UseBackend() returns
  // early; backend() then does not try again.
  auto pending = std::move(pending_);
  UseBackend(pending->Take());
}

AudioBackend& DeviceAudio::backend() {
  if (pending_) TakePending();
  return *backend_;
}

void DeviceAudio::AfterUpdate() {
  if (pending_ && pending_->ready()) TakePending();
  backend_->Advance(device_.time().delta);
}

// The copy takes the settings but not source_, so it is silent until its own Awake() makes one.
SoundSource::SoundSource(const SoundSource& other)
    : Behaviour<SoundSource>(other),
      playOnAwake(other.playOnAwake),
      clip_(other.clip_),
      volume_(other.volume_),
      mute_(other.mute_),
      loop_(other.loop_) {}

void SoundSource::Awake() {
  source_ = std::make_unique<AudioSource>(DeviceAudio::Of(device()).backend());
  Apply();
}

void SoundSource::OnEnable() {
  if (playOnAwake) Play();
}

void SoundSource::OnDisable() {
  if (source_) source_->Stop();
}

void SoundSource::Apply() {
  if (!source_) return;
  // The clip is set only when it differs, so changing the volume or mute does not set the same
  // clip again.
  if (source_->clip() != clip_) source_->SetClip(clip_);
  source_->SetVolume(volume_);
  source_->SetMute(mute_);
  source_->SetLoop(loop_);
}

void SoundSource::SetClip(std::shared_ptr<const AudioClip> clip) {
  clip_ = std::move(clip);
  Apply();
}

void SoundSource::SetVolume(float volume) {
  // Clamped to 0..1: 1.5 becomes 1 and -0.2 becomes 0.
  volume_ = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  Apply();
}

void SoundSource::SetMute(bool mute) {
  mute_ = mute;
  Apply();
}

void SoundSource::SetLoop(bool loop) {
  loop_ = loop;
  Apply();
}

// Starting or continuing sound needs an active, enabled component, while Pause() and Stop() work
// without that check.
void SoundSource::Play() {
  if (source_ && isActiveAndEnabled()) source_->Play();
}

void SoundSource::Pause() {
  if (source_) source_->Pause();
}

void SoundSource::UnPause() {
  if (source_ && isActiveAndEnabled()) source_->UnPause();
}

void SoundSource::Stop() {
  if (source_) source_->Stop();
}

void SoundSource::PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
  if (source_ && clip && isActiveAndEnabled()) source_->PlayOneShot(std::move(clip), volumeScale);
}

}  // namespace ps
