#pragma once
// What the content subsystem needs from the device's services, one set per
// device (ContentEnvironment::Of(device)), filled by the app (or a test)
// before the content components start: the HTTP client, the picture worker,
// the content service's base link and the access credential.
//
// Links: the catalogue is base + "/api/v1/campaigns?gameId=7", the consent
// texts base + "/termsandConditions/" and base + "/privacypolicy/" followed
// by the language and ".txt".
//
// The credential (header name and value) is registered with the device's
// log as a secret by whoever fills it; nothing here logs it.
// Thread: main thread; the pointers are not owned and must outlive the
// device's scene.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/config/config.h"
#include "platform/http/http_client.h"
#include "platform/system/pending.h"
#include "platform/system/worker.h"

namespace ps {
class Device;
}

namespace pawnstride {

struct ContentEnvironment {
  ps::http::HttpClient* http = nullptr;
  ps::Worker* worker = nullptr;  // picture decoding and encoding
  std::string contentBase;       // "https://host[:port]", no trailing "/"
  std::string credentialHeader;
  std::string credential;
  // Whether the device can reach a network; unset: always.
  std::function<bool()> reachable;

  std::string catalogueLink() const { return contentBase + "/api/v1/campaigns?gameId=7"; }
  std::string termsLink() const { return contentBase + "/termsandConditions/"; }
  std::string privacyLink() const { return contentBase + "/privacypolicy/"; }
  bool IsReachable() const { return !reachable || reachable(); }

  // Base, credential header and credential from the configuration (the
  // client and the worker are set by whoever owns them).
  void Configure(const ps::config::Config& config);

  static ContentEnvironment& Of(ps::Device& device);
};

// One GET whose response a step sequence waits for (the wait holds a plain
// pointer: the sequence keeps the request alive, and the scheduler may keep
// the wait condition longer than the sequence):
//   auto get = StartGet(env, link, true);
//   co_await ps::WaitUntil([g = get.get()] { return g->done; });
// Destroying the last reference abandons the transfer. Without an HTTP
// client the request fails at once ("No HTTP client"). Every body (the
// catalogue, pictures, videos, consent texts) has the one cap of the HTTP
// client, the configured "http.maxBodyBytes": beyond it the request fails
// with "Response body exceeds the size limit".
struct PendingGet {
  bool done = false;
  ps::http::Response response;
  ps::Pending pending;
};
std::shared_ptr<PendingGet> StartGet(ContentEnvironment& env, const std::string& link,
                                     bool withCredential);

}  // namespace pawnstride
