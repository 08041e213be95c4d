/*
 * Passes sending, reading and reader removal on to the room client; while the client pointer is
 * null, sending returns false and the others do nothing.
 */
#include "match/board/room_observed_state.h"

#include "platform/scene/device.h"

namespace pawnstride {

void RoomObservedState::Awake() {
  device().SetInstance<ObservedStateLink>(this);
}

void RoomObservedState::OnDestroy() {
  device().ClearInstance<ObservedStateLink>(this);
}

bool RoomObservedState::SendState(int view, const std::vector<float>& values) {
  return client && client->SendState(view, values);
}

void RoomObservedState::SetStateReader(int view,
                                       std::function<void(const std::vector<float>&)> reader) {
  // The reader is not kept for later, so set the client before readers register.
  if (!client) return;
  client->SetStateHandler(
      view, [reader = std::move(reader)](const ps::net::StateUpdate& u) { reader(u.values); });
}

void RoomObservedState::RemoveStateReader(int view) {
  if (client) client->RemoveStateHandler(view);
}

}  // namespace pawnstride
