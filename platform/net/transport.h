#pragma once
// The byte pipe under a room or chat client: WebSocket to the server, or the
// in-process loopback to the same server logic. A transport carries whole text
// frames in order and reports what happened through Poll, which the client
// calls from its per-frame Service() on the main thread; a transport never
// calls into its client.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ps::net {

struct TransportEvent {
  enum class Kind {
    Opened,  // the pipe is up; frames may be sent
    Frame,   // one text frame from the server, in `text`
    Closed,  // the pipe is down for good; `text` holds a reason for the log
  };
  Kind kind = Kind::Frame;
  std::string text;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Starts connecting; Opened or Closed follows in a later Poll.
  virtual void Open() = 0;
  // Queues one frame. Frames sent before Opened or after Closed are dropped.
  virtual void Send(std::string frame) = 0;
  // Sends what is queued, then closes; Closed follows.
  virtual void Close() = 0;
  // Cuts the pipe at once without a goodbye, as a lost network would; the
  // server finds out by itself. Closed follows.
  virtual void Abort() = 0;
  // Main thread: appends every event since the last call, in order.
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
};

// Makes a fresh transport for each connection attempt.
using TransportFactory = std::function<std::unique_ptr<Transport>()>;

}  // namespace ps::net
