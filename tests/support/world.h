#pragma once
// A loop on a manual clock with one or more devices, stepped in lockstep.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/scene/device.h"
#include "platform/scene/loop.h"

namespace ps::test {

class World {
 public:
  explicit World(int devices = 1, std::uint64_t seed = 1);
  // Devices with persistent data folders: dataRootBase + "/device<N>".
  World(int devices, std::uint64_t seed, const std::string& dataRootBase);
  ~World();

  Device& device(int index = 0) { return *devices_.at(static_cast<std::size_t>(index)); }
  CaptureSink& logOf(int index = 0) { return *captures_.at(static_cast<std::size_t>(index)); }
  ManualClock& clock() { return clock_; }
  Loop& loop() { return loop_; }
  const Time& time() const { return loop_.time(); }

  // Advances the clock by `seconds`, then runs one frame.
  void Step(double seconds);
  // Frames of `frameSeconds` until `seconds` have passed.
  void RunFor(double seconds, double frameSeconds = 1.0 / 60.0);

 private:
  ManualClock clock_;
  Loop loop_{clock_};
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::shared_ptr<CaptureSink>> captures_;
};

}  // namespace ps::test
