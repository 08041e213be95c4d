// Remote-call fan-out benchmark (an executable, not a test).
//
// 1. Side by side over WebSocket on 127.0.0.1: pawnstride-server and a Node
//    relay on the `ws` package (bench/net/node), each as a child process,
//    driven by the same clients (our RoomClient over WebSocket): R rooms of
//    four, each room keeping K calls to the others in flight, the sender
//    rotating: K = 1 is a closed loop, K = 8 a game turn's burst. Reported:
//    deliveries per CPU-second of the server process (user + system time of
//    all its threads over the measured phase, from /proc/PID/stat: the
//    counters getrusage reports), p50/p99 delivery latency (send to the
//    receiver's handler), and memory per idle connection (server RSS growth
//    over N idle connections). Each load runs R times, alternating the two
//    servers; the medians and their ratios close each load's table, with
//    each server's CPU per delivery over the floor's run by run.
//    Beside them: a bare epoll relay in C (c_relay.c), the floor of what one
//    send per delivery costs, and optionally an earlier build of our server
//    (--before PATH) for figures before and after a change, in one run.
//    Paced loads (--rates) offer a fixed number of deliveries per second
//    across all rooms instead of a fixed number in flight: the achieved rate
//    and p99 show where each server saturates. Keep-alive: the idle clients
//    stay connected for --keepalive-s seconds, pinging as clients do, and
//    the server's CPU over that time is reported as a share of one core;
//    "connect" is the server's CPU per idle client for its upgrade and hello.
// 2. The in-process loopback with the same shape, for the logic's own cost.
//
// 3. Saturation: the same shape of rooms driven by the lean load client
//    (lean_load.h: the same wire protocol without a room client per member,
//    on --lean-threads epoll threads, one per client CPU by default), one
//    server process per side and run, each step measured over --saturate-s
//    seconds after a quarter of that to settle:
//    - closed loop (--saturate): K calls in flight per room, K raised
//      through the list. Deeper pipelining keeps raising every server's
//      rate (more calls per read and per send), so this shows batching
//      more than a ceiling;
//    - paced (--saturate-rates, by default 25,000/s raised by 1.25x up to
//      2.5M/s): calls offered for R deliveries/s over all rooms, at most
//      --saturate-cap in flight per room (a room at the cap skips its turn,
//      counted). The saturation is the highest offer met: delivered within
//      5 % with p99 at most --saturate-p99-ms (20). Past it a server falls
//      behind, its rooms fill their cap and the p99 jumps (the cap turns
//      overload into queueing).
//    The closed loop stops once deliveries/wall-s stop growing (two steps in
//    a row below 1.05x the best so far), the paced sweep after two offers in
//    a row missed. Reported per step, for the best step and for the highest
//    offer met: deliveries/wall-s,
//    p50/p99, the server's cores (CPU-s per wall-s, and its busiest thread's
//    share) and the clients' cores with their busiest thread's share: a
//    client thread near 100 % means the clients, not the server, set the
//    figure. Every call is checked delivered to each of the three others,
//    once, in its sender's order, and complete before the step ends.
//
// CPUs: every server under test runs on --server-cpus and this process (all
// clients) on --client-cpus, the same sets for every side, so that neither
// steals the other's cores. By default, on a machine with 12 CPUs or more,
// the server gets the first 8 and the clients the rest; "none" for both
// leaves everything unpinned.
//
// Usage: bench_net_fanout [--rooms 1000] [--calls 40] [--idle 4000]
//                         [--inflight 1,8] [--rates 12000,48000] [--runs 3]
//                         (--server none: only the others)
//                         [--keepalive-s 5] [--server PATH] [--before PATH]
//                         [--node-relay PATH] [--c-relay PATH]
//                         [--client-threads 6] [--io-threads-too N]
//                         [--saturate 1,8] [--saturate-rates R1,R2,...]
//                         [--saturate-cap 8] [--saturate-p99-ms 20]
//                         [--saturate-s 1]
//                         [--lean-threads N] [--server-cpus 0-7|none]
//                         [--client-cpus 8-14|none]
// A list of "0" (or ",") leaves that load out: --inflight , --rates ,
// runs only the saturation sweeps, --saturate 0 --saturate-rates 0 none.
//
// --io-threads-too N adds our server limited to N io threads as one more
// side, for how it scales with its threads on the same clients.
//
// The clients of the room-client loads (1.) run on --client-threads
// threads, each with its own rooms and its own socket io.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "bench/common/bench_process.h"
#include "bench/net/lean_load.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/room_client.h"
#include "platform/net/ws_transport.h"
#include "server/loopback.h"

namespace {

using namespace ps::bench;
using ps::net::RoomClient;

// from, from * factor, ... up to `to`, rounded to thousands.
std::vector<int> GeometricRates(double from, double factor, double to) {
  std::vector<int> rates;
  for (double r = from; r <= to; r *= factor)
    rates.push_back(static_cast<int>(r / 1000 + 0.5) * 1000);
  return rates;
}

struct Options {
  int rooms = 1000;
  int calls = 40;
  int idle = 4000;
  std::vector<int> inflight = {1, 8};
  std::vector<int> rates = {12000, 48000};
  int runs = 3;
  double keepAliveSeconds = 5;
  std::string server = PAWNSTRIDE_SERVER_EXE;
  std::string before;
  std::string nodeRelay = PAWNSTRIDE_NODE_RELAY;
  std::string cRelay = PAWNSTRIDE_C_RELAY;
  int clientThreads = 6;
  int ioThreadsToo = 0;
  std::vector<int> saturate = {1, 8};
  std::vector<int> saturateRates = GeometricRates(25000, 1.25, 2500000);
  int saturateCap = 8;
  double saturateP99Ms = 20;
  double saturateSeconds = 1;
  int leanThreads = 0;  // 0: one per client CPU
  std::vector<int> serverCpus, clientCpus;
};

struct Result {
  std::string name;
  long long deliveries = 0;
  double cpuSeconds = 0;
  double userSeconds = 0;
  double wallSeconds = 0;
  double p50us = 0, p99us = 0;
  double bytesPerIdle = 0;
  double keepAliveCore = 0;  // share of one core for the idle clients' keep-alive
  double connectUs = 0;      // server CPU per idle client's upgrade and hello
  bool ok = false;
};

double ThisProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// --- the load

struct Load {
  ps::Clock& clock;
  ps::Log& log;
  std::vector<std::unique_ptr<RoomClient>> clients;
  std::vector<std::int64_t> latencies;
  std::vector<int> roomCalls;
  // Per room and call: recipients still to get it.
  std::vector<std::uint8_t> pending;
  long long deliveries = 0;
  int calls = 0;
  bool paced = false;
  int firstRoom = 0;  // rooms are named from here on

  Load(ps::Clock& c, ps::Log& l) : clock(c), log(l) {}

  void Make(int rooms, const ps::net::TransportFactory& factory) {
    roomCalls.assign(rooms, 0);
    for (int i = 0; i < rooms * 4; ++i) {
      auto c = std::make_unique<RoomClient>(factory, clock, log);
      int room = i / 4;
      c->SetRpcHandler("Relay", [this, room](const ps::net::RpcCall& call) {
        // "send-time-ns call-index"
        const auto* text = std::get_if<std::string>(&call.args);
        if (!text) return;
        std::size_t space = text->find(' ');
        latencies.push_back(NowNs() - std::stoll(text->substr(0, space)));
        ++deliveries;
        auto& left =
            pending[static_cast<std::size_t>(room) * calls + std::stoul(text->substr(space + 1))];
        if (--left == 0 && !paced) Next(room);
      });
      c->SetNickName("p" + std::to_string(i));
      clients.push_back(std::move(c));
    }
  }

  void ServiceAll() {
    for (auto& c : clients) c->Service();
  }

  bool PumpUntil(const std::function<bool()>& done, Clock::duration limit) {
    auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      ServiceAll();
    }
    return true;
  }

  bool Setup() {
    for (auto& c : clients) c->Connect("bench", "1");
    if (!PumpUntil(
            [&] {
              return std::all_of(clients.begin(), clients.end(),
                                 [](auto& c) { return c->IsConnectedAndReady(); });
            },
            std::chrono::seconds(60))) {
      return false;
    }
    ps::net::RoomOptions options;
    options.maxPlayers = 4;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      clients[i]->JoinOrCreateRoom("room_" + std::to_string(firstRoom + static_cast<int>(i / 4)),
                                   options);
    }
    return PumpUntil(
        [&] {
          return std::all_of(clients.begin(), clients.end(),
                             [](auto& c) { return c->InRoom() && c->PlayerList().size() == 4; });
        },
        std::chrono::seconds(60));
  }

  void Next(int room) {
    if (roomCalls[room] >= calls) return;
    int call = roomCalls[room]++;
    int sender = room * 4 + call % 4;
    pending[static_cast<std::size_t>(room) * calls + call] = 3;
    clients[sender]->Rpc("Relay", ps::net::RpcTarget::Others,
                         std::to_string(NowNs()) + " " + std::to_string(call));
  }

  // Offers `rate` deliveries per second (rate / 3 calls), spread over the
  // rooms in turn, whatever comes back.
  bool RunPaced(int callsPerRoom, int rate) {
    calls = callsPerRoom;
    paced = true;
    pending.assign(roomCalls.size() * static_cast<std::size_t>(calls), 0);
    long long total = static_cast<long long>(roomCalls.size()) * calls;
    latencies.reserve(static_cast<std::size_t>(total) * 3);
    auto t0 = Clock::now();
    auto deadline = t0 + std::chrono::seconds(120);
    long long sent = 0;
    int rooms = static_cast<int>(roomCalls.size());
    while (deliveries < total * 3) {
      auto now = Clock::now();
      if (now > deadline) return false;
      double due = std::chrono::duration<double>(now - t0).count() * rate / 3.0;
      while (sent < total && static_cast<double>(sent) < due) {
        int room = static_cast<int>(sent++ % rooms);
        int call = roomCalls[room]++;
        int sender = room * 4 + call % 4;
        pending[static_cast<std::size_t>(room) * calls + call] = 3;
        clients[sender]->Rpc("Relay", ps::net::RpcTarget::Others,
                             std::to_string(NowNs()) + " " + std::to_string(call));
      }
      ServiceAll();
    }
    return true;
  }

  bool Run(int callsPerRoom, int inflight) {
    calls = callsPerRoom;
    pending.assign(roomCalls.size() * static_cast<std::size_t>(calls), 0);
    latencies.reserve(static_cast<std::size_t>(roomCalls.size()) * calls * 3);
    for (int k = 0; k < inflight; ++k) {
      for (int r = 0; r < static_cast<int>(roomCalls.size()); ++r) Next(r);
    }
    long long want = static_cast<long long>(roomCalls.size()) * calls * 3;
    return PumpUntil([&] { return deliveries >= want; }, std::chrono::seconds(120));
  }
};

// `inflight` calls per room in flight, or with `rate` > 0 a paced load.
Result RunSocket(const std::string& name, const std::vector<std::string>& argv, std::uint16_t port,
                 const Options& opt, int inflight, int rate) {
  Result r;
  r.name = name;
  Child child;
  if (!Spawn(child, argv, opt.serverCpus) || !WaitForPort(port, std::chrono::seconds(10))) {
    std::cerr << name << ": did not start\n";
    return r;
  }
  ps::RealClock clock;
  ps::Log log;
  std::vector<std::shared_ptr<ps::net::WsClientIo>> ios;
  for (int i = 0; i < 4; ++i) ios.push_back(std::make_shared<ps::net::WsClientIo>());
  int next = 0;
  ps::net::WsEndpoint ep;
  ep.port = port;
  ep.path = "/room";
  ps::net::TransportFactory factory = [&] {
    return ps::net::MakeWebSocketTransport(ep, ios[next++ % ios.size()]);
  };

  // Idle connections first, on a fresh process.
  {
    long long before = RssBytes(child.pid);
    double connectCpu0 = ProcessCpuSeconds(child.pid);
    Load idle(clock, log);
    idle.Make(opt.idle / 4, factory);
    for (auto& c : idle.clients) c->Connect("bench", "1");
    bool ok = idle.PumpUntil(
        [&] {
          return std::all_of(idle.clients.begin(), idle.clients.end(),
                             [](auto& c) { return c->IsConnectedAndReady(); });
        },
        std::chrono::seconds(60));
    long long after = RssBytes(child.pid);
    r.connectUs =
        ok && opt.idle > 0 ? (ProcessCpuSeconds(child.pid) - connectCpu0) * 1e6 / opt.idle : -1;
    r.bytesPerIdle = ok ? static_cast<double>(after - before) / static_cast<double>(opt.idle) : -1;
    // Keep-alive: the idle clients ping about once a second.
    double cpu0 = ProcessCpuSeconds(child.pid);
    auto t0 = Clock::now();
    auto until = t0 + std::chrono::duration<double>(opt.keepAliveSeconds);
    while (ok && Clock::now() < until) {
      idle.ServiceAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.keepAliveCore = ok && wall > 0 ? (ProcessCpuSeconds(child.pid) - cpu0) / wall : -1;
  }

  // The measured load: its rooms split over the client threads.
  int workers = std::clamp(opt.clientThreads, 1, std::max(1, opt.rooms));
  std::vector<std::unique_ptr<Load>> loads;
  std::vector<std::shared_ptr<ps::net::WsClientIo>> workerIos;
  int firstRoom = 0;
  for (int w = 0; w < workers; ++w) {
    int rooms = opt.rooms / workers + (w < opt.rooms % workers ? 1 : 0);
    auto io = std::make_shared<ps::net::WsClientIo>();
    workerIos.push_back(io);
    auto load = std::make_unique<Load>(clock, log);
    load->firstRoom = firstRoom;
    firstRoom += rooms;
    load->Make(rooms, [&ep, io] { return ps::net::MakeWebSocketTransport(ep, io); });
    loads.push_back(std::move(load));
  }
  auto onEvery = [&](const std::function<bool(Load&)>& work) {
    std::vector<char> ok(loads.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < loads.size(); ++w) {
      threads.emplace_back([&, w] { ok[w] = work(*loads[w]) ? 1 : 0; });
    }
    for (auto& t : threads) t.join();
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
  };
  if (!onEvery([](Load& l) { return l.Setup(); })) {
    std::cerr << name << ": rooms not set up\n";
    return r;
  }
  double user0 = 0, user1 = 0;
  double cpu0 = ProcessCpuSeconds(child.pid, &user0);
  auto t0 = Clock::now();
  bool ok = onEvery([&](Load& l) {
    return rate > 0 ? l.RunPaced(opt.calls, std::max(1, rate / workers))
                    : l.Run(opt.calls, inflight);
  });
  r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpuSeconds = ProcessCpuSeconds(child.pid, &user1) - cpu0;
  r.userSeconds = user1 - user0;
  std::vector<std::int64_t> latencies;
  for (auto& l : loads) {
    r.deliveries += l->deliveries;
    latencies.insert(latencies.end(), l->latencies.begin(), l->latencies.end());
  }
  r.p50us = Percentile(latencies, 0.50);
  r.p99us = Percentile(latencies, 0.99);
  r.ok = ok;
  loads.clear();
  return r;
}

Result RunLoopback(const Options& opt, int inflight) {
  Result r;
  r.name = "loopback (in-process)";
  ps::ManualClock clock;  // no pings: the loop runs flat out
  ps::Log log;
  rt::Settings settings;
  settings.framesPerSecond = 1e9;
  settings.frameBurst = 1e9;
  settings.maxConnections = 1 << 20;
  rt::LoopbackHub hub(settings, clock, log);
  Load load(clock, log);
  load.Make(opt.rooms, hub.RoomTransports());
  if (!load.Setup()) return r;
  double cpu0 = ThisProcessCpuSeconds();
  auto t0 = Clock::now();
  r.ok = load.Run(opt.calls, inflight);
  r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpuSeconds = ThisProcessCpuSeconds() - cpu0;
  r.deliveries = load.deliveries;
  r.p50us = Percentile(load.latencies, 0.50);
  r.p99us = Percentile(load.latencies, 0.99);
  return r;
}

double Rate(const Result& r) {
  return r.cpuSeconds > 0 ? static_cast<double>(r.deliveries) / r.cpuSeconds : 0.0;
}

// Each figure's median over the runs, taken on its own; the rate is the
// median rate, shown as deliveries over the CPU time that gives it.
Result Median(const std::vector<Result>& runs, const std::string& name) {
  Result m;
  m.name = name;
  m.ok = !runs.empty() && std::all_of(runs.begin(), runs.end(), [](auto& r) { return r.ok; });
  if (runs.empty()) return m;
  auto median = [&](auto field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(field(r));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  m.deliveries = runs.front().deliveries;
  double rate = median([](const Result& r) { return Rate(r); });
  m.cpuSeconds = rate > 0 ? static_cast<double>(m.deliveries) / rate : 0;
  m.userSeconds = median([](const Result& r) { return r.userSeconds; });
  m.wallSeconds = median([](const Result& r) { return r.wallSeconds; });
  m.p50us = median([](const Result& r) { return r.p50us; });
  m.p99us = median([](const Result& r) { return r.p99us; });
  m.bytesPerIdle = median([](const Result& r) { return r.bytesPerIdle; });
  m.keepAliveCore = median([](const Result& r) { return r.keepAliveCore; });
  m.connectUs = median([](const Result& r) { return r.connectUs; });
  return m;
}

void Print(const Result& r) {
  std::printf(
      "%-24s %s deliveries %9lld  cpu %7.3f s  wall %7.3f s  deliveries/cpu-s %11.0f  "
      "deliveries/wall-s %9.0f  cpu/delivery %6.2f us  p50 %9.1f us  p99 %9.1f us",
      r.name.c_str(), r.ok ? "ok  " : "FAIL", r.deliveries, r.cpuSeconds, r.wallSeconds, Rate(r),
      r.wallSeconds > 0 ? static_cast<double>(r.deliveries) / r.wallSeconds : 0.0,
      r.deliveries > 0 ? r.cpuSeconds * 1e6 / static_cast<double>(r.deliveries) : 0.0, r.p50us,
      r.p99us);
  if (r.bytesPerIdle != 0) {
    std::printf("  idle conn %6.0f B  keep-alive %5.2f %% of a core  connect %6.1f us",
                r.bytesPerIdle, r.keepAliveCore * 100, r.connectUs);
  }
  std::printf("\n");
}

// One server under test: how to start it on a port.
struct Side {
  std::string name;
  std::function<std::vector<std::string>(std::uint16_t)> argv;
};

void PrintRatio(const char* what, const Result& a, const Result& node, const Result& floor) {
  if (!a.ok || a.deliveries == 0) return;
  auto perDelivery = [](const Result& r) {
    return r.deliveries > 0 ? r.cpuSeconds / static_cast<double>(r.deliveries) : 0.0;
  };
  auto wallRate = [](const Result& r) {
    return r.wallSeconds > 0 ? static_cast<double>(r.deliveries) / r.wallSeconds : 0.0;
  };
  std::printf("  %-22s vs node: deliveries/cpu-s %.2fx, p99 %.2fx", what,
              node.ok && Rate(node) > 0 ? Rate(a) / Rate(node) : 0.0,
              node.ok && node.p99us > 0 ? a.p99us / node.p99us : 0.0);
  std::printf(" | vs C floor: cpu/delivery %.2fx, p99 %.2fx, deliveries/wall-s %.2fx",
              floor.ok && perDelivery(floor) > 0 ? perDelivery(a) / perDelivery(floor) : 0.0,
              floor.ok && floor.p99us > 0 ? a.p99us / floor.p99us : 0.0,
              floor.ok && wallRate(floor) > 0 ? wallRate(a) / wallRate(floor) : 0.0);
  if (a.bytesPerIdle != 0) {
    std::printf(" | idle %.0f B, keep-alive %.2f %% of a core, connect %.1f us", a.bytesPerIdle,
                a.keepAliveCore * 100, a.connectUs);
  }
  std::printf("\n");
}

// The machine's own load drifts over minutes, and moves the floor's cost
// as much as ours: the ratio of each round's two runs, which ran within a
// minute of each other, shows what the medians of whole columns blur.
void PrintPaired(const char* what, const std::vector<Result>& a, const std::vector<Result>& floor) {
  std::vector<double> ratios;
  for (std::size_t run = 0; run < a.size() && run < floor.size(); ++run) {
    const Result& x = a[run];
    const Result& f = floor[run];
    if (!x.ok || !f.ok || x.deliveries == 0 || f.deliveries == 0 || f.cpuSeconds <= 0) continue;
    ratios.push_back((x.cpuSeconds / static_cast<double>(x.deliveries)) /
                     (f.cpuSeconds / static_cast<double>(f.deliveries)));
  }
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  std::size_t n = ratios.size();
  double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  std::printf(
      "  %-22s paired with the C floor, round by round: cpu/delivery %.2fx (%.2f-%.2fx over %zu)\n",
      what, median, ratios.front(), ratios.back(), n);
}

// --- saturation, on the lean load client

// One step of a sweep: a closed loop of `inflight` calls per room, or with
// `rate` > 0 calls paced for that many deliveries per second (at most
// `inflight` outstanding per room).
struct SatSpec {
  int inflight = 1;
  double rate = 0;
};

struct SatPoint {
  LeanStep step;
  double serverCpuSeconds = 0;  // over the step's measured window
  double serverBusiestThread = 0;
  double Rate() const {
    return step.wallSeconds > 0 ? static_cast<double>(step.deliveries) / step.wallSeconds : 0.0;
  }
  double ServerCores() const {
    return step.wallSeconds > 0 ? serverCpuSeconds / step.wallSeconds : 0;
  }
  double ClientCores() const {
    return step.wallSeconds > 0 ? step.clientCpuSeconds / step.wallSeconds : 0;
  }
  // A paced step whose offer was met: within 5 %, with p99 at most `p99ms`.
  bool Met(double p99ms) const {
    return step.ok && step.offered > 0 && Rate() >= 0.95 * step.offered &&
           step.p99us <= p99ms * 1000;
  }
};

struct Saturation {
  std::string name;
  std::vector<SatPoint> points;
  int best = -1;  // the step with the most deliveries per wall-second
  int met = -1;   // paced: the highest offer met
  bool ok = false;
  std::string error;
  const SatPoint* At(int i) const {
    return i >= 0 ? &points[static_cast<std::size_t>(i)] : nullptr;
  }
  const SatPoint* Best() const { return At(best); }
};

void PrintSatStep(const std::string& name, const SatPoint& p) {
  std::printf("%-24s %s ", name.c_str(), p.step.ok ? "ok  " : "FAIL");
  if (p.step.offered > 0) {
    std::printf("offered %8.0f/s (at most %d in flight)  ", p.step.offered, p.step.inflight);
  } else {
    std::printf("in flight %3d  ", p.step.inflight);
  }
  std::printf(
      "deliveries/wall-s %8.0f  p50 %9.1f us  p99 %9.1f us  server %5.2f cores (busiest thread "
      "%3.0f %%)  clients %5.2f cores (busiest thread %3.0f %%)  checked %lld",
      p.Rate(), p.step.p50us, p.step.p99us, p.ServerCores(), p.serverBusiestThread * 100,
      p.ClientCores(), p.step.busiestThread * 100, p.step.checked);
  if (p.step.offered > 0) std::printf("  skipped %lld", p.step.skipped);
  if (!p.step.ok) std::printf("  %s", p.step.error.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// Runs the sweep's steps on one server until, closed loop, the deliveries
// per wall-second stop growing (two steps in a row below 1.05x the best so
// far) or, paced, two steps in a row miss their offer.
Saturation Sweep(const std::string& name, pid_t server, LeanLoad& load,
                 const std::vector<SatSpec>& specs, const Options& opt) {
  Saturation sat;
  sat.name = name;
  sat.ok = true;
  double bestRate = 0;
  int flat = 0;
  for (const SatSpec& spec : specs) {
    SatPoint p;
    double cpu0 = 0;
    std::map<int, double> threads0;
    p.step = load.Run(
        spec.inflight, spec.rate, opt.saturateSeconds / 4, opt.saturateSeconds, [&](bool opens) {
          if (opens) {
            cpu0 = ProcessCpuSeconds(server);
            threads0 = ThreadCpuSeconds(server);
          } else {
            p.serverCpuSeconds = ProcessCpuSeconds(server) - cpu0;
            p.serverBusiestThread = BusiestThreadShare(threads0, ThreadCpuSeconds(server), 1);
          }
        });
    p.serverBusiestThread /= p.step.wallSeconds > 0 ? p.step.wallSeconds : 1;
    sat.points.push_back(p);
    PrintSatStep(name, p);
    if (!p.step.ok) {
      sat.ok = false;
      sat.error = p.step.error;
      break;
    }
    const int index = static_cast<int>(sat.points.size()) - 1;
    const bool paced = spec.rate > 0;
    const bool met = p.Met(opt.saturateP99Ms);
    if (met) sat.met = index;
    const bool growing = p.Rate() > bestRate * 1.05;
    if (p.Rate() > bestRate) {
      bestRate = p.Rate();
      sat.best = index;
    }
    flat = (paced ? met : growing) ? 0 : flat + 1;
    if (flat >= 2) break;
  }
  return sat;
}

// Both sweeps on one fresh server and one set of connections.
std::pair<Saturation, Saturation> RunSaturation(const std::string& name,
                                                const std::vector<std::string>& argv,
                                                std::uint16_t port, const Options& opt) {
  std::pair<Saturation, Saturation> out;
  out.first.name = out.second.name = name;
  Child child;
  if (!Spawn(child, argv, opt.serverCpus) || !WaitForPort(port, std::chrono::seconds(10))) {
    out.first.error = out.second.error = "did not start";
    std::printf("%-24s FAIL did not start\n", name.c_str());
    return out;
  }
  LeanLoadConfig config;
  config.port = port;
  config.rooms = opt.rooms;
  config.threads = opt.leanThreads;
  LeanLoad load(config);
  std::string error;
  if (!load.Connect(error)) {
    out.first.error = out.second.error = "rooms not set up: " + error;
    std::printf("%-24s FAIL rooms not set up: %s\n", name.c_str(), error.c_str());
    return out;
  }
  std::vector<SatSpec> closed, paced;
  for (int k : opt.saturate) closed.push_back({k, 0});
  for (int r : opt.saturateRates) paced.push_back({opt.saturateCap, static_cast<double>(r)});
  if (!closed.empty()) out.first = Sweep(name, child.pid, load, closed, opt);
  if (!paced.empty()) out.second = Sweep(name, child.pid, load, paced, opt);
  return out;
}

// The run whose figure `rate` is the median of the runs'.
const Saturation* MedianSaturation(const std::vector<Saturation>& runs,
                                   const std::function<const SatPoint*(const Saturation&)>& at) {
  std::vector<const Saturation*> good;
  for (const auto& r : runs) {
    if (r.ok && at(r)) good.push_back(&r);
  }
  if (good.empty()) return nullptr;
  std::sort(good.begin(), good.end(), [&](const Saturation* a, const Saturation* b) {
    return at(*a)->Rate() < at(*b)->Rate();
  });
  return good[good.size() / 2];
}

void PrintSatPoint(const char* what, const std::string& name, const SatPoint& b, const Options& opt,
                   std::size_t runs) {
  std::printf(
      "%-24s %s (median of %zu) %9.0f deliveries/wall-s, p99 %.1f ms, server %.2f cores (of %zu; "
      "busiest thread %.0f %%), clients %.2f cores (of %zu; busiest thread %.0f %%)\n",
      name.c_str(), what, runs, b.Rate(), b.step.p99us / 1000, b.ServerCores(),
      opt.serverCpus.size(), b.serverBusiestThread * 100, b.ClientCores(), opt.clientCpus.size(),
      b.step.busiestThread * 100);
}

void PrintSatRatio(const std::string& name, const SatPoint& x, const std::string& peer,
                   const SatPoint& y) {
  if (y.Rate() <= 0 || y.step.p99us <= 0) return;
  std::printf("  %-22s vs %-20s deliveries/wall-s %.2fx, p99 there %.2fx, server cores %.2fx\n",
              name.c_str(), peer.c_str(), x.Rate() / y.Rate(), x.step.p99us / y.step.p99us,
              y.ServerCores() > 0 ? x.ServerCores() / y.ServerCores() : 0.0);
}

// One figure (the best closed-loop step, or the highest offer met) of every side: medians, then
// ours against the earlier build and every side against the node relay and
// the floor (the last two sides).
void ReportSaturation(const char* what, const std::vector<std::vector<Saturation>>& runs,
                      const std::function<const SatPoint*(const Saturation&)>& at,
                      const std::vector<std::string>& names, bool haveBefore, const Options& opt) {
  std::vector<const SatPoint*> medians;
  for (std::size_t s = 0; s < runs.size(); ++s) {
    const Saturation* m = MedianSaturation(runs[s], at);
    medians.push_back(m ? at(*m) : nullptr);
    if (m) {
      PrintSatPoint(what, names[s], *medians.back(), opt, runs[s].size());
    } else {
      std::printf("%-24s %s: none (failed or no step qualified)\n", names[s].c_str(), what);
    }
  }
  for (std::size_t s = 0; s < runs.size(); ++s) {
    for (std::size_t peer = 0; peer < runs.size(); ++peer) {
      bool before = peer == 0 && haveBefore && s != 0;
      if (peer != s && medians[s] && medians[peer] && (before || peer + 2 >= runs.size())) {
        PrintSatRatio(names[s], *medians[s], names[peer], *medians[peer]);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::string serverCpus, clientCpus;
  auto list = [](const std::string& v) {
    std::vector<int> out;
    std::istringstream items(v);
    for (std::string item; std::getline(items, item, ',');) {
      if (!item.empty()) out.push_back(std::max(0, std::stoi(item)));
    }
    return out;
  };
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--rooms") opt.rooms = std::stoi(v);
    if (k == "--calls") opt.calls = std::stoi(v);
    if (k == "--idle") opt.idle = std::stoi(v);
    if (k == "--runs") opt.runs = std::max(1, std::stoi(v));
    if (k == "--keepalive-s") opt.keepAliveSeconds = std::stod(v);
    if (k == "--inflight") opt.inflight = list(v);
    if (k == "--rates") opt.rates = list(v);
    if (k == "--server") opt.server = v;
    if (k == "--before") opt.before = v;
    if (k == "--node-relay") opt.nodeRelay = v;
    if (k == "--c-relay") opt.cRelay = v;
    if (k == "--client-threads") opt.clientThreads = std::max(1, std::stoi(v));
    if (k == "--io-threads-too") opt.ioThreadsToo = std::max(0, std::stoi(v));
    if (k == "--saturate") opt.saturate = list(v);
    if (k == "--saturate-rates") opt.saturateRates = list(v);
    if (k == "--saturate-p99-ms") opt.saturateP99Ms = std::max(0.001, std::stod(v));
    if (k == "--saturate-cap") opt.saturateCap = std::clamp(std::stoi(v), 1, 512);
    if (k == "--saturate-s") opt.saturateSeconds = std::max(0.1, std::stod(v));
    if (k == "--lean-threads") opt.leanThreads = std::max(0, std::stoi(v));
    if (k == "--server-cpus") serverCpus = v;
    if (k == "--client-cpus") clientCpus = v;
  }
  for (auto* steps : {&opt.saturate, &opt.saturateRates}) {
    steps->erase(std::remove(steps->begin(), steps->end(), 0), steps->end());
  }
  // The relay's one package is installed beside it (npm ci), not with the build.
  {
    std::error_code error;
    auto ws = std::filesystem::path(opt.nodeRelay).parent_path() / "node_modules" / "ws";
    if (!std::filesystem::exists(ws, error)) {
      std::fprintf(stderr, "node ws relay: %s is missing: run npm ci in %s\n", ws.c_str(),
                   ws.parent_path().parent_path().c_str());
    }
  }
  // Disjoint CPU sets for the server under test and the clients.
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  if (serverCpus.empty() && clientCpus.empty() && cpus >= 12) {
    serverCpus = "0-7";
    clientCpus = "8-" + std::to_string(cpus - 1);
  }
  if (serverCpus != "none") opt.serverCpus = ParseCpuList(serverCpus);
  if (clientCpus != "none") opt.clientCpus = ParseCpuList(clientCpus);
  if (!opt.clientCpus.empty() && !RunOnCpus(opt.clientCpus)) {
    std::fprintf(stderr, "cannot run the clients on CPUs %s\n", clientCpus.c_str());
    return 1;
  }
  if (opt.leanThreads == 0) {
    opt.leanThreads =
        opt.clientCpus.empty() ? std::max(1, cpus / 2) : static_cast<int>(opt.clientCpus.size());
  }
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  signal(SIGPIPE, SIG_IGN);

  // Our server's limits are raised for a load that comes from one address.
  auto ours = [](const std::string& exe, bool perAddress) {
    return [exe, perAddress](std::uint16_t port) {
      std::vector<std::string> a = {exe,
                                    "--listen",
                                    "127.0.0.1:" + std::to_string(port),
                                    "--frames-per-second",
                                    "1000000",
                                    "--frame-burst",
                                    "1000000",
                                    "--max-connections",
                                    "100000",
                                    "--keepalive-timeout-ms",
                                    "60000"};
      if (perAddress) {
        for (const char* extra :
             {"--max-connections-per-address", "100000", "--max-rooms-per-address", "100000",
              "--bytes-per-second", "1000000000", "--byte-burst", "1000000000"}) {
          a.emplace_back(extra);
        }
      }
      return a;
    };
  };
  std::vector<Side> sides;
  // An earlier build is given the same options: it must know the per-address
  // and byte limits (every build since they came does).
  if (!opt.before.empty()) sides.push_back({"pawnstride (before)", ours(opt.before, true)});
  if (opt.server != "none") sides.push_back({"pawnstride", ours(opt.server, true)});
  if (opt.server != "none" && opt.ioThreadsToo > 0) {
    int n = opt.ioThreadsToo;
    auto base = ours(opt.server, true);
    sides.push_back({"pawnstride (" + std::to_string(n) + " io)", [base, n](std::uint16_t port) {
                       auto a = base(port);
                       a.emplace_back("--io-threads");
                       a.emplace_back(std::to_string(n));
                       return a;
                     }});
  }
  sides.push_back({"node ws relay", [&](std::uint16_t port) {
                     return std::vector<std::string>{"node", opt.nodeRelay, std::to_string(port)};
                   }});
  sides.push_back({"C epoll floor", [&](std::uint16_t port) {
                     return std::vector<std::string>{opt.cRelay, std::to_string(port)};
                   }});

  std::printf(
      "fan-out: %d rooms x 4 clients, %d calls per room to the 3 others; %d idle "
      "connections (keep-alive over %.0f s); %d runs per load; clients on %d threads; "
      "servers on CPUs %s, clients on CPUs %s\n",
      opt.rooms, opt.calls, opt.idle, opt.keepAliveSeconds, opt.runs, opt.clientThreads,
      opt.serverCpus.empty() ? "any" : CpuListText(opt.serverCpus).c_str(),
      opt.clientCpus.empty() ? "any" : CpuListText(opt.clientCpus).c_str());
  struct LoadShape {
    int inflight;
    int rate;
  };
  std::vector<LoadShape> shapes;
  for (int k : opt.inflight) {
    if (k > 0) shapes.push_back({k, 0});
  }
  for (int r : opt.rates) {
    if (r > 0) shapes.push_back({0, r});
  }
  for (const LoadShape& shape : shapes) {
    if (shape.rate > 0) {
      std::printf("\n-- paced: %d deliveries/s offered\n", shape.rate);
    } else {
      std::printf("\n-- %d call%s in flight per room%s\n", shape.inflight,
                  shape.inflight == 1 ? "" : "s",
                  shape.inflight == 1 ? " (closed loop)" : " (pipelined)");
    }
    std::vector<std::vector<Result>> results(sides.size());
    for (int run = 0; run < opt.runs; ++run) {
      // Rotate which server goes first, so none always gets a cold or a
      // warm machine.
      for (std::size_t k = 0; k < sides.size(); ++k) {
        std::size_t s = (k + static_cast<std::size_t>(run)) % sides.size();
        std::uint16_t port = FreePort();
        results[s].push_back(
            RunSocket(sides[s].name, sides[s].argv(port), port, opt, shape.inflight, shape.rate));
        Print(results[s].back());
      }
    }
    if (shape.rate == 0) Print(RunLoopback(opt, shape.inflight));
    std::vector<Result> medians;
    for (std::size_t s = 0; s < sides.size(); ++s) {
      medians.push_back(Median(results[s], sides[s].name + " (median)"));
      Print(medians.back());
    }
    const Result& node = medians[sides.size() - 2];
    const Result& floor = medians[sides.size() - 1];
    for (std::size_t s = 0; s + 2 < sides.size(); ++s) {
      PrintRatio(sides[s].name.c_str(), medians[s], node, floor);
    }
    PrintRatio("node ws relay", node, node, floor);
    for (std::size_t s = 0; s + 1 < sides.size(); ++s) {
      PrintPaired(sides[s].name.c_str(), results[s], results[sides.size() - 1]);
    }
  }

  if (!opt.saturate.empty() || !opt.saturateRates.empty()) {
    auto text = [](const std::vector<int>& v) {
      std::string t;
      for (int k : v) t += (t.empty() ? "" : ",") + std::to_string(k);
      return t.empty() ? std::string("none") : t;
    };
    std::printf(
        "\n-- saturation on the lean clients (%d threads), %.1f s per step after %.2f s to "
        "settle: closed loop with %s calls in flight per room until deliveries/wall-s stop "
        "growing, then paced at %s deliveries/s offered (at most %d in flight per room) until two "
        "offers in a row are missed (delivered below 95 %% or p99 above %.0f ms)\n",
        opt.leanThreads, opt.saturateSeconds, opt.saturateSeconds / 4, text(opt.saturate).c_str(),
        text(opt.saturateRates).c_str(), opt.saturateCap, opt.saturateP99Ms);
    std::vector<std::vector<Saturation>> closed(sides.size()), paced(sides.size());
    for (int run = 0; run < opt.runs; ++run) {
      for (std::size_t k = 0; k < sides.size(); ++k) {
        std::size_t s = (k + static_cast<std::size_t>(run)) % sides.size();
        std::uint16_t port = FreePort();
        auto both = RunSaturation(sides[s].name, sides[s].argv(port), port, opt);
        closed[s].push_back(std::move(both.first));
        paced[s].push_back(std::move(both.second));
      }
    }
    std::vector<std::string> names;
    for (const auto& side : sides) names.push_back(side.name);
    const bool haveBefore = !opt.before.empty();
    auto best = [](const Saturation& r) { return r.Best(); };
    auto met = [](const Saturation& r) { return r.At(r.met); };
    if (!opt.saturate.empty()) {
      std::printf("\n-- saturation, closed loop: the best step\n");
      ReportSaturation("closed-loop best", closed, best, names, haveBefore, opt);
    }
    if (!opt.saturateRates.empty()) {
      std::printf(
          "\n-- saturation, paced: the highest offer met (within 5 %%, p99 at most %.0f ms)\n",
          opt.saturateP99Ms);
      ReportSaturation("paced offer met", paced, met, names, haveBefore, opt);
    }
  }
  return 0;
}
