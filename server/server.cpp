/*
 * Keeps the table of live connections and takes each frame from the transport to the service its
 * connection was opened for. Open adds an entry, frames spend its rate buckets, and Disconnect or
 * OnClosed erases it before telling the service. Services answer through the private Outbox side
 * and may close connections, the caller's included, in the middle of a call, so an entry is looked
 * up again after a service has run. The local path either finishes a frame or leaves it to the
 * full path, which makes its own checks and charge.
 */
#include "server/server.h"

#include <algorithm>
#include <vector>

#include "server/chat_service.h"
#include "server/room_service.h"
#include "server/voice_service.h"
#include "server/voice_token.h"

namespace rt {

namespace op = ps::net::op;
namespace code = ps::net::code;

Frame MakeFrame(const Json& body) {
  return std::make_shared<const std::string>(ps::net::EncodeFrame(body));
}

// Encodes on each call; for several recipients, build one frame with MakeFrame and send that.
void Outbox::Send(ConnId id, const Json& body) {
  Send(id, MakeFrame(body));
}

namespace {

// A ping as our clients write it.
constexpr std::string_view kPingFrame = R"({"op":"ping"})";

Frame ClosingFrame(const char* closingCode, const std::string& message) {
  return MakeFrame(Json{{"op", op::kClosing}, {"code", closingCode}, {"message", message}});
}

}  // namespace

namespace {

// Works on a copy, so settings_ is already fitted when the services are built from it.
Settings Fitted(Settings s) {
  FitLimits(s);
  return s;
}

}  // namespace

// Members are built in the order the header declares them: settings_ before the services,
// voiceTokens_ before the voice service that refers to it. conns_ comes after the services, so a
// service must not use its Outbox while it is being constructed.
Server::Server(const Settings& settings, ps::Log& log)
    : settings_(Fitted(settings)),
      log_(log),
      rooms_(std::make_unique<RoomService>(settings_, log_, static_cast<Outbox&>(*this))),
      chat_(std::make_unique<ChatService>(settings_, log_, static_cast<Outbox&>(*this), *rooms_)),
      voiceTokens_(
          std::make_unique<VoiceTokens>(settings_.voiceTokenKey, settings_.voiceTokenIssuer)),
      voice_(std::make_unique<VoiceService>(settings_, log_, static_cast<Outbox&>(*this),
                                            *voiceTokens_, *rooms_)),
      pong_(MakeFrame(Json{{"op", op::kPong}})) {
  // The room service exists before the tokens do, so it gets them here rather than in its
  // constructor.
  rooms_->SetVoiceTokens(voiceTokens_.get());
  // Chat channels and voice seats last as long as their member's place in
  // the room.
  rooms_->OnMemberLeft([this](const std::string& user, const std::string& room) {
    chat_->MemberLeft(user, room);
    voice_->MemberLeft(user, room);
  });
}

Server::~Server() = default;

const char* Server::Tag(ServiceKind kind) const {
  switch (kind) {
    case ServiceKind::Room:
      return "room service";
    case ServiceKind::Chat:
      return "chat service";
    case ServiceKind::Voice:
      return "voice service";
  }
  return "service";
}

Service& Server::ServiceOf(ServiceKind kind) {
  if (kind == ServiceKind::Room) return *rooms_;
  if (kind == ServiceKind::Voice) return *voice_;
  return *chat_;
}

// A null peer yields 0 with nothing sent. A refused peer never enters conns_, so no service hears
// of it.
ConnId Server::Open(std::shared_ptr<Peer> peer, ServiceKind service, ps::Micros now,
                    std::string address) {
  now_ = now;
  if (!peer) return 0;
  if (conns_.size() >= static_cast<std::size_t>(settings_.maxConnections)) {
    log_.Warning(std::string(Tag(service)) + ": refused a connection: server full");
    peer->Send(ClosingFrame(code::kServerFull, "server full"));
    peer->Close();
    return 0;
  }
  // Ids count up from 1 and are not reused, so 0 is free to mean "no connection" and a late call
  // with an old id finds nothing.
  ConnId id = nextId_++;
  Conn& c = conns_[id];
  c.peer = std::move(peer);
  c.kind = service;
  c.address = std::move(address);
  // The keep-alive clock starts at opening, so a connection that never says hello times out like
  // any other. The buckets start full.
  c.lastHeard = c.refilledAt = now;
  c.tokens = settings_.frameBurst;
  c.byteTokens = settings_.byteBurst;
  c.refusalTokens = settings_.refusalBurst;
  return id;
}

// The view points into the entry and dies with it. Entries are erased before OnGone runs, so a
// service that needs the address there must have kept a copy.
std::string_view Server::AddressOf(ConnId id) const {
  auto it = conns_.find(id);
  return it == conns_.end() ? std::string_view() : std::string_view(it->second.address);
}

Peer* Server::PeerOf(ConnId id) const {
  auto it = conns_.find(id);
  return it == conns_.end() ? nullptr : it->second.peer.get();
}

// Token buckets, refilled by elapsed time and capped at the burst. With 200 frames per second and
// a burst of 400, an empty frame bucket holds 100 after half a second and stays at 400 from two
// seconds on. The refusal bucket is refilled here too, though Refuse spends it.
bool Server::Charge(Conn& conn, std::size_t bytes, ps::Micros now) {
  // A time at or before the last refill adds nothing, so a clock value that steps back cannot
  // drain the buckets.
  if (now > conn.refilledAt) {
    double seconds = static_cast<double>(now - conn.refilledAt) / 1e6;
    conn.tokens = std::min(settings_.frameBurst, conn.tokens + seconds * settings_.framesPerSecond);
    conn.byteTokens =
        std::min(settings_.byteBurst, conn.byteTokens + seconds * settings_.bytesPerSecond);
    conn.refusalTokens = std::min(settings_.refusalBurst,
                                  conn.refusalTokens + seconds * settings_.refusalsPerSecond);
    conn.refilledAt = now;
  }
  auto cost = static_cast<double>(bytes);
  // Both buckets are checked before either is debited, so a frame that is turned away costs no
  // tokens.
  if (conn.tokens < 1.0 || conn.byteTokens < cost) return false;
  conn.tokens -= 1.0;
  conn.byteTokens -= cost;
  return true;
}

bool Server::OnControlFrame(ConnId id, std::size_t bytes, ps::Micros now) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return true;
  Conn& conn = it->second;
  now_ = now;
  // Set before the charge: a control frame over the rate still proves the peer is alive.
  conn.lastHeard = now;
  if (Charge(conn, bytes, now)) return true;
  Refuse(id, conn, "", Verdict::Bad(code::kRateLimited, "too many control frames"));
  return false;
}

bool Server::TryControlLocally(ConnId id, std::size_t bytes, ps::Micros now) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return false;
  Conn& conn = it->second;
  // A refill at `now` is the same whoever does it, so a miss here leaves
  // OnControlFrame the same buckets to refuse from.
  if (!Charge(conn, bytes, now)) return false;
  conn.lastHeard = now;
  return true;
}

// Neither now_ nor conns_ itself is written here, since other threads may be reading the table;
// the one entry changed belongs to the connection whose frame this is.
bool Server::TryLocally(ConnId id, std::string_view text, ps::Micros now, LocalPeers& local) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return false;
  Conn& conn = it->second;
  if (!conn.welcomed || text.size() > settings_.maxFrameBytes) return false;
  if (text == kPingFrame) {
    // Serves is asked before Charge, because a frame handed back is charged again by OnFrame.
    if (!local.Serves(*conn.peer) || !Charge(conn, text.size(), now)) return false;
    conn.lastHeard = now;
    local.SendLocal(*conn.peer, pong_);
    return true;
  }
  ps::net::RawRpc call;
  if (conn.kind != ServiceKind::Room ||
      !ps::net::ScanRpc(text, settings_.maxMethodBytes, settings_.maxRpcTextBytes, call)) {
    return false;
  }
  int actor = 0;
  if (!rooms_->RecipientsOf(id, call.target, actor, local.peers)) return false;
  for (Peer* p : local.peers) {
    if (!local.Serves(*p)) return false;
  }
  // The last step that can fail. Everything above only looks, so no recipient has been sent a
  // frame when this returns false, and the sender has not paid for a call that OnFrame will
  // charge.
  if (!Charge(conn, text.size(), now)) return false;
  conn.lastHeard = now;
  auto frame = std::make_shared<const std::string>(ps::net::RelayedRpc(call, actor));
  for (Peer* p : local.peers) local.SendLocal(*p, frame);
  return true;
}

// An unknown id is ignored, so a service may still address a connection that has just gone.
void Server::Send(ConnId id, const Frame& frame) {
  auto it = conns_.find(id);
  if (it != conns_.end()) it->second.peer->Send(frame);
}

void Server::Gather(ConnId id, std::uint64_t group) {
  auto it = conns_.find(id);
  if (it != conns_.end()) it->second.peer->Gather(group);
}

void Server::Disconnect(ConnId id, const char* closingCode, const std::string& message) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  std::shared_ptr<Peer> peer = it->second.peer;
  ServiceKind kind = it->second.kind;
  bool welcomed = it->second.welcomed;
  // Erased before OnGone: a nested Disconnect of the same id then returns at once, and frames the
  // service sends to it are dropped. The local shared_ptr keeps the peer alive for OnGone and for
  // the closing frame after it.
  conns_.erase(it);
  if (welcomed) ServiceOf(kind).OnGone(id, now_);
  if (closingCode) {
    peer->Send(ClosingFrame(closingCode, message));
  }
  peer->Close();
}

// With a refusal burst of 20 and a bad frame limit of 5, 25 refusals at one instant go like this:
// 20 are answered, the next 5 are silent strikes, and the last of those closes the connection. A
// verdict that is itself a strike is answered whatever the budget. On return `conn` may be gone,
// so callers must not touch it again.
void Server::Refuse(ConnId id, Conn& conn, const std::string& opName, const Verdict& verdict) {
  bool strike = verdict.strike;
  if (!strike) {
    // Refusals cost little each but are answered and logged: within the
    // budget they are; past it, silently, as bad frames, until the
    // connection is closed.
    if (conn.refusalTokens >= 1.0) {
      conn.refusalTokens -= 1.0;
    } else {
      strike = true;
    }
  }
  if (strike) {
    ++badFrames_;
    ++conn.strikes;
  }
  bool answered = verdict.strike || !strike;
  if (answered) {
    log_.Warning(std::string(Tag(conn.kind)) + ": connection " + std::to_string(id) + ": " +
                 verdict.code + (opName.empty() ? "" : " (" + ps::net::LogQuote(opName) + ")") +
                 ": " + verdict.message);
  }
  if (answered && verdict.reply) {
    conn.peer->Send(verdict.reply);
  } else if (answered && verdict.replyError) {
    Json body{{"op", op::kError}, {"code", verdict.code}, {"message", verdict.message}};
    if (!opName.empty()) {
      body["ref"] = opName.size() <= settings_.maxNameBytes
                        ? opName
                        : opName.substr(0, settings_.maxNameBytes);
    }
    conn.peer->Send(MakeFrame(body));
  }
  // Last, because Disconnect destroys the entry `conn` refers to.
  if (conn.strikes >= settings_.badFrameLimit) {
    log_.Warning(std::string(Tag(conn.kind)) + ": connection " + std::to_string(id) +
                 ": closed after " + std::to_string(conn.strikes) + " bad frames");
    Disconnect(id, code::kTooManyBadFrames, "too many bad frames");
  }
}

ps::net::Decoded Server::DecodeFrame(std::string_view text) const {
  return ps::net::DecodeFrame(text, settings_.maxFrameBytes);
}

void Server::OnFrame(ConnId id, std::string_view text, ps::Micros now) {
  auto it = conns_.find(id);
  if (it != conns_.end()) Handle(id, it->second, text, now, nullptr);
}

// The decoded form is used only if the frame gets as far as the decoding step; size, rate and the
// raw call scan still work on `text`.
void Server::OnFrame(ConnId id, std::string_view text, ps::Micros now, ps::net::Decoded decoded) {
  auto it = conns_.find(id);
  if (it != conns_.end()) Handle(id, it->second, text, now, &decoded);
}

void Server::Handle(ConnId id, Conn& conn, std::string_view text, ps::Micros now,
                    ps::net::Decoded* decoded) {
  now_ = now;
  conn.lastHeard = now;

  // Past the frame limit it is the size that is refused, whatever the rate
  // (the byte burst holds at least one frame at the limit).
  if (text.size() > settings_.maxFrameBytes) {
    return Refuse(id, conn, "",
                  Verdict::Bad(code::kFrameTooLarge,
                               "frame over " + std::to_string(settings_.maxFrameBytes) + " bytes"));
  }
  if (!Charge(conn, text.size(), now)) {
    return Refuse(id, conn, "", Verdict::Bad(code::kRateLimited, "too many frames or bytes"));
  }

  // Calls, most of the traffic, are relayed without a document when they
  // come in the shape our clients write; keep-alive pings are answered
  // with one shared frame.
  if (conn.welcomed && text.size() <= settings_.maxFrameBytes) {
    ps::net::RawRpc call;
    if (conn.kind == ServiceKind::Room &&
        ps::net::ScanRpc(text, settings_.maxMethodBytes, settings_.maxRpcTextBytes, call)) {
      Verdict v = rooms_->RelayRaw(id, call);
      if (!v.code) return;
      // The relay may have led to this connection being closed, which would leave `conn` dangling.
      auto again = conns_.find(id);
      if (again != conns_.end()) Refuse(id, again->second, op::kRpc, v);
      return;
    }
    if (text == kPingFrame) {
      conn.peer->Send(pong_);
      return;
    }
  }
  ps::net::Decoded d = decoded ? std::move(*decoded) : DecodeFrame(text);
  // The verdict holds a bare pointer to the code string, so `d` has to outlive the Refuse call.
  if (!d.ok) return Refuse(id, conn, "", Verdict::Bad(d.error.c_str(), d.reason));

  // Catches pings written differently from kPingFrame, with extra spaces for instance, and those
  // sent before the hello.
  if (d.op == op::kPing) {
    conn.peer->Send(pong_);
    return;
  }
  if (d.op == op::kBye) return Disconnect(id, nullptr, "");

  Service& service = ServiceOf(conn.kind);
  if (!conn.welcomed) {
    if (d.op != op::kHello) {
      return Refuse(id, conn, d.op, Verdict::Bad(code::kHelloFirst, "say hello first"));
    }
    Verdict v = service.Hello(id, d.body, now);
    // welcomed is still false here, so Disconnect does not call OnGone: a service that refuses a
    // hello must leave no state behind for the connection.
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
  // The services may hold the peer until OnGone has returned.
  std::shared_ptr<Peer> peer = std::move(it->second.peer);
  ServiceKind kind = it->second.kind;
  bool welcomed = it->second.welcomed;
  // As in Disconnect, the entry goes first, but no closing frame or Close follows because the
  // transport has already lost the connection.
  conns_.erase(it);
  if (welcomed) ServiceOf(kind).OnGone(id, now);
}

void Server::Tick(ps::Micros now) {
  now_ = now;
  // The scan reads every connection: at a tenth of the timeout it stays a
  // small share of what an idle connection costs, ticks being frequent.
  std::vector<ConnId> silent;
  // With a timeout of 10 s and ticks every 100 ms, the scan runs about once a second.
  if (now - lastSilenceScan_ >= SilenceScanInterval(settings_)) {
    lastSilenceScan_ = now;
    // Ids are collected first because Disconnect erases from the map being walked.
    for (const auto& [id, conn] : conns_) {
      if (now - conn.lastHeard > settings_.keepAliveTimeout) silent.push_back(id);
    }
  }
  for (ConnId id : silent) {
    auto it = conns_.find(id);
    // An earlier Disconnect in this loop may have made a service close this one too.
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
  // The map has no useful order; sorted ids close connections in the order they were opened.
  std::sort(ids.begin(), ids.end());
  for (ConnId id : ids) Disconnect(id, code::kServerShutdown, "server shutting down");
}

}  // namespace rt
