/*
 * Gives relays a common way to send and receive remote calls through one table, where a call's
 * enum value is its row. Outgoing calls take method name and target from the row; incoming ones
 * are compared with the row's argument kind before the relay's handler sees them. Helpers tie a
 * call to its sender or to the master.
 */
#include "session/relay/relays.h"

#include <algorithm>

#include "session/net/session_net.h"

namespace pawnstride {

const RelayCall& CallOf(Call call) {
  // The order of kRelayCalls must follow the Call enum. Register turns the row index back into a
  // Call on the same assumption.
  return kRelayCalls[static_cast<std::size_t>(call)];
}

std::string MaskedEmail(std::string_view email) {
  const auto at = email.find('@');
  // Text without an @, or with nothing before it, is hidden entirely; otherwise the first
  // character and everything from the @ on stay readable.
  if (at == std::string_view::npos || at == 0) return "***";
  return std::string(email.substr(0, 1)) + "***" + std::string(email.substr(at));
}

bool NicknameOfUser(const std::string& nick, const std::string& userId) {
  // For user id "42", "Ann_42" passes. "_42" fails the length test because no name is left before
  // the underscore.
  return !userId.empty() && nick.size() > userId.size() + 1 && nick.ends_with("_" + userId);
}

int SeatableMembers(const ps::net::RoomClient& room) {
  int n = 0;
  if (room.InRoom())
    for (const auto& p : room.PlayerList())
      if (NicknameOfUser(p.nickName, p.userId)) ++n;
  return std::min(n, 4);
}

namespace {

bool ArgsMatch(RelayArgs kind, const ps::net::RpcArgs& args) {
  switch (kind) {
    case RelayArgs::None:
      return std::holds_alternative<std::monostate>(args);
    case RelayArgs::Int:
      return std::holds_alternative<std::int32_t>(args);
    case RelayArgs::Text:
      return std::holds_alternative<std::string>(args);
    case RelayArgs::TwoTexts:
      return std::holds_alternative<ps::net::TwoTexts>(args);
  }
  return false;
}

}  // namespace

SessionNet* RelayBase::net() const {
  return SessionNet::Of(owner_.device());
}

ps::net::RoomClient* RelayBase::room() const {
  SessionNet* n = net();
  return n ? &n->room() : nullptr;
}

bool RelayBase::Send(Call call, ps::net::RpcArgs args) {
  ps::net::RoomClient* r = room();
  if (!r || !r->InRoom()) {
    Trace("Not in a room: remote call " + std::string(CallOf(call).method) + " not sent");
    return false;
  }
  return r->Rpc(CallOf(call).method, CallOf(call).target, std::move(args));
}

void RelayBase::Drop(const ps::net::RpcCall& call, std::string_view why) const {
  owner_.log().Warning("Dropped remote call " + call.method + " from actor " +
                       std::to_string(call.senderActor) + ": " + std::string(why));
}

// The pointer leads into the room's player list, so use it at once and do not keep it.
const ps::net::Player* RelayBase::Sender(const ps::net::RpcCall& call) const {
  ps::net::RoomClient* r = room();
  if (!r || !r->InRoom()) return nullptr;
  for (const auto& p : r->PlayerList())
    if (p.actorNumber == call.senderActor) return &p;
  return nullptr;
}

// Compares with the master at this moment, so a call from a former master is refused once the role
// has passed on.
bool RelayBase::FromMaster(const ps::net::RpcCall& call) const {
  ps::net::RoomClient* r = room();
  const ps::net::Room* current = r ? r->CurrentRoom() : nullptr;
  return current && current->masterClientId == call.senderActor;
}

void RelayBase::Register(RelayReceiver receiver,
                         void (*handle)(RelayBase&, Call, const ps::net::RpcCall&)) {
  SessionNet* n = net();
  if (!n) {
    Trace("No room service on this device: the relay hears no remote calls");
    return;
  }
  for (std::size_t i = 0; i < kRelayCalls.size(); ++i) {
    const RelayCall& row = kRelayCalls[i];
    // Each relay hooks up only the rows addressed to it.
    if (row.receiver != receiver) continue;
    const Call call = static_cast<Call>(i);
    n->SetRpcHandler(&owner_, std::string(row.method),
                     [this, call, handle, &row](const ps::net::RpcCall& rpc) {
                       // Handlers read the arguments with std::get, which throws on the wrong
                       // kind, so a mismatch must end here.
                       if (!ArgsMatch(row.args, rpc.args)) return Drop(rpc, "wrong argument kind");
                       handle(*this, call, rpc);
                     });
  }
}

void RelayBase::Trace(std::string_view text) const {
  owner_.log().Error(std::string(text));
}

}  // namespace pawnstride
