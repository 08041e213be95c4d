#pragma once
// The in-process loopback: clients of platform/net talk to a Server in the
// same process and thread, with no sockets and no threads. Deterministic:
// a client's frame is handled by the server inside the client's send, and
// whatever the server sends waits in the recipient's inbox until that
// client's next Service(). Time is the clock given to the hub (a ManualClock
// in tests); call Tick() as the loop steps, for keep-alive and lobby updates.
//
// The hub must outlive every transport made from it.

#include <memory>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/transport.h"
#include "server/server.h"

namespace rt {

class LoopbackHub {
 public:
  LoopbackHub(const Settings& settings, ps::Clock& clock, ps::Log& log);

  ps::net::TransportFactory RoomTransports();
  ps::net::TransportFactory ChatTransports();
  ps::net::TransportFactory VoiceTransports();
  std::unique_ptr<ps::net::Transport> MakeTransport(ServiceKind kind);

  void Tick() { server_.Tick(clock_.Now()); }
  Server& server() { return server_; }
  ps::Clock& clock() { return clock_; }

 private:
  ps::Clock& clock_;
  Server server_;
};

}  // namespace rt
