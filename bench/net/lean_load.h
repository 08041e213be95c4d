#pragma once
// A lean load client for the fan-out benchmark: rooms of four members on
// 127.0.0.1 speaking the room service's wire protocol (docs/PROTOCOL.md) as
// our room client does (WebSocket upgrade, masked client frames, `hello`,
// `join_or_create`, `rpc` to the others), without a room client, a JSON
// document or an event queue per member, so that one machine can offer a
// server more calls than it can take.
//
// The members of a room join one after the other, so their actor numbers
// are 1 to 4 in member order. Each call carries its send time (steady
// clock, ns) and its sequence number in the room, as the text argument of
// a call to "Relay" with target `others`; the sender rotates with the
// sequence (member seq % 4). Each load thread owns whole rooms with their
// connections and its own epoll set, reads with one `recv` per readiness
// into one buffer, finds the deliveries by scanning the frames (no
// document), and writes what a pass queued in one `send` per connection.
//
// Every delivery is checked: it must be a call of the receiver's room that
// is still in flight, from the member that sent it (the server's `s`
// stamp), not yet delivered to this receiver, and each receiver must see a
// sender's calls in their sequence order; a call is complete once all
// three others have it. A step ends by letting the calls in flight drain:
// a call not complete within the drain limit is a fault. The first fault
// ends the step with `ok` false and says what it was.
//
// Benchmarks only: reads the real clock. Thread: one LeanLoad is driven by
// one thread; it runs its load threads inside Connect and Run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ps::bench {

struct LeanLoadConfig {
  std::uint16_t port = 0;  // the server on 127.0.0.1
  int rooms = 1000;        // of four members each
  int threads = 6;         // load threads (rooms split evenly)
  std::string app = "bench";
  std::string version = "1";
  std::string roomPrefix = "lean_";  // rooms are roomPrefix + 0, 1, ...
};

struct LeanStep {
  int inflight = 0;       // calls kept in flight per room (paced: at most)
  double offered = 0;     // paced: deliveries per second offered; 0 for a closed loop
  long long skipped = 0;  // paced: calls not sent as their room had `inflight` outstanding
  long long calls = 0;    // complete calls of the step (each delivered to all three others)
  long long checked = 0;  // deliveries checked over the whole step, drain included
  // Over the measured window only:
  long long deliveries = 0;     // deliveries received in it
  double wallSeconds = 0;       // its length
  double clientCpuSeconds = 0;  // the load threads' own CPU time in it
  double busiestThread = 0;     // the busiest load thread's CPU over its length (0 to 1)
  double p50us = 0, p99us = 0;  // send (queued) to receipt (read), of its deliveries
  bool ok = false;
  std::string error;  // the first fault, when not ok
};

class LeanLoad {
 public:
  explicit LeanLoad(LeanLoadConfig config);
  ~LeanLoad();  // closes every connection
  LeanLoad(const LeanLoad&) = delete;
  LeanLoad& operator=(const LeanLoad&) = delete;

  // Connects every member, upgrades, says hello and joins its room, the
  // load threads in parallel. False with the reason in `error` when any
  // member fails (refused, closed, not welcomed, not joined within 10 s).
  bool Connect(std::string& error);

  // With `rate` 0 a closed loop: keeps `inflight` calls in flight per room,
  // each complete call followed by the room's next. With `rate` > 0 paced:
  // offers calls for `rate` deliveries per second (a call is three), to the
  // rooms in turn, whatever comes back, except that a room with `inflight`
  // calls outstanding skips its turn (counted). Either for `warmSeconds` to
  // settle, then for the measured window of `seconds`, then it drains the
  // calls (at most `drainSeconds`) and checks that every call was complete.
  // `atWindow` (when set) runs on the calling thread as the window opens
  // (true) and closes (false), for the caller's own readings. Needs a
  // successful Connect; after a failed step the connections are not reused.
  LeanStep Run(int inflight, double rate, double warmSeconds, double seconds,
               const std::function<void(bool)>& atWindow = {}, double drainSeconds = 30);

  struct Worker;

 private:
  LeanLoadConfig config_;
  std::vector<std::unique_ptr<Worker>> workers_;
  bool broken_ = false;
};

// The masked client frame for a text (exposed for checks): FIN, opcode 1,
// mask bit set, the given mask key.
std::string MaskedTextFrame(const std::string& text, std::uint32_t maskKey);

}  // namespace ps::bench
