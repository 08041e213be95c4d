// The game executable: parses the command line, composes the device and runs
// the loop on the real clock. With --script the headless driver plays the
// script against the game and the exit status says whether it passed.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "app/demo_ui.h"
#include "app/game_client.h"
#include "app/options.h"
#include "app/script.h"
#include "platform/config/config.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/scene/device.h"
#include "platform/scene/loop.h"
#include "platform/storage/data_folder.h"
#include "platform/system/wall_clock.h"
#include "platform/ui/ui_system.h"

namespace {

// The real clock sped up (or slowed down) by a factor that a script may
// change, for scripted headless runs that play faster than a person would.
// A change keeps the time read so far: it never jumps. It also keeps the
// real time elapsed as of its last reading, which the wall clock follows:
// dates stay real however fast logical time runs, and advance only when the
// loop reads the clock, once a frame.
class ScaledClock : public ps::Clock {
 public:
  explicit ScaledClock(double scale)
      : scale_(scale), realStart_(real_.Now()), realBase_(realStart_), base_(realBase_) {}
  ps::Micros Now() override {
    const ps::Micros real = real_.Now();
    realElapsed_.store(real - realStart_, std::memory_order_relaxed);
    return base_ + static_cast<ps::Micros>(static_cast<double>(real - realBase_) * scale_);
  }
  void SetScale(double scale) {
    const ps::Micros real = real_.Now();
    base_ += static_cast<ps::Micros>(static_cast<double>(real - realBase_) * scale_);
    realBase_ = real;
    scale_ = scale;
  }
  double scale() const { return scale_; }
  // Real time from the clock's making to its last reading; any thread.
  ps::Micros realElapsed() const { return realElapsed_.load(std::memory_order_relaxed); }

 private:
  ps::RealClock real_;
  double scale_;
  ps::Micros realStart_;
  ps::Micros realBase_;
  ps::Micros base_;
  std::atomic<ps::Micros> realElapsed_{0};
};

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// SIGTERM, or SIGINT where it is not ignored: the loop ends after its frame
// and the game closes as when its window is closed (settings saved).
volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
  g_stopSignal = signal;
}

void StopOnSignals() {
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTERM, &stop, nullptr);
  struct sigaction before {};
  if (::sigaction(SIGINT, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
    ::sigaction(SIGINT, &stop, nullptr);
}

// The data folder exists (made with its parents if missing) and takes new
// files; otherwise `error` says why.
bool UsableFolder(const ps::DataFolder& folder, std::string& error) {
  if (!folder.EnsureRoot(&error)) return false;
  if (::access(folder.root().c_str(), W_OK | X_OK) != 0) {
    error = std::string("it cannot be written (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ps;
  const auto parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "pawnstride: %s\n%s", parsed.error.c_str(), app::Usage().c_str());
    return 2;
  }
  const app::Options& options = parsed.options;
  if (options.help) {
    std::fputs(app::Help().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(app::VersionText().c_str(), stdout);
    return 0;
  }
  pawnstride::app::ParsedScript script;
  if (!options.script.empty()) {
    std::string text;
    if (!ReadFile(options.script, text)) {
      std::fprintf(stderr, "pawnstride: cannot read the script %s\n", options.script.c_str());
      return 2;
    }
    script = pawnstride::app::ParseScript(text);
    if (!script.error.empty()) {
      std::fprintf(stderr, "pawnstride: %s: %s\n", options.script.c_str(), script.error.c_str());
      return 2;
    }
  }

  // A configuration that is not understood stops the start: running on with
  // defaults would meet the wrong services, or none.
  auto config = config::Config::Load(
      options.configFile.empty() ? std::nullopt : std::optional<std::string>(options.configFile),
      options.config);
  if (!config.errors.empty()) {
    for (const std::string& error : config.errors)
      std::fprintf(stderr, "pawnstride: %s\n", error.c_str());
    std::fprintf(stderr,
                 "pawnstride: the configuration is not understood; nothing was started "
                 "(keys: pawnstride --help, docs/CONFIG.md)\n");
    return 2;
  }
  const std::string dataRoot = DataFolder::DefaultRoot(options.dataDir);
  if (std::string error; !dataRoot.empty() && !UsableFolder(DataFolder(dataRoot), error)) {
    std::fprintf(stderr, "pawnstride: cannot use the data folder %s: %s\n", dataRoot.c_str(),
                 error.c_str());
    return 1;
  }
  if (std::error_code ec; !options.outputDir.empty() &&
                          (std::filesystem::create_directories(options.outputDir, ec), ec)) {
    std::fprintf(stderr, "pawnstride: cannot make the output folder %s: %s\n",
                 options.outputDir.c_str(), ec.message().c_str());
    return 1;
  }

  StopOnSignals();
  ScaledClock clock(options.timeScale);
  Loop loop(clock);
  // The one reading of the wall clock: the date-time of the loop's start,
  // advanced by the real time the loop's clock has seen since (not by its
  // scaled time: a script's speed changes logical time, never dates).
  const WallClock wallClock = WallClock::AnchorNow([&clock] { return clock.realElapsed(); });
  DeviceOptions deviceOptions;
  deviceOptions.name = "pawnstride";
  deviceOptions.dataRoot = dataRoot;
  deviceOptions.seed = options.seed != 0 ? options.seed : static_cast<std::uint64_t>(clock.Now());
  Device device(loop.time(), deviceOptions);
  device.log().AddSink(std::make_shared<StderrSink>());
  if (!deviceOptions.dataRoot.empty())
    device.log().AddSink(std::make_shared<FileSink>(deviceOptions.dataRoot + "/pawnstride.log"));
  device.log().Info("Pawnstride starting, data folder " + deviceOptions.dataRoot + ", seed " +
                    std::to_string(deviceOptions.seed));
  loop.Add(device);

  std::unique_ptr<app::DemoUi> demo;
  std::unique_ptr<pawnstride::app::GameClient> game;
  std::unique_ptr<pawnstride::app::ScriptRunner> runner;
  if (options.demoUi) {
    if (!(demo = app::DemoUi::Start(device, options))) return 1;
  } else {
    pawnstride::app::GameClientOptions gameOptions;
    gameOptions.headless = options.headless;
    gameOptions.windowSlot = options.windowSlot;
    gameOptions.windowSlots = options.windowSlots;
    gameOptions.config = config.config;
    gameOptions.wallClock = wallClock;
    gameOptions.scenes.videoBackend =
        options.headless ? VideoBackendKind::Headless : VideoBackendKind::Decoding;
    if (!(game = pawnstride::app::GameClient::Start(device, gameOptions))) return 1;
    if (!options.script.empty()) {
      runner = std::make_unique<pawnstride::app::ScriptRunner>(
          device, game->ui(), game->input(), std::move(script.actions), options.outputDir);
      runner->setSpeed = [&clock](double scale) { clock.SetScale(scale); };
    }
  }

  // The first frame is the boot scene's splash, drawn as soon as the window
  // stands; the main scene loads at the boot scene's first fixed step, a few
  // frames later, not in that first frame.
  loop.StartFramesNow();

  // About 60 frames a second; headless runs as fast as it can, except under
  // a script, which paces the frames so that logical time follows the clock.
  // A faster clock gets shorter frames (to 4 ms) so that logical frames stay short.
  const auto framePeriod = [&clock] {
    return std::chrono::microseconds(
        std::max<long>(4'000, static_cast<long>(16'667 / std::max(1.0, clock.scale()))));
  };
  int status = 0;
  for (long frame = 0; !loop.quitRequested(); ++frame) {
    if (options.frames >= 0 && frame >= options.frames) break;
    if (game && game->closeRequested()) break;
    if (g_stopSignal != 0) {
      device.log().Info(std::string("Stopped by ") +
                        (g_stopSignal == SIGINT ? "SIGINT" : "SIGTERM"));
      status = 128 + g_stopSignal;
      break;
    }
    if (runner) {
      const auto state = runner->BeforeFrame();
      if (state != pawnstride::app::ScriptRunner::Status::Running) {
        status = state == pawnstride::app::ScriptRunner::Status::Passed ? 0 : 1;
        break;
      }
    }
    const auto begin = std::chrono::steady_clock::now();
    loop.Frame();
    if (runner) runner->AfterFrame();
    if (!options.headless || runner) std::this_thread::sleep_until(begin + framePeriod());
  }
  if (runner && !runner->failure().empty()) {
    std::fprintf(stderr, "pawnstride: %s\n", runner->failure().c_str());
    status = 1;
  }
  if (game && !options.screenshot.empty()) {
    std::string error;
    const Image frame = game->ui().DrawAndCapture();
    if (frame.empty() || !SavePngFile(frame, options.screenshot, &error)) {
      device.log().Error("Screenshot " + options.screenshot + " not written: " + error);
      status = 1;
    }
  }
  const bool shot = !demo || demo->Finish();
  demo.reset();
  runner.reset();
  device.settings().Save();
  game.reset();
  return shot ? status : 1;
}
