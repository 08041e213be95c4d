// The host over real HTTP on 127.0.0.1: an in-process Host on port 0, and
// the executable for the restart.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "devhost/devhost.h"
#include "platform/core/log.h"
#include "platform/json/json.h"
#include "tests/devhost/http_fetch.h"

// Handed to posix_spawn so that the child inherits this process's environment. POSIX leaves the
// declaration to the program, and it must stay outside the namespaces to name the C library's
// variable.
extern char** environ;

namespace devhost {
namespace {

namespace fs = std::filesystem;
using test::FailureKind;
using test::Headers;

constexpr const char* kHeader = "X-Access-Credential";
constexpr const char* kCredential = "test-credential-5be1c9";
// This is 23:20 UTC on that day, 2,400 seconds before the date changes. The fixture's clock adds
// one second per reading, so a few readings don't move the day that the report page is checked
// for.
constexpr std::int64_t kReceivedMs = 1'798'500'000'000;  // 2026-12-28 00:00:00 UTC + ...

// A file that can't be opened reads as an empty string, so a caller comparing against it should
// also check that the text isn't empty.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process id keeps parallel runs apart, and leftovers under the same name are removed first.
// Deleting the directory afterwards is up to the caller.
fs::path FreshDir(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("pawnstride_devhost_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Sends `bytes` on a fresh connection and reads until the host closes it.
std::string RawExchange(std::uint16_t port, const std::string& bytes) {
  // Plain sockets let a test send bytes that are not valid HTTP and see the answer unparsed. An
  // empty result means that the connection failed or ended without a byte in reply.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Each receive waits at most 5 seconds, so a host that keeps the connection open ends the loop
  // and doesn't hang the test.
  timeval bound{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  std::string got;
  // The request must go out in one call. MSG_NOSIGNAL turns a connection closed by the host into
  // an error, where a SIGPIPE would end the test program.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    char buffer[4096];
    // recv gives 0 when the host closes and a negative value on an error or time-out; both end the
    // loop with what has arrived so far.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

// Gives each test a running host of its own on the sample data, with a data directory named after
// the test and a log kept in memory. Faults, variants and reports therefore don't carry over from
// test to test.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added before Start, since a test expects the listening line to be the first one captured.
    log_.AddSink(capture_);
    data_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Options options;
    options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
    options.dataDir = data_.string();
    options.credentialHeader = kHeader;
    options.credential = kCredential;
    // The first reading is exactly kReceivedMs, and each further one is a second later. The report
    // test relies on this: its stored report must carry the first reading, so refused requests may
    // not use one up. The counter is atomic so that the host can read the clock from any thread.
    options.wallClockMs = [this] { return kReceivedMs + 1000 * ticks_++; };
    host_ = std::make_unique<Host>(options, log_);
    std::string error;
    ASSERT_TRUE(host_->Start(error)) << error;
  }
  void TearDown() override {
    // The host goes first, as it works with the directory that is deleted next.
    host_.reset();
    fs::remove_all(data_);
  }

  static Headers WithCredential() { return {{kHeader, kCredential}}; }
  std::string Url(const std::string& path) const { return host_->base() + path; }

  // Declared before host_, which logs to it, so that the log is destroyed after the host.
  ps::Log log_;
  std::shared_ptr<ps::CaptureSink> capture_ = std::make_shared<ps::CaptureSink>();
  fs::path data_;
  std::atomic<int> ticks_{0};
  std::unique_ptr<Host> host_;
  test::Fetcher http_;

  test::Response Get(const std::string& url, const Headers& headers = {}, double timeout = 5.0) {
    return http_.Get(url, headers, timeout);
  }
  test::Response Post(const std::string& url, const Headers& headers, const std::string& body) {
    return http_.Post(url, headers, body);
  }
};

TEST_F(HostTest, CatalogueIsServedOnlyWithTheCredentialAndTheSameBytesEveryTime) {
  EXPECT_TRUE(capture_->lines().front().text.starts_with(
      "pawnstride-devhost listening on http://127.0.0.1:" + std::to_string(host_->port())));
  auto first = Get(host_->catalogueLink(), WithCredential());
  // HTTP header names don't depend on letter case, so the lower-case spelling must work as well.
  auto second = Get(host_->catalogueLink(), {{"x-access-credential", kCredential}});
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.body, host_->catalogue());
  EXPECT_NE(first.body.find(host_->base() + "/media/"), std::string::npos)
      << "media links point at this host";

  EXPECT_EQ(Get(host_->catalogueLink()).status, 401);
  // One character too many: the value has to match as a whole, not just at its start.
  EXPECT_EQ(Get(host_->catalogueLink(), {{kHeader, std::string(kCredential) + "x"}}).status, 401);
  EXPECT_EQ(Get(host_->catalogueLink(), {{"X-Other", kCredential}}).status, 401);
  // The credential is right, but this query doesn't name the catalogue, so the answer is 404 and
  // not 401.
  EXPECT_EQ(Get(Url("/api/v1/campaigns?gameId=8"), WithCredential()).status, 404);
  EXPECT_FALSE(capture_->Contains(kCredential));
}

TEST_F(HostTest, MediaAndConsentTextsNeedNoCredential) {
  const fs::path sample = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
  for (const char* lang : {"ar", "bg", "en", "ro", "ru"}) {
    for (const char* folder : {"termsandConditions", "privacypolicy"}) {
      const std::string path = std::string("/") + folder + "/" + lang + ".txt";
      auto got = Get(Url(path));
      EXPECT_EQ(got.status, 200) << path;
      EXPECT_EQ(got.body, ReadFile(sample / "consent" / folder / (std::string(lang) + ".txt")));
      // Without this, an empty answer would equal the empty string that ReadFile gives for an
      // absent file.
      EXPECT_FALSE(got.body.empty()) << path;
    }
  }
  auto logo = Get(host_->mediaLink("logo_en.png"));
  EXPECT_EQ(logo.status, 200);
  EXPECT_EQ(logo.body, ReadFile(sample / "media" / "logo_en.png"));
  // HEAD: the GET's length, no body.
  const std::string head = RawExchange(
      host_->port(), "HEAD /media/logo_en.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Read from the raw bytes, because the point is what does and doesn't follow the headers.
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(logo.body.size()) + "\r\n"),
            std::string::npos)
      << head;
  // The blank line that closes the headers is the last thing sent, so there is no body.
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;

  // Unknown languages and absent files answer 404, and so do names that step outside the folder.
  // With %2f decoded, the third path would lead from media up to sample.json, which does exist.
  for (const char* path :
       {"/termsandConditions/de.txt", "/media/missing.png", "/media/..%2fsample.json",
        "/media/.hidden", "/voices/../voices", "/nothing"})
    EXPECT_EQ(Get(Url(path)).status, 404) << path;
}

// One fault and what a client sees of it: the kind of failure, the status and the body.
struct FaultCase {
  const char* name;
  Fault fault;
  double timeout;  // of the request, seconds
  // Empty when the request succeeds. That includes an error text sent with status 200, which only
  // the body gives away.
  std::optional<FailureKind> failure;
  // 0 when no answer came back, as after a time-out or a dropped connection.
  int status;
  const char* body;  // null: the catalogue
};
// CTest shows the parameter after the test's name.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultTest : public HostTest, public ::testing::WithParamInterface<FaultCase> {};

// Sets one fault on the catalogue, requests it once, then checks that another route still works
// and that clearing brings the catalogue back.
TEST_P(FaultTest, ModeMakesTheRouteAnswerSo) {
  const FaultCase& c = GetParam();
  host_->SetFault(c.fault);
  auto got = Get(host_->catalogueLink(), WithCredential(), c.timeout);
  EXPECT_EQ(got.failure ? std::optional(got.failure->kind) : std::nullopt, c.failure)
      << got.error();
  EXPECT_EQ(got.status, c.status);
  // An error status still carries a body to compare. After a time-out or a drop there is none.
  if (!c.failure || c.failure == FailureKind::HttpStatus) {
    EXPECT_EQ(got.body, c.body ? c.body : host_->catalogue());
  }
  // Other routes are untouched.
  EXPECT_EQ(Get(Url("/termsandConditions/en.txt")).status, 200);
  // The same request has to succeed now, so the failure came from the fault and not from the host
  // having stopped.
  host_->ClearFaults();
  EXPECT_EQ(Get(host_->catalogueLink(), WithCredential()).status, 200);
}

// The route the cases below put their faults on. A delay of 100 ms fits into the 5 s limit and
// yields the normal catalogue, while 10,000 ms against 0.3 s is a time-out. A status fault's text
// comes back with a newline added, an error text with status 200 comes back unchanged.
const char* const kCatalogue = "/api/v1/campaigns";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, FaultTest, ::testing::Values(
    FaultCase{"Status500", {kCatalogue, FaultMode::Status, 500, 0, "ERROR: broken", 0},
              5.0, FailureKind::HttpStatus, 500, "ERROR: broken\n"},
    FaultCase{"Status503", {kCatalogue, FaultMode::Status, 503, 0, "busy", 0},
              5.0, FailureKind::HttpStatus, 503, "busy\n"},
    FaultCase{"ErrorTextIn200", {kCatalogue, FaultMode::ErrorText, 0, 0, "Error: database", 0},
              5.0, std::nullopt, 200, "Error: database"},
    FaultCase{"SlowWithinTheTimeout", {kCatalogue, FaultMode::Slow, 0, 100, "", 0},
              5.0, std::nullopt, 200, nullptr},
    FaultCase{"SlowBeyondTheTimeout", {kCatalogue, FaultMode::Slow, 0, 10'000, "", 0},
              0.3, FailureKind::Timeout, 0, nullptr},
    FaultCase{"NeverAnswers", {kCatalogue, FaultMode::Never, 0, 0, "", 0},
              0.3, FailureKind::Timeout, 0, nullptr},
    FaultCase{"DropsTheConnection", {kCatalogue, FaultMode::Drop, 0, 0, "", 0},
              5.0, FailureKind::Dropped, 0, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(HostTest, SwitchNeedsTheCredentialAndSetsFaultsAndVariants) {
  const std::string sw = Url("/_devhost/switch");
  EXPECT_EQ(Post(sw, {}, R"({"catalogue": "none-for-app"})").status, 401);

  // A fault on a prefix for one request, then the route is well again.
  auto set = Post(sw, WithCredential(),
                  R"({"fault": {"route": "/termsandConditions/", "mode": "status", "status": 404,)"
                  R"( "count": 1}})");
  ASSERT_EQ(set.status, 200) << set.body;
  // The count of 1 is used up by the first request, so the same path answers normally the second
  // time.
  EXPECT_EQ(Get(Url("/termsandConditions/bg.txt")).status, 404);
  EXPECT_EQ(Get(Url("/termsandConditions/bg.txt")).status, 200);

  // "*" reaches every route but the switch itself.
  ASSERT_EQ(
      Post(sw, WithCredential(), R"({"fault": {"route": "*", "mode": "status", "status": 500}})")
          .status,
      200);
  EXPECT_EQ(Get(Url("/privacypolicy/en.txt")).status, 500);
  EXPECT_EQ(Get(host_->catalogueLink(), WithCredential()).status, 500);
  // This request gets through while "*" is failing the other routes; if the fault covered the
  // switch too, it couldn't be cleared from outside.
  EXPECT_EQ(Post(sw, WithCredential(), R"({"clear": true})").status, 200);
  EXPECT_EQ(Get(Url("/privacypolicy/en.txt")).status, 200);

  // Base comes last, so the refused requests below start from the ordinary catalogue.
  for (auto variant : {CatalogueVariant::QuestionChanged, CatalogueVariant::DroppedChanged,
                       CatalogueVariant::NoneForApp, CatalogueVariant::Base}) {
    const std::string body = std::string(R"({"catalogue": ")") + VariantName(variant) + "\"}";
    ASSERT_EQ(Post(sw, WithCredential(), body).status, 200);
    auto got = Get(host_->catalogueLink(), WithCredential());
    EXPECT_EQ(got.body, host_->catalogue(variant)) << VariantName(variant);
  }

  // Each is refused for a different reason: not an object, an unknown variant, an unknown mode, a
  // fault on the switch itself, a status below 100, and a route without its leading slash.
  for (const char* bad : {"[]", R"({"catalogue": "other"})", R"({"fault": {"mode": "sometimes"}})",
                          R"({"fault": {"route": "/_devhost/switch", "mode": "drop"}})",
                          R"({"fault": {"mode": "status", "status": 99}})",
                          R"({"fault": {"route": "media", "mode": "drop"}})"}) {
    auto got = Post(sw, WithCredential(), bad);
    EXPECT_EQ(got.status, 400) << bad;
    EXPECT_TRUE(got.body.starts_with("ERROR: ")) << got.body;
  }
  // The refused requests changed nothing: no fault is set and the catalogue is the same.
  EXPECT_EQ(Get(host_->catalogueLink(), WithCredential()).body, host_->catalogue());
}

TEST_F(HostTest, PostedReportIsStoredAndListedEscaped) {
  const std::string report =
      R"({"campaign": "Velkarion", "users": [{"userName": "<b>Ana</b> & co"}]})";
  EXPECT_EQ(Post(host_->statisticsLink(), {{"Content-Type", "application/json"}}, report).status,
            401);
  // A report without the credential is turned away before anything is stored.
  EXPECT_TRUE(host_->reports().empty());

  auto sent = Post(host_->statisticsLink(),
                   {{kHeader, kCredential}, {"Content-Type", "application/json"}}, report);
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.body, "SUCCESS");

  // The credential is right but the body isn't JSON. The count of one further down shows that it
  // wasn't kept.
  auto bad = Post(host_->statisticsLink(), WithCredential(), "not json");
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("ERROR"), std::string::npos);

  auto reports = host_->reports();
  ASSERT_EQ(reports.size(), 1u);
  // Kept byte for byte; escaping happens only when the page is built.
  EXPECT_EQ(reports[0].body, report);
  EXPECT_EQ(reports[0].receivedMs, kReceivedMs);
  // The headers in the order sent, the credential masked.
  std::vector<std::string> names;
  for (const auto& [name, value] : reports[0].headers) {
    names.push_back(name);
    EXPECT_NE(value, kCredential);
  }
  // Position of the header, or names.size() if it is absent.
  auto at = [&](const char* name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  // The credential header was sent first. Together with the next check, which shows that
  // Content-Type is present, this proves that both were stored and in that order.
  EXPECT_LT(at(kHeader), at("Content-Type"));
  EXPECT_LT(at("Content-Type"), static_cast<long>(names.size()));

  // Reading the reports takes the credential as well, for the page and for the JSON.
  EXPECT_EQ(Get(Url("/")).status, 401);
  EXPECT_EQ(Get(Url("/reports.json")).status, 401);
  auto page = Get(Url("/"), WithCredential());
  EXPECT_EQ(page.status, 200);
  // Markup in a user name must appear as text, so <, > and & are escaped in the page.
  EXPECT_NE(page.body.find("&lt;b&gt;Ana&lt;/b&gt; &amp; co"), std::string::npos);
  EXPECT_EQ(page.body.find("<b>Ana"), std::string::npos);
  EXPECT_NE(page.body.find("2026-12-28"), std::string::npos);

  auto listing = ps::json::Parse(Get(Url("/reports.json"), WithCredential()).body);
  ASSERT_TRUE(listing.ok()) << listing.error;
  ASSERT_EQ(listing.value.size(), 1u);
  // The JSON listing returns the report as it was sent, without the page's escaping.
  EXPECT_EQ(listing.value[0]["body"].get<std::string>(), report);
  EXPECT_EQ(listing.value[0]["receivedMs"].get<std::int64_t>(), kReceivedMs);
  EXPECT_FALSE(capture_->Contains(kCredential));
  // Names from a report must not reach the log either.
  EXPECT_FALSE(capture_->Contains("Ana"));
}

TEST_F(HostTest, MalformedAndOversizedRequestsAreRefusedAndTheHostGoesOn) {
  // Bytes that aren't HTTP get no answer at all; the connection is closed and a warning logged.
  EXPECT_EQ(RawExchange(host_->port(), "NOT HTTP AT ALL\r\n\r\n"), "");
  EXPECT_TRUE(capture_->Contains(ps::LogLevel::Warning, "bad request"));

  // Announces 5 << 20 = 5,242,880 bytes but sends none of them, so the 413 has to come from the
  // length alone. A host that waited for the body would leave the exchange to time out.
  const std::string tooLarge = std::string("POST /api/v1/session_result HTTP/1.1\r\nHost: x\r\n") +
                               kHeader + ": " + kCredential +
                               "\r\nContent-Length: " + std::to_string(5 << 20) + "\r\n\r\n";
  const std::string answer = RawExchange(host_->port(), tooLarge);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  EXPECT_TRUE(host_->reports().empty());

  // The host still serves normally after both requests.
  EXPECT_EQ(Get(host_->catalogueLink(), WithCredential()).body, host_->catalogue());
}

TEST(HostStart, RefusesWhatItMustNotServe) {
  ps::Log log;
  // Starts a host from working options with one edit applied, and returns "started" or the error
  // text. The host is destroyed on return, so no start meets the one before it.
  auto start = [&](auto&& edit) {
    Options options;
    options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
    options.credential = kCredential;
    options.wallClockMs = [] { return kReceivedMs; };
    edit(options);
    Host host(options, log);
    std::string error;
    const bool ok = host.Start(error);
    return ok ? std::string("started") : error;
  };
  // Without an edit the options work, so each refusal below is due to its edit.
  EXPECT_EQ(start([](Options&) {}), "started");
  EXPECT_NE(start([](Options& o) { o.listenHost = "0.0.0.0"; }).find("only loopback"),
            std::string::npos);
  EXPECT_NE(start([](Options& o) { o.listenHost = "192.168.1.1"; }).find("only loopback"),
            std::string::npos);
  EXPECT_NE(start([](Options& o) { o.credential.clear(); }).find("credential"), std::string::npos);
  EXPECT_NE(start([](Options& o) { o.sampleDir = "/nonexistent"; }).find("sample.json"),
            std::string::npos);
}

// Port 0 is accepted and 65535 is the highest, while 65536 no longer fits into 16 bits. An IPv6
// address is written in brackets, which are removed from the host. A missing host or port is
// refused.
TEST(HostListen, ParsesHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    std::uint16_t port;
  } cases[] = {{"127.0.0.1:0", true, "127.0.0.1", 0},
               {"127.0.0.1:8480", true, "127.0.0.1", 8480},
               {"[::1]:9000", true, "::1", 9000},
               {"localhost:65535", true, "localhost", 65535},
               {"127.0.0.1:65536", false, "", 0},
               {"127.0.0.1:", false, "", 0},
               {"127.0.0.1", false, "", 0},
               {"127.0.0.1:-1", false, "", 0},
               {":80", false, "", 0}};
  for (const auto& c : cases) {
    std::string host;
    // Starts at 1 so that the first case, which expects 0, proves that the port was written.
    std::uint16_t port = 1;
    EXPECT_EQ(ParseListen(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
  EXPECT_TRUE(IsLoopbackHost("127.0.0.1"));
  // The whole 127.x.x.x block is loopback, not only its usual address.
  EXPECT_TRUE(IsLoopbackHost("127.3.4.5"));
  EXPECT_TRUE(IsLoopbackHost("::1"));
  EXPECT_FALSE(IsLoopbackHost("0.0.0.0"));
  EXPECT_FALSE(IsLoopbackHost("10.0.0.1"));
  EXPECT_FALSE(IsLoopbackHost("example.org"));
}

// The executable: started with port 0, it names its port in the first log
// line; a report posted before a restart is listed after it.
class DevhostProcess {
 public:
  // Starts the executable and returns once its address is known or the wait is over. After a
  // time-out base() is empty, so callers check it before use.
  DevhostProcess(const fs::path& data, const fs::path& credentialFile, const fs::path& logFile) {
    std::vector<std::string> args = {
        PAWNSTRIDE_DEVHOST_EXE, "--listen",          "127.0.0.1:0",          "--data",
        data.string(),          "--credential-file", credentialFile.string()};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change or go away before the
    // spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2, the standard error stream, goes to the log file. O_TRUNC empties an older
    // file, so its first line can't be taken for this run's.
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Wait (bounded) for the first line.
    const std::string prefix = "[I] pawnstride-devhost listening on ";
    // 500 rounds of 10 ms, about 5 seconds. The file is opened anew each round and read from its
    // start until the line is there.
    for (int i = 0; i < 500 && base_.empty(); ++i) {
      std::ifstream in(logFile);
      std::string line;
      if (std::getline(in, line) && line.starts_with(prefix))
        base_ = line.substr(prefix.size());
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Asks the process to end and waits until it has. Only then may another one open the same data
  // directory, and no zombie is left behind.
  ~DevhostProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  const std::string& base() const { return base_; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

TEST(HostProcess, ReportPostedBeforeARestartIsListedAfterIt) {
  const fs::path dir = FreshDir("process");
  // The file ends in a newline, while requests send the bare credential, so the executable has to
  // leave the newline out.
  const fs::path credential = dir / "credential";
  { std::ofstream(credential) << kCredential << "\n"; }
  const std::string report = R"({"campaign": "Velkarion", "numOfUsers": 2})";
  test::Fetcher http;
  {
    // The inner block ends this process before the second one starts on the same data directory.
    // Each run has its own log file.
    DevhostProcess host(dir / "data", credential, dir / "first.log");
    ASSERT_FALSE(host.base().empty()) << ReadFile(dir / "first.log");
    // The log must name the port the system assigned, not the 0 that was asked for.
    EXPECT_EQ(host.base().find("http://127.0.0.1:0"), std::string::npos);
    auto sent = http.Post(host.base() + "/api/v1/session_result", {{kHeader, kCredential}}, report);
    EXPECT_EQ(sent.body, "SUCCESS");
  }
  // A new process has nothing in memory, so the report it lists can only come from the data
  // directory.
  DevhostProcess again(dir / "data", credential, dir / "second.log");
  ASSERT_FALSE(again.base().empty()) << ReadFile(dir / "second.log");
  auto listing =
      ps::json::Parse(http.Get(again.base() + "/reports.json", {{kHeader, kCredential}}).body);
  ASSERT_TRUE(listing.ok()) << listing.error;
  ASSERT_EQ(listing.value.size(), 1u);
  EXPECT_EQ(listing.value[0]["body"].get<std::string>(), report);
  for (const char* log : {"first.log", "second.log"})
    EXPECT_EQ(ReadFile(dir / log).find(kCredential), std::string::npos);
  // Reports hold user data, so other accounts get no rights on the database file.
  EXPECT_EQ(fs::status(dir / "data" / "reports.sqlite").permissions() & fs::perms::others_all,
            fs::perms::none);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace devhost
