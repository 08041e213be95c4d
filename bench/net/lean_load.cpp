/*
 * Drives a WebSocket relay server over loopback with rooms of four members, timing calls and
 * checking their deliveries. The constructor splits the rooms among workers; LeanLoad::Connect
 * must succeed before Run, which plays one measured step on a thread per worker and sums the
 * results after joining them. Inside a worker, Issue queues a call on its sender's connection,
 * Flush sends it, and Read passes incoming frames through ParseFrame to OnText, which marks the
 * call's ring slot until it is complete. One thread at a time touches a worker, so there are no
 * locks. The first fault stops that worker and bars later steps.
 */
#include "bench/net/lean_load.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "bench/common/bench_process.h"
#include "platform/net/base64.h"
#include "server/ws_upgrade.h"

namespace ps::bench {
namespace {

// Calls a room may have in flight at once, and the size of its ring of
// calls: a slot is reused only once its call is complete.
constexpr int kRing = 1024;
// Half the ring leaves room for calls that complete out of order. With 512 in flight and call 0
// the slowest, calls 512 to 1023 can still be issued before call 1024 needs the slot of call 0.
constexpr int kMaxInflight = kRing / 2;
// Bounds one recv and also the longest unfinished frame tolerated; the scratch buffer is twice
// this size so that it can hold both together.
constexpr std::size_t kReadBytes = 64 * 1024;
// The call's text: 19 digits of send time, a space, 10 digits of sequence.
constexpr char kCallHead[] = "{\"a\":\"";
constexpr char kCallTail[] = "\",\"m\":\"Relay\",\"op\":\"rpc\",\"t\":\"others\"}";
constexpr std::size_t kTimeDigits = 19, kSeqDigits = 10;
// The head is 6 bytes, so the text ends at 6 + 19 + 1 + 10 = 36; the 38-byte tail makes the whole
// call 74 bytes. Fixed widths let Issue fill a stack buffer without measuring anything.
constexpr std::size_t kCallText = sizeof kCallHead - 1 + kTimeDigits + 1 + kSeqDigits;
constexpr std::size_t kCallBytes = kCallText + sizeof kCallTail - 1;
static_assert(kCallBytes < 126, "a call fits the short frame header");

// Returns what follows the first match, as a view into the same bytes. No match gives an empty
// view, which Digits then rejects as too short.
std::string_view Find(std::string_view text, std::string_view what) {
  auto at = text.find(what);
  return at == std::string_view::npos ? std::string_view{} : text.substr(at + what.size());
}

// Reads exactly n digits and ignores what follows, so a caller that cares about the next character
// must check it. After a failure, out may hold a partly read number.
bool Digits(std::string_view text, std::size_t n, std::int64_t& out) {
  if (text.size() < n) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Fills from the last digit back, zero-padded and without a terminator: 42 in 4 places is 0042. A
// negative v would give characters below '0', and digits beyond n are dropped.
void PutDigits(char* at, std::size_t n, std::int64_t v) {
  for (std::size_t i = n; i-- > 0;) {
    at[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// What a frame from the server is, when the bytes hold a whole one.
struct ServerFrame {
  int opcode = 0;
  std::string_view payload;
  std::size_t size = 0;  // header and payload
  bool masked = false;
};

// False means that more bytes are needed, not that the frame is bad, and f may then be partly
// filled. The payload is a view into the caller's buffer and is valid only while those bytes stay
// in place. A 5-byte text frame starting 0x81 0x05 gives opcode 1 and size 7.
bool ParseFrame(std::string_view bytes, ServerFrame& f) {
  if (bytes.size() < 2) return false;
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  f.opcode = b(0) & 0x0F;
  f.masked = (b(1) & 0x80) != 0;
  std::uint64_t len = b(1) & 0x7F;
  std::size_t head = 2;
  if (len == 126) {
    if (bytes.size() < 4) return false;
    len = static_cast<std::uint64_t>(b(2)) << 8 | b(3);
    head = 4;
  } else if (len == 127) {
    if (bytes.size() < 10) return false;
    len = 0;
    for (std::size_t i = 2; i < 10; ++i) len = len << 8 | b(i);
    head = 10;
  }
  // Each branch above has made sure that the header is present, so the subtraction cannot wrap.
  // Comparing this way round also avoids overflow in head + len when the 64-bit length is huge.
  if (len > bytes.size() - head) return false;
  f.payload = bytes.substr(head, static_cast<std::size_t>(len));
  f.size = head + static_cast<std::size_t>(len);
  return true;
}

// A frame that means the server refused or ended something: the load has
// failed. Other frames that are not calls (player_entered, pong) are skipped.
bool IsRefusal(std::string_view text) {
  // A departing player counts as a failure because a call completes only when all three other
  // members have received it.
  for (std::string_view op : {"\"op\":\"closing\"", "\"op\":\"error\"", "\"op\":\"join_failed\"",
                              "\"op\":\"player_left\""}) {
    if (text.find(op) != std::string_view::npos) return true;
  }
  return false;
}

// Counts only the calling thread, so a worker has to call this from its own thread.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string Quote(std::string_view text) {
  return std::string(text.substr(0, 200));
}

}  // namespace

// Builds one final text frame in the masked form that the protocol demands of clients. The length
// takes the shortest of three encodings: 300 bytes becomes 0xFE 0x01 0x2C, where 0xFE is the mask
// bit plus the marker 126 for a 16-bit length.
std::string MaskedTextFrame(const std::string& text, std::uint32_t maskKey) {
  std::string f;
  f.push_back(static_cast<char>(0x81));
  std::size_t n = text.size();
  if (n < 126) {
    f.push_back(static_cast<char>(0x80 | n));
  } else if (n < 65536) {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n & 0xFF));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  char key[4];
  for (int i = 0; i < 4; ++i) key[i] = static_cast<char>((maskKey >> (8 * (3 - i))) & 0xFF);
  f.append(key, 4);
  for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(text[i] ^ key[i & 3]));
  return f;
}

struct LeanLoad::Worker {
  struct Slot {
    std::int64_t seq = -1;  // the call in this slot, -1 when free
    // Bit m stands for member m. A call sent by member 1 is complete at binary 1101, all but the
    // sender's own bit.
    std::uint8_t got = 0;   // a bit per member that has it
  };
  struct Conn;
  struct Room {
    std::int64_t next = 0;  // the next call's sequence number
    int inflight = 0;       // calls sent and not yet complete
    int owed = 0;           // closed loop: calls to send once their ring slot is free
    std::vector<Slot> ring = std::vector<Slot>(kRing);
    Conn* members[4] = {};
  };
  struct Conn {
    int fd = -1;
    Room* room = nullptr;
    int member = 0;       // 0 to 3; its actor number is member + 1
    std::string partial;  // the start of a frame not yet whole
    std::string out;      // queued, not yet taken by the socket
    // True while the connection is in the worker's dirty list, so that it is listed once however
    // many calls are queued on it.
    bool dirty = false;
    bool watchingOut = false;
    std::int64_t lastFrom[4] = {-1, -1, -1, -1};  // per sender, the last call received
  };

  LeanLoadConfig config;
  int firstRoom = 0;
  // Rooms and connections point at each other, and epoll holds Conn pointers, so neither vector
  // may be resized once Connect has begun.
  std::vector<Room> rooms;
  std::vector<Conn> conns;
  int epfd = -1;
  std::uint32_t rngState;  // xorshift: mask keys and upgrade keys need no more
  std::string scratch = std::string(kReadBytes * 2, '\0');
  std::vector<Conn*> dirty;

  // One step's state.
  bool stopping = false;
  double callsPerSecond = 0;  // 0: closed loop
  long long outstanding = 0, calls = 0, checked = 0, deliveries = 0, skipped = 0, offered = 0;
  std::int64_t windowFrom = 0, windowTo = 0;  // NowNs() bounds of the measured window
  double windowCpu = 0;                       // this thread's CPU seconds in the window
  std::vector<std::int64_t> latencies;        // of the window's deliveries
  std::string error;

  Worker(const LeanLoadConfig& c, int first, int count, unsigned seed)
      : config(c),
        firstRoom(first),
        rooms(static_cast<std::size_t>(count)),
        conns(static_cast<std::size_t>(count) * 4),
        rngState(seed | 1u) {}

  // Zero would map to zero for ever, which is why the constructor forces the lowest bit of the
  // seed to 1.
  std::uint32_t rng() {
    rngState ^= rngState << 13;
    rngState ^= rngState >> 17;
    rngState ^= rngState << 5;
    return rngState;
  }

  ~Worker() {
    for (auto& c : conns) {
      if (c.fd >= 0) close(c.fd);
    }
    if (epfd >= 0) close(epfd);
  }

  // Keeps the first error, since later ones are often its consequences. A non-empty error is also
  // the stop signal for the loops below, and the false result lets setup code return the call
  // directly.
  bool Fault(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }

  // --- setup, blocking with timeouts

  bool SendAll(Conn& c, std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the process.
      ssize_t k = send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return Fault(std::string("send during setup: ") + std::strerror(errno));
      bytes.remove_prefix(static_cast<std::size_t>(k));
    }
    return true;
  }

  // Waits for at least one byte and appends what came. The receive timeout set in Connect shows up
  // here as a recv error, so a silent server fails the setup instead of hanging it.
  bool ReadMore(Conn& c) {
    char buf[4096];
    for (;;) {
      ssize_t k = recv(c.fd, buf, sizeof buf, 0);
      if (k < 0 && errno == EINTR) continue;
      if (k == 0) return Fault("the server closed a connection during setup");
      if (k < 0) return Fault(std::string("recv during setup: ") + std::strerror(errno));
      c.partial.append(buf, static_cast<std::size_t>(k));
      return true;
    }
  }

  // Reads frames until a text frame holding `marker`; what follows stays
  // in c.partial.
  bool ReadUntil(Conn& c, std::string_view marker) {
    for (;;) {
      ServerFrame f;
      while (ParseFrame(c.partial, f)) {
        // The payload views c.partial, so it must be copied before the erase moves those bytes.
        std::string text(f.payload);
        c.partial.erase(0, f.size);
        if (f.opcode != 1) continue;
        if (text.find(marker) != std::string::npos) return true;
        if (IsRefusal(text)) return Fault("refused during setup: " + Quote(text));
      }
      if (c.partial.size() > kReadBytes) return Fault("an oversized frame during setup");
      if (!ReadMore(c)) return false;
    }
  }

  // Performs the HTTP handshake and checks the server's accept key against the random key sent.
  // Bytes after the blank line stay in c.partial, as they may already belong to a WebSocket frame.
  bool Upgrade(Conn& c) {
    std::uint8_t raw[16];
    for (auto& b : raw) b = static_cast<std::uint8_t>(rng() & 0xFF);
    std::string key = ps::net::EncodeBase64(raw);
    std::string request = "GET /room HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(config.port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: " +
                          key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!SendAll(c, request)) return false;
    std::size_t end;
    while ((end = c.partial.find("\r\n\r\n")) == std::string::npos) {
      if (c.partial.size() > 8192) return Fault("an over-long upgrade answer");
      if (!ReadMore(c)) return false;
    }
    // Keeps the line break of the last header, so that the accept value ends in one even when it
    // is the final header.
    std::string head = c.partial.substr(0, end + 2);
    c.partial.erase(0, end + 4);
    if (head.rfind("HTTP/1.1 101", 0) != 0) return Fault("upgrade refused: " + Quote(head));
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(ch)); });
    auto at = lower.find("\r\nsec-websocket-accept:");
    if (at == std::string::npos) return Fault("upgrade answer without an accept key");
    // The searched text is 23 characters long. Lowercasing keeps every position, so the offset
    // also holds in head, where the key still has its original case.
    std::size_t v = at + 23;
    while (v < head.size() && head[v] == ' ') ++v;
    std::string accept = head.substr(v, head.find("\r\n", v) - v);
    if (accept != rt::wsupgrade::AcceptKey(key))
      return Fault("upgrade answer with a wrong accept key");
    return true;
  }

  std::string Frame(const std::string& text) { return MaskedTextFrame(text, rng()); }

  // Brings members in one at a time, each waiting for its joined answer before the next connects.
  // OnText relies on the resulting order, expecting member m to be stamped as actor m + 1.
  bool Connect() {
    epfd = epoll_create1(EPOLL_CLOEXEC);
    if (epfd < 0) return Fault("epoll_create1 failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(config.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::size_t r = 0; r < rooms.size(); ++r) {
      std::string name = config.roomPrefix + std::to_string(firstRoom + static_cast<int>(r));
      for (int m = 0; m < 4; ++m) {
        Conn& c = conns[r * 4 + static_cast<std::size_t>(m)];
        c.room = &rooms[r];
        c.member = m;
        rooms[r].members[m] = &c;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c.fd < 0) return Fault(std::string("socket: ") + std::strerror(errno));
        int one = 1;
        // Calls are small, and without this the kernel could hold one back until earlier data is
        // acknowledged, adding to the measured latency.
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit{10, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
          return Fault(std::string("connect: ") + std::strerror(errno));
        }
        std::string nick = "l" + std::to_string((firstRoom + static_cast<int>(r)) * 4 + m);
        if (!Upgrade(c) ||
            !SendAll(c, Frame("{\"app\":\"" + config.app + "\",\"nick\":\"" + nick +
                              "\",\"op\":\"hello\",\"version\":\"" + config.version + "\"}")) ||
            !ReadUntil(c, "\"op\":\"welcome\"") ||
            !SendAll(c, Frame("{\"op\":\"join_or_create\",\"options\":{\"lobbyKeys\":[],"
                              "\"max\":4,\"open\":true,\"props\":{},\"visible\":true},"
                              "\"room\":\"" +
                              name + "\"}")) ||
            !ReadUntil(c, "\"op\":\"joined\"")) {
          return false;
        }
      }
    }
    // Setup needed blocking sockets; the load must never block on one connection while others
    // wait. The switch comes after every member has joined.
    for (auto& c : conns) {
      fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = &c;
      if (epoll_ctl(epfd, EPOLL_CTL_ADD, c.fd, &ev) != 0) return Fault("epoll_ctl ADD failed");
    }
    return true;
  }

  // --- the load

  bool SlotFree(const Room& room) const {
    return room.ring[static_cast<std::size_t>(room.next % kRing)].seq < 0;
  }

  // Sends the room's next call; its ring slot must be free.
  void Issue(Room& room) {
    // Sequence numbers only grow and carry on from step to step, which keeps the lastFrom ordering
    // check valid across steps.
    std::int64_t seq = room.next++;
    Slot& slot = room.ring[static_cast<std::size_t>(seq % kRing)];
    slot.seq = seq;
    slot.got = 0;
    ++outstanding;
    ++room.inflight;
    // Members send in rotation, so the receiver can work out the sender from the sequence number
    // alone: call 6 comes from member 2.
    Conn& sender = *room.members[seq % 4];
    char text[kCallBytes];
    std::memcpy(text, kCallHead, sizeof kCallHead - 1);
    PutDigits(text + sizeof kCallHead - 1, kTimeDigits, NowNs());
    text[sizeof kCallHead - 1 + kTimeDigits] = ' ';
    PutDigits(text + sizeof kCallHead + kTimeDigits, kSeqDigits, seq);
    std::memcpy(text + kCallText, kCallTail, sizeof kCallTail - 1);
    char frame[6 + kCallBytes];
    frame[0] = static_cast<char>(0x81);
    // The mask bit plus length 74 gives 0xCA, and with the 6-byte header the frame is 80 bytes.
    frame[1] = static_cast<char>(0x80 | kCallBytes);
    std::uint32_t key = rng();
    for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<char>((key >> (8 * i)) & 0xFF);
    for (std::size_t i = 0; i < kCallBytes; ++i) {
      frame[6 + i] = static_cast<char>(text[i] ^ frame[2 + (i & 3)]);
    }
    sender.out.append(frame, sizeof frame);
    // Only queues the bytes; nothing leaves until FlushDirty, so several calls from one sender can
    // share a single send.
    if (!sender.dirty) {
      sender.dirty = true;
      dirty.push_back(&sender);
    }
  }

  // EPOLLOUT is requested only while output is waiting. An idle socket is nearly always writable,
  // so keeping it on would wake the loop without pause.
  void Watch(Conn& c, bool out) {
    if (c.watchingOut == out) return;
    c.watchingOut = out;
    epoll_event ev{};
    ev.events =
        static_cast<std::uint32_t>(EPOLLIN) | (out ? static_cast<std::uint32_t>(EPOLLOUT) : 0u);
    ev.data.ptr = &c;
    epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
  }

  void Flush(Conn& c) {
    if (c.out.empty()) return;
    ssize_t k = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (k < 0 && errno != EAGAIN && errno != EINTR) {
      Fault(std::string("send: ") + std::strerror(errno));
      return;
    }
    // A full socket buffer returns -1, which counts as zero bytes taken. Whatever remains stays
    // queued, and Watch arranges for Flush to run again once the socket is writable.
    c.out.erase(0, static_cast<std::size_t>(std::max<ssize_t>(0, k)));
    Watch(c, !c.out.empty());
  }

  void FlushDirty() {
    for (Conn* c : dirty) {
      c->dirty = false;
      Flush(*c);
    }
    dirty.clear();
  }

  void OnText(Conn& c, std::string_view text, std::int64_t now) {
    if (text.find("\"op\":\"rpc\"") == std::string_view::npos) {
      if (IsRefusal(text)) Fault("the server refused: " + Quote(text));
      return;
    }
    std::string_view a = Find(text, "\"a\":\"");
    std::string_view s = Find(text, "\"s\":");
    std::int64_t sent = 0, seq = 0, stamp = 0;
    // The size test guards the substr below, which throws if it starts past the end; text of
    // exactly 19 characters would do that.
    if (!Digits(a, kTimeDigits, sent) || a.size() <= kTimeDigits ||
        !Digits(a.substr(kTimeDigits + 1), kSeqDigits, seq) || !Digits(s, 1, stamp)) {
      Fault("a call not as sent: " + Quote(text));
      return;
    }
    Room& room = *c.room;
    Slot& slot = room.ring[static_cast<std::size_t>(seq % kRing)];
    int sender = static_cast<int>(seq % 4);
    std::uint8_t bit = static_cast<std::uint8_t>(1u << c.member);
    // A completed call's slot is set to -1 or reused, so this also catches a copy that arrives
    // after completion. Copies that arrive earlier are caught by the got bit.
    if (slot.seq != seq) {
      Fault("call " + std::to_string(seq) + " delivered but not in flight");
    } else if (stamp != sender + 1 || (s.size() > 1 && s[1] >= '0' && s[1] <= '9')) {
      Fault("call " + std::to_string(seq) + " stamped with the wrong sender");
    } else if (c.member == sender) {
      Fault("call " + std::to_string(seq) + " delivered to its sender");
    } else if ((slot.got & bit) != 0) {
      Fault("call " + std::to_string(seq) + " delivered twice");
    } else if (seq <= c.lastFrom[sender]) {
      Fault("call " + std::to_string(seq) + " delivered after a later call of its sender");
    }
    if (!error.empty()) return;
    c.lastFrom[sender] = seq;
    slot.got = static_cast<std::uint8_t>(slot.got | bit);
    ++checked;
    // A delivery belongs to the window by its arrival, even if the call was sent during warm-up.
    // The latency includes time spent in the output queue, because the send time is written when
    // the call is built.
    if (now >= windowFrom && now < windowTo) {
      ++deliveries;
      latencies.push_back(now - sent);
    }
    if (slot.got == (0xF & ~(1u << sender))) {
      slot.seq = -1;
      --outstanding;
      --room.inflight;
      ++calls;
      // Paced runs issue by the clock, so only the closed loop replaces a completed call. Once
      // stopping is set, calls may only drain.
      if (!stopping && callsPerSecond == 0) {
        ++room.owed;
        PayOwed(room);
      }
    }
  }

  // A call completes out of order when its sender lags the others (each
  // sender's calls are ordered, the room's are not), so the next call's
  // slot may still be taken: the call waits for it.
  void PayOwed(Room& room) {
    // If call 5 is still incomplete when call 1029 is due, both map to slot 5 and the room waits.
    // The blocking call is itself in flight, so its completion comes back here and pays everything
    // owed.
    while (room.owed > 0 && SlotFree(room)) {
      --room.owed;
      Issue(room);
    }
  }

  void Read(Conn& c, std::int64_t now) {
    // Four turns at most, so that one busy connection cannot starve the others. Epoll is
    // level-triggered here and reports any unread bytes again.
    for (int turn = 0; turn < 4 && error.empty(); ++turn) {
      std::size_t have = c.partial.size();
      if (have > kReadBytes) {
        Fault("an oversized frame from the server");
        return;
      }
      // The unfinished frame goes in front of the new bytes so that ParseFrame sees it whole. The
      // check above keeps both parts within scratch.
      std::memcpy(scratch.data(), c.partial.data(), have);
      ssize_t k = recv(c.fd, scratch.data() + have, kReadBytes, 0);
      if (k == 0) {
        Fault("the server closed a connection");
        return;
      }
      if (k < 0) {
        if (errno != EAGAIN && errno != EINTR) Fault(std::string("recv: ") + std::strerror(errno));
        return;
      }
      std::string_view bytes(scratch.data(), have + static_cast<std::size_t>(k));
      ServerFrame f;
      while (error.empty() && ParseFrame(bytes, f)) {
        if (f.masked) Fault("a masked frame from the server");
        if (f.opcode == 1) OnText(c, f.payload, now);
        if (f.opcode == 8) Fault("the server closed a connection (close frame)");
        bytes.remove_prefix(f.size);
      }
      c.partial.assign(bytes.data(), bytes.size());
      if (static_cast<std::size_t>(k) < kReadBytes) return;  // the socket is empty
    }
  }

  // Closed loop (callsPerSecond 0): `inflight` calls per room, the next
  // sent as one completes. Paced: calls offered at callsPerSecond over the
  // rooms in turn, a room with `inflight` calls outstanding skipping its
  // turn (counted in `skipped`).
  void Run(int inflight, double rate, Clock::time_point until, Clock::time_point drainBy) {
    stopping = false;
    callsPerSecond = rate;
    // Starting from zero outstanding is right only because a step that fails to drain marks the
    // load broken and no further step is run.
    outstanding = calls = checked = deliveries = skipped = offered = 0;
    latencies.clear();
    latencies.reserve(1 << 20);
    if (callsPerSecond == 0) {
      for (auto& room : rooms) {
        room.owed = inflight;
        PayOwed(room);
      }
    }
    FlushDirty();
    const auto start = Clock::now();
    std::size_t turn = 0;
    epoll_event events[256];
    // This thread's CPU over the window, read as the loop passes its bounds.
    windowCpu = 0;
    double cpuFrom = -1;
    while (error.empty()) {
      auto now = Clock::now();
      const std::int64_t nowNs =
          std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
      // The value -1 means that the window has not opened and a windowCpu of 0 that it has not
      // closed, so each bound is read once, on the first pass beyond it.
      if (cpuFrom < 0 && nowNs >= windowFrom) cpuFrom = ThreadCpuSeconds();
      if (cpuFrom >= 0 && windowCpu == 0 && nowNs >= windowTo) {
        windowCpu = ThreadCpuSeconds() - cpuFrom;
      }
      if (!stopping && now >= until) stopping = true;
      if (stopping && outstanding == 0) break;
      if (now >= drainBy) {
        Fault(std::to_string(outstanding) + " calls still incomplete after the drain");
        break;
      }
      if (callsPerSecond > 0 && !stopping) {
        // Measured from the start, so late wake-ups are made up instead of adding up. At 2000
        // calls a second, 3 ms after the start 6 calls are due. A skipped turn counts as offered
        // and is not tried again.
        const double due = std::chrono::duration<double>(now - start).count() * callsPerSecond;
        while (static_cast<double>(offered) < due) {
          ++offered;
          Room& room = rooms[turn++ % rooms.size()];
          if (room.inflight >= inflight || !SlotFree(room)) {
            ++skipped;
          } else {
            Issue(room);
          }
        }
        FlushDirty();
      }
      // The timeout keeps the clock checks running when nothing arrives; paced runs wake more
      // often because calls fall due between events.
      int n = epoll_wait(epfd, events, 256, callsPerSecond > 0 ? 1 : 5);
      // One arrival time serves the whole batch, so the time spent handling earlier events in it
      // is not added to later latencies.
      std::int64_t t = NowNs();
      for (int i = 0; i < n && error.empty(); ++i) {
        Conn& c = *static_cast<Conn*>(events[i].data.ptr);
        if (events[i].events & EPOLLOUT) Flush(c);
        // Hang-ups and errors also go through Read, where recv reports the cause.
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(c, t);
      }
      FlushDirty();
    }
    // A fault can end the loop inside the window; the CPU time used up to then is still reported.
    if (cpuFrom >= 0 && windowCpu == 0) windowCpu = ThreadCpuSeconds() - cpuFrom;
    for (auto& room : rooms) room.owed = 0;
  }
};

LeanLoad::LeanLoad(LeanLoadConfig config) : config_(std::move(config)) {
  // No more threads than rooms, so with at least one room no worker is left without any. Ten rooms
  // over four threads are split 3, 3, 2, 2, starting at rooms 0, 3, 6 and 8.
  int threads = std::clamp(config_.threads, 1, std::max(1, config_.rooms));
  std::random_device seed;
  int first = 0;
  for (int w = 0; w < threads; ++w) {
    int count = config_.rooms / threads + (w < config_.rooms % threads ? 1 : 0);
    workers_.push_back(std::make_unique<Worker>(config_, first, count, seed()));
    first += count;
  }
}

LeanLoad::~LeanLoad() = default;

bool LeanLoad::Connect(std::string& error) {
  std::vector<std::thread> threads;
  // Each thread touches only its own worker, and the errors are read after the joins.
  for (auto& w : workers_) threads.emplace_back([&w] { w->Connect(); });
  for (auto& t : threads) t.join();
  for (auto& w : workers_) {
    if (!w->error.empty()) {
      error = w->error;
      broken_ = true;
      return false;
    }
  }
  return true;
}

LeanStep LeanLoad::Run(int inflight, double rate, double warmSeconds, double seconds,
                       const std::function<void(bool)>& atWindow, double drainSeconds) {
  LeanStep step;
  step.inflight = inflight;
  step.offered = rate;
  if (broken_) {
    step.error = "the connections failed earlier";
    return step;
  }
  if (inflight < 1 || inflight > kMaxInflight || rate < 0) {
    step.error = "calls in flight must be 1 to " + std::to_string(kMaxInflight) +
                 " and the rate not negative";
    return step;
  }
  auto span = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  auto from = Clock::now() + span(warmSeconds);
  auto to = from + span(seconds);
  auto ns = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  };
  std::vector<std::thread> threads;
  for (auto& w : workers_) {
    w->windowFrom = ns(from);
    w->windowTo = ns(to);
    // Each thread offers its share of the calls (three deliveries each).
    const double share = rate / 3 * static_cast<double>(w->rooms.size()) / config_.rooms;
    threads.emplace_back([&w, inflight, share, to, drainBy = to + span(drainSeconds)] {
      w->Run(inflight, share, to, drainBy);
    });
  }
  // The callbacks run on the calling thread while the workers keep the load going. A worker that
  // faults early does not shorten the wait.
  std::this_thread::sleep_until(from);
  auto opened = Clock::now();
  if (atWindow) atWindow(true);
  std::this_thread::sleep_until(to);
  auto closed = Clock::now();
  if (atWindow) atWindow(false);
  for (auto& t : threads) t.join();
  // Uses the times at which this thread really woke, which can be later than the planned bounds.
  step.wallSeconds = std::chrono::duration<double>(closed - opened).count();
  for (auto& w : workers_) {
    step.clientCpuSeconds += w->windowCpu;
    if (step.wallSeconds > 0) {
      // A share of one core: 0.9 CPU seconds in a 1-second window gives 0.9. Near 1, the client
      // itself may be what limits the result.
      step.busiestThread = std::max(step.busiestThread, w->windowCpu / step.wallSeconds);
    }
  }
  step.ok = true;
  std::vector<std::int64_t> latencies;
  // Calls, skipped turns and checked deliveries cover the whole step with warm-up and drain, while
  // deliveries and latencies cover the window only.
  for (auto& w : workers_) {
    step.calls += w->calls;
    step.skipped += w->skipped;
    step.checked += w->checked;
    step.deliveries += w->deliveries;
    latencies.insert(latencies.end(), w->latencies.begin(), w->latencies.end());
    if (!w->error.empty() && step.ok) {
      step.ok = false;
      step.error = w->error;
    }
  }
  // After a full drain no call is left half delivered, so each complete call must account for
  // exactly three checked deliveries.
  if (step.ok && step.checked != step.calls * 3) {
    step.ok = false;
    step.error = std::to_string(step.checked) + " deliveries for " + std::to_string(step.calls) +
                 " complete calls";
  }
  // After a failure, calls may still be in flight on the connections, and their late deliveries
  // would upset the checks of a following step.
  if (!step.ok) broken_ = true;
  // Taken over the merged samples of the workers, since percentiles of separate workers cannot be
  // averaged into a true one.
  step.p50us = Percentile(latencies, 0.50);
  step.p99us = Percentile(latencies, 0.99);
  return step;
}

}  // namespace ps::bench
