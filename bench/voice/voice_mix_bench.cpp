// What mixing costs a listening device (an executable, not a test).
//
// For 1 to 4 voices heard at once, --seconds of each voice's 20 ms Opus
// frames (a tone per voice, encoded beforehand) go through the receiving
// side of the voice audio: once into an output that drops them (the decode
// alone: the peer, and all the work the unmixed output did beyond a copy),
// once into the mixer, with one 20 ms period mixed after each round of
// frames as the speaker would pull it. Reported: this thread's CPU time per
// voice and second of sound for both, and the mixer's share beyond the
// decode. Rounds alternate the order of the two; the median is reported.
//
// Usage: bench_voice_mix [--seconds 20] [--rounds 7]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/voice/voice_audio.h"
#include "platform/voice/voice_mixer.h"

namespace {

namespace voice = ps::voice;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One second of a tone, as 50 encoded frames.
std::vector<std::vector<std::uint8_t>> EncodedTone(double hz) {
  voice::Encoder encoder;
  std::vector<std::vector<std::uint8_t>> frames;
  for (int f = 0; f < 50; ++f) {
    voice::Frame frame(voice::kFrameSamples);
    for (int i = 0; i < voice::kFrameSamples; ++i) {
      const double t = static_cast<double>(f * voice::kFrameSamples + i) / voice::kSampleRate;
      frame[static_cast<std::size_t>(i)] =
          static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * t));
    }
    frames.push_back(encoder.Encode(frame));
  }
  return frames;
}

// CPU seconds for `frames` rounds of one frame per voice.
double Run(const std::vector<std::vector<std::vector<std::uint8_t>>>& voices, int frames,
           bool mixed) {
  std::unique_ptr<voice::OutputDevice> out;
  voice::MixingOutput* mixing = nullptr;
  if (mixed) {
    auto m = std::make_unique<voice::MixingOutput>();
    mixing = m.get();
    out = std::move(m);
  } else {
    out = std::make_unique<voice::NullOutput>();
  }
  voice::VoiceAudio audio(std::make_unique<voice::NullInput>(), std::move(out));
  std::vector<std::string> names;
  for (std::size_t v = 0; v < voices.size(); ++v) names.push_back("voice" + std::to_string(v));
  std::vector<std::int16_t> period(voice::kFrameSamples);
  long long check = 0;
  const double t0 = ThreadCpuSeconds();
  for (int f = 0; f < frames; ++f) {
    for (std::size_t v = 0; v < voices.size(); ++v)
      audio.Receive(names[v], f, voices[v][static_cast<std::size_t>(f) % voices[v].size()]);
    if (mixing) {
      mixing->mixer().Mix(period);
      check += period[100];
    }
  }
  const double spent = ThreadCpuSeconds() - t0;
  if (mixing && mixing->mixer().stats().framesDropped != 0)
    std::fprintf(stderr, "frames dropped\n");
  if (check == 1) std::fprintf(stderr, "-");  // keeps the mix from being optimised away
  return spent;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  int rounds = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--seconds") seconds = std::stod(v);
    if (k == "--rounds") rounds = std::stoi(v);
  }
  const int frames = static_cast<int>(seconds * 50);
  const double tones[] = {440, 620, 830, 1100};
  std::vector<std::vector<std::vector<std::uint8_t>>> all;
  for (double hz : tones) all.push_back(EncodedTone(hz));

  std::printf("%.0f s of 20 ms frames per voice, %d rounds (median), CPU of this thread\n", seconds,
              rounds);
  std::printf("%-7s %22s %22s %16s\n", "voices", "decode only us/voice-s", "decode+mix us/voice-s",
              "mix us/voice-s");
  for (std::size_t n = 1; n <= all.size(); ++n) {
    std::vector<std::vector<std::vector<std::uint8_t>>> voices(all.begin(),
                                                               all.begin() + static_cast<long>(n));
    std::vector<double> plain, mixed;
    for (int r = 0; r < rounds; ++r) {
      if (r % 2 == 0) {
        plain.push_back(Run(voices, frames, false));
        mixed.push_back(Run(voices, frames, true));
      } else {
        mixed.push_back(Run(voices, frames, true));
        plain.push_back(Run(voices, frames, false));
      }
    }
    const double perVoiceSecond = 1e6 / (static_cast<double>(n) * seconds);
    const double p = Median(plain) * perVoiceSecond, m = Median(mixed) * perVoiceSecond;
    std::printf("%-7zu %22.1f %22.1f %9.1f (x%.3f)\n", n, p, m, m - p, m / p);
  }
  return 0;
}
