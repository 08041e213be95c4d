// TLS verification against a self-signed host on 127.0.0.1 (Debian's
// openssl s_server with a certificate made for the test).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/http/http_client.h"
#include "tests/http/devhost_fixture.h"
#include "tests/support/temp_dir.h"

// POSIX leaves this declaration to the program. It passes our environment on to the child process.
extern char** environ;

namespace ps {
namespace {

// Tests a port by making a real connection and closing it at once.
bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Creates a key and certificate, starts openssl as a child process and stops it on destruction. If
// setup fails, running() stays false, so a test has to check it first.
class SelfSignedHost {
 public:
  SelfSignedHost() {
    // The client connects by IP address, so the certificate needs that address as a subject
    // alternative name. An unencrypted key lets the server start without asking for a passphrase.
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        dir_ / "key.pem" + "' -out '" + dir_ / "cert.pem" + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    port_ = test::UnusedLoopbackPort();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    // Named strings, because argv holds their c_str() pointers and these must stay valid through
    // the spawn.
    const std::string cert = dir_ / "cert.pem";
    const std::string key = dir_ / "key.pem";
    const char* argv[] = {"openssl", "s_server",  "-accept", accept.c_str(), "-cert", cert.c_str(),
                          "-key",    key.c_str(), "-www",    "-quiet",       nullptr};
    if (::posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = -1;
      return;
    }
    // The server needs a moment to start listening. At most 500 tries of 10 ms each give it about
    // 5 s.
    for (int i = 0; i < 500 && !Accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SelfSignedHost() {
    // The guard matters: kill with -1 would signal every process we may signal. waitpid then
    // collects the child so no zombie is left.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0 && Accepts(port_); }
  std::string link() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  // A self-signed certificate is its own issuer, so the same file serves as the CA.
  std::string caFile() const { return dir_ / "cert.pem"; }

 private:
  // Members are destroyed after the destructor body, so the key files outlast the server.
  test::TempDir dir_{"pawnstride_tls"};
  int port_ = 0;
  pid_t pid_ = -1;
};

http::Response Fetch(test::World& world, http::HttpClient& client, const std::string& url) {
  std::optional<http::Response> got;
  Pending p = client.Get(url, {}, [&](http::Response r) { got = std::move(r); });
  EXPECT_TRUE(test::FramesUntil(world, [&] { return got.has_value(); }));
  return got.value_or(http::Response{});
}

TEST(HttpTls, SelfSignedHostIsRefusedUnlessItsCertificateIsTheConfiguredCa) {
  SelfSignedHost host;
  ASSERT_TRUE(host.running()) << "openssl s_server did not start";
  test::World world;
  http::Options options;
  options.timeoutSeconds = 5.0;

  http::HttpClient plain(world.device().mainThread(), options);
  http::Response refused = Fetch(world, plain, host.link());
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->kind, http::FailureKind::Tls);
  EXPECT_EQ(refused.error(), "Unable to complete SSL connection");

  // The changed options go to a second client, so the CA file is the only difference between the
  // two attempts.
  options.caFile = host.caFile();
  http::HttpClient trusting(world.device().mainThread(), options);
  http::Response ok = Fetch(world, trusting, host.link());
  EXPECT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.status, 200);
}

}  // namespace
}  // namespace ps
