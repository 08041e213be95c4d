/*
 * Serves the per-device content settings and turns a link into a GET that can be polled: StartGet
 * hands back a PendingGet, and the HTTP callback later fills in its response and sets done.
 */
#include "content/content_environment.h"

#include "platform/scene/device.h"

namespace pawnstride {

ContentEnvironment& ContentEnvironment::Of(ps::Device& device) {
  return device.Service<ContentEnvironment>();
}

void ContentEnvironment::Configure(const ps::config::Config& config) {
  // Trailing slashes are dropped because the link builders add their own: "base//" becomes "base".
  contentBase = config.contentBase();
  while (!contentBase.empty() && contentBase.back() == '/') contentBase.pop_back();
  credentialHeader = config.credentialHeader();
  credential = config.credential();
}

std::shared_ptr<PendingGet> StartGet(ContentEnvironment& env, const std::string& link,
                                     bool withCredential) {
  auto get = std::make_shared<PendingGet>();
  if (!env.http) {
    get->done = true;
    get->response.failure = ps::http::Failure{ps::http::FailureKind::Other, 0, "No HTTP client"};
    return get;
  }
  ps::http::Request request;
  request.url = link;
  if (withCredential && !env.credentialHeader.empty())
    request.headers.emplace_back(env.credentialHeader, env.credential);
  // The callback never runs once `pending` (owned by `get`) is gone.
  PendingGet* raw = get.get();
  get->pending = env.http->Send(std::move(request), [raw](ps::http::Response response) {
    // The response is stored before done is set, so a waiter that sees done finds the response
    // filled.
    raw->response = std::move(response);
    raw->done = true;
  });
  return get;
}

}  // namespace pawnstride
