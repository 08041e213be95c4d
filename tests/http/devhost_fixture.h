#pragma once
// A devhost in-process on 127.0.0.1 (port 0) with a known credential, and
// frame pumping that gives the HTTP worker real time between frames of the
// manual clock, bounded in real time.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devhost/devhost.h"
#include "platform/core/log.h"
#include "tests/support/world.h"

namespace ps::test {

inline constexpr const char* kCredentialHeader = "X-Access-Credential";
inline constexpr const char* kCredential = "cred-7f3a9c-test";

class LocalHost {
 public:
  LocalHost() {
    log_.AddSink(capture_);
    devhost::Options options;
    options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
    options.credentialHeader = kCredentialHeader;
    options.credential = kCredential;
    options.wallClockMs = [] { return std::int64_t{1'798'500'000'000}; };
    host_ = std::make_unique<devhost::Host>(options, log_);
    std::string error;
    started_ = host_->Start(error);
    EXPECT_TRUE(started_) << error;
  }
  devhost::Host& host() { return *host_; }
  CaptureSink& log() { return *capture_; }
  void Stop() { host_->Stop(); }

 private:
  Log log_;
  std::shared_ptr<CaptureSink> capture_ = std::make_shared<CaptureSink>();
  std::unique_ptr<devhost::Host> host_;
  bool started_ = false;
};

// Frames of 1/60 s until `done`; false after `realSeconds`.
template <class Pred>
bool FramesUntil(World& world, Pred done, double realSeconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(realSeconds * 1000));
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    world.Step(1.0 / 60.0);
  }
  return true;
}

}  // namespace ps::test
