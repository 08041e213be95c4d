/*
 * Queues each speaker's frames in a ring and adds the rings together when the output asks for
 * sound. Push fills a slot's ring; Mix drains the slots in chunks through MixChunk, and both hold
 * mutex_ throughout. A slot is taken at a speaker's first frame and marked released after a long
 * silence. Mix goes no further than that mark: the slot is reset by a later Push, Forget or Clear,
 * which keeps the freeing of memory off the output's thread.
 */
#include "platform/voice/voice_mixer.h"

#include <algorithm>
#include <array>

#include "platform/voice/voice_audio.h"

namespace ps::voice {

namespace {
constexpr std::size_t kFrame = static_cast<std::size_t>(kFrameSamples);
constexpr std::size_t kChunk = 1024;  // samples summed at once on the stack
}  // namespace

VoiceMixer::VoiceMixer() : VoiceMixer(Policy{}) {}

VoiceMixer::VoiceMixer(Policy policy) : policy_(policy) {
  policy_.startFrames = std::max(1, policy_.startFrames);
  // The ring must hold at least startFrames, or a speaker could not reach the start threshold: 5
  // and 3 become 5 and 5.
  policy_.maxFrames = std::max(policy_.startFrames, policy_.maxFrames);
  policy_.releaseFrames = std::max(1, policy_.releaseFrames);
  slots_.resize(static_cast<std::size_t>(std::max(1, policy_.maxSpeakers)));
}

VoiceMixer::Slot* VoiceMixer::Find(const std::string& speaker) {
  for (Slot& s : slots_)
    if (s.inUse && !s.released && s.speaker == speaker) return &s;
  return nullptr;
}

const VoiceMixer::Slot* VoiceMixer::Find(const std::string& speaker) const {
  for (const Slot& s : slots_)
    if (s.inUse && !s.released && s.speaker == speaker) return &s;
  return nullptr;
}

void VoiceMixer::Reclaim() {
  for (Slot& s : slots_) {
    if (!s.released) continue;
    s = Slot{};  // frees the ring here, on the pushing thread
  }
}

bool VoiceMixer::Push(const std::string& speaker, std::span<const std::int16_t> frame) {
  std::lock_guard lock(mutex_);
  if (frame.size() != kFrame) {
    ++stats_.framesRefused;
    return false;
  }
  // Done before the search for a free slot, so that one gone quiet can serve a new speaker at
  // once.
  Reclaim();
  Slot* slot = Find(speaker);
  if (!slot) {
    for (Slot& s : slots_) {
      if (s.inUse) continue;
      s = Slot{};
      s.speaker = speaker;
      s.ring.assign(static_cast<std::size_t>(policy_.maxFrames) * kFrame, 0);
      s.inUse = true;
      slot = &s;
      break;
    }
    if (!slot) {
      ++stats_.framesRefused;
      return false;
    }
  }
  const std::size_t capacity = slot->ring.size();
  // Full: the oldest frame goes (of one partly played, its rest), so the
  // delay stays within the bound. Frames start at multiples of kFrame.
  while (slot->queued + kFrame > capacity) {
    // With head at 1000, 40 samples of the second frame have been played, so the other 920 go and
    // head lands on 1920, a frame start again.
    const std::size_t rest = std::min(slot->queued, kFrame - slot->head % kFrame);
    slot->head = (slot->head + rest) % capacity;
    slot->queued -= rest;
    ++stats_.framesDropped;
  }
  std::size_t at = (slot->head + slot->queued) % capacity;
  for (std::int16_t sample : frame) {
    slot->ring[at] = sample;
    if (++at == capacity) at = 0;
  }
  slot->queued += kFrame;
  slot->sincePush = 0;
  if (!slot->playing && slot->queued >= static_cast<std::size_t>(policy_.startFrames) * kFrame)
    slot->playing = true;
  ++stats_.framesQueued;
  return true;
}

void VoiceMixer::Forget(const std::string& speaker) {
  std::lock_guard lock(mutex_);
  if (Slot* s = Find(speaker)) *s = Slot{};
  Reclaim();
}

void VoiceMixer::Clear() {
  std::lock_guard lock(mutex_);
  for (Slot& s : slots_) s = Slot{};
}

int VoiceMixer::MixChunk(std::int16_t* out, std::size_t n) {
  std::array<std::int32_t, kChunk> sum{};
  int sounding = 0;
  const std::size_t start = static_cast<std::size_t>(policy_.startFrames) * kFrame;
  const std::size_t release = static_cast<std::size_t>(policy_.releaseFrames) * kFrame;
  for (Slot& s : slots_) {
    if (!s.inUse || s.released) continue;
    // A short burst that never filled the start threshold plays once no
    // more of it has come for as long as the threshold.
    if (!s.playing && s.queued > 0 && s.sincePush >= start) s.playing = true;
    // Counted after the test above: with 960-sample calls and startFrames at 3, a lone frame waits
    // through three calls and plays in the fourth.
    s.sincePush += n;
    std::size_t taken = 0;
    if (s.playing) {
      const std::size_t capacity = s.ring.size();
      taken = std::min(n, s.queued);
      for (std::size_t i = 0; i < taken; ++i) {
        sum[i] += s.ring[s.head];
        if (++s.head == capacity) s.head = 0;
      }
      s.queued -= taken;
      stats_.samplesPlayed += taken;
      // A queue that gives exactly n samples leaves playing set, so a frame pushed before the next
      // call carries on without waiting for the threshold again.
      if (taken < n) {
        s.playing = false;
        ++stats_.ranDry;
      }
    }
    if (taken > 0) {
      ++sounding;
      s.quiet = n - taken;
    } else {
      s.quiet += n;
      // Sound still waiting for its start keeps the slot, however long the silence has been.
      if (s.queued == 0 && s.quiet >= release) {
        s.released = true;
        ++stats_.released;
      }
    }
  }
  // Clamped only once all speakers are added: 30000 + 10000 gives 32767, but 30000 + 10000 - 20000
  // stays 20000.
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
  return sounding;
}

void VoiceMixer::Mix(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  ++stats_.periods;
  int sounding = 0;
  // A period of 2500 samples is mixed as 1024, 1024 and 452; the highest count among its chunks
  // decides whether it adds to mixedPeriods.
  for (std::size_t done = 0; done < out.size(); done += kChunk)
    sounding = std::max(sounding, MixChunk(out.data() + done, std::min(kChunk, out.size() - done)));
  if (sounding >= 2) ++stats_.mixedPeriods;
}

VoiceMixer::Stats VoiceMixer::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

int VoiceMixer::speakers() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                        [](const Slot& s) { return s.inUse && !s.released; }));
}

int VoiceMixer::queuedFrames(const std::string& speaker) const {
  std::lock_guard lock(mutex_);
  const Slot* s = Find(speaker);
  return s ? static_cast<int>(s->queued / kFrame) : 0;
}

}  // namespace ps::voice
