/*
 * Builds a set of devices on one loop driven by a manual clock, so a test decides how much time
 * each frame covers. Both ways of stepping move the clock first and run the frame after, so every
 * device sees the new time in that frame.
 */
#include "tests/support/world.h"

#include <cmath>

namespace ps::test {

World::World(int devices, std::uint64_t seed) : World(devices, seed, std::string()) {}

World::World(int devices, std::uint64_t seed, const std::string& dataRootBase) {
  for (int i = 0; i < devices; ++i) {
    DeviceOptions options;
    options.name = "device" + std::to_string(i + 1);
    // Consecutive seeds: seed 7 with two devices gives 7 and 8.
    options.seed = seed + static_cast<std::uint64_t>(i);
    if (!dataRootBase.empty()) options.dataRoot = dataRootBase + "/" + options.name;
    devices_.push_back(std::make_unique<Device>(loop_.time(), options));
    auto capture = std::make_shared<CaptureSink>();
    devices_.back()->log().AddSink(capture);
    captures_.push_back(capture);
    loop_.Add(*devices_.back());
  }
}

World::~World() {
  // Devices go before the loop whose time they read.
  devices_.clear();
}

void World::Step(double seconds) {
  clock_.Advance(seconds);
  loop_.Frame();
}

void World::RunFor(double seconds, double frameSeconds) {
  const Micros frame = ToMicros(frameSeconds);
  const Micros end = clock_.Now() + ToMicros(seconds);
  while (clock_.Now() < end) {
    // The last frame is cut to the remainder, so the clock stops exactly at `end`.
    clock_.AdvanceMicros(std::min(frame, end - clock_.Now()));
    loop_.Frame();
  }
}

}  // namespace ps::test
