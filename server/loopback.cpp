/*
 * Connects a client transport directly to a Server in the same process. Each transport shares a
 * Pipe with the LoopPeer given to the server: the client's calls go straight into the server,
 * while the server's frames wait in the pipe until Poll collects them. Closed is the last event a
 * pipe accepts, and from then on the transport passes nothing to the server.
 */
#include "server/loopback.h"

#include <vector>

namespace rt {

namespace {

using ps::net::TransportEvent;

struct Pipe {
  std::vector<TransportEvent> inbox;
  bool cut = false;     // the client end vanished without a word
  bool closed = false;  // a Closed event has been queued
  void Push(TransportEvent::Kind kind, std::string text) {
    // Keeps Closed unique and last, even when both ends close.
    if (closed) return;
    if (kind == TransportEvent::Kind::Closed) closed = true;
    inbox.push_back(TransportEvent{kind, std::move(text)});
  }
};

class LoopPeer : public Peer {
 public:
  explicit LoopPeer(std::shared_ptr<Pipe> pipe) : pipe_(std::move(pipe)) {}
  void Send(const Frame& frame) override {
    if (!pipe_->cut) pipe_->Push(TransportEvent::Kind::Frame, *frame);
  }
  void Close() override {
    if (!pipe_->cut) pipe_->Push(TransportEvent::Kind::Closed, "closed by the server");
  }

 private:
  std::shared_ptr<Pipe> pipe_;
};

class LoopbackTransport : public ps::net::Transport {
 public:
  LoopbackTransport(LoopbackHub& hub, ServiceKind kind) : hub_(hub), kind_(kind) {}

  ~LoopbackTransport() override {
    if (Live()) hub_.server().OnClosed(id_, hub_.clock().Now());
  }

  void Open() override {
    if (pipe_) return;
    pipe_ = std::make_shared<Pipe>();
    // Queued before the server learns of the connection, so Opened precedes anything the server
    // sends while opening it.
    pipe_->Push(TransportEvent::Kind::Opened, "");
    id_ = hub_.server().Open(std::make_shared<LoopPeer>(pipe_), kind_, hub_.clock().Now());
  }

  void Send(std::string frame) override {
    if (Live()) hub_.server().OnFrame(id_, frame, hub_.clock().Now());
  }

  void Close() override {
    if (!pipe_) return;
    // The server is told first, because Live() is false once Closed is queued. Frames it sends in
    // response still arrive ahead of Closed.
    if (Live()) hub_.server().OnClosed(id_, hub_.clock().Now());
    pipe_->Push(TransportEvent::Kind::Closed, "");
  }

  // Imitates a lost connection: the client sees Closed, but the server is not told and its later
  // frames are dropped.
  void Abort() override {
    if (!pipe_ || pipe_->closed) return;
    pipe_->Push(TransportEvent::Kind::Closed, "");
    pipe_->cut = true;
  }

  void Poll(std::vector<TransportEvent>& out) override {
    if (!pipe_) return;
    for (auto& ev : pipe_->inbox) out.push_back(std::move(ev));
    pipe_->inbox.clear();
  }

 private:
  bool Live() const { return pipe_ && id_ != 0 && !pipe_->closed && !pipe_->cut; }

  LoopbackHub& hub_;
  ServiceKind kind_;
  std::shared_ptr<Pipe> pipe_;
  ConnId id_ = 0;
};

}  // namespace

LoopbackHub::LoopbackHub(const Settings& settings, ps::Clock& clock, ps::Log& log)
    : clock_(clock), server_(settings, log) {}

std::unique_ptr<ps::net::Transport> LoopbackHub::MakeTransport(ServiceKind kind) {
  return std::make_unique<LoopbackTransport>(*this, kind);
}

ps::net::TransportFactory LoopbackHub::RoomTransports() {
  // The factory holds the hub's address, so the hub must outlive it too.
  return [this] { return MakeTransport(ServiceKind::Room); };
}

ps::net::TransportFactory LoopbackHub::ChatTransports() {
  return [this] { return MakeTransport(ServiceKind::Chat); };
}

ps::net::TransportFactory LoopbackHub::VoiceTransports() {
  return [this] { return MakeTransport(ServiceKind::Voice); };
}

}  // namespace rt
