#pragma once
// RoomObservedState: the device's ObservedStateLink over its room client.
// Registers itself as the device's instance at Awake. The room client is
// not owned and must outlive the component (or be reset to null first).
// Thread: main thread only.

#include "match/board/links.h"
#include "platform/net/room_client.h"

namespace pawnstride {

class RoomObservedState : public ObservedStateLink {
 public:
  ps::net::RoomClient* client = nullptr;

  void Awake() override;
  void OnDestroy() override;

  bool SendState(int view, const std::vector<float>& values) override;
  void SetStateReader(int view, std::function<void(const std::vector<float>&)> reader) override;
  void RemoveStateReader(int view) override;
};

}  // namespace pawnstride
