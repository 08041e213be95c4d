// Redirects: the local host never redirects, so two one-answer servers on
// 127.0.0.1 stand in for a host that sends the client elsewhere.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/http/http_client.h"
#include "tests/http/devhost_fixture.h"

namespace ps {
namespace {

// Answers every request on 127.0.0.1 with one fixed response and keeps the
// requests' header blocks.
class OneAnswerServer {
 public:
  // The socket is already listening when the constructor returns, so a client may connect at once.
  // Connections queue until the thread accepts them.
  explicit OneAnswerServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    // Port 0 lets the system choose a free port, and getsockname reports which one it was.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because Serve uses the socket and the other members straight away.
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneAnswerServer() {
    // The order matters: the flag ends the loop, the join waits for it, and only then may the
    // socket that Serve polls be closed.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string link(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy taken under the lock, since the server thread may be appending at the same
  // time.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit brings the loop back to check stop_ even when nobody connects, so the
      // destructor's join ends soon.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string got;
      char buffer[4096];
      // TCP may deliver the header block in pieces, so reading goes on until the blank line that
      // ends it.
      while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        // Stored before the answer is sent, so once a client has its response, requests() already
        // includes that request.
        requests_.push_back(got);
      }
      ::send(c, response_.data(), response_.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A complete 302 with an empty body. The closing header matches Serve, which closes each
// connection after one answer.
std::string RedirectTo(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

class HttpRedirectTest : public ::testing::Test {
 protected:
  HttpRedirectTest() {
    // Tells the client which header counts as the credential. The redirect rule depends on this
    // name.
    options_.credentialHeader = "X-Access-Credential";
    options_.timeoutSeconds = 2.0;
    client_.emplace(world_.device().mainThread(), options_);
  }
  http::Response Fetch(const std::string& url, http::Headers headers) {
    std::optional<http::Response> got;
    Pending p =
        client_->Get(url, std::move(headers), [&](http::Response r) { got = std::move(r); });
    EXPECT_TRUE(test::FramesUntil(world_, [&] { return got.has_value(); }));
    return got.value_or(http::Response{});
  }

  test::World world_;
  http::Options options_;
  std::optional<http::HttpClient> client_;
  OneAnswerServer elsewhere_{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
};

TEST_F(HttpRedirectTest, CredentialNeverFollowsARedirect) {
  OneAnswerServer redirecting(RedirectTo(elsewhere_.link("/elsewhere")));
  // The name is in lower case while the option has capitals, so the client must compare header
  // names without regard to case.
  http::Response r = Fetch(redirecting.link(), {{"x-access-credential", "secret-value"}});
  ASSERT_TRUE(r.failure);
  // The redirect is handed back as a failed 302 instead of being followed, and the second server
  // sees no request at all.
  EXPECT_EQ(r.failure->kind, http::FailureKind::HttpStatus);
  EXPECT_EQ(r.error(), "HTTP/1.1 302 Found");
  EXPECT_TRUE(elsewhere_.requests().empty());
}

TEST_F(HttpRedirectTest, PlainRequestsFollowHttpRedirectsButNoOtherScheme) {
  OneAnswerServer redirecting(RedirectTo(elsewhere_.link("/elsewhere")));
  http::Response r = Fetch(redirecting.link(), {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.body, "ok");
  ASSERT_EQ(elsewhere_.requests().size(), 1u);
  // The space after the path rules out a longer path that merely begins the same way.
  EXPECT_TRUE(elsewhere_.requests()[0].starts_with("GET /elsewhere "));

  OneAnswerServer toFile(RedirectTo("file:///etc/passwd"));
  http::Response refused = Fetch(toFile.link(), {});
  ASSERT_TRUE(refused.failure);
  // A redirect to another scheme ends with the same kind as asking for such a link directly.
  EXPECT_EQ(refused.failure->kind, http::FailureKind::BadLink);
  EXPECT_TRUE(refused.body.empty());
}

}  // namespace
}  // namespace ps
