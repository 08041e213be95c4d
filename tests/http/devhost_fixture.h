#pragma once
// A devhost in-process on 127.0.0.1 (port 0) with a known credential, and
// frame pumping that gives the HTTP worker real time between frames of the
// manual clock, bounded in real time.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A loopback port that nothing listens on: bound to find a free one, then
// closed again.
inline int UnusedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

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
