#include "server/ws_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>  // before asio, which uses std::exchange
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/net/codec.h"
#include "server/ws_framing.h"

namespace rt {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
class Session;
}  // namespace

struct WsServer::Impl {
  Impl(Server& c, ps::Clock& k, ps::Log& l) : core(c), clock(k), log(l) {}
  Server& core;
  ps::Clock& clock;
  ps::Log& log;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer ticker{ioc};
  asio::steady_timer stopGrace{ioc};
  asio::steady_timer acceptPause{ioc};
  std::unique_ptr<asio::signal_set> signals;
  bool stopping = false;
  // Every accepted socket until its descriptor is closed, before and after
  // the upgrade, closing ones too; never more than connectionCap.
  int sessions = 0;
  int connectionCap = 0;
  std::unordered_map<std::string, int> perAddress;
  // Held so that, out of descriptors, one can still be freed to accept a
  // connection and close it at once rather than leave it in the backlog.
  int spareFd = -1;
  // Refused connections, logged once per interval.
  ps::Micros refusalLoggedAt = 0;
  long long refusedSinceLog = 0;
  bool refusalLogged = false;
  // Shared by every connection, since one thread runs them all: what a
  // read brings past a connection's small buffer, and the frames packed for
  // one socket write.
  std::vector<std::uint8_t> readScratch = std::vector<std::uint8_t>(64 * 1024);
  std::vector<std::uint8_t> writeScratch;
  // Connections with frames queued since the last flush; flushed once per
  // pass of the loop, so one socket write carries every frame a connection
  // got from the handlers run in that pass.
  std::vector<std::shared_ptr<Session>> dirty, flushing;
  bool flushPosted = false;

  void SessionGone(const std::string& address) {
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    if (--sessions == 0 && stopping) ioc.stop();
  }
  void Admit(tcp::socket socket);
  void Refused(const char* why);
  void OutOfDescriptors();
  void MarkDirty(std::shared_ptr<Session> session);
  void Flush();
  void Accept();
  void ScheduleTick();
  void DoStop();
};

namespace {

// Frames well over the logic's limit are cut off by the socket layer; those
// just over it reach the logic, which answers with an error frame.
std::size_t HardFrameLimit(const Settings& s) {
  return s.maxFrameBytes + s.maxFrameBytes / 4 + 1024;
}

// At most this much is packed for one write, so one big backlog does not
// hold up the loop; the rest follows when the socket takes it.
constexpr std::size_t kPackBytes = 256 * 1024;
// Reads in a row from one socket before the others get their turn.
constexpr int kReadsPerTurn = 4;
// Bytes of frames one connection has handled per turn; the rest waits for
// its next turn, so one peer's burst of large frames does not hold up
// everyone else's small ones.
constexpr std::size_t kTurnBytes = 8 * 1024;
// Each queued frame costs its bytes and this much bookkeeping, so that a
// flood of empty frames is bounded like one of big ones.
constexpr std::size_t kQueuedOverhead = 96;
// Descriptors kept free for the process itself beyond those open at start.
constexpr int kSpareDescriptors = 32;
// Refused connections are logged at most once per interval.
constexpr ps::Micros kRefusalLogInterval = 10'000'000;
// After running out of descriptors, accepting pauses this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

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

// One connection. Beast reads the upgrade request and answers it; after
// that the socket is ours: frames are parsed where a read put them (a small
// buffer of the connection's, then the shared one when more is waiting; the
// logic sees a view into it), and outgoing frames wait as shared pointers
// until the loop's flush packs them into one write. An idle connection
// holds only its small read buffer.
class Session : public Peer, public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::string address, WsServer::Impl& server)
      : socket_(server.ioc),
        handshake_(std::in_place, std::move(socket), server.core.settings().maxUpgradeBytes),
        server_(server),
        address_(std::move(address)) {
    ++server_.sessions;
    ++server_.perAddress[address_];
  }
  ~Session() override { server_.SessionGone(address_); }

  void Start() {
    auto& ws = handshake_->ws;
    beast::get_lowest_layer(ws).expires_after(
        std::chrono::microseconds(server_.core.settings().upgradeTimeout));
    http::async_read_header(
        ws.next_layer(), handshake_->buffer, handshake_->parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
  }

  void Send(const Frame& frame) override { Queue(frame, wsframe::kText); }

  void Close() override {
    if (closing_) return;
    id_ = 0;
    Queue(CloseBody(wsframe::kCloseNormal), wsframe::kClose);
    closing_ = true;
  }

  // The loop's flush: writes what is queued, as far as the socket takes it.
  void Flush() {
    dirty_ = false;
    if (!socket_.is_open() || waitingWrite_ || writeFailed_) return;
    auto& scratch = server_.writeScratch;
    for (;;) {
      const std::uint8_t* data = nullptr;
      std::size_t size = 0;
      bool fromUnsent = unsentAt_ < unsent_.size();
      if (fromUnsent) {
        data = unsent_.data() + unsentAt_;
        size = unsent_.size() - unsentAt_;
      } else {
        if (next_ == queue_.size()) break;
        Pack(scratch);
        data = scratch.data();
        size = scratch.size();
      }
      ssize_t n = ::send(socket_.native_handle(), data, size, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          // The read side reports the loss.
          writeFailed_ = true;
          queue_.clear();
          next_ = 0;
          std::vector<std::uint8_t>().swap(unsent_);
          unsentAt_ = 0;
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
      if (unsentAt_ < unsent_.size()) return WaitWritable();
    }
    if (closeQueued_ && !closeSent_) {
      closeSent_ = true;
      if (peerClosed_) return Teardown();
      if (failed_) {
        // The rest of the stream cannot be parsed: say we are done and read
        // to its end, so that the close frame is not lost to a reset.
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        draining_ = true;
        stopReading_ = false;
        WaitReadable();
      }
    }
  }

 private:
  // What a connection holds before its upgrade: at most maxUpgradeBytes
  // of request head (and frames right behind it) in a buffer that cannot
  // grow past that.
  struct Handshake {
    Handshake(tcp::socket s, std::size_t maxBytes) : ws(std::move(s)), buffer(maxBytes) {
      parser.header_limit(static_cast<std::uint32_t>(maxBytes));
    }
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
  };
  struct Outgoing {
    Frame body;
    std::uint8_t opcode = wsframe::kText;
  };

  void Queue(const Frame& frame, std::uint8_t opcode) {
    if (closing_ || slow_ || writeFailed_ || !socket_.is_open()) return;
    queuedBytes_ += frame->size() + kQueuedOverhead;
    if (queuedBytes_ + (unsent_.size() - unsentAt_) > server_.core.settings().maxQueuedBytes) {
      // Not from inside the logic's call: it may be iterating its members.
      slow_ = true;
      asio::post(server_.ioc, [self = shared_from_this()] { self->DropSlow(); });
      return;
    }
    if (opcode == wsframe::kClose) {
      closeQueued_ = true;
      StartCloseDeadline();
    }
    if (opcode == wsframe::kPong) pongQueued_ = true;
    queue_.push_back(Outgoing{frame, opcode});
    if (!dirty_) {
      dirty_ = true;
      server_.MarkDirty(shared_from_this());
    }
  }

  // Packs queued frames, heads and bodies, into `out` for one write.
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

  void WaitWritable() {
    waitingWrite_ = true;
    socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
      self->waitingWrite_ = false;
      if (!ec) self->Flush();
    });
  }

  void OnRequest(beast::error_code ec) {
    if (ec) return Abort();
    auto& ws = handshake_->ws;
    auto& request = handshake_->parser.get();
    std::string target(request.target());
    bool body = handshake_->parser.chunked() || handshake_->parser.content_length().value_or(0) > 0;
    if (body || !websocket::is_upgrade(request) ||
        (target != "/room" && target != "/chat" && target != "/voice")) {
      server_.log.Warning("ws server: refused a request for " + ps::net::LogQuote(target) +
                          (body ? " with a body" : ""));
      auto res = std::make_shared<http::response<http::string_body>>(
          body ? http::status::bad_request : http::status::not_found, request.version());
      res->set(http::field::content_type, "text/plain");
      res->set(http::field::connection, "close");
      res->body() =
          body ? "an upgrade request has no body\n" : "paths: /room, /chat, /voice (WebSocket)\n";
      res->prepare_payload();
      http::async_write(
          ws.next_layer(), *res,
          [self = shared_from_this(), res](beast::error_code, std::size_t) { self->Abort(); });
      return;
    }
    kind_ = target == "/room"   ? ServiceKind::Room
            : target == "/chat" ? ServiceKind::Chat
                                : ServiceKind::Voice;
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::microseconds(server_.core.settings().upgradeTimeout);
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws.set_option(t);
    ws.async_accept(request,
                    [self = shared_from_this()](beast::error_code e) { self->OnAccept(e); });
  }

  void OnAccept(beast::error_code ec) {
    if (ec) return Abort();
    auto& ws = handshake_->ws;
    beast::get_lowest_layer(ws).expires_never();
    socket_ = beast::get_lowest_layer(ws).release_socket();
    // Bytes the client sent right behind its request are its first frames.
    auto early = handshake_->buffer.data();
    const auto* bytes = static_cast<const std::uint8_t*>(early.data());
    pending_.assign(bytes, bytes + early.size());
    handshake_.reset();
    beast::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    // Bounds what the kernel holds for a peer that does not read.
    socket_.set_option(asio::socket_base::send_buffer_size(
                           static_cast<int>(server_.core.settings().socketSendBufferBytes)),
                       ignored);
    socket_.non_blocking(true, ignored);
    if (server_.stopping) return Abort();
    // Refused (server full): still read, for the peer's answer to our close.
    id_ = server_.core.Open(shared_from_this(), kind_, server_.clock.Now(), address_);
    if (!pending_.empty()) {
      now_ = server_.clock.Now();
      std::vector<std::uint8_t> early_frames;
      early_frames.swap(pending_);
      Consume(early_frames.data(), early_frames.size());
      if (!socket_.is_open() || stopReading_) return;
    }
    WaitReadable();
  }

  // A receive into the connection's small buffer: asio tries it at once
  // and otherwise waits for the socket without touching its registration,
  // which a bare wait would redo every time.
  void WaitReadable() {
    socket_.async_receive(asio::buffer(inbox_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->OnReceived(ec, n);
                          });
  }

  void OnReceived(beast::error_code ec, std::size_t n) {
    if (ec == asio::error::operation_aborted || !socket_.is_open() || stopReading_) return;
    if (ec) return Lost();  // the end of the stream included
    now_ = server_.clock.Now();
    turnBytes_ = 0;
    if (!draining_) Consume(inbox_.data(), n);
    if (!socket_.is_open() || stopReading_ || yielded_) return;
    if (n < inbox_.size()) return WaitReadable();
    ReadMore();
  }

  // The next turn after one that used up its bytes: the frames kept so far
  // first, then reading again.
  void Resume() {
    yielded_ = false;
    if (!socket_.is_open() || stopReading_) return;
    now_ = server_.clock.Now();
    turnBytes_ = 0;
    Consume(nullptr, 0);
    if (!socket_.is_open() || stopReading_ || yielded_) return;
    ReadMore();
  }

  // The small buffer filled up: the rest comes through the shared one.
  void ReadMore() {
    if (!socket_.is_open() || stopReading_) return;
    auto& buf = server_.readScratch;
    now_ = server_.clock.Now();
    turnBytes_ = 0;
    for (int turn = 0;; ++turn) {
      if (turn == kReadsPerTurn) {
        // Others get their turn; this one goes on after them.
        asio::post(server_.ioc, [self = shared_from_this()] { self->ReadMore(); });
        return;
      }
      ssize_t n = ::recv(socket_.native_handle(), buf.data(), buf.size(), 0);
      if (n == 0) return Lost();
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return Lost();
      }
      if (!draining_) Consume(buf.data(), static_cast<std::size_t>(n));
      if (!socket_.is_open() || stopReading_ || yielded_) return;
      if (static_cast<std::size_t>(n) < buf.size()) break;
    }
    WaitReadable();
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
    if (yielded_) asio::post(server_.ioc, [self = shared_from_this()] { self->Resume(); });
  }

  // Returns the bytes used: every whole frame, up to where reading stopped.
  std::size_t Parse(std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    const std::size_t limit = HardFrameLimit(server_.core.settings());
    while (pos < size && !stopReading_ && socket_.is_open()) {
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
      case wsframe::kPing:
        // Rated like any frame, and at most one pong waits: a peer that
        // pings without reading gets no queue of answers.
        if (!ChargeControl(length) || pongQueued_) return;
        return Queue(std::make_shared<const std::string>(text, length), wsframe::kPong);
      case wsframe::kPong:
        ChargeControl(length);
        return;
      case wsframe::kClose:
        return OnPeerClose(body, length);
      default:
        return Fail(wsframe::kCloseProtocolError, "");
    }
  }

  bool ChargeControl(std::size_t length) {
    if (id_ == 0) return !closing_;
    return server_.core.OnControlFrame(id_, length, now_) && !closing_;
  }

  void Deliver(std::string_view text, bool isText) {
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
    if (closeQueued_) return;  // ours answers it; Flush ends the connection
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
    closing_ = false;  // the reply still goes out
    Queue(reply, wsframe::kClose);
    closing_ = true;
    if (!closeQueued_) Teardown();
  }

  // A broken frame or one over the hard limit: the logic loses the
  // connection, the peer gets a close frame with the reason.
  void Fail(std::uint16_t closeCode, const std::string& logTail) {
    stopReading_ = true;
    failed_ = true;
    if (id_ != 0) {
      if (!logTail.empty()) {
        server_.log.Warning("ws server: connection " + std::to_string(id_) + logTail);
      }
      ConnId id = id_;
      id_ = 0;
      server_.core.OnClosed(id, now_);
    }
    bool wasClosing = closing_;
    closing_ = false;
    if (!wasClosing) Queue(CloseBody(closeCode), wsframe::kClose);
    closing_ = true;
    if (!closeQueued_) Teardown();
  }

  // From the moment a close is decided, the connection has closeTimeout to
  // end, whether or not the peer reads or answers.
  void StartCloseDeadline() {
    if (closeTimer_) return;
    closeTimer_.emplace(server_.ioc);
    closeTimer_->expires_after(std::chrono::microseconds(server_.core.settings().closeTimeout));
    closeTimer_->async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // Out of time: drop what is unsent, in the kernel too.
      beast::error_code ignored;
      self->socket_.set_option(asio::socket_base::linger(true, 0), ignored);
      self->Teardown();
    });
  }

  // The peer went away (end of stream or a socket error).
  void Lost() {
    if (id_ != 0) {
      ConnId id = id_;
      id_ = 0;
      server_.core.OnClosed(id, server_.clock.Now());
    }
    Teardown();
  }

  void DropSlow() {
    server_.log.Warning("ws server: connection " + std::to_string(id_) +
                        ": reader too slow; closed");
    Lost();
  }

  // Before the upgrade is done.
  void Abort() {
    if (handshake_) {
      beast::error_code ignored;
      auto& s = beast::get_lowest_layer(handshake_->ws).socket();
      s.shutdown(tcp::socket::shutdown_both, ignored);
      s.close(ignored);
      return;
    }
    Teardown();
  }

  void Teardown() {
    stopReading_ = true;
    if (closeTimer_) closeTimer_->cancel();
    if (!socket_.is_open()) return;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    queue_.clear();
    next_ = 0;
  }

  tcp::socket socket_;
  std::optional<Handshake> handshake_;  // until the upgrade is done
  WsServer::Impl& server_;
  std::string address_;
  ServiceKind kind_ = ServiceKind::Room;
  ConnId id_ = 0;
  ps::Micros now_ = 0;  // when the bytes being handled were read
  // Incoming: the tail of a frame still arriving, and a fragmented message.
  std::array<std::uint8_t, 512> inbox_;
  std::vector<std::uint8_t> pending_;
  std::string message_;
  bool inMessage_ = false;
  bool messageText_ = true;
  // Outgoing: frames from queue_[next_] on, and the part of a packed write
  // the socket did not take.
  std::vector<Outgoing> queue_;
  std::size_t next_ = 0;
  std::vector<std::uint8_t> unsent_;
  std::size_t unsentAt_ = 0;
  std::size_t queuedBytes_ = 0;
  std::optional<asio::steady_timer> closeTimer_;
  bool dirty_ = false;
  bool pongQueued_ = false;
  std::size_t turnBytes_ = 0;  // of frames handled in this turn
  bool yielded_ = false;       // frames wait for the next turn (Resume)
  bool waitingWrite_ = false;
  bool writeFailed_ = false;
  bool closing_ = false;      // no more frames are queued
  bool closeQueued_ = false;  // our close frame is in the queue
  bool closeSent_ = false;
  bool peerClosed_ = false;
  bool failed_ = false;
  bool draining_ = false;  // after a failure: bytes are read and dropped
  bool stopReading_ = false;
  bool slow_ = false;
};

}  // namespace

void WsServer::Impl::MarkDirty(std::shared_ptr<Session> session) {
  dirty.push_back(std::move(session));
  if (flushPosted) return;
  flushPosted = true;
  asio::post(ioc, [this] { Flush(); });
}

void WsServer::Impl::Flush() {
  flushPosted = false;
  flushing.swap(dirty);
  for (auto& s : flushing) s->Flush();
  flushing.clear();
}
void WsServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) return;
    if (!ec) {
      Admit(std::move(socket));
      return Accept();
    }
    if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec.value() == ENOBUFS ||
        ec.value() == ENOMEM) {
      return OutOfDescriptors();
    }
    log.Warning("ws server: accept: " + ec.message());
    Accept();
  });
}

void WsServer::Impl::Admit(tcp::socket socket) {
  beast::error_code ec;
  auto remote = socket.remote_endpoint(ec);
  if (ec) return;  // already gone
  std::string address = remote.address().to_string();
  const char* refusal = nullptr;
  if (sessions >= connectionCap) {
    refusal = "server full";
  } else {
    auto it = perAddress.find(address);
    if (it != perAddress.end() && it->second >= core.settings().maxConnectionsPerAddress) {
      refusal = "too many connections from one address";
    }
  }
  if (refusal) {
    // A short answer instead of a silent reset; never waited for.
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(socket.native_handle(), kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    socket.close(ec);
    return Refused(refusal);
  }
  std::make_shared<Session>(std::move(socket), std::move(address), *this)->Start();
}

void WsServer::Impl::Refused(const char* why) {
  ++refusedSinceLog;
  ps::Micros now = clock.Now();
  if (refusalLogged && now - refusalLoggedAt < kRefusalLogInterval) return;
  log.Warning("ws server: refused " + std::to_string(refusedSinceLog) + " connection" +
              (refusedSinceLog == 1 ? "" : "s") + " (" + why + "; " + std::to_string(sessions) +
              " open, at most " + std::to_string(connectionCap) + ")");
  refusalLogged = true;
  refusalLoggedAt = now;
  refusedSinceLog = 0;
}

void WsServer::Impl::OutOfDescriptors() {
  // Free the spare, take the waiting connection off the backlog and close
  // it, then take the spare again; and pause, so the loop does not spin
  // on a backlog it cannot serve.
  if (spareFd >= 0) {
    ::close(spareFd);
    spareFd = -1;
  }
  int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Refused("out of descriptors");
  acceptPause.expires_after(kAcceptPause);
  acceptPause.async_wait([this](beast::error_code ec) {
    if (!ec && !stopping) Accept();
  });
}

void WsServer::Impl::ScheduleTick() {
  ticker.expires_after(std::chrono::microseconds(core.settings().tickInterval));
  ticker.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    core.Tick(clock.Now());
    ScheduleTick();
  });
}

void WsServer::Impl::DoStop() {
  if (stopping) return;
  stopping = true;
  log.Info("ws server: stopping");
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptPause.cancel();
  ticker.cancel();
  if (signals) signals->cancel();
  core.Shutdown(clock.Now());
  if (sessions == 0) return ioc.stop();
  // Goodbyes get a moment to leave; then the loop ends whatever is pending.
  stopGrace.expires_after(std::chrono::seconds(1));
  stopGrace.async_wait([this](beast::error_code) { ioc.stop(); });
}

WsServer::WsServer(Server& core, ps::Clock& clock, ps::Log& log)
    : impl_(std::make_unique<Impl>(core, clock, log)) {}

WsServer::~WsServer() {
  if (impl_->spareFd >= 0) ::close(impl_->spareFd);
}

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
  beast::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) {
    error = "bad listen address " + host + ": " + ec.message();
    return false;
  }
  tcp::endpoint endpoint(address, port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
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
  int limit = impl_->core.settings().maxConnections;
  impl_->connectionCap = static_cast<int>(std::clamp<long long>(room, 1, limit));
  if (impl_->connectionCap < limit) {
    impl_->log.Info("ws server: at most " + std::to_string(impl_->connectionCap) +
                    " connections (descriptor limit " + std::to_string(lim.rlim_cur) + ")");
  }
  impl_->Accept();
  impl_->ScheduleTick();
  return true;
}

std::uint16_t WsServer::port() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void WsServer::StopOnSignals() {
  impl_->signals = std::make_unique<asio::signal_set>(impl_->ioc, SIGINT, SIGTERM);
  impl_->signals->async_wait([this](beast::error_code ec, int) {
    if (!ec) impl_->DoStop();
  });
}

void WsServer::Run() {
  impl_->ioc.run();
}

void WsServer::Stop() {
  asio::post(impl_->ioc, [this] { impl_->DoStop(); });
}

}  // namespace rt
