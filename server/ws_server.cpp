#include "server/ws_server.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>  // before asio, which uses std::exchange
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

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
  std::unique_ptr<asio::signal_set> signals;
  bool stopping = false;
  int sessions = 0;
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

  void SessionGone() {
    if (--sessions == 0 && stopping) ioc.stop();
  }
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
  return s.maxFrameBytes * 4 + 1024;
}

// At most this much is packed for one write, so one big backlog does not
// hold up the loop; the rest follows when the socket takes it.
constexpr std::size_t kPackBytes = 256 * 1024;
// Reads in a row from one socket before the others get their turn.
constexpr int kReadsPerTurn = 4;
// How long a closing connection waits for the peer's close frame.
constexpr auto kCloseWait = std::chrono::seconds(5);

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
  Session(tcp::socket socket, WsServer::Impl& server)
      : socket_(server.ioc), handshake_(std::in_place, std::move(socket)), server_(server) {
    ++server_.sessions;
  }
  ~Session() override { server_.SessionGone(); }

  void Start() {
    auto& ws = handshake_->ws;
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
    http::async_read(
        ws.next_layer(), handshake_->buffer, handshake_->request,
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
      AwaitPeerClose();
    }
  }

 private:
  struct Handshake {
    explicit Handshake(tcp::socket s) : ws(std::move(s)) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
  };
  struct Outgoing {
    Frame body;
    std::uint8_t opcode = wsframe::kText;
  };

  void Queue(const Frame& frame, std::uint8_t opcode) {
    if (closing_ || slow_ || writeFailed_ || !socket_.is_open()) return;
    queuedBytes_ += frame->size();
    if (queuedBytes_ + (unsent_.size() - unsentAt_) > server_.core.settings().maxQueuedBytes) {
      // Not from inside the logic's call: it may be iterating its members.
      slow_ = true;
      asio::post(server_.ioc, [self = shared_from_this()] { self->DropSlow(); });
      return;
    }
    if (opcode == wsframe::kClose) closeQueued_ = true;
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
      queuedBytes_ -= body.size();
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
    auto& request = handshake_->request;
    std::string target(request.target());
    if (!websocket::is_upgrade(request) || (target != "/room" && target != "/chat")) {
      server_.log.Warning("ws server: refused a request for " + target);
      auto res = std::make_shared<http::response<http::string_body>>(http::status::not_found,
                                                                     request.version());
      res->set(http::field::content_type, "text/plain");
      res->body() = "paths: /room, /chat (WebSocket)\n";
      res->prepare_payload();
      http::async_write(
          ws.next_layer(), *res,
          [self = shared_from_this(), res](beast::error_code, std::size_t) { self->Abort(); });
      return;
    }
    kind_ = target == "/room" ? ServiceKind::Room : ServiceKind::Chat;
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(5);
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
    socket_.non_blocking(true, ignored);
    if (server_.stopping) return Abort();
    // Refused (server full): still read, for the peer's answer to our close.
    id_ = server_.core.Open(shared_from_this(), kind_, server_.clock.Now());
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
    if (!draining_) Consume(inbox_.data(), n);
    if (!socket_.is_open() || stopReading_) return;
    if (n < inbox_.size()) return WaitReadable();
    ReadMore();
  }

  // The small buffer filled up: the rest comes through the shared one.
  void ReadMore() {
    if (!socket_.is_open() || stopReading_) return;
    auto& buf = server_.readScratch;
    now_ = server_.clock.Now();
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
      if (!socket_.is_open() || stopReading_) return;
      if (static_cast<std::size_t>(n) < buf.size()) break;
    }
    WaitReadable();
  }

  // Handles the whole frames in `data` (after any partial one kept from
  // before) and keeps the incomplete tail.
  void Consume(std::uint8_t* data, std::size_t size) {
    if (pending_.empty()) {
      std::size_t used = Parse(data, size);
      if (used < size && !stopReading_) pending_.assign(data + used, data + size);
      return;
    }
    pending_.insert(pending_.end(), data, data + size);
    std::size_t used = Parse(pending_.data(), pending_.size());
    if (stopReading_ || used == pending_.size()) {
      std::vector<std::uint8_t>().swap(pending_);
    } else {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    }
  }

  // Returns the bytes used: every whole frame, up to where reading stopped.
  std::size_t Parse(std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    const std::size_t limit = HardFrameLimit(server_.core.settings());
    while (pos < size && !stopReading_ && socket_.is_open()) {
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
        return Queue(std::make_shared<const std::string>(text, length), wsframe::kPong);
      case wsframe::kPong:
        return;
      case wsframe::kClose:
        return OnPeerClose(body, length);
      default:
        return Fail(wsframe::kCloseProtocolError, "");
    }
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
    // Echo the peer's code, as the close handshake asks.
    Frame reply = length >= 2
                      ? std::make_shared<const std::string>(reinterpret_cast<const char*>(body), 2)
                      : CloseBody(wsframe::kCloseNormal);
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

  void AwaitPeerClose() {
    closeTimer_.emplace(server_.ioc);
    closeTimer_->expires_after(kCloseWait);
    closeTimer_->async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Teardown();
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
    if (stopping) return;
    if (!ec) {
      std::make_shared<Session>(std::move(socket), *this)->Start();
    } else if (ec != asio::error::operation_aborted) {
      log.Warning("ws server: accept: " + ec.message());
    }
    Accept();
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

WsServer::~WsServer() = default;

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
