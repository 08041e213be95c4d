#pragma once
// The WebSocket transport to the realtime server. Socket I/O runs on a worker
// thread (an io thread shared by any number of transports); events wait in a
// locked inbox until the client's Service() polls them on the main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/codec.h"
#include "platform/net/transport.h"

namespace ps::net {

struct WsEndpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string path = "/room";  // "/room" or "/chat"
  std::size_t maxFrameBytes = kMaxServerFrameBytes;
  int connectTimeoutMs = 5000;
};

// One worker thread running socket I/O for the transports made with it. It
// stops and joins when the last holder lets go.
class WsClientIo {
 public:
  WsClientIo();
  ~WsClientIo();
  WsClientIo(const WsClientIo&) = delete;
  WsClientIo& operator=(const WsClientIo&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Without an io, each transport gets a worker thread of its own.
std::unique_ptr<Transport> MakeWebSocketTransport(const WsEndpoint& endpoint,
                                                  std::shared_ptr<WsClientIo> io = nullptr);
TransportFactory WebSocketTransportFactory(WsEndpoint endpoint,
                                           std::shared_ptr<WsClientIo> io = nullptr);

}  // namespace ps::net
