#pragma once
// Hostile peers for the realtime server: the real pawnstride-server as a
// child process on 127.0.0.1 (its descriptors, memory, CPU and log read
// from outside), and a raw WebSocket client that sends what it likes, reads
// only when told and can keep its receive window tiny. Every call is bounded
// in time (socket timeouts and deadlines); the child is stopped by the
// destructor.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/codec.h"
#include "platform/net/room_client.h"
#include "platform/net/ws_transport.h"

namespace nettest {

class ServerProcess {
 public:
  // Starts the server on a free port of 127.0.0.1 with `args` added to its
  // command line; `maxFiles` > 0 lowers its descriptor limit (soft and hard).
  explicit ServerProcess(const std::vector<std::string>& args, int maxFiles = 0);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  int Descriptors() const;
  long long RssBytes() const;
  double CpuSeconds() const;
  // Its log (stderr) so far.
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string logPath_;
};

struct WsFrame {
  std::uint8_t opcode = 0;
  std::string payload;
};

class RawWs {
 public:
  RawWs() = default;
  ~RawWs();
  RawWs(const RawWs&) = delete;
  RawWs& operator=(const RawWs&) = delete;

  // TCP connect; `receiveBuffer` > 0 shrinks the receive window first.
  bool Connect(std::uint16_t port, int receiveBuffer = 0);
  // Sends `request` as it is and returns the response head ("" on timeout).
  std::string Request(const std::string& request);
  // The upgrade to `path`; true on 101.
  bool Upgrade(const std::string& path = "/room");
  static std::string UpgradeRequest(const std::string& path, const std::string& extraHeaders = "");

  // A masked, final frame. False once the socket is gone or does not take
  // it within the send timeout.
  bool Send(std::uint8_t opcode, const std::string& payload);
  bool SendJson(const ps::net::Json& body);
  // The next frame within `ms`; false on timeout or the end of the stream.
  bool Read(WsFrame& out, int ms);
  // Text frames until one with op `op` (returned) or `ms` passed (null).
  ps::net::Json ReadOp(const std::string& op, int ms);
  // Reads and drops everything until the server ends the stream.
  bool EndsWithin(int ms);
  // hello (and its welcome) to the room service.
  bool Hello(const std::string& nick = "raw", const std::string& app = "quiz");
  void Close();
  int fd() const { return fd_; }

 private:
  bool Fill(int ms);
  int fd_ = -1;
  std::string in_;  // read, not yet handed out
};

// Bounded wait on real time, polling every 10 ms.
bool WaitUntil(const std::function<bool()>& pred, int ms);

// A room of four of our own clients over WebSocket on a manual clock that
// never moves (so they never ping: run the server with a long keep-alive),
// passing calls around: each call goes from one member to the three others,
// the sender turning with each call, the next call once all three ran it.
class HonestRoom : public ps::net::RoomCallbacks {
 public:
  explicit HonestRoom(std::uint16_t port, const std::string& room = "honest");
  ~HonestRoom() override;
  // Connects all four and joins them into the room; bounded.
  bool Join();
  // Passes `calls` calls, one every 5 ms at most (within `ms`); latencies in microseconds are added
  // to `latencies`. False when a call was lost, ran twice or out of order,
  // or a member dropped.
  bool PassCalls(int calls, int ms, std::vector<double>& latencies);
  void ServiceAll();
  bool AllConnected() const;

  ps::ManualClock clock;
  ps::Log log;
  std::vector<std::unique_ptr<ps::net::RoomClient>> members;

 private:
  std::shared_ptr<ps::net::WsClientIo> io_;
  std::string room_;
  std::vector<int> lastSeen_;  // per member, the last call index it ran
  bool outOfOrder_ = false;
  int got_ = 0;
  std::vector<std::int64_t> sentAt_;
  std::vector<double>* latencies_ = nullptr;
};

// The q-quantile of `v` (0 when empty).
double Quantile(std::vector<double> v, double q);

}  // namespace nettest
