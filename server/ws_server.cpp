#include "server/ws_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/codec.h"
#include "server/ws_framing.h"
#include "server/ws_upgrade.h"

namespace rt {

namespace {

class Loop;
class Connection;

// Frames well over the logic's limit are cut off by the socket layer; those
// just over it reach the logic, which answers with an error frame.
std::size_t HardFrameLimit(const Settings& s) {
  return s.maxFrameBytes + s.maxFrameBytes / 4 + 1024;
}

// At most this much is packed for one write, so one big backlog does not
// hold up the loop; the rest follows when the socket takes it.
constexpr std::size_t kPackBytes = 256 * 1024;
// One read's buffer; a read that fills it is followed by another.
constexpr std::size_t kReadBytes = 64 * 1024;
// Reads in a row from one socket before the others get their turn.
constexpr int kReadsPerTurn = 4;
// Bytes of frames one connection has handled per turn; the rest waits for
// its next turn, so one peer's burst of large frames does not hold up
// everyone else's small ones.
constexpr std::size_t kTurnBytes = 8 * 1024;
// Once the server has decided to close a connection, what it still reads
// only looks for the peer's close frame (nothing else is unmasked or
// handled), and at most this much of it (after a broken frame, when nothing
// can be parsed, this much is read and dropped): past that it reads no
// more, and the close timeout ends the connection.
constexpr std::size_t kClosingReadBytes = 256 * 1024;
// Each queued frame costs its bytes and this much bookkeeping, so that a
// flood of empty frames is bounded like one of big ones.
constexpr std::size_t kQueuedOverhead = 96;
// Descriptors kept free for the process itself beyond those open at start.
constexpr int kSpareDescriptors = 32;
// Refused connections are logged at most once per interval.
constexpr ps::Micros kRefusalLogInterval = 10'000'000;
// After running out of descriptors, accepting pauses this long.
constexpr ps::Micros kAcceptPause = 50'000;
// Upgrade and close deadlines are checked this often.
constexpr ps::Micros kDeadlineCheck = 25'000;
// After the stop, goodbyes get this long to leave.
constexpr ps::Micros kStopGrace = 1'000'000;
// Text frames from this size on are decoded before the logic is taken.
constexpr std::size_t kDecodeAlone = 1024;
// Connections accepted per wakeup of the listening socket.
constexpr int kAcceptsPerTurn = 64;
constexpr int kMaxIoThreads = 8;
// The loops' load is measured over windows this long.
constexpr ps::Micros kLoadWindow = 20'000;
// After the active loops change, the moves and the backlog they leave
// are not the load: this long is not measured.
constexpr ps::Micros kSettle = 60'000;
// After going back to one loop, every gathered connection moves to it and
// its first windows measure the moves: not the load either.
constexpr ps::Micros kSettleOnOne = 400'000;

// epoll tags other than connections (which are tagged by their address).
constexpr std::uint64_t kWakeTag = 1;
constexpr std::uint64_t kListenTag = 2;
constexpr std::uint64_t kSignalTag = 3;

// A close code a peer may send (RFC 6455 7.4): the defined ones that are
// not reserved for local use, and the ranges for libraries and apps.
bool IsValidCloseCode(std::uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  if (code >= 1000 && code <= 1003) return true;
  return code >= 1007 && code <= 1014;
}

Frame CloseBody(std::uint16_t closeCode) {
  std::string body(2, '\0');
  body[0] = static_cast<char>(closeCode >> 8);
  body[1] = static_cast<char>(closeCode & 0xFF);
  return std::make_shared<const std::string>(std::move(body));
}

// A loop's share of the logic's lock: the loop holds its own for the
// logic's local path (Server::TryLocally), and a loop running the rest of
// the logic holds every loop's, in the loops' order. Held for a handful of
// microseconds at a time, so a waiter spins a little before it sleeps.
class LogicLock {
 public:
  LogicLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~LogicLock() {
    pthread_mutex_destroy(&mutex_);
  }
  LogicLock(const LogicLock&) = delete;
  LogicLock& operator=(const LogicLock&) = delete;
  void lock() {
    pthread_mutex_lock(&mutex_);
  }
  void unlock() {
    pthread_mutex_unlock(&mutex_);
  }

 private:
  pthread_mutex_t mutex_;
};

}  // namespace

struct WsServer::Impl {
  Impl(Server& c, ps::Clock& k, ps::Log& l);
  ~Impl();

  Server& core;
  ps::Clock& clock;
  ps::Log& log;
  const Settings& settings;

  // The loop running the logic (holding every loop's LogicLock), so that a
  // frame the logic sends to a connection of the same loop needs no
  // hand-over.
  Loop* inLogic = nullptr;
  std::vector<std::unique_ptr<Loop>> loops;

  int listenFd = -1;
  int signalFd = -1;
  // Held so that, out of descriptors, one can still be freed to accept a
  // connection and close it at once rather than leave it in the backlog.
  int spareFd = -1;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> stopping{false};
  std::atomic<ps::Micros> stopDeadline{0};

  // Admission, shared by the loops: every accepted socket until its
  // descriptor is closed, before and after the upgrade, closing ones too;
  // never more than connectionCap.
  std::mutex admitMutex;
  std::atomic<int> sessions{0};
  int connectionCap = 0;
  std::unordered_map<std::string, int> perAddress;
  ps::Micros refusalLoggedAt = 0;
  long long refusedSinceLog = 0;
  bool refusalLogged = false;

  // The first loop's duties.
  ps::Micros nextTick = 0;
  ps::Micros acceptPausedUntil = 0;
  bool acceptPaused = false;

  // Loops serving groups: changed by the first loop with the logic held,
  // so the logic's gathering sees one value; every change bumps `epoch`,
  // and each loop then moves away the connections no longer its own.
  std::atomic<int> active{1};
  std::atomic<int> pinned{0};
  std::atomic<unsigned> epoch{0};
  LoopScaler scaler;
  ps::Micros lastLoadCheck = 0;
  ps::Micros settledAt = 0;
  std::vector<std::int64_t> lastCpu;  // each loop's CPU time at the last check, ns

  // The loop that serves `group` now. While fewer than all serve groups,
  // they are the loops after the first, which carries everything outside
  // rooms (upgrades, lobbies, refusals).
  Loop* LoopFor(std::uint64_t group) const {
    auto n = static_cast<std::uint64_t>(active.load(std::memory_order_relaxed));
    return loops[static_cast<std::size_t>((1 + group % n) % loops.size())].get();
  }

  void SessionGone(const std::string& address);
  void AcceptAll(Loop& loop);
  void Admit(Loop& loop, int fd, std::string address);
  void Refused(const char* why);
  void OutOfDescriptors(Loop& loop);
  // The first loop, once per pass: ticks, the accept pause, the stop, the
  // loops' load.
  void Duties(Loop& loop);
  void Scale(Loop& loop);
  // `load`: the loops' busy shares' sum (-1: pinned); `run`: the rooms'
  // loops' longest mean run, us.
  void SetActive(Loop& loop, int n, double load, ps::Micros run = 0);
  void DoStop(Loop& loop);
};

namespace {

// One io loop: its epoll set, its connections, and what other loops hand
// it (connections that move here, connections with frames to flush).
class Loop : public LocalPeers {
 public:
  Loop(WsServer::Impl& server, int index);
  ~Loop() override;
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  void Run();
  // Any thread.
  void Adopt(std::shared_ptr<Connection> c);
  void FlushSoon(std::shared_ptr<Connection> c);
  void Wake();

  // This loop's thread only. Hold takes the whole logic (every loop's
  // lock) until Release; the local path takes `local` alone, never while
  // holding.
  void Hold();
  void Release();
  bool holding() const { return holding_; }
  bool Serves(const Peer& peer) const override;
  void SendLocal(Peer& peer, const Frame& frame) override;
  bool Watch(int fd, std::uint64_t tag, std::uint32_t events);
  void Unwatch(int fd);
  void Keep(std::shared_ptr<Connection> c);
  void Forget(Connection* c);
  // CPU time of this loop's thread so far, ns (0 before it runs).
  std::int64_t CpuNanos() const;
  // Any thread: how long this loop's runs lasted on average since the last
  // call (see runMicros_); a run still going counts with its length so far.
  ps::Micros TakeMeanRun();

  WsServer::Impl& server;
  const int index;
  LogicLock local;
  int epfd = -1;
  ps::Micros now = 0;  // when the current pass began
  std::vector<std::uint8_t> readScratch = std::vector<std::uint8_t>(kReadBytes);
  std::vector<std::uint8_t> writeScratch;
  std::vector<std::shared_ptr<Connection>> dirty;   // frames queued by this thread
  std::vector<std::shared_ptr<Connection>> resume;  // frames left for the next turn
  std::vector<std::shared_ptr<Connection>> timed;   // upgrade or close deadlines
  ps::Micros nextCheck = 0;
  std::atomic<int> connectionCount{0};
  // Wakeups of gathered connections and of the others since the last load
  // check: the share of the first loop's time that more loops could take
  // (the others, upgrades, lobbies and keep-alive, stay on it).
  long long gatheredWork = 0;
  long long otherWork = 0;

 private:
  void DrainInbox();
  void Rehome();
  void FlushDirty();
  void CheckDeadlines();
  int Timeout() const;

  int wakeFd_ = -1;
  bool holding_ = false;
  // A run: the passes from a wakeup until the loop has nothing left to do
  // (a pass that ends short of a full batch, with nothing to resume). A
  // loop that keeps up has short runs, however busy; one that falls behind
  // has runs as long as the backlog. Measured on the loops after the first
  // (the rooms' loops while one serves them), on the wall clock, never the
  // logic's: the passes' time since the first loop last took it, and the
  // runs ended since.
  ps::RealClock wall_;
  std::atomic<ps::Micros> runMicros_{0};
  std::atomic<std::int64_t> runsEnded_{0};
  std::atomic<bool> hasCpuClock_{false};
  clockid_t cpuClock_{};
  unsigned seenEpoch_ = 0;
  std::unordered_map<Connection*, std::shared_ptr<Connection>> conns_;
  std::vector<std::shared_ptr<Connection>> graveyard_;  // torn down this pass
  std::vector<std::shared_ptr<Connection>> flushing_, resuming_;

  std::mutex inboxMutex_;
  std::vector<std::shared_ptr<Connection>> adopted_, flushSoon_;
  bool woken_ = false;
  std::vector<std::shared_ptr<Connection>> adopting_, flushingSoon_;
};

// One connection. It reads its upgrade request, answers it, then speaks
// WebSocket: frames are parsed where a read put them (the loop's buffer,
// or the connection's own for an incomplete tail; the logic sees a view
// into it), and outgoing frames wait as shared pointers until the loop's
// flush packs them into one write.
//
// Thread: the socket side (reading, writing, deadlines) runs on the loop
// that owns the connection; Send/Close/Gather come from the logic, on
// whichever loop runs it, and touch only the outgoing queue, under the
// connection's own lock; so does the logic's local path, on the owning
// loop. Only the owning loop moves a connection. Lock order: the logic
// (one loop's share or all of them), then a connection's, then a loop's
// inbox.
class Connection : public Peer, public std::enable_shared_from_this<Connection> {
 public:
  Connection(WsServer::Impl& server, int fd, std::string address, Loop& owner, ps::Micros now)
      : owner_(&owner),
        server_(server),
        fd_(fd),
        address_(std::move(address)),
        loop_(&owner),
        upgradeDeadline_(now + server.settings.upgradeTimeout) {}
  ~Connection() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void Send(const Frame& frame) override { Queue(frame, wsframe::kText, server_.inLogic); }
  // The local path's send, from `here`, which owns the connection.
  void SendFrom(const Frame& frame, Loop& here) { Queue(frame, wsframe::kText, &here); }
  bool OwnedBy(const Loop& loop) const { return owner_.load(std::memory_order_acquire) == &loop; }

  void Close() override {
    id_ = 0;
    closeDecided_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(qm_);
    if (closing_) return;
    QueueLocked(CloseBody(wsframe::kCloseNormal), wsframe::kClose, server_.inLogic);
    closing_ = true;
  }

  void Gather(std::uint64_t group) override {
    if (server_.loops.size() < 2) return;
    std::lock_guard lock(qm_);
    gathered_.store(true, std::memory_order_relaxed);
    group_ = group;
    if (owner_ != server_.LoopFor(group)) MarkDirtyLocked(server_.inLogic);
  }

  // On the owning loop, after the active loops changed (or a turn that
  // kept it from moving ended): flushed soon, which moves it if its group
  // is served elsewhere now.
  void Rehome(Loop& here) {
    std::lock_guard lock(qm_);
    if (gathered_ && !closing_ && owner_ == &here && server_.LoopFor(group_) != &here) {
      MarkDirtyLocked(&here);
    }
  }

  // On the owning loop, once it has the connection (at accept or after a move).
  void Attach(Loop& here) {
    auto self = shared_from_this();
    here.Keep(self);
    if (!here.Watch(fd_, reinterpret_cast<std::uintptr_t>(this),
                    EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET)) {
      return Teardown();
    }
    if (upgrading_) {
      listed_ = true;
      here.timed.push_back(self);
      return;
    }
    // Flushed in the pass's order: after frames other loops queued for
    // this one's connections before the move.
    waitingWrite_ = false;
    here.dirty.push_back(std::move(self));
  }

  void OnEvent(std::uint32_t events) {
    if (fd_ < 0) return;
    ++(gathered_.load(std::memory_order_relaxed) ? loop_->gatheredWork : loop_->otherWork);
    if ((events & EPOLLOUT) && waitingWrite_) {
      waitingWrite_ = false;
      Flush(*loop_);
      if (fd_ < 0) return;
    }
    if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) return;
    if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) peerEnded_ = true;
    if (upgrading_) return ReadRequest();
    Read();
  }

  // The next turn after one that used up its bytes: the frames kept so far
  // first, then reading again.
  void Resume() {
    yielded_ = false;
    if (fd_ < 0 || stopReading_) return;
    now_ = loop_->now;
    turnBytes_ = 0;
    Consume(nullptr, 0);
    if (fd_ < 0 || stopReading_ || yielded_) return;
    Read();
    if (fd_ >= 0 && !yielded_) Rehome(*loop_);
  }

  // The loop's flush: writes what is queued, as far as the socket takes
  // it. A connection the logic gathered elsewhere is handed to that loop
  // instead, which sends for it.
  void Flush(Loop& here) {
    bool dropSlow = false;
    bool listClose = false;
    Loop* gather = nullptr;
    {
      std::lock_guard lock(qm_);
      if (owner_ != &here) return;  // moved; the new loop flushes it
      dirty_ = false;
      if (slow_ && !slowHandled_) dropSlow = slowHandled_ = true;
      listClose = closeDeadline_ != 0 && !listed_;
      if (!closing_ && gathered_) {
        Loop* target = server_.LoopFor(group_);
        if (target != &here) gather = target;
      }
    }
    if (fd_ < 0) return;
    if (listClose) {
      listed_ = true;
      here.timed.push_back(shared_from_this());
    }
    if (dropSlow) return DropSlow();
    // Gathered elsewhere: the new loop sends what is queued, after what
    // that loop already had for the others of the group.
    if (gather && !yielded_ && !upgrading_) return MoveTo(*gather);
    if (waitingWrite_ || writeFailed_) return;
    auto& scratch = here.writeScratch;
    // Whether our close frame is among what has been packed. Read with the
    // packing, so that a close another thread queues after it waits for
    // its own flush instead of being taken as sent.
    bool closeQueued = false;
    for (;;) {
      const std::uint8_t* data = nullptr;
      std::size_t size = 0;
      bool fromUnsent = unsentAt_ < unsent_.size();
      // The queue was empty once this pack was taken: what comes after it
      // marks the connection dirty again, for a flush of its own.
      bool drained = false;
      if (fromUnsent) {
        data = unsent_.data() + unsentAt_;
        size = unsent_.size() - unsentAt_;
      } else {
        std::lock_guard lock(qm_);
        closeQueued = closeQueued_;
        if (next_ == queue_.size()) break;
        Pack(scratch);
        drained = queue_.empty();
        data = scratch.data();
        size = scratch.size();
      }
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          // The read side reports the loss.
          std::lock_guard lock(qm_);
          writeFailed_ = true;
          queue_.clear();
          next_ = 0;
          std::vector<std::uint8_t>().swap(unsent_);
          unsentAt_ = 0;
          unsentBytes_ = 0;
          return;
        }
        n = 0;
      }
      auto sent = static_cast<std::size_t>(n);
      if (fromUnsent) {
        unsentAt_ += sent;
        if (unsentAt_ == unsent_.size()) {
          std::vector<std::uint8_t>().swap(unsent_);
          unsentAt_ = 0;
        }
      } else if (sent < size) {
        unsent_.assign(data + sent, data + size);
        unsentAt_ = 0;
      }
      unsentBytes_.store(unsent_.size() - unsentAt_, std::memory_order_relaxed);
      if (unsentAt_ < unsent_.size()) {
        waitingWrite_ = true;  // the socket's next edge (EPOLLOUT) goes on
        return;
      }
      if (drained) break;
    }
    if (closeQueued && !closeSent_) {
      closeSent_ = true;
      if (peerClosed_) return Teardown();
      if (failed_) {
        // The rest of the stream cannot be parsed: say we are done and read
        // to its end, so that the close frame is not lost to a reset.
        ::shutdown(fd_, SHUT_WR);
        draining_ = true;
        stopReading_ = false;
        Read();
      }
    }
  }

  // Upgrade and close deadlines; false once the connection needs no more checks.
  bool CheckDeadline(ps::Micros now) {
    if (fd_ < 0) return false;
    if (upgrading_) {
      if (now < upgradeDeadline_) return true;
      Teardown();
      return false;
    }
    ps::Micros deadline = 0;
    {
      std::lock_guard lock(qm_);
      deadline = closeDeadline_;
    }
    if (deadline == 0) {
      listed_ = false;
      return false;
    }
    if (now < deadline) return true;
    // Out of time: drop what is unsent, in the kernel too.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Teardown();
    return false;
  }

  int fd() const { return fd_; }

 private:
  struct Outgoing {
    Frame body;
    std::uint8_t opcode = wsframe::kText;
  };

  void Queue(const Frame& frame, std::uint8_t opcode, Loop* here) {
    std::lock_guard lock(qm_);
    QueueLocked(frame, opcode, here);
  }

  // `here`: the loop of the calling thread (null: not known).
  void QueueLocked(const Frame& frame, std::uint8_t opcode, Loop* here) {
    if (closing_ || slow_ || writeFailed_ || torn_) return;
    queuedBytes_ += frame->size() + kQueuedOverhead;
    if (queuedBytes_ + unsentBytes_.load(std::memory_order_relaxed) >
        server_.settings.maxQueuedBytes) {
      // Dropped by the owning loop's flush, not from inside the logic's
      // call: it may be iterating its members.
      slow_ = true;
      MarkDirtyLocked(here);
      return;
    }
    if (opcode == wsframe::kClose) {
      closeQueued_ = true;
      // From the moment a close is decided, the connection has
      // closeTimeout to end, whether or not the peer reads or answers.
      if (closeDeadline_ == 0) closeDeadline_ = server_.clock.Now() + server_.settings.closeTimeout;
    }
    if (opcode == wsframe::kPong) pongQueued_ = true;
    queue_.push_back(Outgoing{frame, opcode});
    MarkDirtyLocked(here);
  }

  void MarkDirtyLocked(Loop* here) {
    if (dirty_) return;
    dirty_ = true;
    if (here == owner_) {
      here->dirty.push_back(shared_from_this());
    } else {
      owner_.load()->FlushSoon(shared_from_this());
    }
  }

  // Packs queued frames, heads and bodies, into `out` for one write.
  // Under qm_.
  void Pack(std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint8_t head[wsframe::kMaxHeadBytes];
    while (next_ < queue_.size()) {
      Outgoing& o = queue_[next_];
      const std::string& body = *o.body;
      if (!out.empty() && out.size() + body.size() > kPackBytes) break;
      std::size_t h = wsframe::WriteServerHead(o.opcode, body.size(), head);
      out.insert(out.end(), head, head + h);
      out.insert(out.end(), body.begin(), body.end());
      queuedBytes_ -= body.size() + kQueuedOverhead;
      if (o.opcode == wsframe::kPong) pongQueued_ = false;
      o.body.reset();
      ++next_;
    }
    if (next_ == queue_.size()) {
      queue_.clear();
      next_ = 0;
    } else if (next_ > queue_.size() / 2) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(next_));
      next_ = 0;
    }
  }

  // To the loop that serves the connection's group: off this epoll set,
  // onto that one, with everything it holds.
  void MoveTo(Loop& target) {
    auto self = shared_from_this();
    Loop& from = *loop_;
    from.Unwatch(fd_);
    from.Forget(this);
    if (listed_) {
      // The new loop lists it again if it still has a deadline.
      auto& timed = from.timed;
      timed.erase(std::remove(timed.begin(), timed.end(), self), timed.end());
      listed_ = false;
    }
    loop_ = &target;
    {
      std::lock_guard lock(qm_);
      owner_ = &target;
    }
    target.Adopt(std::move(self));
  }

  // Before the upgrade: the request head, at most maxUpgradeBytes of it.
  void ReadRequest() {
    const std::size_t limit = server_.settings.maxUpgradeBytes;
    for (;;) {
      if (request_.size() >= limit) return Teardown();  // a head past its limit
      std::size_t room = std::min(limit - request_.size(), kReadBytes);
      auto& buf = loop_->readScratch;
      ssize_t n = ::recv(fd_, buf.data(), room, 0);
      if (n == 0) return Teardown();
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return Teardown();
      }
      std::size_t from = request_.size() >= 3 ? request_.size() - 3 : 0;
      request_.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
      auto end = request_.find("\r\n\r\n", from);
      if (end != std::string::npos) return OnRequest(end + 4);
      if (static_cast<std::size_t>(n) < room) return;
    }
  }

  void OnRequest(std::size_t headBytes) {
    wsupgrade::Answer answer = wsupgrade::Read(std::string_view(request_).substr(0, headBytes));
    if (answer.outcome == wsupgrade::Outcome::Malformed) return Teardown();
    if (answer.outcome == wsupgrade::Outcome::Refused) {
      server_.log.Warning("ws server: refused a request for " + ps::net::LogQuote(answer.target) +
                          (answer.body ? " with a body" : ""));
      (void)::send(fd_, answer.response.data(), answer.response.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
      return Teardown();
    }
    if (server_.stopping) return Teardown();
    // The bytes the client sent right behind its request are its first frames.
    std::string early = request_.substr(headBytes);
    std::string().swap(request_);
    upgrading_ = false;
    kind_ = answer.service;
    ssize_t n = ::send(fd_, answer.response.data(), answer.response.size(), MSG_NOSIGNAL);
    std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (sent < answer.response.size()) {
      unsent_.assign(answer.response.begin() + static_cast<std::ptrdiff_t>(sent),
                     answer.response.end());
      unsentBytes_ = unsent_.size();
      waitingWrite_ = true;
    }
    now_ = loop_->now;
    // Refused (server full): still read, for the peer's answer to our close.
    loop_->Hold();
    id_ = server_.core.Open(shared_from_this(), kind_, now_, address_);
    if (!early.empty()) {
      turnBytes_ = 0;
      Consume(reinterpret_cast<std::uint8_t*>(early.data()), early.size());
      if (fd_ < 0 || stopReading_ || yielded_) return;
    }
    // More may have come behind the head than it read.
    Read();
  }

  void Read() {
    if (fd_ < 0 || (stopReading_ && !draining_) || yielded_) return;
    auto& buf = loop_->readScratch;
    now_ = loop_->now;
    turnBytes_ = 0;
    for (int turn = 0;; ++turn) {
      if (turn == kReadsPerTurn) {
        // Others get their turn; this one goes on after them.
        loop_->resume.push_back(shared_from_this());
        yielded_ = true;
        return;
      }
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
      if (n == 0) return Lost();
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return Lost();
      }
      if (!closingRead_ && (draining_ || closeDecided_.load(std::memory_order_relaxed)))
        closingRead_ = true;
      if (closingRead_) {
        closingBytes_ += static_cast<std::size_t>(n);
        if (closingBytes_ > kClosingReadBytes) {
          // Whatever it sends now stays in the kernel until the socket goes.
          stopReading_ = true;
          draining_ = false;
          std::vector<std::uint8_t>().swap(pending_);
          return;
        }
      }
      if (!draining_) Consume(buf.data(), static_cast<std::size_t>(n));
      if (fd_ < 0 || (stopReading_ && !draining_) || yielded_) return;
      // A short read emptied the socket; a new edge comes with more bytes.
      // Unless the peer has ended its side: then read on to the end.
      if (static_cast<std::size_t>(n) < buf.size() && !peerEnded_) return;
    }
  }

  // Handles the whole frames in `data` (after any partial one kept from
  // before) and keeps the incomplete tail.
  void Consume(std::uint8_t* data, std::size_t size) {
    if (pending_.empty()) {
      std::size_t used = size == 0 ? 0 : Parse(data, size);
      if (used < size && !stopReading_) pending_.assign(data + used, data + size);
    } else {
      if (size > 0) pending_.insert(pending_.end(), data, data + size);
      std::size_t used = Parse(pending_.data(), pending_.size());
      if (stopReading_ || used == pending_.size()) {
        std::vector<std::uint8_t>().swap(pending_);
      } else {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
      }
    }
    if (yielded_ && fd_ >= 0) loop_->resume.push_back(shared_from_this());
  }

  // Returns the bytes used: every whole frame, up to where reading stopped.
  std::size_t Parse(std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    const std::size_t limit = HardFrameLimit(server_.settings);
    while (pos < size && !stopReading_ && fd_ >= 0) {
      if (turnBytes_ >= kTurnBytes) {
        yielded_ = true;
        break;
      }
      wsframe::Head head;
      auto status = wsframe::ReadClientHead(data + pos, size - pos, head);
      if (status == wsframe::HeadStatus::Incomplete) break;
      if (status == wsframe::HeadStatus::ProtocolError) {
        Fail(wsframe::kCloseProtocolError, "");
        break;
      }
      if (head.payloadBytes > limit - message_.size()) {
        Fail(wsframe::kCloseTooBig, ": frame over the hard limit; closed");
        break;
      }
      if (size - pos - head.headBytes < head.payloadBytes) break;
      std::uint8_t* body = data + pos + head.headBytes;
      auto length = static_cast<std::size_t>(head.payloadBytes);
      if (closingRead_ && head.opcode != wsframe::kClose) {
        pos += head.headBytes + length;  // skipped unread
        continue;
      }
      wsframe::Unmask(body, length, head.mask);
      pos += head.headBytes + length;
      turnBytes_ += head.headBytes + length;
      OnWsFrame(head, body, length);
    }
    return pos;
  }

  void OnWsFrame(const wsframe::Head& head, const std::uint8_t* body, std::size_t length) {
    const char* text = reinterpret_cast<const char*>(body);
    switch (head.opcode) {
      case wsframe::kText:
      case wsframe::kBinary:
        if (inMessage_) return Fail(wsframe::kCloseProtocolError, "");
        if (head.fin) return Deliver(std::string_view(text, length), head.opcode == wsframe::kText);
        inMessage_ = true;
        messageText_ = head.opcode == wsframe::kText;
        message_.assign(text, length);
        return;
      case wsframe::kContinuation:
        if (!inMessage_) return Fail(wsframe::kCloseProtocolError, "");
        message_.append(text, length);
        if (!head.fin) return;
        inMessage_ = false;
        Deliver(message_, messageText_);
        std::string().swap(message_);
        return;
      case wsframe::kPing: {
        // Rated like any frame, and at most one pong waits: a peer that
        // pings without reading gets no queue of answers.
        if (!ChargeControl(length)) return;
        std::lock_guard lock(qm_);
        if (pongQueued_) return;
        return QueueLocked(std::make_shared<const std::string>(text, length), wsframe::kPong,
                           loop_);
      }
      case wsframe::kPong:
        ChargeControl(length);
        return;
      case wsframe::kClose:
        return OnPeerClose(body, length);
      default:
        return Fail(wsframe::kCloseProtocolError, "");
    }
  }

  bool Closing() {
    std::lock_guard lock(qm_);
    return closing_;
  }

  bool ChargeControl(std::size_t length) {
    if (!loop_->holding()) {
      std::lock_guard lock(loop_->local);
      if (id_ == 0) return !Closing();
      if (server_.core.TryControlLocally(id_, length, now_)) return !Closing();
    }
    loop_->Hold();
    if (id_ == 0) return !Closing();
    return server_.core.OnControlFrame(id_, length, now_) && !Closing();
  }

  void Deliver(std::string_view text, bool isText) {
    if (isText && !loop_->holding()) {
      std::lock_guard lock(loop_->local);
      if (id_ == 0) return;  // closing: the peer's last words are not heard
      if (server_.core.TryLocally(id_, text, now_, *loop_)) return;
    }
    ps::net::RawRpc call;
    const Settings& limits = server_.settings;
    if (isText && text.size() >= kDecodeAlone &&
        !ps::net::ScanRpc(text, limits.maxMethodBytes, limits.maxRpcTextBytes, call)) {
      // Parsed without the logic, which other loops may want meanwhile.
      loop_->Release();
      ps::net::Decoded decoded = server_.core.DecodeFrame(text);
      loop_->Hold();
      if (id_ == 0) return;
      return server_.core.OnFrame(id_, text, now_, std::move(decoded));
    }
    loop_->Hold();
    if (id_ == 0) return;  // closing: the peer's last words are not heard
    if (isText) return server_.core.OnFrame(id_, text, now_);
    // Binary frames are not part of the protocol; the logic refuses what is
    // not a JSON object, and a binary frame is not one.
    std::string marked;
    marked.reserve(text.size() + 1);
    marked.push_back('\x01');
    marked.append(text);
    server_.core.OnFrame(id_, marked, now_);
  }

  void OnPeerClose(const std::uint8_t* body, std::size_t length) {
    stopReading_ = true;
    if (closeSent_) return Teardown();
    peerClosed_ = true;
    // With the logic held, nothing else queues on this connection meanwhile.
    loop_->Hold();
    {
      std::lock_guard lock(qm_);
      if (closeQueued_) return;  // ours answers it; Flush ends the connection
    }
    if (id_ != 0) {
      ConnId id = id_;
      id_ = 0;
      server_.core.OnClosed(id, now_);
    }
    // Echo the peer's code, as the close handshake asks, unless it is not
    // one a peer may send.
    Frame reply = CloseBody(wsframe::kCloseNormal);
    if (length == 1) {
      reply = CloseBody(wsframe::kCloseProtocolError);
    } else if (length >= 2) {
      auto code = static_cast<std::uint16_t>(body[0] << 8 | body[1]);
      reply = IsValidCloseCode(code) ? CloseBody(code) : CloseBody(wsframe::kCloseProtocolError);
    }
    bool queued = false;
    {
      std::lock_guard lock(qm_);
      closing_ = false;  // the reply still goes out
      QueueLocked(reply, wsframe::kClose, loop_);
      closing_ = true;
      queued = closeQueued_;
    }
    if (!queued) Teardown();
  }

  // A broken frame or one over the hard limit: the logic loses the
  // connection, the peer gets a close frame with the reason.
  void Fail(std::uint16_t closeCode, const std::string& logTail) {
    stopReading_ = true;
    failed_ = true;
    loop_->Hold();
    if (id_ != 0) {
      if (!logTail.empty()) {
        server_.log.Warning("ws server: connection " + std::to_string(id_) + logTail);
      }
      ConnId id = id_;
      id_ = 0;
      server_.core.OnClosed(id, now_);
    }
    bool queued = false;
    {
      std::lock_guard lock(qm_);
      bool wasClosing = closing_;
      closing_ = false;
      if (!wasClosing) QueueLocked(CloseBody(closeCode), wsframe::kClose, loop_);
      closing_ = true;
      queued = closeQueued_;
    }
    if (!queued) Teardown();
  }

  // The peer went away (end of stream or a socket error).
  void Lost() {
    loop_->Hold();
    if (id_ != 0) {
      ConnId id = id_;
      id_ = 0;
      server_.core.OnClosed(id, loop_->now);
    }
    Teardown();
  }

  void DropSlow() {
    loop_->Hold();
    server_.log.Warning("ws server: connection " + std::to_string(id_) +
                        ": reader too slow; closed");
    Lost();
  }

  // Closes the socket; the connection counts no more.
  void Teardown() {
    stopReading_ = true;
    if (fd_ < 0) return;
    {
      std::lock_guard lock(qm_);
      torn_ = true;
      queue_.clear();
      next_ = 0;
    }
    loop_->Unwatch(fd_);
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    loop_->Forget(this);
    server_.SessionGone(address_);
  }

 private:
  // Outgoing side (under qm_): frames from queue_[next_] on. First, so
  // that a relay to the connection finds it near the object's head.
  std::mutex qm_;
  // Written under qm_ by the owning loop only; read without it by the
  // local path, on a loop that checks whether it is the owner.
  std::atomic<Loop*> owner_;
  // The group the logic gathered it into: it lives on the loop serving it.
  // (`gathered_` is read without the lock too, for the load's accounts.)
  std::atomic<bool> gathered_{false};
  // The logic closed it (Close): read from then on only for a close frame.
  std::atomic<bool> closeDecided_{false};
  std::uint64_t group_ = 0;
  std::vector<Outgoing> queue_;
  std::size_t next_ = 0;
  std::size_t queuedBytes_ = 0;
  std::atomic<std::size_t> unsentBytes_{0};
  ps::Micros closeDeadline_ = 0;
  bool dirty_ = false;  // in a loop's list of connections to flush
  bool pongQueued_ = false;
  bool writeFailed_ = false;
  bool closing_ = false;      // no more frames are queued
  bool closeQueued_ = false;  // our close frame is in the queue
  bool slow_ = false;
  bool slowHandled_ = false;
  bool torn_ = false;

  WsServer::Impl& server_;
  int fd_ = -1;
  std::string address_;
  ServiceKind kind_ = ServiceKind::Room;
  Loop* loop_;  // the owner, as its own thread sees it

  // Logic side (under the logic lock).
  ConnId id_ = 0;

  // Socket side (the owning loop's thread).
  ps::Micros now_ = 0;  // when the bytes being handled were read
  bool upgrading_ = true;
  ps::Micros upgradeDeadline_ = 0;
  std::string request_;                // the upgrade request so far
  std::vector<std::uint8_t> pending_;  // the tail of a frame still arriving
  std::string message_;                // a fragmented message
  bool inMessage_ = false;
  bool messageText_ = true;
  std::vector<std::uint8_t> unsent_;  // the part of a packed write the socket did not take
  std::size_t unsentAt_ = 0;
  std::size_t turnBytes_ = 0;  // of frames handled in this turn
  bool yielded_ = false;       // frames wait for the next turn (Resume)
  bool waitingWrite_ = false;
  bool listed_ = false;  // in the loop's deadline list
  bool closeSent_ = false;
  bool peerClosed_ = false;
  bool peerEnded_ = false;  // the peer's side of the stream is done
  bool failed_ = false;
  bool draining_ = false;  // after a failure: bytes are read and dropped
  bool stopReading_ = false;
  bool closingRead_ = false;      // our close is decided: only a close frame is looked for
  std::size_t closingBytes_ = 0;  // read since then
};

Loop::Loop(WsServer::Impl& s, int i) : server(s), index(i) {
  epfd = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  Watch(wakeFd_, kWakeTag, EPOLLIN | EPOLLET);
}

Loop::~Loop() {
  // Before the descriptors: the connections close theirs.
  conns_.clear();
  graveyard_.clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (epfd >= 0) ::close(epfd);
}

bool Loop::Watch(int fd, std::uint64_t tag, std::uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  return ::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void Loop::Unwatch(int fd) {
  ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
}

void Loop::Keep(std::shared_ptr<Connection> c) {
  Connection* key = c.get();
  conns_[key] = std::move(c);
  connectionCount.store(static_cast<int>(conns_.size()), std::memory_order_relaxed);
}

ps::Micros Loop::TakeMeanRun() {
  ps::Micros micros = runMicros_.exchange(0, std::memory_order_relaxed);
  std::int64_t runs = runsEnded_.exchange(0, std::memory_order_relaxed);
  return micros / std::max<std::int64_t>(runs, 1);
}

std::int64_t Loop::CpuNanos() const {
  if (!hasCpuClock_.load(std::memory_order_acquire)) return 0;
  timespec ts{};
  if (::clock_gettime(cpuClock_, &ts) != 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void Loop::Rehome() {
  for (auto& [key, c] : conns_) c->Rehome(*this);
}

void Loop::Forget(Connection* c) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  // Kept to the end of the pass: the events at hand may still name it.
  graveyard_.push_back(std::move(it->second));
  conns_.erase(it);
  connectionCount.store(static_cast<int>(conns_.size()), std::memory_order_relaxed);
}

void Loop::Hold() {
  if (holding_) return;
  for (auto& l : server.loops) l->local.lock();
  server.inLogic = this;
  holding_ = true;
}

void Loop::Release() {
  if (!holding_) return;
  server.inLogic = nullptr;
  holding_ = false;
  for (auto l = server.loops.rbegin(); l != server.loops.rend(); ++l) (*l)->local.unlock();
}

bool Loop::Serves(const Peer& peer) const {
  // Every peer of this server is one of its connections.
  return static_cast<const Connection&>(peer).OwnedBy(*this);
}

void Loop::SendLocal(Peer& peer, const Frame& frame) {
  static_cast<Connection&>(peer).SendFrom(frame, *this);
}

void Loop::Wake() {
  std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void Loop::Adopt(std::shared_ptr<Connection> c) {
  std::lock_guard lock(inboxMutex_);
  adopted_.push_back(std::move(c));
  if (!woken_) {
    woken_ = true;
    Wake();
  }
}

void Loop::FlushSoon(std::shared_ptr<Connection> c) {
  std::lock_guard lock(inboxMutex_);
  flushSoon_.push_back(std::move(c));
  if (!woken_) {
    woken_ = true;
    Wake();
  }
}

void Loop::DrainInbox() {
  std::uint64_t count = 0;
  (void)!::read(wakeFd_, &count, sizeof count);
  {
    std::lock_guard lock(inboxMutex_);
    adopting_.swap(adopted_);
    flushingSoon_.swap(flushSoon_);
    woken_ = false;
  }
  // Frames queued for this loop's connections before a connection moved
  // here were queued before that connection's own: they leave first.
  for (auto& c : flushingSoon_) dirty.push_back(std::move(c));
  flushingSoon_.clear();
  for (auto& c : adopting_) {
    c->Attach(*this);
    Release();
  }
  adopting_.clear();
}

void Loop::FlushDirty() {
  // A flush may run the logic (a slow reader is dropped), which may queue
  // more; a few rounds settle it, the rest waits for the next pass.
  for (int round = 0; round < 4 && !dirty.empty(); ++round) {
    flushing_.swap(dirty);
    for (auto& c : flushing_) {
      c->Flush(*this);
      Release();
    }
    flushing_.clear();
  }
}

void Loop::CheckDeadlines() {
  nextCheck = now + kDeadlineCheck;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < timed.size(); ++i) {
    if (timed[i]->CheckDeadline(now)) timed[kept++] = std::move(timed[i]);
  }
  timed.resize(kept);
}

int Loop::Timeout() const {
  if (!resume.empty() || !dirty.empty()) return 0;
  ps::Micros wait = -1;
  auto least = [&](ps::Micros until) {
    ps::Micros w = std::max<ps::Micros>(0, until - now);
    if (wait < 0 || w < wait) wait = w;
  };
  if (index == 0) {
    least(server.nextTick);
    if (server.acceptPaused) least(server.acceptPausedUntil);
    // The rooms' load is measured while there are rooms: they live on
    // other loops, whose load does not wake this one.
    if (server.loops.size() > 1 &&
        (server.active.load(std::memory_order_relaxed) > 1 ||
         server.loops[1]->connectionCount.load(std::memory_order_relaxed) > 0)) {
      least(server.lastLoadCheck + kLoadWindow);
    }
  }
  if (!timed.empty()) least(nextCheck);
  if (server.stopping) least(now + 50'000);
  if (wait < 0) return -1;
  return static_cast<int>((wait + 999) / 1000);
}

void Loop::Run() {
  // Its thread's CPU clock, which the first loop reads for the load.
  if (::pthread_getcpuclockid(::pthread_self(), &cpuClock_) == 0) {
    hasCpuClock_.store(true, std::memory_order_release);
  }
  std::array<epoll_event, 256> events;
  for (;;) {
    int n = ::epoll_wait(epfd, events.data(), static_cast<int>(events.size()), Timeout());
    if (n < 0) {
      if (errno != EINTR) {
        server.log.Error(std::string("ws server: epoll_wait: ") + std::strerror(errno));
        break;
      }
      n = 0;
    }
    now = server.clock.Now();
    const bool measured = index > 0 && (n > 0 || !resume.empty());
    const ps::Micros passFrom = measured ? wall_.Now() : 0;
    for (int i = 0; i < n; ++i) {
      std::uint64_t tag = events[static_cast<std::size_t>(i)].data.u64;
      std::uint32_t what = events[static_cast<std::size_t>(i)].events;
      if (tag == kWakeTag) {
        DrainInbox();
      } else if (tag == kListenTag) {
        server.AcceptAll(*this);
      } else if (tag == kSignalTag) {
        signalfd_siginfo info{};
        while (::read(server.signalFd, &info, sizeof info) == sizeof info) {
        }
        server.stopRequested = true;
      } else {
        // The whole logic is let go after each connection's frames: most
        // frames need only this loop's share, which the others' do not
        // wait for.
        auto* c = reinterpret_cast<Connection*>(static_cast<std::uintptr_t>(tag));
        c->OnEvent(what);
        Release();
      }
    }
    if (!resume.empty()) {
      resuming_.swap(resume);
      for (auto& c : resuming_) {
        c->Resume();
        Release();
      }
      resuming_.clear();
    }
    Release();
    if (index == 0) server.Duties(*this);
    if (!timed.empty() && now >= nextCheck) CheckDeadlines();
    unsigned epoch = server.epoch.load(std::memory_order_acquire);
    if (epoch != seenEpoch_) {
      seenEpoch_ = epoch;
      Rehome();
    }
    FlushDirty();
    graveyard_.clear();
    if (measured) {
      runMicros_.fetch_add(wall_.Now() - passFrom, std::memory_order_relaxed);
      if (n < static_cast<int>(events.size()) && resume.empty()) {
        runsEnded_.fetch_add(1, std::memory_order_relaxed);
      }
    }
    if (server.stopping && (server.sessions.load() == 0 || now >= server.stopDeadline.load())) {
      break;
    }
  }
  // Whatever is left when the loop ends goes with it.
  for (auto& [key, c] : conns_) graveyard_.push_back(std::move(c));
  conns_.clear();
  graveyard_.clear();
}

}  // namespace

WsServer::Impl::Impl(Server& c, ps::Clock& k, ps::Log& l)
    : core(c), clock(k), log(l), settings(c.settings()), scaler(1) {
  int threads = settings.ioThreads;
  if (threads <= 0) {
    threads = static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, kMaxIoThreads);
  }
  for (int i = 0; i < threads; ++i) loops.push_back(std::make_unique<Loop>(*this, i));
  scaler = LoopScaler(threads);
  lastCpu.assign(loops.size(), 0);
}

WsServer::Impl::~Impl() {
  // The connections may still be known to the logic, which drops them later.
  loops.clear();
  if (listenFd >= 0) ::close(listenFd);
  if (signalFd >= 0) ::close(signalFd);
  if (spareFd >= 0) ::close(spareFd);
}

void WsServer::Impl::SessionGone(const std::string& address) {
  std::lock_guard lock(admitMutex);
  auto it = perAddress.find(address);
  if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
  --sessions;
}

void WsServer::Impl::AcceptAll(Loop& loop) {
  for (int i = 0; i < kAcceptsPerTurn && !stopping; ++i) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        return OutOfDescriptors(loop);
      }
      log.Warning(std::string("ws server: accept: ") + std::strerror(errno));
      return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
    } else if (from.ss_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
    }
    Admit(loop, fd, text);
  }
}

void WsServer::Impl::Admit(Loop& loop, int fd, std::string address) {
  const char* refusal = nullptr;
  {
    std::lock_guard lock(admitMutex);
    if (sessions >= connectionCap) {
      refusal = "server full";
    } else {
      auto it = perAddress.find(address);
      if (it != perAddress.end() && it->second >= settings.maxConnectionsPerAddress) {
        refusal = "too many connections from one address";
      } else {
        ++sessions;
        ++perAddress[address];
      }
    }
  }
  if (refusal) {
    // A short answer instead of a silent reset; never waited for.
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    return Refused(refusal);
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Bounds what the kernel holds for a peer that does not read.
  int sendBuffer = static_cast<int>(settings.socketSendBufferBytes);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  // Every connection starts on the accepting loop, and stays there until
  // the logic gathers it (a room, a channel): the light traffic of the
  // rest (upgrades, lobbies, keep-alive) then wakes one thread, not all.
  auto c = std::make_shared<Connection>(*this, fd, std::move(address), loop, loop.now);
  c->Attach(loop);
}

void WsServer::Impl::Refused(const char* why) {
  ps::Micros now = clock.Now();
  std::lock_guard lock(admitMutex);
  ++refusedSinceLog;
  if (refusalLogged && now - refusalLoggedAt < kRefusalLogInterval) return;
  log.Warning("ws server: refused " + std::to_string(refusedSinceLog) + " connection" +
              (refusedSinceLog == 1 ? "" : "s") + " (" + why + "; " +
              std::to_string(sessions.load()) + " open, at most " + std::to_string(connectionCap) +
              ")");
  refusalLogged = true;
  refusalLoggedAt = now;
  refusedSinceLog = 0;
}

void WsServer::Impl::OutOfDescriptors(Loop& loop) {
  // Free the spare, take the waiting connection off the backlog and close
  // it, then take the spare again; and pause, so the loop does not spin
  // on a backlog it cannot serve.
  if (spareFd >= 0) {
    ::close(spareFd);
    spareFd = -1;
  }
  int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Refused("out of descriptors");
  loop.Unwatch(listenFd);
  acceptPaused = true;
  acceptPausedUntil = loop.now + kAcceptPause;
}

void WsServer::Impl::Duties(Loop& loop) {
  if (stopRequested && !stopping) DoStop(loop);
  if (stopping) return;
  if (acceptPaused && loop.now >= acceptPausedUntil) {
    acceptPaused = false;
    loop.Watch(listenFd, kListenTag, EPOLLIN);
  }
  if (loop.now >= nextTick) {
    nextTick = loop.now + settings.tickInterval;
    loop.Hold();
    core.Tick(loop.now);
    loop.Release();
  }
  Scale(loop);
}

void WsServer::Impl::Scale(Loop& loop) {
  if (loops.size() < 2) return;
  int pin = pinned.load(std::memory_order_relaxed);
  if (pin > 0) {
    if (pin != active.load(std::memory_order_relaxed)) SetActive(loop, pin, -1);
    lastLoadCheck = loop.now;  // no check is due while pinned: the loop may sleep
    return;
  }
  ps::Micros window = loop.now - lastLoadCheck;
  if (window < kLoadWindow) return;
  bool first = lastLoadCheck == 0;
  lastLoadCheck = loop.now;
  std::vector<double> busy(loops.size(), 0.0);
  double total = 0;
  // The rooms' loops' longest mean run (the first loop serves rooms only
  // once all loops do).
  ps::Micros run = 0;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    std::int64_t cpu = loops[i]->CpuNanos();
    busy[i] = static_cast<double>(cpu - lastCpu[i]) / (static_cast<double>(window) * 1000.0);
    total += busy[i];
    lastCpu[i] = cpu;
    if (i > 0) run = std::max(run, loops[i]->TakeMeanRun());
  }
  // Of the first loop's time, only its gathered connections' share could
  // move to other loops.
  long long work = loop.gatheredWork + loop.otherWork;
  if (work > 0) {
    double spread = static_cast<double>(loop.gatheredWork) / static_cast<double>(work);
    total -= busy[0] * (1 - spread);
    busy[0] *= spread;
  }
  loop.gatheredWork = 0;
  loop.otherWork = 0;
  // Not yet this window's CPU times, or those of the moves after a change.
  if (first || loop.now < settledAt) return;
  int n = scaler.Next(loop.now, busy, run);
  if (n != active.load(std::memory_order_relaxed)) SetActive(loop, n, total, run);
}

void WsServer::Impl::SetActive(Loop& loop, int n, double load, ps::Micros run) {
  n = std::clamp(n, 1, static_cast<int>(loops.size()));
  // With the logic held: a gathering sees the old count or the new one,
  // and with the new one the loops' moves below cover it.
  loop.Hold();
  int was = active.exchange(n);
  loop.Release();
  if (was == n) return;
  settledAt = loop.now + (n < was ? kSettleOnOne : kSettle);
  epoch.fetch_add(1, std::memory_order_release);
  for (auto& l : loops) {
    if (l.get() != &loop) l->Wake();
  }
  char text[112];
  if (load >= 0) {
    std::snprintf(text, sizeof text,
                  "ws server: %d of %zu io loops serve the rooms (load %.2f, runs %.1f ms)", n,
                  loops.size(), load, static_cast<double>(run) / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "ws server: %d of %zu io loops serve the rooms (pinned)", n,
                  loops.size());
  }
  log.Info(text);
}

void WsServer::Impl::DoStop(Loop& loop) {
  stopping = true;
  log.Info("ws server: stopping");
  if (listenFd >= 0) {
    if (!acceptPaused) loop.Unwatch(listenFd);
    ::close(listenFd);
    listenFd = -1;
  }
  loop.Hold();
  core.Shutdown(loop.now);
  loop.Release();
  // Goodbyes get a moment to leave; then the loops end whatever is pending.
  stopDeadline = loop.now + kStopGrace;
  for (auto& l : loops) l->Wake();
}

WsServer::WsServer(Server& core, ps::Clock& clock, ps::Log& log)
    : impl_(std::make_unique<Impl>(core, clock, log)) {}

WsServer::~WsServer() = default;

namespace {

int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++n;
    ::closedir(dir);
  }
  return n;
}

}  // namespace

bool WsServer::Listen(const std::string& host, std::uint16_t port, std::string& error) {
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    error = "bad listen address " + host;
    return false;
  }
  int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    error = "listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  impl_->listenFd = fd;
  // As many descriptors as allowed; connections stay below them, with room
  // for what the process has open already and a few more.
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    ::getrlimit(RLIMIT_NOFILE, &lim);
  }
  if (impl_->spareFd < 0) impl_->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  long long room = static_cast<long long>(std::min<rlim_t>(lim.rlim_cur, 1 << 30)) -
                   OpenDescriptors() - kSpareDescriptors;
  int limit = impl_->settings.maxConnections;
  impl_->connectionCap = static_cast<int>(std::clamp<long long>(room, 1, limit));
  if (impl_->connectionCap < limit) {
    impl_->log.Info("ws server: at most " + std::to_string(impl_->connectionCap) +
                    " connections (descriptor limit " + std::to_string(lim.rlim_cur) + ")");
  }
  impl_->loops[0]->Watch(fd, kListenTag, EPOLLIN);
  impl_->nextTick = impl_->clock.Now() + impl_->settings.tickInterval;
  return true;
}

std::uint16_t WsServer::port() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (impl_->listenFd < 0 ||
      ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void WsServer::StopOnSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked here, and so in the io threads started later: the signals are
  // read from the descriptor only.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  impl_->signalFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (impl_->signalFd >= 0) impl_->loops[0]->Watch(impl_->signalFd, kSignalTag, EPOLLIN);
}

void WsServer::Run() {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->loops.size(); ++i) {
    threads.emplace_back([loop = impl_->loops[i].get()] { loop->Run(); });
  }
  impl_->loops[0]->Run();
  for (auto& t : threads) t.join();
}

void WsServer::Stop() {
  impl_->stopRequested = true;
  impl_->loops[0]->Wake();
}

int WsServer::io_threads() const {
  return static_cast<int>(impl_->loops.size());
}

int WsServer::active_loops() const {
  return impl_->active.load();
}

void WsServer::PinActiveLoops(int n) {
  impl_->pinned = n <= 0 ? 0 : std::min(n, io_threads());
  impl_->loops[0]->Wake();
}

std::vector<int> WsServer::ConnectionsPerLoop() const {
  std::vector<int> counts;
  for (auto& l : impl_->loops) counts.push_back(l->connectionCount.load());
  return counts;
}

int LoopScaler::Next(ps::Micros now, const std::vector<double>& busy, ps::Micros run) {
  double total = 0;
  for (double b : busy) total += b;
  if (active_ < max_) {
    double average = total / active_;
    smoothed_ += kSmoothing * (average - smoothed_);
    smoothedRun_ += kSmoothing * (static_cast<double>(run) - smoothedRun_);
    bool behind = run >= kBehindRun;
    saturatedWindows_ = average >= kSaturated && behind ? saturatedWindows_ + 1 : 0;
    bool grow = smoothed_ > kGrowAverage && smoothedRun_ > static_cast<double>(kBehindRun);
    if (grow || saturatedWindows_ >= kSaturatedWindows) {
      int was = active_;
      active_ = std::min(2 * active_, max_);
      // The same work over more loops; whether they are behind is theirs
      // to show.
      smoothed_ *= static_cast<double>(was) / active_;
      smoothedRun_ = 0;
      saturatedWindows_ = 0;
      lowSince_ = -1;
      return active_;
    }
  }
  if (active_ == 1 || total * kConsolidate >= kShrinkTo) {
    lowSince_ = -1;
  } else if (lowSince_ < 0) {
    lowSince_ = now;
  } else if (now - lowSince_ >= kShrinkAfter) {
    lowSince_ = -1;
    active_ = 1;
    smoothed_ = 0;
    smoothedRun_ = 0;
    saturatedWindows_ = 0;
  }
  return active_;
}

}  // namespace rt
