/*
 * Tracks what each source is playing in logical time and reports the changes through the backend's
 * hooks. AudioBackend::Advance walks the registered sources, and each moves its voice first and
 * its one-shots after. OnVoiceStarted is called once the position is set, because a backend starts
 * the sound from there.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>

namespace ps {

AudioSource::AudioSource(AudioBackend& backend) : backend_(backend) {
  backend_.sources_.push_back(this);
}

AudioSource::~AudioSource() {
  // Called while the source is still registered and its members are intact, so the backend can
  // release what it holds for it.
  backend_.OnRemoved(*this);
  std::erase(backend_.sources_, this);
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
  if (playing_) {
    playing_ = paused_ = false;
    backend_.OnVoiceStopped(*this);
  }
  clip_ = std::move(clip);
  position_ = 0;
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  backend_.OnVolumeChanged(*this);
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  backend_.OnVolumeChanged(*this);
}

void AudioSource::Play() {
  if (!clip_ || clip_->length() <= 0) return;
  if (playing_) backend_.OnVoiceStopped(*this);
  playing_ = true;
  paused_ = false;
  position_ = 0;
  backend_.OnVoiceStarted(*this);
}

void AudioSource::Pause() {
  // One-shots alone can be paused too; with nothing to freeze, the source does not become paused.
  if (paused_ || (!playing_ && oneShots_.empty())) return;
  paused_ = true;
  backend_.OnPaused(*this, true);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  backend_.OnPaused(*this, false);
}

void AudioSource::Stop() {
  const bool wasPlaying = playing_;
  playing_ = paused_ = false;
  position_ = 0;
  if (wasPlaying) backend_.OnVoiceStopped(*this);
  // The shots are still in the list while their ends are reported; it is emptied afterwards.
  for (const OneShot& shot : oneShots_) backend_.OnOneShotEnded(*this, shot.id);
  oneShots_.clear();
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
  if (!clip || clip->length() <= 0) return;
  // Ids count up from 1 and are not reused within a source. The scale has no upper limit here.
  oneShots_.push_back({nextOneShot_++, std::move(clip), std::max(0.0f, volumeScale), 0});
  backend_.OnOneShotStarted(*this, oneShots_.back());
}

void AudioSource::SetTime(double seconds) {
  const Micros length = clip_ ? clip_->length() : 0;
  // Without a clip the length is 0, so the position becomes 0.
  position_ = std::clamp(ToMicros(seconds), Micros{0}, length);
  if (playing_) {
    // There is no hook for a jump, so it is reported as a stop and a new start from position().
    backend_.OnVoiceStopped(*this);
    backend_.OnVoiceStarted(*this);
  }
}

float AudioSource::effectiveVolume() const {
  return mute_ ? 0.0f : volume_ * backend_.listenerVolume();
}

void AudioSource::Advance(Micros delta) {
  if (paused_) return;
  if (playing_) {
    const Micros length = clip_->length();
    position_ += delta;
    if (position_ >= length) {
      if (loop_) {
        // A 2 s clip at 1.5 s advanced by 5 s reaches 6.5 s and wraps to 0.5 s. The length is
        // above 0 because Play refuses empty clips.
        position_ %= length;
      } else {
        playing_ = false;
        position_ = 0;
        backend_.OnVoiceStopped(*this);
      }
    }
  }
  for (auto it = oneShots_.begin(); it != oneShots_.end();) {
    it->position += delta;
    if (it->position >= it->clip->length()) {
      // The id is copied because erase destroys the shot. The hook must leave the list unchanged,
      // since the loop goes on with `it`.
      const std::uint64_t id = it->id;
      it = oneShots_.erase(it);
      backend_.OnOneShotEnded(*this, id);
    } else {
      ++it;
    }
  }
}

void AudioBackend::Advance(Micros delta) {
  if (delta <= 0) return;
  // A hook may not add or remove sources, so the list is stable here.
  for (AudioSource* source : sources_) source->Advance(delta);
}

void AudioBackend::SetListenerVolume(float volume) {
  listenerVolume_ = std::clamp(volume, 0.0f, 1.0f);
  // The listener volume is a factor of effectiveVolume(), so a change affects all sources.
  for (AudioSource* source : sources_) OnVolumeChanged(*source);
}

}  // namespace ps
