/*
 * Serves the sample over HTTP on a loopback address: catalogue, media, consent texts and voice
 * bundles go out, session reports come in, and a switch route changes the catalogue variant or
 * sets faults while the host runs. Host::Start binds, assembles the catalogues and starts one
 * thread for the io context. Accept makes a Session per connection, which reads a request, passes
 * it to Impl::Handle and writes, delays, withholds or drops the answer. The variant and the faults
 * are shared with the caller's threads under one mutex; the catalogue texts are finished before
 * the thread starts.
 */
#include "devhost/devhost.h"

#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <utility>  // before asio, which uses std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "devhost/catalogue.h"
#include "devhost/report_store.h"
#include "platform/json/json.h"

namespace devhost {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ps::json::Json;

namespace {

// The links handed out by Host are built from the same constants that the routes are compared
// with, so a change here moves both sides together.
constexpr const char* kCataloguePath = "/api/v1/campaigns";
constexpr const char* kCatalogueQuery = "gameId=7";
constexpr const char* kStatisticsPath = "/api/v1/session_result";
constexpr const char* kSwitchPath = "/_devhost/switch";
// A consent file is served only if its name is one of these codes plus ".txt", so a new language
// needs an entry here as well as its files.
constexpr const char* kConsentLanguages[] = {"ar", "bg", "en", "ro", "ru"};

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// What the host does with one request.
struct Answer {
  // Reply writes at once, Slow writes after delayMs, Never leaves the connection open without an
  // answer and Drop closes it. For the last two the response is not sent.
  enum class Kind { Reply, Slow, Never, Drop } kind = Kind::Reply;
  int delayMs = 0;
  Response response;
  bool head = false;  // the payload fields are set already
};

Response Reply(http::status status, std::string body,
               std::string contentType = "text/plain; charset=utf-8") {
  // 11 is the library's way of writing HTTP/1.1. The length field is not set here but when the
  // response is written, or in OnRead for a HEAD request.
  Response r{status, 11};
  r.set(http::field::server, "pawnstride-devhost");
  r.set(http::field::content_type, contentType);
  r.body() = std::move(body);
  return r;
}

Response Text(http::status status, const std::string& text) {
  return Reply(status, text + "\n");
}

// A media or consent file name: one plain segment, nothing a path could use.
bool IsSafeName(std::string_view name) {
  // Refusing a leading dot rules out "." and ".."; the character list below rules out slashes and
  // percent signs. Dots inside a name, as in "a.b.png", are allowed.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The comparison is case-sensitive: "a.png" is an image, while "a.PNG" falls through to the
// general binary type.
std::string ContentTypeOf(std::string_view name) {
  auto ends = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
  };
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".mp4")) return "video/mp4";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  if (ends(".json")) return "application/json";
  return "application/octet-stream";
}

// Each input character is replaced once in a single pass, so the "&" of an inserted "&lt;" is not
// escaped again: "a<b" gives "a&lt;b".
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UtcText(std::int64_t ms) {
  // Whole seconds only: the division cuts off the milliseconds, so 1999 ms counts as second 1.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

// Three forms of route: "*" matches everything, a route ending in "/" matches as a prefix, and any
// other must equal the path. "/media/" covers "/media/a.png", while "/media" does not. A plain "/"
// is therefore a prefix of every path that starts with a slash.
bool RouteMatches(const std::string& route, std::string_view path) {
  if (route == "*") return true;
  if (!route.empty() && route.back() == '/') return path.substr(0, route.size()) == route;
  return path == route;
}

Json FaultJson(const Fault& f) {
  Json j = Json::object();
  j["route"] = f.route;
  j["mode"] = FaultModeName(f.mode);
  j["status"] = f.status;
  j["delayMs"] = f.delayMs;
  j["text"] = f.text;
  // For a counted fault this is the number of uses left, because TakeFault counts down in the
  // stored entry.
  j["count"] = f.count;
  return j;
}

// Keys that are absent keep the value `f` came in with, so a caller passes a default Fault. On
// failure some fields may already be changed, and the caller must discard `f`, as Switch does with
// its local one.
bool FaultFromJson(const Json& j, Fault& f, std::string& error) {
  if (!j.is_object()) {
    error = "fault: expected an object";
    return false;
  }
  auto text = [&](const char* key, std::string& out) {
    if (!j.contains(key)) return true;
    if (!j.at(key).is_string())
      return (error = std::string("fault.") + key + ": expected a text"), false;
    out = j.at(key).get<std::string>();
    return true;
  };
  auto number = [&](const char* key, int& out, int lo, int hi) {
    if (!j.contains(key)) return true;
    const Json& v = j.at(key);
    // The range is tested on the 64-bit value before the cast to int, so a large number is refused
    // instead of being cut down to one that fits. A value with a fraction part, even 2.0, is no
    // integer here.
    if (!v.is_number_integer() || v.get<std::int64_t>() < lo || v.get<std::int64_t>() > hi) {
      error = std::string("fault.") + key + ": expected an integer from " + std::to_string(lo) +
              " to " + std::to_string(hi);
      return false;
    }
    out = static_cast<int>(v.get<std::int64_t>());
    return true;
  };
  // Starting from the name of the current mode lets a missing "mode" key pass through the same
  // lookup as a given one.
  std::string mode = FaultModeName(f.mode);
  if (!text("route", f.route) || !text("mode", mode) || !text("text", f.text) ||
      !number("status", f.status, 100, 599) || !number("delayMs", f.delayMs, 0, 600'000) ||
      !number("count", f.count, 0, 1'000'000))
    return false;
  auto parsed = FaultModeFromName(mode);
  if (!parsed) {
    error = "fault.mode: unknown mode \"" + mode + "\"";
    return false;
  }
  f.mode = *parsed;
  if (f.route.empty() || (f.route != "*" && f.route.front() != '/')) {
    error = "fault.route: \"*\" or a path from \"/\"";
    return false;
  }
  // Refuses prefixes that cover the switch, such as "/" or "/_devhost/", as well as its exact
  // path. "*" is let through because Handle looks for no fault on the switch path, so the state
  // can still be changed back.
  if (RouteMatches(f.route, kSwitchPath) && f.route != "*") {
    error = "fault.route: the switch itself cannot fail";
    return false;
  }
  return true;
}

class Session;

}  // namespace

// State shared by the sessions and the Host methods. The handlers run on a single thread and need
// no locks among themselves; the mutex is there for SelectCatalogue, SetFault and ClearFaults,
// which run on the caller's thread.
struct Host::Impl {
  Impl(Options o, ps::Log& l) : options(std::move(o)), log(l) {}

  Options options;
  ps::Log& log;
  Catalogues catalogues;
  ReportStore store;
  // Released by Stop, the acceptor first: destroying the io context drops
  // every pending handler and so closes every connection.
  std::unique_ptr<asio::io_context> ioc = std::make_unique<asio::io_context>(1);
  // Declared after the io context it refers to, so it is also destroyed first when Stop had
  // nothing to do.
  std::unique_ptr<tcp::acceptor> acceptor = std::make_unique<tcp::acceptor>(*ioc);
  std::thread thread;
  std::uint16_t port = 0;
  std::string base;
  bool running = false;

  mutable std::mutex mutex;  // guards the switch state below
  CatalogueVariant variant = CatalogueVariant::Base;
  std::vector<Fault> faults;

  void Accept();
  Answer Handle(const Request& request);
  Answer Route(const Request& request, std::string_view path, std::string_view query);
  bool HasCredential(const Request& request) const;
  Response Catalogue(std::string_view query) const;
  Response File(const std::string& path, const std::string& name) const;
  Response StoreReport(const Request& request);
  Response ReportsPage() const;
  Response ReportsJson() const;
  Response Switch(const Request& request);
  Json SwitchState() const;
  std::optional<Fault> TakeFault(std::string_view path);
};

namespace {

// One client connection. The handler of each pending operation holds a shared_ptr to the session,
// which keeps it alive until no operation is left. The next read starts only after the last answer
// is written, so one parser, one response and one timer are enough.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Host::Impl& host)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), host_(host) {}

  void Read() {
    // A parser handles a single message, so each request gets a new one. The buffer is kept, since
    // it may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(host_.options.maxBodyBytes);
    http::async_read(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      // The rest of the oversized body is still unread on the connection and would be taken for
      // the next request, so the answer is written with keep-alive off and the connection closes
      // after it.
      host_.log.Warning("request body over " + std::to_string(host_.options.maxBodyBytes) +
                        " bytes refused");
      Write(Text(http::status::payload_too_large, "ERROR: request too large"), false);
      return;
    }
    if (ec) {
      // end_of_stream and resets are a client's normal goodbye; a bad
      // request line or header is worth a line.
      if (ec != http::error::end_of_stream && ec != asio::error::connection_reset &&
          ec != asio::error::operation_aborted && ec != asio::error::eof)
        host_.log.Warning("bad request: " + ec.message());
      Close();
      return;
    }
    Request request = parser_->release();
    const bool keepAlive = request.keep_alive();
    Answer answer = host_.Handle(request);
    // A HEAD answer keeps the length of the body it leaves out.
    if (request.method() == http::verb::head) {
      // The length must be computed while the body is still there. The head flag then stops Write
      // from preparing the payload again, which would replace the length with 0.
      answer.response.prepare_payload();
      answer.response.body().clear();
      answer.head = true;
    }
    switch (answer.kind) {
      case Answer::Kind::Reply:
        Write(std::move(answer.response), keepAlive, answer.head);
        break;
      case Answer::Kind::Slow: {
        // The response was already made when the request arrived; only sending it waits. The
        // handler shares ownership of the response and the session until the timer fires.
        auto response = std::make_shared<Response>(std::move(answer.response));
        timer_.expires_after(std::chrono::milliseconds(answer.delayMs));
        timer_.async_wait([self = shared_from_this(), response, keepAlive,
                           head = answer.head](beast::error_code e) {
          if (e) return;
          self->Write(std::move(*response), keepAlive, head);
        });
        break;
      }
      case Answer::Kind::Never:
        Hold();
        break;
      case Answer::Kind::Drop:
        Close();
        break;
    }
  }

  void Write(Response response, bool keepAlive, bool head = false) {
    // The asynchronous write only refers to the message, so it has to live in the session and not
    // in this function's parameter, which is gone once the call returns.
    response_ = std::move(response);
    response_.keep_alive(keepAlive);
    if (!head) response_.prepare_payload();
    http::async_write(socket_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                        if (ec || !keepAlive) {
                          self->Close();
                          return;
                        }
                        self->Read();
                      });
  }

  // Keeps the connection open without answering until the client leaves.
  void Hold() {
    // Bytes that arrive are read and dropped. The read is needed even though nothing uses them:
    // its error is how the host learns that the client has left.
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                self->Close();
                                return;
                              }
                              self->Hold();
                            });
  }

  void Close() {
    // Errors are ignored on purpose: the other side may have closed the socket first, and then
    // shutting it down fails without consequence.
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  Host::Impl& host_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Response response_;
  std::array<char, 512> scratch_{};
};

}  // namespace

// Each accept arms the next one, so exactly one is pending at a time. An aborted accept ends the
// chain; after any other error the host goes on accepting.
void Host::Impl::Accept() {
  acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<Session>(std::move(socket), *this)->Read();
    Accept();
  });
}

bool Host::Impl::HasCredential(const Request& request) const {
  auto it = request.find(options.credentialHeader);
  if (it == request.end()) return false;
  const std::string_view given(it->value().data(), it->value().size());
  const std::string& expected = options.credential;
  // Compared in time independent of where the first difference lies.
  if (given.size() != expected.size()) return false;
  // Each differing byte leaves at least one bit set in diff, and OR never clears it, so diff is 0
  // only if all bytes agree. Returning at the first difference would undo the constant-time
  // comparison.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// Returns a copy of the first fault whose route matches and uses up one of its counts. The order
// of the list matters: a "*" set earlier hides a more exact route set after it.
std::optional<Fault> Host::Impl::TakeFault(std::string_view path) {
  std::lock_guard lock(mutex);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (!RouteMatches(it->route, path)) continue;
    Fault fault = *it;
    // A count of 2 fails two requests: the first lowers it to 1, the second to 0 and removes the
    // entry. A count of 0 from the start is never lowered and lasts until it is cleared or
    // replaced. The copy above is taken first because erasing ends the entry's life.
    if (it->count > 0 && --it->count == 0) faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

// Looks for a fault before the request is routed, so a fault also strikes requests without a
// credential. The views point into `request` and are valid only as long as it is. The log line
// holds method and path without the query.
Answer Host::Impl::Handle(const Request& request) {
  const std::string_view target(request.target().data(), request.target().size());
  const auto q = target.find('?');
  const std::string_view path = target.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
  const std::string line = std::string(request.method_string()) + " " + std::string(path);

  if (path != kSwitchPath) {
    if (auto fault = TakeFault(path)) {
      log.Info(line + ": fault " + FaultModeName(fault->mode));
      Answer answer;
      switch (fault->mode) {
        case FaultMode::Status:
          answer.response = Text(static_cast<http::status>(fault->status), fault->text);
          break;
        case FaultMode::Slow:
          // Slow does the full work first: a delayed session report is already stored while its
          // client is still waiting.
          answer = Route(request, path, query);
          answer.kind = Answer::Kind::Slow;
          answer.delayMs = fault->delayMs;
          break;
        case FaultMode::Never:
          answer.kind = Answer::Kind::Never;
          break;
        case FaultMode::Drop:
          answer.kind = Answer::Kind::Drop;
          break;
        case FaultMode::ErrorText:
          // Sent with status 200 and exactly the given text, so the client sees a success whose
          // body is an error. The Status mode goes through Text, which adds a line end.
          answer.response = Reply(http::status::ok, fault->text);
          break;
      }
      return answer;
    }
  }
  Answer answer = Route(request, path, query);
  log.Info(line + " " + std::to_string(answer.response.result_int()));
  return answer;
}

// Picks the handler by path. The `serve` functions run only after the credential and method checks
// have passed, so a refused request has no effect. Media, consent and voice files ask for no
// credential.
Answer Host::Impl::Route(const Request& request, std::string_view path, std::string_view query) {
  Answer answer;
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  const bool post = request.method() == http::verb::post;
  auto needs = [&](bool methodOk, auto&& serve) {
    if (!methodOk) return Text(http::status::method_not_allowed, "ERROR: method not allowed");
    return serve();
  };
  auto withCredential = [&](bool methodOk, auto&& serve) {
    // The credential comes before the method: a wrong method without a credential gets 401, and
    // only a caller with one learns of the 405.
    if (!HasCredential(request)) return Text(http::status::unauthorized, "ERROR: unauthorized");
    return needs(methodOk, serve);
  };

  if (path == kCataloguePath) {
    answer.response = withCredential(get, [&] { return Catalogue(query); });
  } else if (path == kStatisticsPath) {
    answer.response = withCredential(post, [&] { return StoreReport(request); });
  } else if (path == "/") {
    answer.response = withCredential(get, [&] { return ReportsPage(); });
  } else if (path == "/reports.json") {
    answer.response = withCredential(get, [&] { return ReportsJson(); });
  } else if (path == kSwitchPath) {
    answer.response = withCredential(get || post, [&] { return Switch(request); });
  } else if (path.starts_with("/media/")) {
    const std::string name(path.substr(7));
    answer.response = needs(get, [&] {
      return IsSafeName(name) ? File(options.sampleDir + "/media/" + name, name)
                              : Text(http::status::not_found, "ERROR: not found");
    });
  } else if (path.starts_with("/termsandConditions/") || path.starts_with("/privacypolicy/")) {
    // For "/privacypolicy/en.txt" the second slash is at 14, which gives folder "privacypolicy"
    // and name "en.txt". The folder can only be one of the two in the condition, and the name must
    // equal a listed one, so no free text reaches the file path.
    const auto slash = path.find('/', 1);
    const std::string folder(path.substr(1, slash - 1));
    const std::string name(path.substr(slash + 1));
    bool known = false;
    for (const char* lang : kConsentLanguages) known |= name == std::string(lang) + ".txt";
    answer.response = needs(get, [&] {
      return known ? File(options.sampleDir + "/consent/" + folder + "/" + name, name)
                   : Text(http::status::not_found, "ERROR: not found");
    });
  } else if (path.starts_with("/voices/")) {
    // /voices/LANG/voices: one bundle per language, when the sample has one.
    const std::string rest(path.substr(8));
    // "/voices/ro/voices" leaves "ro/voices": the slash is at 2, the language is "ro" and the
    // remainder "/voices" matches. A longer or shorter path fails the shape test and gets 404.
    const auto slash = rest.find('/');
    const std::string lang = rest.substr(0, slash);
    const bool shape = slash != std::string::npos && rest.substr(slash) == "/voices";
    answer.response = needs(get, [&] {
      return shape && IsSafeName(lang)
                 ? File(options.sampleDir + "/voices/" + lang + "/voices", "voices")
                 : Text(http::status::not_found, "ERROR: not found");
    });
  } else {
    answer.response = Text(http::status::not_found, "ERROR: not found");
  }
  return answer;
}

Response Host::Impl::Catalogue(std::string_view query) const {
  // The query is compared as a whole, so an additional parameter also gives 404.
  if (query != kCatalogueQuery) return Text(http::status::not_found, "ERROR: unknown game");
  CatalogueVariant selected;
  {
    std::lock_guard lock(mutex);
    selected = variant;
  }
  // at() finds each variant because Start goes on only after AssembleCatalogues has filled them
  // all. The lock covers just the variant, as the texts no longer change once the host runs.
  return Reply(http::status::ok, catalogues.bodies.at(selected), "application/json");
}

// `path` decides what is read and `name` only the content type; a voice bundle named "voices" has
// no ending and goes out as general binary data. A file that cannot be read is answered with 404.
Response Host::Impl::File(const std::string& path, const std::string& name) const {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return Text(http::status::not_found, "ERROR: not found");
  return Reply(http::status::ok, std::move(bytes), ContentTypeOf(name));
}

Response Host::Impl::StoreReport(const Request& request) {
  auto parsed = ps::json::Parse(request.body());
  if (!parsed.ok() || !parsed.value.is_object()) {
    log.Warning("session report refused: not a JSON object");
    return Text(http::status::bad_request, "ERROR: the report is not a JSON object");
  }
  StoredReport report;
  report.receivedMs = options.wallClockMs();
  for (const auto& field : request) {
    std::string name(field.name_string());
    std::string value(field.value());
    // The stored headers are shown again by ReportsJson, so the credential's value is masked
    // before it reaches the store. The comparison ignores case because header names do.
    if (beast::iequals(name, options.credentialHeader)) value = "***";
    report.headers.emplace_back(std::move(name), std::move(value));
  }
  // The body is kept exactly as received; the parsed form served only to check that it is a JSON
  // object.
  report.body = request.body();
  std::string error;
  const std::int64_t id = store.Add(report, error);
  if (id == 0) {
    log.Error("session report not stored: " + error);
    return Text(http::status::internal_server_error, "ERROR: the report was not stored");
  }
  log.Info("session report " + std::to_string(id) + " stored (" +
           std::to_string(report.body.size()) + " bytes)");
  return Reply(http::status::ok, "SUCCESS");
}

Response Host::Impl::ReportsPage() const {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Session reports</title></head>"
      "<body>\n<h1>Session reports</h1>\n";
  const auto reports = store.All();
  if (reports.empty()) html += "<p>No reports yet.</p>\n";
  // Walked backwards so that the report stored last comes first on the page.
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
    // The body is text from a client, so it is escaped before it goes into the markup.
    html += "<h2>Report " + std::to_string(it->id) + ", received " + UtcText(it->receivedMs) +
            "</h2>\n<pre>" + HtmlEscape(it->body) + "</pre>\n";
  }
  html += "</body></html>\n";
  return Reply(http::status::ok, std::move(html), "text/html; charset=utf-8");
}

Response Host::Impl::ReportsJson() const {
  Json list = Json::array();
  for (const auto& r : store.All()) {
    Json entry = Json::object();
    entry["id"] = r.id;
    entry["receivedMs"] = r.receivedMs;
    Json headers = Json::array();
    for (const auto& [name, value] : r.headers) headers.push_back({name, value});
    entry["headers"] = std::move(headers);
    entry["body"] = r.body;
    list.push_back(std::move(entry));
  }
  return Reply(http::status::ok, ps::json::Dump(list, ps::json::Indent::Pretty),
               "application/json");
}

// Takes the mutex itself, so it must not be called with the mutex already held.
Json Host::Impl::SwitchState() const {
  std::lock_guard lock(mutex);
  Json state = Json::object();
  state["catalogue"] = VariantName(variant);
  state["faults"] = Json::array();
  for (const auto& f : faults) state["faults"].push_back(FaultJson(f));
  return state;
}

// GET only reports the state; POST changes it and answers with the new state. The variant name and
// the fault are checked before anything is applied, so refusing either leaves the old state in
// place.
Response Host::Impl::Switch(const Request& request) {
  if (request.method() == http::verb::post) {
    auto parsed = ps::json::Parse(request.body());
    if (!parsed.ok() || !parsed.value.is_object())
      return Text(http::status::bad_request, "ERROR: the switch takes a JSON object");
    const Json& body = parsed.value;
    std::optional<CatalogueVariant> selected;
    if (body.contains("catalogue")) {
      if (body.at("catalogue").is_string())
        selected = VariantFromName(body.at("catalogue").get<std::string>());
      if (!selected) return Text(http::status::bad_request, "ERROR: unknown catalogue variant");
    }
    std::optional<Fault> fault;
    if (body.contains("fault") && !body.at("fault").is_null()) {
      Fault f;
      std::string error;
      if (!FaultFromJson(body.at("fault"), f, error))
        return Text(http::status::bad_request, "ERROR: " + error);
      fault = f;
    }
    // All checked: apply clear, then the variant, then the fault.
    std::lock_guard lock(mutex);
    // Clearing comes first so that one request can reset and set anew: {"clear": true,
    // "catalogue": "question-changed"} ends with no faults and the changed question.
    if (body.value("clear", false)) {
      faults.clear();
      variant = CatalogueVariant::Base;
    }
    if (selected) variant = *selected;
    if (fault) {
      // One fault per route: a new one replaces the old together with its remaining count and goes
      // to the end of the list.
      std::erase_if(faults, [&](const Fault& f) { return f.route == fault->route; });
      faults.push_back(*fault);
    }
  }
  // The lock ended with the POST block above. It has to, because SwitchState locks the same mutex,
  // which is not recursive.
  return Reply(http::status::ok, ps::json::Dump(SwitchState(), ps::json::Indent::Pretty),
               "application/json");
}

// These names are used in the switch's JSON and, for the edited variants, as keys under "variants"
// in sample.json, so renaming one means changing the sample too.
const char* VariantName(CatalogueVariant variant) {
  switch (variant) {
    case CatalogueVariant::Base:
      return "base";
    case CatalogueVariant::QuestionChanged:
      return "question-changed";
    case CatalogueVariant::DroppedChanged:
      return "dropped-changed";
    case CatalogueVariant::NoneForApp:
      return "none-for-app";
  }
  return "base";
}

std::optional<CatalogueVariant> VariantFromName(const std::string& name) {
  // The variants are listed by hand: a new one must be added here, in VariantName and in the loop
  // of AssembleCatalogues to be selectable and have a text.
  for (auto v : {CatalogueVariant::Base, CatalogueVariant::QuestionChanged,
                 CatalogueVariant::DroppedChanged, CatalogueVariant::NoneForApp})
    if (name == VariantName(v)) return v;
  return std::nullopt;
}

const char* FaultModeName(FaultMode mode) {
  switch (mode) {
    case FaultMode::Status:
      return "status";
    case FaultMode::Slow:
      return "slow";
    case FaultMode::Never:
      return "never";
    case FaultMode::Drop:
      return "drop";
    case FaultMode::ErrorText:
      return "error-text";
  }
  return "status";
}

// Goes through FaultModeName so that both directions share one set of names. A new mode must be
// added to this list as well, or the switch refuses it as unknown.
std::optional<FaultMode> FaultModeFromName(const std::string& name) {
  for (auto m : {FaultMode::Status, FaultMode::Slow, FaultMode::Never, FaultMode::Drop,
                 FaultMode::ErrorText})
    if (name == FaultModeName(m)) return m;
  return std::nullopt;
}

// Splits "host:port" and writes the outputs only on success. Port 0 is accepted and lets the
// system choose a free port, which Start reads back.
bool ParseListen(const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon is the separator, since an IPv6 address has colons of its own: "[::1]:8080"
  // gives host "::1" and port 8080.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string h = text.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  const std::string digits = text.substr(colon + 1);
  // At most five digits keeps stol far from overflow; "70000" passes here and is refused by the
  // range check below.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long value = std::stol(digits);
  if (value > 65535) return false;
  host = h;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

Host::Host(Options options, ps::Log& log)
    : impl_(std::make_unique<Impl>(std::move(options), log)) {}

Host::~Host() {
  Stop();
}

// Runs all checks before it opens anything and can succeed only once per Host: after Stop the io
// context is gone and a new start is refused.
bool Host::Start(std::string& error) {
  Impl& h = *impl_;
  if (h.running || !h.ioc) {
    error = "a host starts once";
    return false;
  }
  if (!IsLoopbackHost(h.options.listenHost)) {
    error = "refusing to listen on " + h.options.listenHost + ": only loopback addresses";
    return false;
  }
  if (h.options.credential.empty() || h.options.credentialHeader.empty()) {
    error = "a credential header name and a credential are required";
    return false;
  }
  if (!h.options.wallClockMs) {
    error = "no wall clock given";
    return false;
  }
  // Registered before this function writes its first log line, so the log knows the credential
  // from the start.
  h.log.AddSecret(h.options.credential);
  if (!h.store.Open(h.options.dataDir, error)) return false;

  beast::error_code ec;
  // make_address takes only numeric addresses, hence the replacement of "localhost". The loopback
  // check above has already parsed any other text, so this call does not throw on it.
  const auto address = asio::ip::make_address(
      h.options.listenHost == "localhost" ? "127.0.0.1" : h.options.listenHost);
  const tcp::endpoint endpoint(address, h.options.listenPort);
  h.acceptor->open(endpoint.protocol(), ec);
  if (!ec) h.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) h.acceptor->bind(endpoint, ec);
  if (!ec) h.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + h.options.listenHost + ":" +
            std::to_string(h.options.listenPort) + ": " + ec.message();
    beast::error_code ignored;
    h.acceptor->close(ignored);
    return false;
  }
  // Read back from the socket because a requested port of 0 is replaced by a real one during the
  // bind.
  h.port = h.acceptor->local_endpoint().port();
  const std::string hostText =
      address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  h.base = "http://" + hostText + ":" + std::to_string(h.port);

  // The catalogue's links name the port, so it is assembled after the bind.
  if (!AssembleCatalogues(h.options.sampleDir, h.base, h.catalogues, error)) {
    beast::error_code ignored;
    h.acceptor->close(ignored);
    return false;
  }
  h.log.Info("pawnstride-devhost listening on " + h.base);
  // Queued before the thread starts: run() returns at once when the io context has no work.
  // Clients that connected since the listen call wait in the system's queue.
  h.Accept();
  h.running = true;
  h.thread = std::thread([&h] { h.ioc->run(); });
  return true;
}

// Does nothing if the host is not running, so calling it before the destructor does no harm.
void Host::Stop() {
  Impl& h = *impl_;
  if (!h.running) return;
  h.ioc->stop();
  // Joined before anything is released, so no handler is running while the acceptor and the io
  // context are destroyed. Sessions refer to Impl and go with the io context, while Impl still
  // exists.
  h.thread.join();
  h.acceptor.reset();
  h.ioc.reset();
  h.running = false;
}

std::uint16_t Host::port() const {
  return impl_->port;
}
std::string Host::base() const {
  return impl_->base;
}
// This link and the ones below are complete only after a successful Start, which sets the base
// with the real port.
std::string Host::catalogueLink() const {
  return impl_->base + kCataloguePath + "?" + kCatalogueQuery;
}
std::string Host::statisticsLink() const {
  return impl_->base + kStatisticsPath;
}
std::string Host::mediaLink(const std::string& name) const {
  return impl_->base + "/media/" + name;
}

// Gives an empty text for a variant that has not been assembled, for example before Start.
std::string Host::catalogue(CatalogueVariant variant) const {
  auto it = impl_->catalogues.bodies.find(variant);
  return it == impl_->catalogues.bodies.end() ? std::string() : it->second;
}

// Takes effect from the next catalogue request on; an answer already made, even one still delayed,
// keeps its text.
void Host::SelectCatalogue(CatalogueVariant variant) {
  std::lock_guard lock(impl_->mutex);
  impl_->variant = variant;
}

// Follows the same rule as the switch: one fault per route, the newest at the end of the list.
void Host::SetFault(const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->faults, [&](const Fault& f) { return f.route == fault.route; });
  impl_->faults.push_back(fault);
}

// Removes the faults only; the selected variant stays, unlike with "clear" on the switch, which
// also goes back to the base catalogue.
void Host::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

std::vector<StoredReport> Host::reports() const {
  return impl_->store.All();
}

}  // namespace devhost
