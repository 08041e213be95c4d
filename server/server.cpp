#include "server/server.h"

#include <algorithm>
#include <vector>

#include "server/chat_service.h"
#include "server/room_service.h"

namespace rt {

namespace op = ps::net::op;
namespace code = ps::net::code;

Frame MakeFrame(const Json& body) {
  return std::make_shared<const std::string>(ps::net::EncodeFrame(body));
}

void Outbox::Send(ConnId id, const Json& body) {
  Send(id, MakeFrame(body));
}

namespace {

Frame ClosingFrame(const char* closingCode, const std::string& message) {
  return MakeFrame(Json{{"op", op::kClosing}, {"code", closingCode}, {"message", message}});
}

}  // namespace

Server::Server(const Settings& settings, ps::Log& log)
    : settings_(settings),
      log_(log),
      rooms_(std::make_unique<RoomService>(settings_, log_, static_cast<Outbox&>(*this))),
      chat_(std::make_unique<ChatService>(
          settings_, log_, static_cast<Outbox&>(*this),
          [this](const std::string& token) { return rooms_->UserOfChatToken(token); })) {}

Server::~Server() = default;

const char* Server::Tag(ServiceKind kind) const {
  return kind == ServiceKind::Room ? "room service" : "chat service";
}

Service& Server::ServiceOf(ServiceKind kind) {
  if (kind == ServiceKind::Room) return *rooms_;
  return *chat_;
}

ConnId Server::Open(std::shared_ptr<Peer> peer, ServiceKind service, ps::Micros now) {
  now_ = now;
  if (!peer) return 0;
  if (conns_.size() >= static_cast<std::size_t>(settings_.maxConnections)) {
    log_.Warning(std::string(Tag(service)) + ": refused a connection: server full");
    peer->Send(ClosingFrame(code::kServerFull, "server full"));
    peer->Close();
    return 0;
  }
  ConnId id = nextId_++;
  Conn& c = conns_[id];
  c.peer = std::move(peer);
  c.kind = service;
  c.lastHeard = c.refilledAt = now;
  c.tokens = settings_.frameBurst;
  return id;
}

void Server::Send(ConnId id, const Frame& frame) {
  auto it = conns_.find(id);
  if (it != conns_.end()) it->second.peer->Send(frame);
}

void Server::Disconnect(ConnId id, const char* closingCode, const std::string& message) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  std::shared_ptr<Peer> peer = it->second.peer;
  ServiceKind kind = it->second.kind;
  bool welcomed = it->second.welcomed;
  conns_.erase(it);
  if (welcomed) ServiceOf(kind).OnGone(id, now_);
  if (closingCode) {
    peer->Send(ClosingFrame(closingCode, message));
  }
  peer->Close();
}

void Server::Refuse(ConnId id, Conn& conn, const std::string& opName, const Verdict& verdict) {
  if (verdict.strike) {
    ++badFrames_;
    ++conn.strikes;
  }
  log_.Warning(std::string(Tag(conn.kind)) + ": connection " + std::to_string(id) + ": " +
               verdict.code + (opName.empty() ? "" : " (" + opName + ")") + ": " + verdict.message);
  if (verdict.replyError) {
    Json body{{"op", op::kError}, {"code", verdict.code}, {"message", verdict.message}};
    if (!opName.empty()) body["ref"] = opName;
    conn.peer->Send(MakeFrame(body));
  }
  if (conn.strikes >= settings_.badFrameLimit) {
    log_.Warning(std::string(Tag(conn.kind)) + ": connection " + std::to_string(id) +
                 ": closed after " + std::to_string(conn.strikes) + " bad frames");
    Disconnect(id, code::kTooManyBadFrames, "too many bad frames");
  }
}

void Server::OnFrame(ConnId id, std::string_view text, ps::Micros now) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  Conn& conn = it->second;
  now_ = now;
  conn.lastHeard = now;

  if (now > conn.refilledAt) {
    conn.tokens =
        std::min(settings_.frameBurst, conn.tokens + static_cast<double>(now - conn.refilledAt) *
                                                         settings_.framesPerSecond / 1e6);
    conn.refilledAt = now;
  }
  if (conn.tokens < 1.0) {
    return Refuse(id, conn, "", Verdict::Bad(code::kRateLimited, "too many frames"));
  }
  conn.tokens -= 1.0;

  ps::net::Decoded d = ps::net::DecodeFrame(text, settings_.maxFrameBytes);
  if (!d.ok) return Refuse(id, conn, "", Verdict::Bad(d.error.c_str(), d.reason));

  if (d.op == op::kPing) {
    conn.peer->Send(MakeFrame(Json{{"op", op::kPong}}));
    return;
  }
  if (d.op == op::kBye) return Disconnect(id, nullptr, "");

  Service& service = ServiceOf(conn.kind);
  if (!conn.welcomed) {
    if (d.op != op::kHello) {
      return Refuse(id, conn, d.op, Verdict::Bad(code::kHelloFirst, "say hello first"));
    }
    Verdict v = service.Hello(id, d.body, now);
    if (v.code) {
      log_.Warning(std::string(Tag(conn.kind)) + ": connection " + std::to_string(id) +
                   ": hello refused: " + v.message);
      return Disconnect(id, code::kInvalidHello, v.message);
    }
    // The service may have closed other connections; find ours again.
    auto again = conns_.find(id);
    if (again != conns_.end()) again->second.welcomed = true;
    return;
  }
  if (d.op == op::kHello) {
    return Refuse(id, conn, d.op, Verdict::Bad(code::kAlreadyConnected, "hello was said"));
  }
  Verdict v = service.Handle(id, d.op, d.body, now);
  if (!v.code) return;
  auto again = conns_.find(id);
  if (again != conns_.end()) Refuse(id, again->second, d.op, v);
}

void Server::OnClosed(ConnId id, ps::Micros now) {
  now_ = now;
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  ServiceKind kind = it->second.kind;
  bool welcomed = it->second.welcomed;
  conns_.erase(it);
  if (welcomed) ServiceOf(kind).OnGone(id, now);
}

void Server::Tick(ps::Micros now) {
  now_ = now;
  std::vector<ConnId> silent;
  for (const auto& [id, conn] : conns_) {
    if (now - conn.lastHeard > settings_.keepAliveTimeout) silent.push_back(id);
  }
  for (ConnId id : silent) {
    auto it = conns_.find(id);
    if (it == conns_.end()) continue;
    log_.Warning(std::string(Tag(it->second.kind)) + ": connection " + std::to_string(id) +
                 ": nothing heard for " + std::to_string(settings_.keepAliveTimeout / 1000) +
                 " ms; closed");
    Disconnect(id, code::kKeepAliveTimeout, "keep-alive timeout");
  }
  rooms_->Tick(now);
  chat_->Tick(now);
}

void Server::Shutdown(ps::Micros now) {
  now_ = now;
  std::vector<ConnId> ids;
  for (const auto& [id, conn] : conns_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (ConnId id : ids) Disconnect(id, code::kServerShutdown, "server shutting down");
}

}  // namespace rt
