#pragma once
// One client connection to a realtime service: owns the transport, says hello
// once it opens, keeps the connection alive and notices a silent server, and
// works out why the connection ended. Internal to the room and chat clients.
//
// Thread: main thread only. Time: the clock passed in (logical in tests).

#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/codec.h"
#include "platform/net/names.h"
#include "platform/net/transport.h"

namespace ps::net {

struct LinkSettings {
  Micros pingInterval = 5'000'000;    // a ping after this long without sending or hearing
  Micros serverTimeout = 12'000'000;  // silence from the server that ends the link
  std::size_t maxFrameBytes = kMaxServerFrameBytes;
};

class Link {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // A server frame other than pong and closing, already decoded.
    virtual void OnLinkFrame(const std::string& op, const Json& body) = 0;
    virtual void OnLinkClosed(DisconnectCause cause) = 0;
  };

  Link(TransportFactory factory, Clock& clock, Log& log, std::string tag);

  void set_settings(const LinkSettings& settings) { settings_ = settings; }
  // Replaces any earlier transport (without a word to it) and starts a new one;
  // `hello` is sent as soon as it opens.
  void Open(Json hello);
  // Dropped (false) while the transport is not open.
  bool Send(const Json& body);
  void Close();
  void Abort();
  bool active() const { return transport_ != nullptr; }
  bool open() const { return opened_ && transport_ != nullptr; }

  // Polls the transport and hands every event to `handler`; at most one
  // OnLinkClosed per Open.
  void Service(Handler& handler);

 private:
  void Finish(Handler& handler, DisconnectCause cause);

  TransportFactory factory_;
  Clock& clock_;
  Log& log_;
  std::string tag_;
  LinkSettings settings_;
  std::unique_ptr<Transport> transport_;
  Json hello_;
  bool opened_ = false;
  bool closeRequested_ = false;
  bool aborted_ = false;
  DisconnectCause serverCause_ = DisconnectCause::None;
  Micros lastSent_ = 0;
  Micros lastHeard_ = 0;
  Micros lastPing_ = 0;
  std::vector<TransportEvent> events_;
};

}  // namespace ps::net
