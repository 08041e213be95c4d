// The HTTP client against the local host on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "platform/crypto/md5.h"
#include "platform/http/http_client.h"
#include "tests/http/devhost_fixture.h"
#include "tests/support/temp_dir.h"

namespace ps {
namespace {

using http::FailureKind;

// The system's md5sum of some bytes, as a second opinion on our digest.
std::string SystemMd5(const std::string& bytes) {
  test::TempDir dir("pawnstride_http");
  const std::string path = dir / "body";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // md5sum opens the file. Binary mode keeps the bytes unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
  std::string out;
  // If the command cannot be started, out stays empty and so does the result, which then fails the
  // comparison with a real digest.
  if (FILE* pipe = ::popen(("md5sum '" + path + "'").c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  // md5sum prints the digest first and the file name after it; an MD5 digest is 32 hex digits.
  return out.substr(0, 32);
}

// Fixture that joins the host, a world with a manual clock and the client under test. The client
// is declared after the world and so is destroyed before it, since it works with the world's
// main-thread queue. It sits in an optional so that a test can replace it with one built from
// other options.
class HttpDevhostTest : public ::testing::Test {
 protected:
  HttpDevhostTest() {
    // Registers the value with the device's log; the last test logs it on purpose to see that it
    // does not reach a sink.
    world_.device().log().AddSecret(test::kCredential);
    options_.timeoutSeconds = 1.0;
    options_.connectTimeoutSeconds = 1.0;
    options_.credentialHeader = test::kCredentialHeader;
    client_.emplace(world_.device().mainThread(), options_);
  }
  http::Headers Credential() const { return {{test::kCredentialHeader, test::kCredential}}; }

  // Sends and waits; records the frame and thread the answer came on.
  http::Response Fetch(http::Request request) {
    std::optional<http::Response> got;
    const auto sentFrame = world_.time().frameCount;
    Pending p = client_->Send(std::move(request), [&](http::Response r) {
      answeredFrame_ = world_.time().frameCount;
      answeredOnMain_ = std::this_thread::get_id() == mainThread_;
      got = std::move(r);
    });
    // No frame has run since Send, so an answer here could only have come from a handler called
    // inside Send itself.
    EXPECT_FALSE(got) << "answered inside the call";
    EXPECT_TRUE(test::FramesUntil(world_, [&] { return got.has_value(); }));
    // Strictly later: the answer has to wait for a frame after the sending one. Without any answer
    // the stored number is -1 or that of an earlier fetch, so this fails as well.
    EXPECT_GT(answeredFrame_, sentFrame);
    EXPECT_TRUE(answeredOnMain_);
    // After a wait without an answer the caller gets a default response instead of reading an
    // empty optional.
    return got.value_or(http::Response{});
  }
  http::Request GetOf(std::string url, http::Headers headers = {}) {
    http::Request r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return r;
  }

  test::LocalHost local_;
  test::World world_;
  http::Options options_;
  std::optional<http::HttpClient> client_;
  std::thread::id mainThread_ = std::this_thread::get_id();
  std::int64_t answeredFrame_ = -1;
  bool answeredOnMain_ = false;
};

TEST_F(HttpDevhostTest, CatalogueWithTheCredentialIsTheSameBytesEveryTime) {
  http::Response first = Fetch(GetOf(local_.host().catalogueLink(), Credential()));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.status, 200);
  http::Response second = Fetch(GetOf(local_.host().catalogueLink(), Credential()));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.body, local_.host().catalogue());
  // Compares our digest of the received bytes with md5sum's digest of the host's own copy, so a
  // fault in either the transfer or Md5Hex shows.
  EXPECT_EQ(Md5Hex(first.body), SystemMd5(local_.host().catalogue()));

  http::Response without = Fetch(GetOf(local_.host().catalogueLink()));
  ASSERT_TRUE(without.failure);
  EXPECT_EQ(without.failure->kind, FailureKind::HttpStatus);
  EXPECT_EQ(without.status, 401);
  EXPECT_EQ(without.error(), "HTTP/1.1 401 Unauthorized");
}

TEST_F(HttpDevhostTest, EveryFaultEndsAsItsKindWithinTheTimeout) {
  struct Case {
    const char* name;
    devhost::Fault fault;
    FailureKind kind;
    const char* text;
  };
  // Builds a fault for the catalogue's route. The slow case delays by 3000 ms against a client
  // timeout of 1 s, so its status 200 must not arrive in time.
  auto fault = [](devhost::FaultMode mode, int status = 500, int delayMs = 0) {
    devhost::Fault f;
    f.route = "/api/v1/campaigns";
    f.mode = mode;
    f.status = status;
    f.delayMs = delayMs;
    return f;
  };
  const Case cases[] = {
      {"500", fault(devhost::FaultMode::Status, 500), FailureKind::HttpStatus,
       "HTTP/1.1 500 Internal Server Error"},
      {"404", fault(devhost::FaultMode::Status, 404), FailureKind::HttpStatus,
       "HTTP/1.1 404 Not Found"},
      {"503", fault(devhost::FaultMode::Status, 503), FailureKind::HttpStatus,
       "HTTP/1.1 503 Service Unavailable"},
      {"slow", fault(devhost::FaultMode::Slow, 200, 3000), FailureKind::Timeout, "Request timeout"},
      {"hanging", fault(devhost::FaultMode::Never), FailureKind::Timeout, "Request timeout"},
      {"dropped", fault(devhost::FaultMode::Drop), FailureKind::Dropped,
       "Connection closed before the response was complete"},
  };
  for (const Case& c : cases) {
    local_.host().SetFault(c.fault);
    const auto start = std::chrono::steady_clock::now();
    http::Response r = Fetch(GetOf(local_.host().catalogueLink(), Credential()));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.failure) << c.name;
    EXPECT_EQ(r.failure->kind, c.kind) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
    // Measured in real time, not on the world's clock. The limit is 1 + 1 = 2 s, so a client that
    // sat out the slow case's 3 s would fail.
    EXPECT_LT(took, options_.timeoutSeconds + 1.0) << c.name;
  }
  // The size check below needs the real catalogue, not the last case's dropped connection.
  local_.host().ClearFaults();

  // The client's one cap holds for every request it sends.
  http::Options small = options_;
  small.maxBodyBytes = 1000;
  client_.emplace(world_.device().mainThread(), small);
  http::Response big = Fetch(GetOf(local_.host().catalogueLink(), Credential()));
  ASSERT_TRUE(big.failure);
  EXPECT_EQ(big.failure->kind, FailureKind::TooLarge);
  EXPECT_EQ(big.error(), "Response body exceeds the size limit");
  EXPECT_TRUE(big.body.empty());
  client_.emplace(world_.device().mainThread(), options_);

  // Has to come last, as nothing answers on the host's port from here on. The host object itself
  // lives on and still supplies the link.
  local_.Stop();
  http::Response down = Fetch(GetOf(local_.host().catalogueLink(), Credential()));
  ASSERT_TRUE(down.failure);
  EXPECT_EQ(down.failure->kind, FailureKind::Refused);
}

TEST_F(HttpDevhostTest, PostKeepsHeaderOrderReportsProgressAndLogsNoCredential) {
  auto capture = std::make_shared<CaptureSink>();
  world_.device().log().AddSink(capture);
  std::vector<float> progress;
  std::optional<http::Response> got;
  const std::string body = R"({"report":"body"})";
  // Sent directly rather than through Fetch, which has no progress callback.
  Pending p = client_->Post(
      local_.host().statisticsLink(),
      {{test::kCredentialHeader, test::kCredential},
       {"Content-Type", "application/json"},
       {"X-Trace", "b"},
       {"X-Alpha", "a"}},
      body, [&](http::Response r) { got = std::move(r); }, [&](float v) { progress.push_back(v); });
  ASSERT_TRUE(test::FramesUntil(world_, [&] { return got.has_value(); }));
  ASSERT_TRUE(got->ok()) << got->error();
  EXPECT_EQ(got->body, "SUCCESS");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0f);

  auto reports = local_.host().reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, body);
  std::vector<std::string> names;
  for (const auto& [name, value] : reports[0].headers) {
    // Keeps only the headers this test sent; others, such as Host, would upset the comparison.
    if (name == test::kCredentialHeader || name == "Content-Type" || name.starts_with("X-"))
      names.push_back(name);
  }
  // X-Trace comes before X-Alpha on purpose: a client that sorted its headers by name would swap
  // them and fail here.
  EXPECT_EQ(names, (std::vector<std::string>{test::kCredentialHeader, "Content-Type", "X-Trace",
                                             "X-Alpha"}));

  // Neither our device's log nor the host's ever carries the value.
  world_.device().log().Info(std::string("sent with ") + test::kCredential);
  for (const auto& line : capture->lines())
    EXPECT_EQ(line.text.find(test::kCredential), std::string::npos);
  // Without captured lines the loop above would pass without checking anything.
  EXPECT_FALSE(capture->lines().empty());
  for (const auto& line : local_.log().lines())
    EXPECT_EQ(line.text.find(test::kCredential), std::string::npos);
}

}  // namespace
}  // namespace ps
