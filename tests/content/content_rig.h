#pragma once
// One device with the content part of the scene, a question loader, a
// stand-in lobby, its own data folder, the real
// HTTP client and picture worker, talking to an in-process content host on
// 127.0.0.1 (the device keeps its settings in SQLite in its data folder).
// "Starting the app again" is a new rig on the same data folder.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/content_scene.h"
#include "content/links/content_links.h"
#include "devhost/devhost.h"
#include "platform/config/config.h"
#include "platform/core/log.h"
#include "platform/http/http_client.h"
#include "platform/scene/device.h"
#include "platform/scene/loop.h"
#include "platform/system/worker.h"
#include "quiz/set/quiz_loader.h"

namespace pawnstride::test {

inline constexpr const char* kHeader = "X-Access-Credential";
inline constexpr const char* kCredential = "content-test-credential-7c41";

// The lobby as the content sees it: counts what it is asked.
class LobbyStandIn : public ContentLobby {
 public:
  void Awake() override { device().SetInstance<ContentLobby>(this); }
  void OnDestroy() override { device().ClearInstance<ContentLobby>(this); }
  DistributionModel distributionModel() const override { return DistributionModel::B2B; }
  std::string gameNameForAPIServer() const override { return "QXV-Pawnstride"; }
  void ConnectToMasterIfNotConnected() override {
    ++connectCalls;
    if (!connected) ++connects;
    connected = true;
  }
  void RestartScene() override { ++restarts; }
  void ShowHideInternetConnectionCanvas(bool show) override { noInternetShown = show; }
  void ShowHideRegFillDataPopup(bool) override {}

  bool connected = false;
  int connects = 0;
  int connectCalls = 0;
  int restarts = 0;
  bool noInternetShown = false;
};

std::filesystem::path FreshDir(const std::string& name);

// The content host with the sample campaign, on a free port.
struct Host {
  explicit Host(const std::string& name);
  ~Host();
  ps::Log log;
  std::filesystem::path data;
  std::unique_ptr<devhost::Host> host;
};

// The configuration a rig's HTTP client is made from, as the app makes it:
// the defaults, with a whole request allowed 10 s.
ps::config::Config RigConfig();

class ContentRig {
 public:
  ContentRig(const std::filesystem::path& dataDir, const std::string& contentBase,
             const ps::config::Config& config = RigConfig());
  ~ContentRig();

  // Frames of `frameSeconds` of logical time until `done` holds, at most
  // `maxFrames`; the real clock is given a little time between frames so
  // that loopback replies arrive. True when `done` held.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 4000,
                double frameSeconds = 1.0 / 30.0);
  void RunFor(double seconds, double frameSeconds = 1.0 / 30.0);

  ps::Device& device() { return *device_; }
  ps::CaptureSink& logs() { return *capture_; }
  bool Logged(const std::string& part) const;

  // Run after each frame (a draw, in the bench and the pictures).
  std::function<void()> afterFrame;
  // When set, the wall time of each frame and its afterFrame, in seconds.
  std::vector<double>* frameTimes = nullptr;
  // Give the loopback replies a little real time between frames.
  bool sleepBetweenFrames = true;

  ContentScene scene;
  LobbyStandIn* lobby = nullptr;
  QuizLoader* loader = nullptr;
  std::filesystem::path dataDir;
  std::filesystem::path store;  // the content store root

 private:
  ps::ManualClock clock_;
  ps::Loop loop_{clock_};
  std::unique_ptr<ps::Device> device_;
  std::shared_ptr<ps::CaptureSink> capture_ = std::make_shared<ps::CaptureSink>();
  std::unique_ptr<ps::http::HttpClient> http_;
  std::unique_ptr<ps::Worker> worker_;
};

}  // namespace pawnstride::test
