/*
 * Turns transport events into decoded frames and one closing cause for the handler. Open resets
 * the per-connection flags and timers; from then on Service does the work, and nothing is
 * received, pinged or timed out unless it is called repeatedly. Send, Close and Abort act on the
 * transport at once, but the handler learns of the end only from Service, through Finish. The
 * flags opened_, closeRequested_ and aborted_ decide what may still be sent and how the end is
 * explained.
 */
#include "platform/net/link.h"

namespace ps::net {

Link::Link(TransportFactory factory, Clock& clock, Log& log, std::string tag)
    : factory_(std::move(factory)), clock_(clock), log_(log), tag_(std::move(tag)) {}

void Link::Open(Json hello) {
  transport_ = factory_ ? factory_() : nullptr;
  hello_ = std::move(hello);
  opened_ = false;
  closeRequested_ = false;
  aborted_ = false;
  serverCause_ = DisconnectCause::None;
  // Starting lastHeard_ here makes the silence limit cover the opening phase too: with the
  // defaults, a transport still not open after 12 s ends as ConnectFailed.
  lastSent_ = lastHeard_ = lastPing_ = clock_.Now();
  events_.clear();
  if (transport_) transport_->Open();
}

bool Link::Send(const Json& body) {
  if (!open() || closeRequested_ || aborted_) return false;
  transport_->Send(EncodeFrame(body));
  lastSent_ = clock_.Now();
  return true;
}

void Link::Close() {
  if (!transport_ || closeRequested_) return;
  if (opened_) transport_->Send(EncodeFrame(Json{{"op", op::kBye}}));
  closeRequested_ = true;
  transport_->Close();
}

void Link::Abort() {
  if (!transport_ || aborted_) return;
  aborted_ = true;
  transport_->Abort();
}

void Link::Finish(Handler& handler, DisconnectCause cause) {
  // The transport goes first so that OnLinkClosed may call Open; resetting it afterwards would
  // destroy the new one.
  transport_.reset();
  opened_ = false;
  handler.OnLinkClosed(cause);
}

void Link::Service(Handler& handler) {
  if (!transport_) return;
  events_.clear();
  transport_->Poll(events_);
  // The handler may reopen the link from a callback; stop at the old events.
  Transport* polled = transport_.get();
  for (auto& ev : events_) {
    if (transport_.get() != polled) return;
    switch (ev.kind) {
      case TransportEvent::Kind::Opened:
        opened_ = true;
        lastHeard_ = clock_.Now();
        if (!closeRequested_ && !aborted_) {
          transport_->Send(EncodeFrame(hello_));
          lastSent_ = clock_.Now();
        }
        break;
      case TransportEvent::Kind::Frame: {
        lastHeard_ = clock_.Now();
        if (closeRequested_ || aborted_) break;
        Decoded d = DecodeFrame(ev.text, settings_.maxFrameBytes);
        if (!d.ok) {
          log_.Warning(tag_ + ": dropped a bad frame from the server: " + d.reason);
          break;
        }
        if (d.op == op::kPong) break;
        if (d.op == op::kClosing) {
          std::string c;
          std::string message;
          ReadString(d.body, "code", 256, c);
          ReadString(d.body, "message", 4096, message);
          // Held until the transport reports Closed; the handler is not told from here.
          serverCause_ = CauseFromClosingCode(c);
          log_.Warning(tag_ + ": the server closes the connection: " + c + " " + message);
          break;
        }
        handler.OnLinkFrame(d.op, d.body);
        break;
      }
      case TransportEvent::Kind::Closed: {
        DisconnectCause cause = DisconnectCause::ConnectionLost;
        // A local Close outranks a closing code the server sent earlier, and that code outranks
        // the plain failed and lost cases.
        if (closeRequested_) {
          cause = DisconnectCause::DisconnectByClientLogic;
        } else if (serverCause_ != DisconnectCause::None) {
          cause = serverCause_;
        } else if (!opened_) {
          cause = DisconnectCause::ConnectFailed;
        }
        if (!ev.text.empty()) log_.Info(tag_ + ": transport closed: " + ev.text);
        Finish(handler, cause);
        return;
      }
    }
  }
  if (transport_.get() != polled || closeRequested_ || aborted_) return;
  Micros now = clock_.Now();
  if (now - lastHeard_ > settings_.serverTimeout) {
    log_.Warning(tag_ + ": nothing heard from the server for " +
                 std::to_string(settings_.serverTimeout / 1000) + " ms; disconnecting");
    transport_->Abort();
    Finish(handler, opened_ ? DisconnectCause::ServerTimeout : DisconnectCause::ConnectFailed);
    return;
  }
  // A ping after an interval without sending keeps the server's side alive;
  // one after an interval without hearing (at most one per interval) draws a
  // pong, so a client that only sends still hears from a live server.
  const bool quietOut = now - lastSent_ >= settings_.pingInterval;
  const bool quietIn =
      now - lastHeard_ >= settings_.pingInterval && now - lastPing_ >= settings_.pingInterval;
  // With the defaults and silence both ways from 0 s, pings go out at 5 s and 10 s, and the check
  // above ends the link once more than 12 s have passed.
  if (opened_ && (quietOut || quietIn)) {
    transport_->Send(EncodeFrame(Json{{"op", op::kPing}}));
    lastSent_ = lastPing_ = now;
  }
}

}  // namespace ps::net
