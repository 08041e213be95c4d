/*
 * Tests a server from the outside, as a separate process reached over real sockets. ServerProcess
 * starts the executable, learns its port from the log and reads its resource use from /proc. RawWs
 * builds and parses WebSocket frames by hand, keeping unread bytes in one buffer shared by the
 * HTTP and frame readers, so a test controls exactly what is sent. HonestRoom plays four ordinary
 * clients in one room, numbering their calls to check order and to time delivery.
 */
#include "tests/net/raw_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace nettest {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads to the end of the stream instead of asking for a size, which suits /proc files. A file
// that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The predicate runs at least once, even with ms at 0, and then about every 10 ms. Callers may do
// work in it, as HonestRoom does by servicing its clients there.
bool WaitUntil(const std::function<bool()>& pred, int ms) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (pred()) return true;
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServerProcess::ServerProcess(const std::vector<std::string>& args, int maxFiles) {
  static int serial = 0;  // names the log files of one test process apart
  logPath_ = ::testing::TempDir() + "server-" + std::to_string(::getpid()) + "-" +
             std::to_string(++serial) + ".log";
  // PAWNSTRIDE_SERVER runs the tests against another build of the server.
  const char* exe = std::getenv("PAWNSTRIDE_SERVER");
  // An unset or empty variable falls back to the built-in path. Port 0 has the system pick a free
  // port, which is read back from the log below.
  std::vector<std::string> argv = {exe && *exe ? exe : PAWNSTRIDE_SERVER_EXE, "--listen",
                                   "127.0.0.1:0"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 is stderr, so whatever the server writes there lands in the file that Log()
    // reads.
    if (log >= 0) ::dup2(log, 2);
    if (maxFiles > 0) {
      // Set in the child, the limit leaves the test process alone and carries over into the
      // executed server. Soft and hard limits are equal.
      rlimit lim{static_cast<rlim_t>(maxFiles), static_cast<rlim_t>(maxFiles)};
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  // Without a child there is no log to wait for, and the destructor skips a negative pid too.
  if (pid_ < 0) return;
  // The server says where it listens once it does.
  const std::string mark = "listening on 127.0.0.1:";
  WaitUntil(
      [&] {
        std::string log = Log();
        auto at = log.find(mark);
        if (at == std::string::npos) return false;
        port_ = static_cast<std::uint16_t>(std::atoi(log.c_str() + at + mark.size()));
        return true;
      },
      10'000);
}

ServerProcess::~ServerProcess() {
  // kill with 0 would signal the whole process group, and with -1 every process it may signal, so
  // only a real child's pid gets past here.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, which also
  // reaps it. A server still running after 5 s is killed and then reaped with a blocking wait.
  bool gone = WaitUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5'000);
  if (!gone) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(logPath_.c_str());
}

int ServerProcess::Descriptors() const {
  int n = 0;
  std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      // Skips the directory's own "." and ".." entries. If the directory cannot be opened the
      // count stays 0.
      if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
  }
  return n;
}

long long ServerProcess::RssBytes() const {
  std::istringstream in(ReadWhole("/proc/" + std::to_string(pid_) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    // The kernel reports this in kB: for "VmRSS:   1234 kB", stoll skips the blanks, stops after
    // 1234, and the result is 1263616 bytes.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

double ServerProcess::CpuSeconds() const {
  std::string text = ReadWhole("/proc/" + std::to_string(pid_) + "/stat");
  // The second field is the program name in parentheses and may itself hold blanks or parentheses,
  // so fields are counted from the last closing one. Two characters further on starts field 3.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    // Fields 14 and 15 are the user and system time in clock ticks: 150 and 50 ticks at 100 per
    // second make 2.0 seconds.
    if (i == 14 || i == 15) ticks += std::stoll(f);
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string ServerProcess::Log() const {
  return ReadWhole(logPath_);
}

RawWs::~RawWs() {
  Close();
}

void RawWs::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Bytes left from the old connection would otherwise be parsed as the start of the next one.
  in_.clear();
}

bool RawWs::Connect(std::uint16_t port, int receiveBuffer) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // The receive buffer is set before connecting because TCP settles its window scaling during the
  // handshake.
  if (receiveBuffer > 0) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  // A blocked send gives up after 2 s, so Send returns false instead of hanging when the server no
  // longer reads.
  timeval tv{2, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Turns off Nagle's algorithm, so small frames leave without waiting for earlier ones to be
  // acknowledged.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return false;
  }
  return true;
}

// Each extra header must bring its own \r\n, because the final one added here is the empty line
// that ends the head.
std::string RawWs::UpgradeRequest(const std::string& path, const std::string& extraHeaders) {
  return "GET " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         extraHeaders + "\r\n";
}

std::string RawWs::Request(const std::string& request) {
  if (fd_ < 0) return "";
  if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return "";
  }
  auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  for (;;) {
    auto end = in_.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Only the head is taken out. Frames that arrived in the same read stay in in_ for Read to
      // find.
      std::string head = in_.substr(0, end + 4);
      in_.erase(0, end + 4);
      return head;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0 || !Fill(static_cast<int>(left.count()))) return "";
  }
}

bool RawWs::Upgrade(const std::string& path) {
  // Searching backwards from position 0 makes this a prefix test; the empty string of a failed
  // Request does not match.
  return Request(UpgradeRequest(path)).rfind("HTTP/1.1 101", 0) == 0;
}

bool RawWs::Send(std::uint8_t opcode, const std::string& payload) {
  if (fd_ < 0) return false;
  std::string out;
  // The top bit marks a final fragment, so each call sends one whole message. The opcode and
  // payload go out as the caller gave them.
  out.push_back(static_cast<char>(0x80 | opcode));
  if (payload.size() < 126) {
    // In the length byte the top bit says the payload is masked, as the protocol requires of
    // clients. Lengths below 126 fit beside it; 126 announces two length bytes and 127 eight, high
    // byte first. A payload of 300 thus has 126 followed by 1 and 44.
    out.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() < 65536) {
    out.push_back(static_cast<char>(0x80 | 126));
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    out.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i)
      out.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xFF));
  }
  const char mask[4] = {0x0B, 0x2C, 0x5D, 0x7E};
  out.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i & 3]);
  std::size_t sent = 0;
  // send may accept only part of the data, so the loop carries on from the first byte not yet
  // taken.
  while (sent < out.size()) {
    ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool RawWs::SendJson(const ps::net::Json& body) {
  return Send(0x1, body.dump());
}

// Waits for one batch of bytes and appends it to in_. False covers a timeout, an error and a
// connection closed by the peer alike.
bool RawWs::Fill(int ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char buf[64 * 1024];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  in_.append(buf, static_cast<std::size_t>(n));
  return true;
}

// Parses what is buffered before waiting, so a frame already there is returned without touching
// the socket. An incomplete frame stays in in_ for a later call. Fragments are not joined: each
// comes out as its own frame.
bool RawWs::Read(WsFrame& out, int ms) {
  if (fd_ < 0) return false;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (in_.size() >= 2) {
      auto b1 = static_cast<unsigned char>(in_[1]);
      std::size_t len = b1 & 0x7F, head = 2;
      if (len == 126 && in_.size() >= 4) {
        len = static_cast<std::size_t>(static_cast<unsigned char>(in_[2])) << 8 |
              static_cast<unsigned char>(in_[3]);
        head = 4;
      } else if (len == 127 && in_.size() >= 10) {
        len = 0;
        for (int i = 0; i < 8; ++i) len = len << 8 | static_cast<unsigned char>(in_[2 + i]);
        head = 10;
      } else if (len >= 126) {
        head = 0;  // the length is not all here yet
      }
      // A payload of 5 bytes has a 2-byte header, so it is taken once 7 bytes are here; anything
      // after them belongs to the next frame.
      if (head != 0 && in_.size() >= head + len) {
        out.opcode = static_cast<std::uint8_t>(in_[0] & 0x0F);
        out.payload = in_.substr(head, len);
        in_.erase(0, head + len);
        return true;
      }
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0 || !Fill(static_cast<int>(left.count()))) return false;
  }
}

// Frames that do not match are consumed and dropped, so replies must be awaited in the order they
// arrive. One deadline covers them all, and running out of time or losing the connection gives a
// null value.
ps::net::Json RawWs::ReadOp(const std::string& op, int ms) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  WsFrame f;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0 || !Read(f, static_cast<int>(left.count()))) return nullptr;
    if (f.opcode != 0x1) continue;
    // With exceptions turned off, bad JSON yields a discarded value, which is no object and is
    // passed over.
    auto body = ps::net::Json::parse(f.payload, nullptr, false);
    if (body.is_object() && body.value("op", "") == op) return body;
  }
}

// Reads and discards whatever still arrives, since the end of the stream only shows after the
// pending data. A reset counts as an end too, and so does a socket that is already closed.
bool RawWs::EndsWithin(int ms) {
  if (fd_ < 0) return true;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  char buf[64 * 1024];
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

bool RawWs::Hello(const std::string& nick, const std::string& app) {
  if (!SendJson({{"op", "hello"}, {"app", app}, {"version", "1"}, {"nick", nick}})) return false;
  return !ReadOp("welcome", 5'000).is_null();
}

HonestRoom::HonestRoom(std::uint16_t port, const std::string& room)
    : io_(std::make_shared<ps::net::WsClientIo>()), room_(room) {
  ps::net::WsEndpoint ep;
  ep.port = port;
  auto factory = ps::net::WebSocketTransportFactory(ep, io_);
  for (int i = 0; i < 4; ++i) {
    auto c = std::make_unique<ps::net::RoomClient>(factory, clock, log);
    c->SetNickName("honest" + std::to_string(i));
    c->SetRpcHandler("Seq", [this, i](const ps::net::RpcCall& call) {
      const auto* text = std::get_if<std::string>(&call.args);
      if (!text) return;
      int index = std::atoi(text->c_str());
      // The sender counts its own call as seen, so every member sees
      // every index once, in order.
      if (index != lastSeen_[static_cast<std::size_t>(i)] + 1) outOfOrder_ = true;
      // Following the received index even after a gap means one lost call is not reported again
      // for each later one.
      lastSeen_[static_cast<std::size_t>(i)] = index;
      ++got_;
      // Times are collected only while PassCalls has set the pointer. Nanoseconds divided by 1000
      // give microseconds, so 250000 becomes 250.
      if (latencies_ && index >= 0 && index < static_cast<int>(sentAt_.size())) {
        auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       SteadyClock::now().time_since_epoch())
                       .count();
        latencies_->push_back(static_cast<double>(now - sentAt_[static_cast<std::size_t>(index)]) /
                              1000.0);
      }
    });
    c->AddCallbackTarget(this);
    members.push_back(std::move(c));
  }
  // With -1 as the last index seen, the first one expected is 0.
  lastSeen_.assign(4, -1);
}

HonestRoom::~HonestRoom() {
  // The clients hold callbacks into this object, so they are detached and then destroyed while its
  // other members are still alive.
  for (auto& m : members) m->RemoveCallbackTarget(this);
  members.clear();
}

void HonestRoom::ServiceAll() {
  for (auto& m : members) m->Service();
}

bool HonestRoom::AllConnected() const {
  return std::all_of(members.begin(), members.end(),
                     [](const auto& m) { return m->IsConnected(); });
}

// The waiting predicates also service the clients, without which no connection or join would
// progress. A request that fails to start shows up as a wait that runs out.
bool HonestRoom::Join() {
  for (auto& m : members) m->Connect("quiz", "1");
  auto ready = [&] {
    ServiceAll();
    return std::all_of(members.begin(), members.end(),
                       [](const auto& m) { return m->IsConnectedAndReady(); });
  };
  if (!WaitUntil(ready, 10'000)) return false;
  ps::net::RoomOptions options;
  options.maxPlayers = 4;
  for (auto& m : members) {
    m->JoinOrCreateRoom(room_, options);
    // One at a time, so the join order is the member order.
    if (!WaitUntil(
            [&] {
              ServiceAll();
              return m->InRoom();
            },
            10'000)) {
      return false;
    }
  }
  return WaitUntil(
      [&] {
        ServiceAll();
        return std::all_of(members.begin(), members.end(),
                           [](const auto& m) { return m->PlayerList().size() == 4; });
      },
      10'000);
}

bool HonestRoom::PassCalls(int calls, int ms, std::vector<double>& latencies) {
  latencies_ = &latencies;
  // Numbering continues from earlier rounds, which the order check in the handler relies on.
  int base = static_cast<int>(sentAt_.size());
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  auto next = SteadyClock::now();
  for (int k = 0; k < calls; ++k) {
    // A game's pace, well under the frame rate of each member.
    std::this_thread::sleep_until(next);
    // The pace follows a fixed schedule: after a slow call, the next ones start at once until the
    // schedule is caught up.
    next += std::chrono::milliseconds(5);
    int index = base + k;
    // One call is in flight at a time, and it must reach the three other members before the next
    // is sent.
    int want = got_ + 3;
    sentAt_.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
            .count());
    // The send time and the sender's own index are stored before the call goes out, as the
    // receiving handlers look up the first and the sender's next check needs the second.
    lastSeen_[static_cast<std::size_t>(index % 4)] = index;
    members[static_cast<std::size_t>(index % 4)]->Rpc("Seq", ps::net::RpcTarget::Others,
                                                      std::to_string(index));
    while (got_ < want) {
      if (SteadyClock::now() > deadline || !AllConnected()) {
        // The pointer refers to the caller's vector, so it is cleared on every way out.
        latencies_ = nullptr;
        return false;
      }
      ServiceAll();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (got_ != want) break;
  }
  latencies_ = nullptr;
  return !outOfOrder_ && got_ == (base + calls) * 3;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Rounds down to an existing element instead of interpolating: for 200 values and q = 0.99, 0.99
  // * 199 = 197.01 picks index 197. q must lie between 0 and 1.
  auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
  return v[k];
}

}  // namespace nettest
