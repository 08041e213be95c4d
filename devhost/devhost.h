#pragma once
// The local content and statistics host: an HTTP/1.1 server on loopback that
// serves the sample campaign's catalogue, its media and the consent texts,
// receives session reports into SQLite and lists them. The executable
// pawnstride-devhost wraps one Host; tests start one in-process on port 0.
//
// Routes (PATH is matched exactly; the query is ignored unless named):
//   GET  /api/v1/campaigns?gameId=7   the catalogue; credential required
//   GET  /media/NAME                  a built sample medium
//   GET  /termsandConditions/LANG.txt consent texts, LANG one of ar bg en ro ru
//   GET  /privacypolicy/LANG.txt
//   GET  /voices/LANG/voices          a voices bundle when the sample has one
//   POST /api/v1/session_result       a session report; credential required;
//                                     stored and answered "SUCCESS"
//   GET  /                            HTML list of stored reports; credential
//   GET  /reports.json                JSON list of stored reports; credential
//   GET, POST /_devhost/switch        the test switch (docs/DEVHOST.md); credential
// A route that needs the credential answers 401 without the configured header
// (name compared case-insensitively, value exactly).
//
// The catalogue body is assembled once per variant at Start and is the same
// bytes on every request of a run; its media links point at this host.
//
// Thread: Start/Stop and the setters may be called from any thread; one io
// thread owned by the Host runs every socket. Stop (or the destructor) waits
// for that thread. Failures of a request are answered and logged, never
// thrown; the credential value never reaches the log.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace devhost {

// The catalogues the host can serve. Base is the sample as written; the
// others differ from it in one place each.
enum class CatalogueVariant {
  Base,
  QuestionChanged,  // one question of the app's campaign reads differently
  DroppedChanged,   // only a campaign the app drops differs
  NoneForApp,       // no campaign meant for this app
};
const char* VariantName(CatalogueVariant variant);  // "base", "question-changed", ...
std::optional<CatalogueVariant> VariantFromName(const std::string& name);

enum class FaultMode {
  Status,     // answer `status` with a short text body
  Slow,       // wait `delayMs`, then answer as usual
  Never,      // read the request and never answer (until the client leaves or Stop)
  Drop,       // close the connection without an answer
  ErrorText,  // 200 with `text` as the body
};
const char* FaultModeName(FaultMode mode);  // "status", "slow", "never", "drop", "error-text"
std::optional<FaultMode> FaultModeFromName(const std::string& name);

struct Fault {
  // Exact path ("/api/v1/campaigns"), a prefix when it ends in "/"
  // ("/media/"), or "*" for every route but the switch.
  std::string route = "*";
  FaultMode mode = FaultMode::Status;
  int status = 500;
  int delayMs = 0;
  std::string text = "ERROR: fault from the test switch";
  // Requests it affects before it clears itself; 0 = until cleared.
  int count = 0;
};

struct StoredReport {
  std::int64_t id = 0;          // from 1, in order of arrival
  std::int64_t receivedMs = 0;  // Unix time in milliseconds, from Options::wallClockMs
  // The request's headers as received, in order; the credential's value is
  // stored as "***".
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the bytes posted
};

struct Options {
  std::string listenHost = "127.0.0.1";  // must be a loopback address
  std::uint16_t listenPort = 0;          // 0: a free port, see Host::port()
  // The built sample: sample.json and its sources, media/, consent/, voices/.
  std::string sampleDir;
  // Folder of reports.sqlite; empty keeps the reports in memory for the run.
  std::string dataDir;
  std::string credentialHeader = "X-Access-Credential";
  std::string credential;  // the value; never logged
  // Unix time in milliseconds for a report's received time. Required.
  std::function<std::int64_t()> wallClockMs;
  std::size_t maxBodyBytes = 4 << 20;  // a larger request gets 413
};

// "host:port" with a numeric port 0..65535; false when malformed.
bool ParseListen(const std::string& text, std::string& host, std::uint16_t& port);
// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

class Host {
 public:
  Host(Options options, ps::Log& log);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads the sample, opens the store, binds and starts the io thread. On
  // failure returns false with a reason in `error` and nothing runs. Logs
  // "pawnstride-devhost listening on http://HOST:PORT" as its first line.
  // A Host starts once; start a new one to restart on the same data folder.
  bool Start(std::string& error);
  // Closes the listener and every connection, then joins the io thread.
  // Idempotent.
  void Stop();

  std::uint16_t port() const;
  std::string base() const;            // "http://127.0.0.1:PORT"
  std::string catalogueLink() const;   // base() + "/api/v1/campaigns?gameId=7"
  std::string statisticsLink() const;  // base() + "/api/v1/session_result"
  std::string mediaLink(const std::string& name) const;

  // The catalogue body served for `variant` (assembled at Start).
  std::string catalogue(CatalogueVariant variant = CatalogueVariant::Base) const;

  // The same as the HTTP switch, for in-process tests.
  void SelectCatalogue(CatalogueVariant variant);
  void SetFault(const Fault& fault);  // replaces a fault of the same route
  void ClearFaults();

  std::vector<StoredReport> reports() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace devhost
