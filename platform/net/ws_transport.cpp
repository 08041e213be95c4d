/*
 * Carries text frames over a WebSocket, using Boost.Beast on a background thread. WsTransport
 * posts each call to its Session on that thread, and the Session answers through the mutex-guarded
 * Inbox that Poll empties. A connection goes through resolve, connect and handshake, after which a
 * read loop and a write queue run side by side. Every ending passes through Finish, so Closed is
 * pushed at most once. Pending handlers hold the Session by shared_ptr, which lets it outlive its
 * WsTransport.
 */
#include "platform/net/ws_transport.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>  // before asio, which uses std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace ps::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct WsClientIo::Impl {
  asio::io_context ioc{1};
  // Keeps run() from returning while there is nothing to do; without it the thread could end
  // before the first post.
  asio::executor_work_guard<asio::io_context::executor_type> guard{ioc.get_executor()};
  std::thread thread;
};

WsClientIo::WsClientIo() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

WsClientIo::~WsClientIo() {
  impl_->guard.reset();
  // Handlers still queued are abandoned, so a Close posted just before may not take effect. The
  // join must come before impl_ is destroyed, since the thread uses ioc.
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

namespace {

struct Inbox {
  std::mutex mutex;
  std::vector<TransportEvent> events;
  void Push(TransportEvent::Kind kind, std::string text) {
    std::lock_guard lock(mutex);
    events.push_back(TransportEvent{kind, std::move(text)});
  }
};

// Lives on the io thread; every member is touched only there.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::io_context& ioc, WsEndpoint endpoint, std::shared_ptr<Inbox> inbox)
      : resolver_(ioc), ws_(ioc), endpoint_(std::move(endpoint)), inbox_(std::move(inbox)) {}

  void Start() {
    resolver_.async_resolve(
        endpoint_.host, std::to_string(endpoint_.port),
        [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
          self->OnResolve(ec, std::move(results));
        });
  }

  void Send(std::string frame) {
    if (finished_ || closeAfterWrites_) return;
    queue_.push_back(std::move(frame));
    // Beast allows one write at a time. A frame that comes during a write waits in queue_, and
    // OnWrite sends it.
    if (open_ && !writing_) DoWrite();
  }

  // With two frames queued and the first in flight, both still go out before OnWrite starts the
  // close handshake; a Send after this call is refused.
  void Close() {
    if (finished_ || closeAfterWrites_) return;
    closeAfterWrites_ = true;
    if (!open_) {
      Finish("closed before the connection opened");
    } else if (!writing_) {
      DoClose();
    }
  }

  void Abort() { Finish(""); }

 private:
  void OnResolve(beast::error_code ec, tcp::resolver::results_type results) {
    if (ec) return Finish("resolve: " + ec.message());
    // Finish may have run while this successful result was already queued; without the check the
    // session would go on to connect after its end.
    if (finished_) return;
    // Set once for both the TCP connect and the WebSocket handshake, which share this time. Name
    // resolution is not covered.
    beast::get_lowest_layer(ws_).expires_after(
        std::chrono::milliseconds(endpoint_.connectTimeoutMs));
    beast::get_lowest_layer(ws_).async_connect(
        results, [self = shared_from_this()](beast::error_code e, const tcp::endpoint&) {
          self->OnConnect(e);
        });
  }

  void OnConnect(beast::error_code ec) {
    if (ec) return Finish("connect: " + ec.message());
    if (finished_) return;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
    // A longer message fails the read, which ends the session through OnRead.
    ws_.read_message_max(endpoint_.maxFrameBytes);
    ws_.async_handshake(endpoint_.host + ":" + std::to_string(endpoint_.port), endpoint_.path,
                        [self = shared_from_this()](beast::error_code e) { self->OnHandshake(e); });
  }

  void OnHandshake(beast::error_code ec) {
    if (ec) return Finish("handshake: " + ec.message());
    if (finished_) return;
    // Otherwise the connect deadline would still apply and cut an established connection.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.text(true);
    open_ = true;
    // Pushed before the first read starts, so Opened precedes every Frame in the inbox.
    inbox_->Push(TransportEvent::Kind::Opened, "");
    DoRead();
    if (closeAfterWrites_ && queue_.empty()) return DoClose();
    if (!queue_.empty()) DoWrite();
  }

  void DoRead() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnRead(ec);
    });
  }

  void OnRead(beast::error_code ec) {
    if (finished_) return;
    if (ec) {
      return Finish(ec == websocket::error::closed ? "closed by the server"
                                                   : "read: " + ec.message());
    }
    inbox_->Push(TransportEvent::Kind::Frame, beast::buffers_to_string(buffer_.data()));
    // The next read appends to buffer_, so without this each frame would begin with the previous
    // ones.
    buffer_.consume(buffer_.size());
    DoRead();
  }

  void DoWrite() {
    writing_ = true;
    // The write refers to the string's bytes in place, so the front element stays queued until
    // OnWrite pops it. Adding to the back of a deque does not move it.
    ws_.async_write(
        asio::buffer(queue_.front()),
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    writing_ = false;
    if (finished_) return;
    if (ec) return Finish("write: " + ec.message());
    queue_.pop_front();
    if (!queue_.empty()) return DoWrite();
    if (closeAfterWrites_) DoClose();
  }

  void DoClose() {
    writing_ = true;
    // The error is ignored because the session ends either way. If the pending read fails first,
    // its Finish supplies the reason and this one does nothing.
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) { self->Finish(""); });
  }

  void Finish(std::string reason) {
    if (finished_) return;
    finished_ = true;
    inbox_->Push(TransportEvent::Kind::Closed, std::move(reason));
    beast::error_code ignored;
    resolver_.cancel();
    // Closing the socket makes the outstanding operations complete; their handlers find finished_
    // set, do nothing more and release the Session.
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  tcp::resolver resolver_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  WsEndpoint endpoint_;
  std::shared_ptr<Inbox> inbox_;
  std::deque<std::string> queue_;
  bool open_ = false;
  bool writing_ = false;
  bool closeAfterWrites_ = false;
  bool finished_ = false;
};

class WsTransport : public Transport {
 public:
  // Without a shared io the transport starts a thread of its own. io_ is declared first because
  // the Session is built on its io_context; it is therefore also released last.
  WsTransport(const WsEndpoint& endpoint, std::shared_ptr<WsClientIo> io)
      : io_(io ? std::move(io) : std::make_shared<WsClientIo>()),
        inbox_(std::make_shared<Inbox>()),
        session_(std::make_shared<Session>(io_->impl().ioc, endpoint, inbox_)) {}

  ~WsTransport() override { Abort(); }

  void Open() override {
    if (started_) return;
    started_ = true;
    asio::post(io_->impl().ioc, [s = session_] { s->Start(); });
  }

  void Send(std::string frame) override {
    // Posts from one thread to this single-threaded context run in order, so frames keep the order
    // of the Send calls.
    asio::post(io_->impl().ioc,
               [s = session_, f = std::move(frame)]() mutable { s->Send(std::move(f)); });
  }

  void Close() override {
    asio::post(io_->impl().ioc, [s = session_] { s->Close(); });
  }

  void Abort() override {
    asio::post(io_->impl().ioc, [s = session_] { s->Abort(); });
  }

  // Appends to out without clearing it. The lock is held only while strings are moved, so the io
  // thread is hardly delayed.
  void Poll(std::vector<TransportEvent>& out) override {
    std::lock_guard lock(inbox_->mutex);
    for (auto& ev : inbox_->events) out.push_back(std::move(ev));
    inbox_->events.clear();
  }

 private:
  std::shared_ptr<WsClientIo> io_;
  std::shared_ptr<Inbox> inbox_;
  std::shared_ptr<Session> session_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<Transport> MakeWebSocketTransport(const WsEndpoint& endpoint,
                                                  std::shared_ptr<WsClientIo> io) {
  return std::make_unique<WsTransport>(endpoint, std::move(io));
}

// Every transport made gets a copy of the endpoint and shares io. If io is null, each one runs its
// own thread.
TransportFactory WebSocketTransportFactory(WsEndpoint endpoint, std::shared_ptr<WsClientIo> io) {
  return [endpoint = std::move(endpoint), io = std::move(io)] {
    return MakeWebSocketTransport(endpoint, io);
  };
}

}  // namespace ps::net
