/*
 * Runs HTTP transfers on one worker thread with libcurl's multi interface and hands progress and
 * results back through the main-thread queue. Send refuses unsuitable requests itself and gives
 * the others to the Engine, whose loop starts them, collects finished ones and drops cancelled
 * ones. A shared state links the caller's Pending, the transfer and the posted callbacks, so a
 * cancellation is honoured on both threads. Callbacks also check a shared alive flag, since they
 * can still be queued after the client is gone. Network errors and statuses from 300 up arrive as
 * failures inside the Response.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <strings.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace ps::http {

std::string_view FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Timeout:
      return "timeout";
    case FailureKind::Refused:
      return "refused";
    case FailureKind::Dns:
      return "dns";
    case FailureKind::Tls:
      return "tls";
    case FailureKind::HttpStatus:
      return "http status";
    case FailureKind::TooLarge:
      return "too large";
    case FailureKind::Dropped:
      return "dropped";
    case FailureKind::BadLink:
      return "bad link";
    case FailureKind::Other:
      return "other";
  }
  return "other";
}

std::string_view FailureText(FailureKind kind) {
  switch (kind) {
    case FailureKind::Timeout:
      return "Request timeout";
    case FailureKind::Refused:
      return "Cannot connect to destination host";
    case FailureKind::Dns:
      return "Cannot resolve destination host";
    case FailureKind::Tls:
      return "Unable to complete SSL connection";
    case FailureKind::HttpStatus:
      return "HTTP status";
    case FailureKind::TooLarge:
      return "Response body exceeds the size limit";
    case FailureKind::Dropped:
      return "Connection closed before the response was complete";
    case FailureKind::BadLink:
      return "Unsupported link";
    case FailureKind::Other:
      return "Network failure";
  }
  return "Network failure";
}

namespace {

// The phrases come from this table, not from the server's answer, so a status without an entry
// reads "Unknown".
std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Unknown";
  }
}

// Groups libcurl's codes into the few kinds callers tell apart. A transfer stopped by OnBody ends
// with a write error, which would land in Other here; Complete therefore looks at tooLarge before
// asking this function.
FailureKind KindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    case CURLE_COULDNT_CONNECT:
      return FailureKind::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FailureKind::Dns;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return FailureKind::Tls;
    case CURLE_FILESIZE_EXCEEDED:
      return FailureKind::TooLarge;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return FailureKind::Dropped;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return FailureKind::BadLink;
    default:
      return FailureKind::Other;
  }
}

Failure TransportFailure(FailureKind kind) {
  return Failure{kind, 0, std::string(FailureText(kind))};
}

// Only http and https links with a host.
bool AcceptableLink(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool ok = false;
  // With no flags set, libcurl neither guesses a missing scheme nor accepts one it does not
  // support, so "localhost/x" already fails here.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      ok = (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0) && host[0];
    }
    // Strings from curl_url_get belong to the caller. Both pointers start as null, so freeing them
    // is fine even when one of the calls failed.
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(parsed);
  return ok;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

std::string StatusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(ReasonPhrase(status));
}

// One transfer, owned by the engine's thread from submission to its end.
struct Transfer {
  std::shared_ptr<PendingState> state;
  Request request;
  ResultCallback done;
  ProgressCallback progress;
  // Largest body in bytes, copied from the options when the request is sent.
  std::size_t cap = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string received;
  // Set by OnBody so that Complete can tell an oversized body from other write errors.
  bool tooLarge = false;
  // Starts at -1, a value no real progress has, so that even a first 0 is reported.
  int lastProgressPermille = -1;
};

struct HttpClient::Engine {
  explicit Engine(HttpClient& owner) : client(owner) {
    static CurlGlobal global;  // process-wide library set-up, done once
    (void)global;
    // The multi handle must exist before the thread starts, because Run uses it at once.
    multi = curl_multi_init();
    thread = std::thread([this] { Run(); });
  }
  ~Engine() {
    // Set before the wakeup, so the loop sees it as soon as its poll returns. Only after the join
    // may this thread touch the running transfers and the multi handle. Transfers closed here get
    // no result callback.
    stopping = true;
    curl_multi_wakeup(multi);
    thread.join();
    for (auto& t : running) Finish(*t);
    curl_multi_cleanup(multi);
  }

  void Submit(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex);
      incoming.push_back(std::move(transfer));
    }
    // Ends the worker's poll early, so a new request need not wait for the poll to time out. This
    // is the multi call that libcurl allows from another thread.
    curl_multi_wakeup(multi);
  }

  void Run() {
    while (!stopping) {
      TakeIncoming();
      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int queued = 0;
      // Finished transfers are completed before DropCancelled looks at the list, so progress is
      // not queried on handles that Complete has freed.
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Complete(msg->easy_handle, msg->data.result);
      }
      DropCancelled();
      // Returns on network activity, on a wakeup or after 100 ms. That limit also bounds how long
      // a cancellation or a progress change goes unnoticed when nothing else happens.
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
  }

  void TakeIncoming() {
    std::deque<std::unique_ptr<Transfer>> batch;
    {
      std::lock_guard lock(mutex);
      // Swapping keeps the lock short: transfers are set up outside it, so Submit is not held up
      // meanwhile.
      batch.swap(incoming);
    }
    for (auto& t : batch) {
      // Cancelled before it started: dropped with no connection made and no callback.
      if (t->state->cancelled) continue;
      Start(*t);
      running.push_back(std::move(t));
    }
  }

  // Configures a handle and adds it to the multi handle. libcurl keeps pointers into `t`, so the
  // Transfer must stay at its address until Finish; moving its unique_ptr into `running` does not
  // move the object itself.
  void Start(Transfer& t) {
    const Options& o = client.options_;
    CURL* e = curl_easy_init();
    t.easy = e;
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(o.connectTimeoutSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     Millis(t.request.timeoutSeconds.value_or(o.timeoutSeconds)));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, o.caFile.c_str());
    // Stops a response early when its announced length is over the cap. OnBody covers bodies whose
    // length is not announced.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    bool credential = false;
    for (const auto& [name, value] : t.request.headers) {
      // Header names are compared without regard to case, as HTTP treats them.
      if (!o.credentialHeader.empty() && strcasecmp(name.c_str(), o.credentialHeader.c_str()) == 0)
        credential = true;
      // "Name;" sends a header with an empty value; "Name:" would remove it.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // No "Expect: 100-continue" pause before a POST body.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    // libcurl does not copy the list, which is why the Transfer keeps it and Finish frees it after
    // the handle.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    // libcurl would repeat a custom header to the host a redirect points to. A request with the
    // credential therefore does not follow redirects, and a 302 reaches its caller as an
    // HttpStatus failure.
    if (!credential) {
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (t.request.method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // The body is not copied either, so request.body must stay unchanged while the transfer
      // runs. The explicit size lets it contain zero bytes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(t.request.body.size()));
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_multi_add_handle(multi, e);
  }

  static long Millis(double seconds) {
    // Never below 1, because libcurl reads 0 as "no limit" for the whole request and as its own
    // default for connecting: 0.0004 s rounds to 0 and becomes 1 ms.
    return std::max(1L, static_cast<long>(std::lround(seconds * 1000.0)));
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Tested before appending, so `received` does not grow past the cap: with a cap of 10 and 8
    // bytes held, a block of 3 is refused whole.
    if (t.received.size() + n > t.cap) {
      t.tooLarge = true;
      return 0;  // stops the transfer
    }
    t.received.append(data, n);
    return n;
  }

  // Upload progress and cancellation, once per loop for every transfer.
  void DropCancelled() {
    for (std::size_t i = 0; i < running.size();) {
      Transfer& t = *running[i];
      if (t.state->cancelled) {
        Finish(t);
        // The next transfer slides into index i, so i is not advanced here.
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ReportProgress(t);
      ++i;
    }
  }

  void ReportProgress(Transfer& t) {
    if (!t.progress || t.request.method != "POST") return;
    curl_off_t total = 0;
    curl_off_t sent = 0;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total);
    curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    // No total is known yet, or the body is empty; this also guards the division below.
    if (total <= 0) return;
    // 500 of 2000 bytes gives 250, reported as 0.25. Whole thousandths limit a transfer to about a
    // thousand reports, as PostProgress skips a repeated value.
    const int permille = static_cast<int>(std::min<curl_off_t>(1000, sent * 1000 / total));
    PostProgress(t, permille);
  }

  void PostProgress(Transfer& t, int permille) {
    if (permille == t.lastProgressPermille) return;
    t.lastProgressPermille = permille;
    const float value = static_cast<float>(permille) / 1000.0f;
    client.mainThread_.Post(
        [state = t.state, alive = client.alive_, progress = t.progress, value]() {
          if (!*alive || state->cancelled || state->finished) return;
          progress(value);
        });
  }

  void Complete(CURL* easy, CURLcode code) {
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (running[i]->easy != easy) continue;
      Transfer& t = *running[i];
      Response response;
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      response.status = static_cast<int>(status);
      if (code == CURLE_OK) {
        // The exchange itself worked, so the body is kept next to the failure: a 404 carries
        // "HTTP/1.1 404 Not Found" and whatever the server sent. The other failures leave the body
        // empty.
        if (status >= 300) {
          response.failure =
              Failure{FailureKind::HttpStatus, response.status, StatusLine(response.status)};
        }
        response.body = std::move(t.received);
      } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.failure = TransportFailure(FailureKind::TooLarge);
      } else {
        response.failure = TransportFailure(KindOf(code));
      }
      // A fast upload may end between two loop passes, so the final 1.0 is posted here, ahead of
      // the result.
      if (response.ok() && t.progress && t.request.method == "POST") PostProgress(t, 1000);
      Deliver(t, std::move(response));
      // Comes after the status was read from the handle, because Finish frees it; the erase then
      // destroys the Transfer.
      Finish(t);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }

  void Deliver(Transfer& t, Response response) {
    client.mainThread_.Post([state = t.state, alive = client.alive_, done = std::move(t.done),
                             response = std::move(response)]() mutable {
      // Runs on the main thread and checks again, as the caller may have cancelled after the
      // transfer completed. `finished` is set before the callback, so a late progress report stays
      // silent.
      if (!*alive || state->cancelled || state->finished) return;
      state->finished = true;
      if (done) done(std::move(response));
    });
  }

  void Finish(Transfer& t) {
    if (t.easy) {
      // A handle has to leave the multi handle before it is cleaned up, and the header list may go
      // only after that. Clearing both pointers makes a second call do nothing.
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
  }

  HttpClient& client;
  CURLM* multi = nullptr;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> incoming;
  std::vector<std::unique_ptr<Transfer>> running;  // worker thread only
  std::thread thread;
};

HttpClient::HttpClient(MainThreadQueue& mainThread, Options options)
    : mainThread_(mainThread),
      options_(std::move(options)),
      alive_(std::make_shared<bool>(true)),
      engine_(std::make_unique<Engine>(*this)) {}

HttpClient::~HttpClient() {
  *alive_ = false;
  // Waits for the worker to stop. Callbacks it posted up to then find the flag already false and
  // return without calling anyone.
  engine_.reset();
}

Pending HttpClient::Get(std::string url, Headers headers, ResultCallback done) {
  Request request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  return Send(std::move(request), std::move(done));
}

Pending HttpClient::Post(std::string url, Headers headers, std::string body, ResultCallback done,
                         ProgressCallback progress) {
  Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.body = std::move(body);
  return Send(std::move(request), std::move(done), std::move(progress));
}

Pending HttpClient::Send(Request request, ResultCallback done, ProgressCallback progress) {
  auto state = std::make_shared<PendingState>();
  const bool methodOk = request.method == "GET" || request.method == "POST";
  // A method other than GET or POST is reported as a bad link as well, so "PUT" ends here.
  if (!methodOk || !AcceptableLink(request.url)) {
    // Refused before any transfer; the answer still comes in a later frame.
    Response response;
    response.failure = TransportFailure(FailureKind::BadLink);
    mainThread_.Post(
        [state, alive = alive_, done = std::move(done), response = std::move(response)]() mutable {
          if (!*alive || state->cancelled || state->finished) return;
          state->finished = true;
          if (done) done(std::move(response));
        });
    return Pending(state);
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->state = state;
  transfer->cap = options_.maxBodyBytes;
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  transfer->progress = std::move(progress);
  // From here on the worker owns the transfer; the caller keeps just the shared state through its
  // Pending.
  engine_->Submit(std::move(transfer));
  return Pending(state);
}

}  // namespace ps::http
