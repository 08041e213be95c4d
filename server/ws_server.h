#pragma once
// The WebSocket front of the realtime server: paths "/room" and "/chat" on one
// port. One io thread runs every socket and the Server logic, so the logic
// needs no locks; a timer ticks the logic every settings().tickInterval with
// the clock's time (the real clock in the executable).
//
// Beast answers the upgrade; the frames after it are read and written here:
// each socket read hands every whole frame it brought to the logic, and the
// frames queued for a connection while the loop ran its ready handlers leave
// in one socket write, a fan-out's shared frame copied straight from the
// logic's buffer.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "server/server.h"

namespace rt {

class WsServer {
 public:
  // `core` and `clock` must outlive this object; after Listen, only the io
  // thread (inside Run) touches `core`.
  WsServer(Server& core, ps::Clock& clock, ps::Log& log);
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  // Binds and listens; port 0 picks a free port (see port()).
  bool Listen(const std::string& host, std::uint16_t port, std::string& error);
  std::uint16_t port() const;
  // Stops on SIGINT or SIGTERM.
  void StopOnSignals();
  // Runs the io loop on the calling thread until Stop() and the goodbyes are done.
  void Run();
  // Any thread: closes every connection with ServerShutdown and ends Run().
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt
