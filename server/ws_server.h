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
// is read and written on one thread. Only as many loops serve groups as the
// load needs (see LoopScaler): group g is served by loop g % n of the n
// active loops, and when n changes the gathered connections move to their
// new loops with their queues. The Server logic is run by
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
#include <vector>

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
  // Any thread. The loops serving groups now (1..io_threads()).
  int active_loops() const;
  // Any thread: `n` loops serve groups from now on, whatever the load
  // (clamped to 1..io_threads()); 0 goes back to following the load. For
  // tests and measurements.
  void PinActiveLoops(int n);
  // Any thread: how many connections each loop holds now (a snapshot).
  std::vector<int> ConnectionsPerLoop() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// How many io loops the load needs: one, or all of them. Each window the
// caller passes every loop's busy share of it (its thread's CPU time over
// the window's wall time, 0..1, loops past the active ones included; of the
// first loop only the share its gathered connections took, as only that
// could move). One loop well used costs the least per delivery: a loop
// that sleeps between calls pays a wakeup for each, and eight loops at a
// load one carries cost about 1.6 times as much. Two half-idle loops
// already cost about what eight do, while more loops keep latency low and
// carry what one cannot. So a load one loop carries runs on one, and any
// other on all: grows once the active loop's busy share, smoothed over
// the windows (kSmoothing of each new one), passes kGrowAverage, or at
// once after two windows in a row past kSaturated (a load it cannot
// carry). Shrinks after kShrinkAfter in which one loop would have stayed
// under kShrinkTo, counting kConsolidate of the load (one loop wakes less
// often). Between the marks it holds, so a steady load does not flap: a
// load near what one loop carries stays on every loop once it has them,
// as one loop there would be back past the marks within a second.
// Time is the caller's.
class LoopScaler {
 public:
  static constexpr double kGrowAverage = 0.85;
  static constexpr double kSmoothing = 0.25;
  static constexpr double kSaturated = 0.95;
  static constexpr double kShrinkTo = 0.5;
  static constexpr double kConsolidate = 0.6;
  static constexpr ps::Micros kShrinkAfter = 1'000'000;

  explicit LoopScaler(int maxLoops) : max_(maxLoops < 1 ? 1 : maxLoops) {}
  // The loops to run from now on.
  int Next(ps::Micros now, const std::vector<double>& busy);
  int active() const { return active_; }

 private:
  int max_;
  int active_ = 1;
  double smoothed_ = 0;       // of the one loop's busy share
  int saturatedWindows_ = 0;  // in a row
  ps::Micros lowSince_ = -1;  // since when one loop would do; -1: not low
};

}  // namespace rt
