#pragma once
// Blocking requests for the host's tests, on the game's HTTP client: the
// request goes out, and the main-thread queue is drained (with 2 ms of real
// time between drains) until its result arrives. Bounded by the request's
// timeout plus a margin.

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/main_thread_queue.h"
#include "platform/http/http_client.h"

namespace devhost::test {

using ps::http::FailureKind;
using ps::http::Headers;
using ps::http::Response;

class Fetcher {
 public:
  Fetcher() : client_(queue_, ps::http::Options{}) {}

  Response Send(ps::http::Request request, double timeoutSeconds = 5.0) {
    request.timeoutSeconds = timeoutSeconds;
    std::optional<Response> got;
    ps::Pending pending = client_.Send(std::move(request), [&](Response r) { got = std::move(r); });
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000) + 5000);
    while (!got && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      queue_.Drain();
    }
    if (!got) {
      Response none;
      none.failure = ps::http::Failure{FailureKind::Other, 0, "no answer from the client"};
      return none;
    }
    return *got;
  }

  Response Get(const std::string& url, const Headers& headers = {}, double timeoutSeconds = 5.0) {
    return Send({"GET", url, headers, "", std::nullopt}, timeoutSeconds);
  }
  Response Post(const std::string& url, const Headers& headers, const std::string& body,
                double timeoutSeconds = 5.0) {
    return Send({"POST", url, headers, body, std::nullopt}, timeoutSeconds);
  }

 private:
  ps::MainThreadQueue queue_;
  ps::http::HttpClient client_;
};

}  // namespace devhost::test
