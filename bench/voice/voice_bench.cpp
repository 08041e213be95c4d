// Voice relay benchmark (an executable, not a test).
//
// pawnstride-server runs as a child process on 127.0.0.1; R rooms of four
// clients (a room client and a voice client each) log in to the voice
// service with the room service's tokens and join their room's channel.
// Then, for --seconds, every client sends one 20 ms frame every 20 ms
// (80 bytes, about a speaking voice at 32 kbit/s), which the service relays
// to the three others. Beside it, on a fresh server with the same rooms,
// every client sends one remote call to the others every 20 ms: the room
// service's fan-out at the same message rate.
//
// Reported for each: messages sent and delivered, server CPU (user + system
// of all its threads, from /proc/PID/stat) per delivered message, and the
// p50/p99 latency from the send to the receiver's callback. The clients
// run in this process on four threads (each servicing a quarter of the
// members) beside four socket threads; their own queueing is in the
// latency for both loads alike.
//
// Usage: bench_voice_relay [--rooms 250] [--seconds 5] [--server PATH]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_process.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/room_client.h"
#include "platform/net/voice_client.h"
#include "platform/net/voice_names.h"
#include "platform/net/ws_transport.h"

namespace {

using namespace ps::bench;

struct Options {
  int rooms = 250;
  double seconds = 5;
  std::string server = PAWNSTRIDE_SERVER_EXE;
};

struct Result {
  std::string name;
  long long sent = 0, delivered = 0;
  double cpuSeconds = 0, wallSeconds = 0, p50us = 0, p99us = 0;
  bool ok = false;
};

// One member: its room client and, for the voice load, its voice client.
struct Member : ps::net::RoomCallbacks, ps::net::VoiceListener {
  std::unique_ptr<ps::net::RoomClient> room;
  std::unique_ptr<ps::net::VoiceClient> voice;
  std::string account, channel, loginToken, joinToken;
  std::vector<std::int64_t>* latencies = nullptr;
  long long* delivered = nullptr;

  void OnVoiceToken(const std::string& action, const std::string&, const std::string& ch,
                    const std::string& token) override {
    channel = ch;
    (action == ps::net::kVoiceLogin ? loginToken : joinToken) = token;
  }
  void OnAudioFrame(const std::string&, const std::string&, std::int64_t,
                    const std::vector<std::uint8_t>& bytes) override {
    if (bytes.size() < 8) return;
    std::int64_t sent = 0;
    std::memcpy(&sent, bytes.data(), 8);
    latencies->push_back(NowNs() - sent);
    ++*delivered;
  }
};

class Load {
 public:
  Load(int rooms, std::uint16_t port, bool voice) : voice_(voice) {
    for (int i = 0; i < 4; ++i) ios_.push_back(std::make_shared<ps::net::WsClientIo>());
    roomEp_.port = voiceEp_.port = port;
    roomEp_.path = "/room";
    voiceEp_.path = "/voice";
    for (int i = 0; i < rooms * 4; ++i) {
      auto m = std::make_unique<Member>();
      m->room = std::make_unique<ps::net::RoomClient>(Factory(roomEp_, static_cast<std::size_t>(i)),
                                                      clock_, log_);
      m->room->AddCallbackTarget(m.get());
      m->room->SetNickName("p" + std::to_string(i));
      m->latencies = &latencies;
      m->delivered = &delivered;
      Member* member = m.get();
      m->room->SetRpcHandler("Relay", [member](const ps::net::RpcCall& call) {
        const auto* text = std::get_if<std::string>(&call.args);
        if (!text) return;
        member->latencies->push_back(NowNs() - std::stoll(*text));
        ++*member->delivered;
      });
      if (voice_)
        m->voice = std::make_unique<ps::net::VoiceClient>(
            *m, Factory(voiceEp_, static_cast<std::size_t>(i)), clock_, log_);
      members_.push_back(std::move(m));
    }
  }

  bool Setup() {
    for (auto& m : members_) m->room->Connect("bench", "1");
    if (!PumpUntil([](Member& m) { return m.room->IsConnectedAndReady(); })) return false;
    ps::net::RoomOptions options;
    options.maxPlayers = 4;
    for (std::size_t i = 0; i < members_.size(); ++i)
      members_[i]->room->JoinOrCreateRoom("room_" + std::to_string(i / 4), options);
    if (!PumpUntil([](Member& m) { return m.room->InRoom() && m.room->PlayerList().size() == 4; }))
      return false;
    if (!voice_) return true;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      members_[i]->account = "acct" + std::to_string(i);
      members_[i]->room->RequestVoiceToken(ps::net::kVoiceLogin, members_[i]->account);
    }
    if (!PumpUntil([](Member& m) { return !m.loginToken.empty(); })) return false;
    for (auto& m : members_) m->voice->Login("bench", "1", m->account, m->account, m->loginToken);
    if (!PumpUntil(
            [](Member& m) { return m.voice->loginState() == ps::net::VoiceLoginState::LoggedIn; }))
      return false;
    for (auto& m : members_) m->room->RequestVoiceToken(ps::net::kVoiceJoin, m->account);
    if (!PumpUntil([](Member& m) { return !m.joinToken.empty(); })) return false;
    for (auto& m : members_) m->voice->Join(m->joinToken, true);
    return PumpUntil([](Member& m) {
      auto it = m.voice->channels().find(m.channel);
      return it != m.voice->channels().end() && it->second.participants.size() == 4;
    });
  }

  // Every member sends one message every 20 ms for `seconds`, staggered.
  // Members are split over kThreads threads (member i on thread i % 4, the
  // one using its socket thread), each with its own counters, so the client
  // side keeps the offered rate.
  void Run(double seconds) {
    struct Part {
      std::vector<std::int64_t> latencies;
      long long delivered = 0, sent = 0;
    };
    std::vector<Part> parts(kThreads);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      members_[i]->latencies = &parts[i % kThreads].latencies;
      members_[i]->delivered = &parts[i % kThreads].delivered;
    }
    running_ = true;
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([this, t, t0, seconds, &parts] {
        Part& part = parts[t];
        std::vector<Member*> mine;
        for (std::size_t i = t; i < members_.size(); i += kThreads)
          mine.push_back(members_[i].get());
        const std::int64_t periodNs = 20'000'000;
        const std::size_t n = mine.size();
        std::vector<std::uint8_t> frame(80, 0x55);
        long long due = 0;
        unsigned turn = 0;
        auto service = [&] {
          const bool rooms = !voice_ || (turn++ % 64) == 0;
          for (Member* m : mine) {
            if (rooms) m->room->Service();
            if (m->voice) m->voice->Service();
          }
        };
        while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
          const auto elapsed =
              std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0);
          const long long want = elapsed.count() * static_cast<long long>(n) / periodNs;
          for (; due < want; ++due) {
            Member& m = *mine[static_cast<std::size_t>(due) % n];
            const std::int64_t now = NowNs();
            if (voice_) {
              std::memcpy(frame.data(), &now, 8);
              m.voice->SendAudio(m.channel, frame);
            } else {
              m.room->Rpc("Relay", ps::net::RpcTarget::Others, std::to_string(now));
            }
            ++part.sent;
          }
          service();
        }
        // The last deliveries to this thread's members.
        const auto drain = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < drain) service();
      });
    }
    for (auto& th : threads) th.join();
    for (auto& p : parts) {
      sent += p.sent;
      delivered += p.delivered;
      latencies.insert(latencies.end(), p.latencies.begin(), p.latencies.end());
    }
  }

  std::vector<std::int64_t> latencies;
  long long delivered = 0, sent = 0;

 private:
  // Member i uses socket thread i % 4, the same as its servicing thread.
  ps::net::TransportFactory Factory(const ps::net::WsEndpoint& ep, std::size_t member) {
    auto io = ios_[member % ios_.size()];
    return [ep, io] { return ps::net::MakeWebSocketTransport(ep, io); };
  }
  // During the voice load the room clients only keep their connection: they
  // are serviced every 64th turn, so the client side spends its time on the
  // voice clients.
  void ServiceAll() {
    const bool rooms = !voice_ || running_ == false || (turn_++ % 64) == 0;
    for (auto& m : members_) {
      if (rooms) m->room->Service();
      if (m->voice) m->voice->Service();
    }
  }
  bool PumpUntil(const std::function<bool(Member&)>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (std::all_of(members_.begin(), members_.end(), [&](auto& m) { return done(*m); }))
        return true;
      if (Clock::now() > deadline) return false;
      ServiceAll();
    }
  }

  static constexpr std::size_t kThreads = 4;
  bool voice_;
  bool running_ = false;
  unsigned turn_ = 0;
  ps::RealClock clock_;
  ps::Log log_;
  std::vector<std::shared_ptr<ps::net::WsClientIo>> ios_;
  ps::net::WsEndpoint roomEp_, voiceEp_;
  std::vector<std::unique_ptr<Member>> members_;
};

Result RunOne(const Options& opt, bool voice) {
  Result r;
  r.name = voice ? "voice relay (20 ms frames)" : "room calls (same rate)";
  const std::uint16_t port = FreePort();
  Child child;
  const std::vector<std::string> argv = {opt.server,
                                         "--listen",
                                         "127.0.0.1:" + std::to_string(port),
                                         "--frames-per-second",
                                         "1000000",
                                         "--frame-burst",
                                         "1000000",
                                         "--max-connections",
                                         "100000",
                                         "--max-connections-per-address",
                                         "100000",
                                         "--max-rooms-per-address",
                                         "100000",
                                         "--bytes-per-second",
                                         "1000000000",
                                         "--byte-burst",
                                         "1000000000",
                                         "--keepalive-timeout-ms",
                                         "60000"};
  if (!Spawn(child, argv) || !WaitForPort(port, std::chrono::seconds(10))) {
    std::cerr << r.name << ": the server did not start\n";
    return r;
  }
  Load load(opt.rooms, port, voice);
  if (!load.Setup()) {
    std::cerr << r.name << ": rooms and channels not set up\n";
    return r;
  }
  const double cpu0 = ProcessCpuSeconds(child.pid);
  const auto t0 = Clock::now();
  load.Run(opt.seconds);
  r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpuSeconds = ProcessCpuSeconds(child.pid) - cpu0;
  r.sent = load.sent;
  r.delivered = load.delivered;
  r.p50us = Percentile(load.latencies, 0.50);
  r.p99us = Percentile(load.latencies, 0.99);
  r.ok = load.delivered >= load.sent * 3 * 99 / 100;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--rooms") opt.rooms = std::stoi(v);
    if (k == "--seconds") opt.seconds = std::stod(v);
    if (k == "--server") opt.server = v;
  }
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  signal(SIGPIPE, SIG_IGN);

  std::printf("%d rooms of four, one message per member every 20 ms for %.1f s\n", opt.rooms,
              opt.seconds);
  std::vector<Result> results = {RunOne(opt, true), RunOne(opt, false)};
  std::printf("%-28s %10s %11s %8s %14s %9s %9s\n", "load", "sent", "delivered", "all",
              "server us/dlv", "p50 us", "p99 us");
  for (const Result& r : results) {
    const double perDelivery =
        r.delivered > 0 ? r.cpuSeconds * 1e6 / static_cast<double>(r.delivered) : 0;
    std::printf("%-28s %10lld %11lld %8s %14.2f %9.0f %9.0f\n", r.name.c_str(), r.sent, r.delivered,
                r.ok ? "yes" : "NO", perDelivery, r.p50us, r.p99us);
  }
  const Result &v = results[0], &c = results[1];
  if (v.delivered > 0 && c.delivered > 0 && c.cpuSeconds > 0 && c.p99us > 0) {
    std::printf("voice / calls: server CPU per delivery x%.2f, p99 x%.2f\n",
                (v.cpuSeconds / static_cast<double>(v.delivered)) /
                    (c.cpuSeconds / static_cast<double>(c.delivered)),
                v.p99us / c.p99us);
  }
  return v.ok && c.ok ? 0 : 1;
}
