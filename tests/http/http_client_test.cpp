/*
 * Runs the HTTP client where no server ever replies: refused links, a closed loopback port,
 * abandoned requests, and the fixed texts for status codes and failures. Answers are delivered
 * through the device's main thread, so a request test starts the request, steps the world and then
 * looks at what the callback stored. The Pending handle decides whether an answer is still wanted,
 * so it has to stay in scope for as long as the test waits.
 */
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/http/devhost_fixture.h"
#include "tests/support/world.h"

namespace ps {
namespace {

class HttpClientTest : public ::testing::Test {
 protected:
  // Built on the first call and then reused, so one test talks to a single client.
  http::HttpClient& client() {
    if (!client_) client_.emplace(world_.device().mainThread(), options_);
    return *client_;
  }
  test::World world_;
  http::Options options_;
  // Declared after world_, so it is destroyed first, while the main thread it was given still
  // exists.
  std::optional<http::HttpClient> client_;
};

TEST_F(HttpClientTest, RefusedLinksAnswerInALaterFrameAsBadLink) {
  for (std::string link :
       {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://h/", "not a link", "http://"}) {
    std::optional<http::Response> got;
    // p is declared after got and therefore dies first, so the callback cannot write to a dead
    // variable.
    Pending p = client().Get(link, {}, [&](http::Response r) { got = std::move(r); });
    EXPECT_FALSE(got) << link << ": answered inside the call";
    // One frame has to be enough, because a refused link has no network to wait for.
    world_.Step(1.0 / 60.0);
    ASSERT_TRUE(got) << link;
    ASSERT_TRUE(got->failure);
    EXPECT_EQ(got->failure->kind, http::FailureKind::BadLink) << link;
    EXPECT_EQ(got->error(), "Unsupported link");
  }
}

TEST_F(HttpClientTest, ClosedPortFailsAsRefused) {
  std::optional<http::Response> got;
  Pending p = client().Get("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/",
                           {}, [&](http::Response r) { got = std::move(r); });
  ASSERT_TRUE(test::FramesUntil(world_, [&] { return got.has_value(); }));
  ASSERT_TRUE(got->failure);
  EXPECT_EQ(got->failure->kind, http::FailureKind::Refused);
  EXPECT_EQ(got->error(), "Cannot connect to destination host");
  EXPECT_FALSE(p.active());
}

TEST_F(HttpClientTest, DroppedPendingNeverCallsBack) {
  bool called = false;
  {
    Pending p = client().Get("file:///x", {}, [&](http::Response) { called = true; });
  }
  {
    Pending p = client().Get("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/",
                             {}, [&](http::Response) { called = true; });
    p.Cancel();
  }
  // Well past the single frame in which the refused link would have been answered.
  world_.RunFor(0.5);
  EXPECT_FALSE(called);
}

TEST(HttpStatusLine, ReadsAsTheStatusLineOfTheResponse) {
  EXPECT_EQ(http::StatusLine(500), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(http::StatusLine(404), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(http::StatusLine(503), "HTTP/1.1 503 Service Unavailable");
  // 599 has no standard reason phrase, so this pins the fallback word.
  EXPECT_EQ(http::StatusLine(599), "HTTP/1.1 599 Unknown");
  // No transport failure text may read as a server error to the callers
  // that look for "Error" or "ERROR".
  for (auto kind : {http::FailureKind::Timeout, http::FailureKind::Refused, http::FailureKind::Dns,
                    http::FailureKind::Tls, http::FailureKind::TooLarge, http::FailureKind::Dropped,
                    http::FailureKind::BadLink, http::FailureKind::Other}) {
    EXPECT_EQ(std::string(http::FailureText(kind)).find("rror"), std::string::npos)
        << http::FailureKindName(kind);
  }
}

}  // namespace
}  // namespace ps
