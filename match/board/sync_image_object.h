#pragma once
// SyncImageObject: one scene object whose pose (world position and
// rotation) the room shares through the observed-state stream.
//
// The device whose seat is the current seat owns the pose: it writes its
// object's pose every kSendInterval seconds of logical time while the pose
// changes (and once when its turn begins). Every other device takes the
// latest pose it received into realPos / realRot and, each frame, moves its
// object 10 % of the way towards realPos and turns it towards realRot by
// the frame's duration in seconds (as a fraction of the remaining angle,
// the shorter way round).
//
// The stream is the device's ObservedStateLink (looked up at Start; without
// one the object is neither written nor read). `viewID` names the object
// in the stream and must be the same on every device. Without a Game, or
// while the current seat is 0, nothing is written and nothing moves.
//
// Wire state: 4 numbers, position x, y, z, then the rotation in degrees
// about the screen normal. An update of another length is dropped with a
// log line.
// Thread: main thread only.

#include <vector>

#include "platform/scene/component.h"
#include "platform/ui/geometry.h"

namespace pawnstride {

class SyncImageObject : public ps::Component {
 public:
  static constexpr double kSendInterval = 0.1;  // seconds: 10 writes a second

  int viewID = 1;
  ps::ui::Vec3 realPos{0.0f, 0.0f, 0.0f};
  float realRot = 0.0f;    // degrees
  float moveSpeed = 0.0f;  // set with the scene; not read

  void Start() override;
  void OnDestroy() override;
  void Update() override;

  // The observed-state callback: writing gives the pose, position then
  // rotation; reading takes a received pose into realPos and realRot (false
  // for a state that is no pose).
  std::vector<float> WriteState() const;
  bool ReadState(const std::vector<float>& values);

  int statesSent() const { return sent_; }
  int statesRead() const { return read_; }

 private:
  bool Owns() const;

  bool reading_ = false;  // registered as the view's reader
  bool owned_ = false;    // owned at the last frame
  double sinceSend_ = 0.0;
  std::vector<float> lastSent_;
  int sent_ = 0;
  int read_ = 0;
};

}  // namespace pawnstride
