#include "server/ws_server.h"

#include <chrono>
#include <deque>
#include <utility>  // before asio, which uses std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace rt {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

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

  void SessionGone() {
    if (--sessions == 0 && stopping) ioc.stop();
  }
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

class Session : public Peer, public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, WsServer::Impl& server) : ws_(std::move(socket)), server_(server) {
    ++server_.sessions;
  }
  ~Session() override { server_.SessionGone(); }

  void Start() {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    http::async_read(
        ws_.next_layer(), buffer_, request_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
  }

  void Send(const Frame& frame) override {
    if (closing_ || slow_) return;
    queuedBytes_ += frame->size();
    if (queuedBytes_ > server_.core.settings().maxQueuedBytes) {
      // Not from inside the logic's call: it may be iterating its members.
      slow_ = true;
      asio::post(ws_.get_executor(), [self = shared_from_this()] { self->DropSlow(); });
      return;
    }
    queue_.push_back(frame);
    if (!writing_) DoWrite();
  }

  void Close() override {
    closing_ = true;
    id_ = 0;
    if (!writing_) DoClose();
  }

 private:
  void OnRequest(beast::error_code ec) {
    if (ec) return Abort();
    std::string target(request_.target());
    if (!websocket::is_upgrade(request_) || (target != "/room" && target != "/chat")) {
      server_.log.Warning("ws server: refused a request for " + target);
      auto res = std::make_shared<http::response<http::string_body>>(http::status::not_found,
                                                                     request_.version());
      res->set(http::field::content_type, "text/plain");
      res->body() = "paths: /room, /chat (WebSocket)\n";
      res->prepare_payload();
      http::async_write(
          ws_.next_layer(), *res,
          [self = shared_from_this(), res](beast::error_code, std::size_t) { self->Abort(); });
      return;
    }
    kind_ = target == "/room" ? ServiceKind::Room : ServiceKind::Chat;
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(5);
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws_.set_option(t);
    ws_.read_message_max(HardFrameLimit(server_.core.settings()));
    ws_.async_accept(request_,
                     [self = shared_from_this()](beast::error_code e) { self->OnAccept(e); });
  }

  void OnAccept(beast::error_code ec) {
    if (ec) return Abort();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    ws_.text(true);
    if (server_.stopping) return Abort();
    id_ = server_.core.Open(shared_from_this(), kind_, server_.clock.Now());
    if (id_ != 0) DoRead();
  }

  void DoRead() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnRead(ec);
    });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      if (id_ != 0) {
        if (ec == websocket::error::message_too_big) {
          server_.log.Warning("ws server: connection " + std::to_string(id_) +
                              ": frame over the hard limit; closed");
        }
        ConnId id = id_;
        id_ = 0;
        server_.core.OnClosed(id, server_.clock.Now());
      }
      return;
    }
    if (id_ == 0) return;
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!ws_.got_text()) {
      // Binary frames are not part of the protocol; the logic refuses what
      // is not a JSON object, and a binary frame is not one.
      text.insert(text.begin(), '\x01');
    }
    server_.core.OnFrame(id_, text, server_.clock.Now());
    if (id_ != 0) DoRead();
  }

  void DoWrite() {
    writing_ = true;
    ws_.async_write(
        asio::buffer(*queue_.front()),
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    writing_ = false;
    if (ec) return;  // the read side reports the loss
    queuedBytes_ -= queue_.front()->size();
    queue_.pop_front();
    if (!queue_.empty()) return DoWrite();
    if (closing_) DoClose();
  }

  void DoClose() {
    if (closeStarted_) return;
    closeStarted_ = true;
    writing_ = true;
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) { self->Abort(); });
  }

  void DropSlow() {
    server_.log.Warning("ws server: connection " + std::to_string(id_) +
                        ": reader too slow; closed");
    if (id_ != 0) {
      ConnId id = id_;
      id_ = 0;
      server_.core.OnClosed(id, server_.clock.Now());
    }
    Abort();
  }

  void Abort() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  websocket::stream<beast::tcp_stream> ws_;
  WsServer::Impl& server_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  ServiceKind kind_ = ServiceKind::Room;
  ConnId id_ = 0;
  std::deque<Frame> queue_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool closeStarted_ = false;
  bool slow_ = false;
};

}  // namespace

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
