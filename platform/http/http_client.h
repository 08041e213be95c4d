#pragma once
// HTTP client of one device, on libcurl's multi interface run by one worker
// thread. Requests never block a frame: every call returns at once, and its
// result reaches the requester on the main thread in a later drain of the
// device's main-thread queue (a later frame), never inside the call, also
// for a link refused before any transfer.
//
// Safety, on every request:
// - only "http" and "https" links (also for redirects); anything else
//   fails as BadLink;
// - connect and overall timeouts from Options (the request may shorten the
//   overall one);
// - one cap on every response body (Options::maxBodyBytes, from the
//   configuration's "http.maxBodyBytes"): beyond it the transfer stops and
//   fails as TooLarge;
// - TLS verification always on; Options::caFile adds a CA bundle (for a
//   self-signed local host); there is no switch to turn verification off;
// - redirects (at most 5) are followed only when the request carries no
//   credential header (Options::credentialHeader, compared without case),
//   so a credential never reaches another host;
// - nothing is logged here: headers and bodies stay out of every log.
//
// Failure texts are fixed so that callers may test them (docs/HTTP.md):
// an HTTP status of 300 or more that is not followed reads
// "HTTP/1.1 <code> <reason>" ("HTTP/1.1 500 Internal Server Error"), the
// transport failures read as FailureText() gives; none of the transport
// texts contains "Error" or "ERROR".
//
// Ownership: a Pending returned by a request is the requester's guard:
// while it lives the callbacks may run; once it is destroyed or cancelled
// they never run and the transfer is abandoned. Destroying the client
// abandons every transfer; no callback runs afterwards.
// Thread: construct, request and destroy on the main thread; callbacks run
// on the main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/main_thread_queue.h"
#include "platform/system/pending.h"

namespace ps::http {

enum class FailureKind {
  Timeout,     // connect or overall timeout ran out
  Refused,     // no connection could be made
  Dns,         // the host name did not resolve
  Tls,         // handshake or certificate verification failed
  HttpStatus,  // a response arrived with status >= 300 (not followed)
  TooLarge,    // the body went beyond the cap
  Dropped,     // the connection closed before a complete response
  BadLink,     // not an http or https link, or malformed
  Other,       // any other transport failure
};

// "timeout", "refused", ... for log lines and test names.
std::string_view FailureKindName(FailureKind kind);
// The fixed text of a transport failure (not HttpStatus).
std::string_view FailureText(FailureKind kind);
// "HTTP/1.1 404 Not Found"; an unknown code reads "HTTP/1.1 <code> Unknown".
std::string StatusLine(int status);

struct Failure {
  FailureKind kind = FailureKind::Other;
  int status = 0;    // the HTTP status for HttpStatus, else 0
  std::string text;  // the fixed text above
};

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

struct Response {
  int status = 0;    // 0 when no response arrived
  std::string body;  // the bytes received (also with an HTTP status failure)
  std::optional<Failure> failure;

  bool ok() const { return !failure; }
  // The failure's text, empty on success.
  std::string error() const { return failure ? failure->text : std::string(); }
};

struct Options {
  double connectTimeoutSeconds = 10.0;
  double timeoutSeconds = 30.0;          // whole request, from its start
  std::size_t maxBodyBytes = 64u << 20;  // every response body
  std::string caFile;                    // extra CA bundle; empty: system CAs
  std::string credentialHeader;          // a request with it follows no redirect
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  Headers headers;                       // sent in this order
  std::string body;                      // POST body
  std::optional<double> timeoutSeconds;  // default: Options::timeoutSeconds
};

using ResultCallback = std::function<void(Response)>;
// Upload progress from 0 to 1, on the main thread, only when it changed.
using ProgressCallback = std::function<void(float)>;

class HttpClient {
 public:
  HttpClient(MainThreadQueue& mainThread, Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET; the body holds text or bytes as received.
  [[nodiscard]] Pending Get(std::string url, Headers headers, ResultCallback done);
  // POST of `body` with the headers in the given order.
  [[nodiscard]] Pending Post(std::string url, Headers headers, std::string body,
                             ResultCallback done, ProgressCallback progress = {});
  [[nodiscard]] Pending Send(Request request, ResultCallback done, ProgressCallback progress = {});

  const Options& options() const { return options_; }

 private:
  struct Engine;
  MainThreadQueue& mainThread_;
  Options options_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace ps::http
