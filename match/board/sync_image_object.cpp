/*
 * Keeps one UI object's position and rotation alike across devices. Each frame Update asks whose
 * turn it is: the device of the seat on turn sends its pose at a limited rate, and the others move
 * their copy towards the last pose received. ReadState only stores that target; Update applies it.
 */
#include "match/board/sync_image_object.h"

#include <algorithm>
#include <cmath>

#include "match/board/game.h"
#include "match/board/links.h"
#include "match/board/turn_engine.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride {

namespace {
constexpr std::size_t kPoseValues = 4;
constexpr float kPositionFactor = 0.1f;
}  // namespace

void SyncImageObject::Start() {
  auto* stream = device().Instance<ObservedStateLink>();
  if (!stream) {
    log().Warning("SyncImageObject: no observed-state stream on this device; the pose of " +
                  gameObject().name() + " is not shared");
    return;
  }
  // The stream may hold this callback longer than the object lives; the Ref then yields null and
  // the update is ignored.
  ps::Ref<SyncImageObject> self(this);
  stream->SetStateReader(viewID, [self](const std::vector<float>& values) {
    if (auto* sync = self.get()) sync->ReadState(values);
  });
  reading_ = true;
}

void SyncImageObject::OnDestroy() {
  if (!reading_) return;
  if (auto* stream = device().Instance<ObservedStateLink>()) stream->RemoveStateReader(viewID);
}

bool SyncImageObject::Owns() const {
  const Game* game = Game::instance(device());
  if (!game || !game->manager || !game->player) return false;
  // The zero test keeps a local ID of 0 from matching while nobody has the turn.
  return game->manager->playerTurnID != 0 && game->manager->playerTurnID == game->player->pl_ID;
}

// ReadState expects this same order: x, y, an unused zero, rotation.
std::vector<float> SyncImageObject::WriteState() const {
  const auto* rt = gameObject().GetComponent<ps::ui::RectTransform>();
  if (!rt) return {};
  const ps::ui::Vec2 at = rt->position();
  return {at.x, at.y, 0.0f, rt->localRotation};
}

bool SyncImageObject::ReadState(const std::vector<float>& values) {
  if (values.size() != kPoseValues) {
    log().Error("SyncImageObject: dropped a state of " + std::to_string(values.size()) +
                " numbers for " + gameObject().name() + "; a pose has 4");
    return false;
  }
  realPos = {values[0], values[1], values[2]};
  realRot = values[3];
  ++read_;
  return true;
}

void SyncImageObject::Update() {
  const Game* game = Game::instance(device());
  auto* rt = gameObject().GetComponent<ps::ui::RectTransform>();
  if (!game || !game->manager || game->manager->playerTurnID == 0 || !rt) return;

  if (Owns()) {
    auto* stream = device().Instance<ObservedStateLink>();
    const bool turnBegan = !owned_;
    owned_ = true;
    sinceSend_ += time().deltaTime();
    // A tenth of a millisecond of slack: three frames of 1/30 s, counted in
    // whole microseconds, make one interval.
    if (!stream || (!turnBegan && sinceSend_ + 1e-4 < kSendInterval)) return;
    std::vector<float> pose = WriteState();
    if (!turnBegan && pose == lastSent_) {
      // An unchanged pose keeps at most one interval saved up, so the next movement goes out in
      // the frame it happens.
      sinceSend_ = std::min(sinceSend_, kSendInterval);
      return;
    }
    // Keep the remainder, so that the rate does not drift with the frame
    // rate; a long pause does not make a burst.
    sinceSend_ = turnBegan ? 0.0 : std::min(sinceSend_ - kSendInterval, kSendInterval);
    if (stream->SendState(viewID, pose)) {
      // A refused pose is not remembered, so it still counts as changed at the next interval.
      lastSent_ = std::move(pose);
      ++sent_;
    }
    return;
  }
  // Makes the next own turn start with an immediate send.
  owned_ = false;
  lastSent_.clear();

  const ps::ui::Vec2 at = rt->position();
  // Covers a tenth of the gap per frame: from 0 towards 100 it reaches 10, then 19.
  rt->SetPosition(
      {at.x + (realPos.x - at.x) * kPositionFactor, at.y + (realPos.y - at.y) * kPositionFactor});
  // The shorter way round, by the frame's duration as a fraction.
  const float remaining = std::remainder(realRot - rt->localRotation, 360.0f);
  // Target 350 from 10 leaves -20, so a 0.1 s frame turns by -2. The clamp stops a long frame from
  // overshooting.
  const float t = static_cast<float>(std::clamp(time().deltaTime(), 0.0, 1.0));
  rt->localRotation += remaining * t;
}

}  // namespace pawnstride
