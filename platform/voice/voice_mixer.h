#pragma once
// The others' voices mixed into one output stream: one jitter buffer per
// speaker, summed sample by sample into each period the output device asks
// for.
//
// Playout policy, per speaker (times in output samples, 48 kHz mono):
// - A speaker starts once `startFrames` of its frames are queued (60 ms),
//   so the ordinary unevenness of arrival does not starve it; a few frames
//   that stay alone that long (the end of a very short burst) play anyway.
// - A speaker that runs dry while playing (an underrun, or simply the end of
//   what it said) gives silence and starts again as above: nothing of it is
//   skipped, a late frame is heard a little later.
// - At most `maxFrames` are queued (200 ms): a frame pushed into a full
//   buffer first pushes out the oldest queued frame (dropped, counted), so
//   the delay stays bounded whatever the network did.
// - A speaker with nothing queued for `releaseFrames` of output (1 s) goes
//   quiet: its buffer is freed (on the pushing thread, at its next call).
//   Forget() frees it at once (the speaker left).
// - At most `maxSpeakers` at once; frames of a further speaker are refused.
// Frames arrive in order and already decoded (VoiceAudio handles sequence
// numbers, loss and late frames); the sum is clamped to 16 bits.
//
// Thread: Push, Forget, Clear and stats() on one thread (the main thread);
// Mix on the output device's own thread (SDL's audio callback) or, in tests,
// called directly, which makes the output's time the calls' count. One mutex
// guards the buffers; Mix holds it for one period's sum, neither allocates
// nor frees memory, and never waits for the other side beyond that lock.
// Buffers are allocated and freed on the pushing thread.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/voice/voice_audio.h"

namespace ps::voice {

class VoiceMixer {
 public:
  struct Policy {
    int startFrames = 3;     // 60 ms queued before a speaker plays
    int maxFrames = 10;      // 200 ms at most queued per speaker
    int releaseFrames = 50;  // 1 s without sound frees the speaker's buffer
    int maxSpeakers = 16;
  };
  struct Stats {
    std::uint64_t framesQueued = 0;   // frames taken in
    std::uint64_t framesDropped = 0;  // pushed out of a full buffer
    std::uint64_t framesRefused = 0;  // of a speaker past maxSpeakers, or of the wrong size
    std::uint64_t samplesPlayed = 0;  // speakers' samples mixed into the output
    std::uint64_t ranDry = 0;         // a playing speaker ran dry (underrun or end of speech)
    std::uint64_t released = 0;       // buffers freed after going quiet
    std::uint64_t periods = 0;        // Mix calls
    std::uint64_t mixedPeriods = 0;   // periods with two or more speakers sounding
  };

  VoiceMixer();
  explicit VoiceMixer(Policy policy);
  VoiceMixer(const VoiceMixer&) = delete;
  VoiceMixer& operator=(const VoiceMixer&) = delete;

  // One decoded frame (kFrameSamples) of `speaker`; false when refused.
  bool Push(const std::string& speaker, std::span<const std::int16_t> frame);
  // The speaker left: its queued sound is discarded and its buffer freed.
  void Forget(const std::string& speaker);
  // Everything queued is discarded (the speaker output was muted).
  void Clear();
  // Fills `out` with the next samples of the mix; silence where no one speaks.
  void Mix(std::span<std::int16_t> out);

  Stats stats() const;
  // Speakers holding a buffer now.
  int speakers() const;
  // Frames (rounded down) queued for `speaker`; 0 for one without a buffer.
  int queuedFrames(const std::string& speaker) const;

 private:
  struct Slot {
    std::string speaker;
    std::vector<std::int16_t> ring;  // maxFrames frames; empty while the slot is free
    std::size_t head = 0;            // next sample to play, in ring
    std::size_t queued = 0;          // samples queued from head on
    std::size_t quiet = 0;           // output samples since it last sounded
    std::size_t sincePush = 0;       // output samples since its last frame came
    bool inUse = false;
    bool playing = false;
    bool released = false;  // gone quiet: the pushing thread frees the ring
  };
  Slot* Find(const std::string& speaker);
  const Slot* Find(const std::string& speaker) const;
  void Reclaim();                                  // frees the rings of released slots; lock held
  int MixChunk(std::int16_t* out, std::size_t n);  // the speakers that sounded

  Policy policy_;
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  Stats stats_;
};

// An output device that mixes: the frames it is given go into its mixer,
// and whatever plays the sound pulls the mixer (SDL's speaker; a test or a
// benchmark on its own count of periods).
class MixingOutput : public OutputDevice {
 public:
  std::string name() const override { return "mixer"; }
  void Play(const std::string& speaker, const Frame& frame) override {
    mixer_.Push(speaker, frame);
  }
  void Forget(const std::string& speaker) override { mixer_.Forget(speaker); }
  void Clear() override { mixer_.Clear(); }
  VoiceMixer& mixer() { return mixer_; }

 private:
  VoiceMixer mixer_;
};

}  // namespace ps::voice
