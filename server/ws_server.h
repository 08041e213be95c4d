#pragma once
// The WebSocket front of the realtime server: paths "/room", "/chat" and
// "/voice" on one port, on our own epoll loops.
//
// Threads: settings().ioThreads io loops (0: one per hardware thread, at
// most 8), each with its own epoll set and its own connections. The first
// loop also accepts, ticks the logic every settings().tickInterval with the
// clock's time (the real clock in the executable) and handles the stop.
// A connection starts on the first loop; the logic may ask for connections
// to be gathered (Peer::Gather: the members of one room), and such a
// connection moves to the loop that serves its group, so a room's traffic
// is read and written on one thread. The Server logic is run by
// one loop at a time (under one lock), so it needs no locks of its own and
// keeps one order per room; reading, framing and writing, the bulk of the
// work, run on every loop at once.
//
// Per read: sockets are registered once, edge-triggered; a wakeup costs one
// `recv` (a short read means the socket is empty), and every whole frame it
// brought goes to the logic. The frames queued for a connection while its
// loop handled one wakeup leave in one `send`, a fan-out's shared frame
// copied straight from the logic's buffer.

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
  // loops (inside Run) touch `core`, one at a time.
  WsServer(Server& core, ps::Clock& clock, ps::Log& log);
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  // Binds and listens; port 0 picks a free port (see port()).
  bool Listen(const std::string& host, std::uint16_t port, std::string& error);
  std::uint16_t port() const;
  // Stops on SIGINT or SIGTERM (blocked for this thread and the io threads
  // it starts; call before Run).
  void StopOnSignals();
  // Runs the io loops (the first on the calling thread) until Stop() and the
  // goodbyes are done.
  void Run();
  // Any thread: closes every connection with ServerShutdown and ends Run().
  void Stop();
  // The io loops Run starts.
  int io_threads() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt
