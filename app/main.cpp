// The game executable: parses the command line, composes the device and runs
// the loop on the real clock.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/demo_ui.h"
#include "app/options.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/scene/device.h"
#include "platform/scene/loop.h"
#include "platform/storage/data_folder.h"

int main(int argc, char** argv) {
  using namespace ps;
  const auto parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "pawnstride: %s\n%s", parsed.error.c_str(), app::Usage().c_str());
    return 2;
  }
  const app::Options& options = parsed.options;
  if (options.help) {
    std::fputs(app::Usage().c_str(), stdout);
    return 0;
  }

  RealClock clock;
  Loop loop(clock);
  DeviceOptions deviceOptions;
  deviceOptions.name = "pawnstride";
  deviceOptions.dataRoot = DataFolder::DefaultRoot(options.dataDir);
  deviceOptions.seed = options.seed != 0 ? options.seed : static_cast<std::uint64_t>(clock.Now());
  Device device(loop.time(), deviceOptions);
  device.log().AddSink(std::make_shared<StderrSink>());
  if (!deviceOptions.dataRoot.empty())
    device.log().AddSink(std::make_shared<FileSink>(deviceOptions.dataRoot + "/pawnstride.log"));
  device.log().Info("Pawnstride starting, data folder " + deviceOptions.dataRoot + ", seed " +
                    std::to_string(deviceOptions.seed));
  loop.Add(device);
  std::unique_ptr<app::DemoUi> demo;
  if (options.demoUi && !(demo = app::DemoUi::Start(device, options))) return 1;

  // About 60 frames a second; headless runs as fast as it can.
  const auto framePeriod = std::chrono::microseconds(16'667);
  for (long frame = 0; !loop.quitRequested(); ++frame) {
    if (options.frames >= 0 && frame >= options.frames) break;
    const auto begin = std::chrono::steady_clock::now();
    loop.Frame();
    if (!options.headless) std::this_thread::sleep_until(begin + framePeriod);
  }
  const bool shot = !demo || demo->Finish();
  demo.reset();
  device.settings().Save();
  return shot ? 0 : 1;
}
