#pragma once
// The realtime server's logic, free of sockets and clocks: connections come
// and go through Open/OnFrame/OnClosed, frames leave through each
// connection's Peer, and time is whatever `now` the caller passes. The
// WebSocket server and the in-process loopback both drive one of these.
//
// Every frame is checked here before a service sees it: size, JSON shape,
// rate (frames and bytes), and the hello that must come first. A bad frame
// gets an error frame and a log line and counts against its connection; a
// connection that keeps sending bad frames is closed. A refused request (one
// the state does not allow) is answered and logged within a per-connection
// budget; past it, refusals go unanswered and count as bad frames. Outside
// input in log lines goes through ps::net::LogQuote. Nothing a peer sends
// can touch another connection's state beyond what the protocol allows.
//
// Thread: one thread at a time drives a Server, except for TryLocally and
// TryControlLocally, which several may run at once (see there).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/codec.h"
#include "server/settings.h"

namespace rt {

using ConnId = std::uint64_t;
using Json = ps::net::Json;
// Frames are shared between the recipients of one fan-out.
using Frame = std::shared_ptr<const std::string>;

enum class ServiceKind { Room, Chat, Voice };

// The transport's end of one connection.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void Send(const Frame& frame) = 0;
  // Flush what was sent, then close. The server never touches the peer again
  // and expects no OnClosed for it.
  virtual void Close() = 0;
  // The connection's traffic goes mostly to others of `group` (the members
  // of one room): a transport with several threads may serve a group's
  // connections on one. Changes no order of frames.
  virtual void Gather(std::uint64_t group) { (void)group; }
};

Frame MakeFrame(const Json& body);

// What a transport that serves connections on several threads lends the
// server's local path (Server::TryLocally): which peers the calling thread
// serves, and a way to queue frames for them from that thread.
class LocalPeers {
 public:
  virtual ~LocalPeers() = default;
  virtual bool Serves(const Peer& peer) const = 0;
  // Only for a peer this serves.
  virtual void SendLocal(Peer& peer, const Frame& frame) = 0;

  // The server's scratch, per thread.
  std::vector<Peer*> peers;
};

// What a service may do to connections.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void Send(ConnId id, const Frame& frame) = 0;
  void Send(ConnId id, const Json& body);
  // Sends a closing frame with `code`, closes the peer and forgets the
  // connection (the service's OnGone runs first, synchronously).
  virtual void Disconnect(ConnId id, const char* code, const std::string& message) = 0;
  // See Peer::Gather.
  virtual void Gather(ConnId id, std::uint64_t group) = 0;
  // The remote address the connection came from; empty when there is none
  // (the loopback).
  virtual std::string_view AddressOf(ConnId id) const = 0;
  // The connection's peer; null for none. It stays valid until the
  // connection's OnGone has returned.
  virtual Peer* PeerOf(ConnId id) const = 0;
};

// A service's verdict on one frame.
struct Verdict {
  const char* code = nullptr;  // null: accepted
  std::string message;
  bool strike = false;  // counts as a bad frame
  bool replyError = true;
  // Sent in place of the error frame when set (a join_failed, say): like
  // the error, only while the refusal is answered at all.
  Frame reply;
  static Verdict Ok() { return {}; }
  static Verdict Bad(const char* c, std::string m) { return {c, std::move(m), true, true, {}}; }
  static Verdict Refused(const char* c, std::string m) {
    return {c, std::move(m), false, true, {}};
  }
};

class Service {
 public:
  virtual ~Service() = default;
  // The first frame of a connection; a verdict other than Ok closes it.
  virtual Verdict Hello(ConnId id, const Json& body, ps::Micros now) = 0;
  virtual Verdict Handle(ConnId id, const std::string& op, const Json& body, ps::Micros now) = 0;
  // The connection is gone (closed by either side or timed out).
  virtual void OnGone(ConnId id, ps::Micros now) = 0;
  virtual void Tick(ps::Micros now) = 0;
};

// What the chat and voice services may ask the room service about its
// members: who a chat token belongs to, a member's room nickname and the
// room it is in now.
class Members {
 public:
  virtual ~Members() = default;
  // The user id of a live member's chat token; null for none.
  virtual const std::string* UserOfChatToken(const std::string& token) const = 0;
  // The room nickname of the member with `user`; null for no such member.
  virtual const std::string* NickOf(const std::string& user) const = 0;
  // The id of the room the member with `user` is in; null outside a room.
  virtual const std::string* RoomOf(const std::string& user) const = 0;
};

class RoomService;
class ChatService;
class VoiceService;
class VoiceTokens;

class Server : private Outbox {
 public:
  Server(const Settings& settings, ps::Log& log);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Returns 0 when the server is full: the peer then got a closing frame and
  // Close(). `address` is the peer's remote address (empty: not limited
  // per address).
  ConnId Open(std::shared_ptr<Peer> peer, ServiceKind service, ps::Micros now,
              std::string address = {});
  void OnFrame(ConnId id, std::string_view text, ps::Micros now);
  // The same with the frame already decoded by DecodeFrame: a transport
  // with several threads decodes large frames before it takes the logic's
  // thread, so that parsing one peer's big frame does not hold up the rest.
  void OnFrame(ConnId id, std::string_view text, ps::Micros now, ps::net::Decoded decoded);
  // What OnFrame would decode `text` to; depends on the settings only, so
  // any thread may call it.
  ps::net::Decoded DecodeFrame(std::string_view text) const;
  // A WebSocket control frame (ping, pong) of `bytes`: it keeps the
  // connection alive and counts against its frame and byte rates like any
  // frame. Returns false when it was over the rate (the connection may be
  // closed by then).
  bool OnControlFrame(ConnId id, std::size_t bytes, ps::Micros now);
  // The common traffic that changes nothing shared, handled beside other
  // threads: a call to members of a room that `local` serves every one of,
  // a keep-alive ping, a control frame within the rates. Handles the frame
  // and returns true, or changes nothing the other calls would see and
  // returns false: the frame then goes to OnFrame or OnControlFrame.
  // Several threads may run these at once, each with its own `local`,
  // while no other call of the server runs; one connection's frames come
  // from one thread at a time. A room whose members one thread serves
  // keeps its one order: only that thread relays for it, and every other
  // call excludes these.
  bool TryLocally(ConnId id, std::string_view text, ps::Micros now, LocalPeers& local);
  bool TryControlLocally(ConnId id, std::size_t bytes, ps::Micros now);
  // The transport lost the connection; no Close() follows.
  void OnClosed(ConnId id, ps::Micros now);
  // Keep-alive timeouts and coalesced lobby updates. Call often (every 100 ms
  // or so); a connection silent for longer than the keep-alive timeout is
  // closed within SilenceScanInterval() after it, at a Tick.
  void Tick(ps::Micros now);
  // Closes every connection with ServerShutdown.
  void Shutdown(ps::Micros now);

  const Settings& settings() const { return settings_; }
  std::size_t connection_count() const { return conns_.size(); }
  // Frames refused since start, for tests and monitoring.
  std::uint64_t bad_frames() const { return badFrames_; }

 private:
  struct Conn {
    std::shared_ptr<Peer> peer;
    ServiceKind kind = ServiceKind::Room;
    std::string address;
    ps::Micros lastHeard = 0;
    ps::Micros refilledAt = 0;
    double tokens = 0;         // frames
    double byteTokens = 0;     // inbound bytes
    double refusalTokens = 0;  // refusals still answered
    int strikes = 0;
    bool welcomed = false;
  };

  void Send(ConnId id, const Frame& frame) override;
  void Disconnect(ConnId id, const char* code, const std::string& message) override;
  void Gather(ConnId id, std::uint64_t group) override;
  std::string_view AddressOf(ConnId id) const override;
  Peer* PeerOf(ConnId id) const override;
  // Refills the connection's buckets and takes one frame of `bytes`; false
  // when either rate is exceeded.
  bool Charge(Conn& conn, std::size_t bytes, ps::Micros now);
  void Handle(ConnId id, Conn& conn, std::string_view text, ps::Micros now,
              ps::net::Decoded* decoded);
  Service& ServiceOf(ServiceKind kind);
  void Refuse(ConnId id, Conn& conn, const std::string& op, const Verdict& verdict);
  const char* Tag(ServiceKind kind) const;

  Settings settings_;
  ps::Log& log_;
  std::unique_ptr<RoomService> rooms_;
  std::unique_ptr<ChatService> chat_;
  std::unique_ptr<VoiceTokens> voiceTokens_;
  std::unique_ptr<VoiceService> voice_;
  std::unordered_map<ConnId, Conn> conns_;
  ConnId nextId_ = 1;
  ps::Micros now_ = 0;  // of the call being handled
  ps::Micros lastSilenceScan_ = 0;
  std::uint64_t badFrames_ = 0;
  Frame pong_;  // shared by every answer to a ping
};

}  // namespace rt
