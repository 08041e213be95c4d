/*
 * Starts a content host in this process and drives a device against it frame by frame. The rig's
 * constructor hands its HTTP client, worker and credentials to the device's content environment,
 * then builds the scene on top. Game time moves only when RunUntil or RunFor advances the manual
 * clock before a frame, while loopback replies arrive in real time.
 */
#include "tests/content/content_rig.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "content/content_environment.h"
#include "platform/scene/object.h"

namespace pawnstride::test {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart; within one process, a repeated name empties the
// earlier folder.
fs::path FreshDir(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("pawnstride_content_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The "_host" suffix matters because ContentHostTest gives the same name to its device folder,
// which would otherwise wipe this one.
Host::Host(const std::string& name) : data(FreshDir(name + "_host")) {
  devhost::Options options;
  options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
  options.dataDir = data.string();
  options.credentialHeader = kHeader;
  options.credential = kCredential;
  options.wallClockMs = [] { return std::int64_t{1'800'000'000'000}; };
  host = std::make_unique<devhost::Host>(options, log);
  std::string error;
  if (!host->Start(error)) throw std::runtime_error("content host: " + error);
}

Host::~Host() {
  host.reset();
  fs::remove_all(data);
}

ps::config::Config RigConfig() {
  ps::config::Config config;
  config.Set("credential.header", kHeader);
  config.Set("http.timeout", "10");
  return config;
}

ContentRig::ContentRig(const fs::path& dir, const std::string& contentBase,
                       const ps::config::Config& config)
    : dataDir(dir) {
  ps::DeviceOptions options;
  options.name = "device1";
  options.dataRoot = dir.string();
  device_ = std::make_unique<ps::Device>(loop_.time(), options);
  device_->log().AddSink(capture_);
  device_->log().AddSecret(kCredential);
  loop_.Add(*device_);
  http_ = std::make_unique<ps::http::HttpClient>(device_->mainThread(), config.HttpOptions());
  worker_ = std::make_unique<ps::Worker>(device_->mainThread());
  ContentEnvironment& env = ContentEnvironment::Of(*device_);
  // The environment gets bare pointers; the rig keeps ownership.
  env.http = http_.get();
  env.worker = worker_.get();
  env.contentBase = contentBase;
  env.credentialHeader = kHeader;
  env.credential = kCredential;

  ps::Device::CurrentScope current(*device_);
  lobby = device_->CreateObject("Lobby")->AddComponent<LobbyStandIn>();
  loader = device_->CreateObject("QuizLoader")->AddComponent<QuizLoader>();
  scene = BuildContentScene(*device_);
  store = dir / "PawnstrideUpdateData";
}

ContentRig::~ContentRig() {
  // The scene goes before the services its components use.
  loop_.Remove(*device_);
  // Left to member order, worker_ and http_ would be destroyed before device_.
  device_.reset();
  worker_.reset();
  http_.reset();
}

bool ContentRig::RunUntil(const std::function<bool()>& done, int maxFrames, double frameSeconds) {
  // A condition that already holds costs no frame; the check after the loop catches one met by the
  // last frame.
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    clock_.Advance(frameSeconds);
    const auto start = std::chrono::steady_clock::now();
    loop_.Frame();
    if (afterFrame) afterFrame();
    // Taken before the sleep, so the pause is not counted.
    if (frameTimes)
      frameTimes->push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (sleepBetweenFrames) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return done();
}

void ContentRig::RunFor(double seconds, double frameSeconds) {
  // Rounds to the nearest frame: at 1/30 s, 1.0 s gives 30 frames and 0.01 s gives none (0.3 + 0.5
  // truncates to 0).
  const int frames = static_cast<int>(seconds / frameSeconds + 0.5);
  for (int i = 0; i < frames; ++i) {
    clock_.Advance(frameSeconds);
    loop_.Frame();
    if (afterFrame) afterFrame();
  }
}

bool ContentRig::Logged(const std::string& part) const {
  for (const auto& line : capture_->lines())
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace pawnstride::test
