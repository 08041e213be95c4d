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
// load needs (see LoopScaler): group g is served by loop (1 + g % n) %
// io_threads() of the n active loops (so while fewer than all serve groups,
// the first loop keeps only what is outside rooms), and when n changes the
// gathered connections move to their new loops with their queues. The
// Server logic needs no locks of its own and keeps one order per room: a
// loop relays a call to a room all of whose members it serves, and answers
// a ping, under its own share of the logic's lock, beside the other loops;
// anything else takes every loop's share and so runs alone. Reading,
// framing and writing, the bulk of the work, run on every loop at once.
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

// How many io loops the load needs. Each window the caller passes every
// loop's busy share of it (its thread's CPU time over the window's wall
// time, 0..1, loops past the active ones included; of the first loop only
// the share its gathered connections took, as only that could move), and
// how long the rooms' loops worked without a break, on average (the
// longest of their mean runs: a loop that keeps up finishes each wakeup's
// work in well under a millisecond, however busy it is; one that falls
// behind works through a backlog as long as the delay it adds).
// Busy loops cost the least per delivery: a loop that sleeps between calls
// pays a wakeup for each, so eight loops at a load one carries cost about
// 1.4 to 1.6 times as much, and two half-idle loops about what eight do;
// but under a load past one loop, two or four loops kept busy cost what one
// does, and carry as much as eight. So the loops serving the rooms double
// only when those serving now are behind: their average busy share and
// their mean run, smoothed over the windows (kSmoothing of each new one),
// past kGrowAverage and kBehindRun, or at once after kSaturatedWindows
// windows in a row past kSaturated and kBehindRun (a load they cannot
// carry). Back to one after kShrinkAfter in which one loop would have
// stayed under kShrinkTo, counting kConsolidate of the load (one loop wakes
// less often). Between the marks it holds, so a steady load does not flap:
// a load near what one loop carries stays on the loops it has, as one loop
// there would be back past the marks within a second. Time is the caller's.
class LoopScaler {
 public:
  static constexpr double kGrowAverage = 0.85;
  static constexpr double kSmoothing = 0.25;
  static constexpr double kSaturated = 0.95;
  static constexpr ps::Micros kBehindRun = 4'000;
  static constexpr int kSaturatedWindows = 3;
  static constexpr double kShrinkTo = 0.5;
  static constexpr double kConsolidate = 0.6;
  static constexpr ps::Micros kShrinkAfter = 1'000'000;

  explicit LoopScaler(int maxLoops) : max_(maxLoops < 1 ? 1 : maxLoops) {}
  // The loops to run from now on; `run`: the rooms' loops' longest mean
  // run, us.
  int Next(ps::Micros now, const std::vector<double>& busy, ps::Micros run);
  int active() const { return active_; }

 private:
  int max_;
  int active_ = 1;
  double smoothed_ = 0;       // of the one loop's busy share
  double smoothedRun_ = 0;    // of its mean run, us
  int saturatedWindows_ = 0;  // in a row
  ps::Micros lowSince_ = -1;  // since when one loop would do; -1: not low
};

}  // namespace rt
