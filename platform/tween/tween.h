#pragma once
// Tweens: values of interface widgets animated on the device's logical time.
//
// Timing. A tween made during frame N starts at that frame's time (plus its
// delay) and is evaluated in the TweenSystem's AfterUpdate of every frame,
// after LateUpdate; its start values are read when its delay has passed. At
// elapsed time e into a tween of duration d the value is f(ease(e / d)), and
// once e reaches loops * d it takes its end value exactly (computed in whole
// microseconds, so a tween of 0.35 s stepped on a manual clock ends exactly
// at 0.35 s), runs OnComplete once and is removed. Duration <= 0 ends at
// the first evaluation.
//
// Easing. The default is OutQuad (1 - (1 - t)^2), used unless SetEase says
// otherwise; it applies to move, scale, fade, colour and float tweens.
// Punch, shake and jump follow their own shapes over linear time.
//
// Loops. SetLoops(n) runs n cycles (-1: forever); Restart starts each cycle
// from the start value, Yoyo runs every other cycle backwards (so an even
// count ends at the start value). OnComplete runs after the last cycle;
// OnStepComplete after each cycle.
//
// Lifetime. A tween ends with its target: once the target component is
// destroyed the tween is dropped without completing. Kill(target) ends the
// target's tweens, setting their end values and running OnComplete when
// `complete` is true. Handles are plain values; a handle of an ended tween
// does nothing.
//
// Without a TweenSystem on the target's device a tween is not made (logged)
// and its handle is empty.
// Thread: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/device.h"
#include "platform/scene/handle.h"
#include "platform/scene/sequence.h"
#include "platform/ui/canvas.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace ps::tween {

using ui::Color;
using ui::Vec2;
using ui::Vec3;

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  OutBack,
};
inline constexpr Ease kDefaultEase = Ease::OutQuad;
// t in 0..1; Evaluate(e, 0) == 0 and Evaluate(e, 1) == 1 for every ease.
float Evaluate(Ease ease, float t);

enum class LoopType { Restart, Yoyo };

class TweenSystem;

class Tween {
 public:
  Tween() = default;

  Tween& SetEase(Ease ease);
  Tween& SetDelay(double seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // Runs on unscaled time (the clock, not the capped logical time).
  Tween& SetUpdate(bool unscaled);
  Tween& OnComplete(std::function<void()> fn);
  Tween& OnStepComplete(std::function<void()> fn);

  void Kill(bool complete = false);
  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }
  // A step sequence that ends when the tween has ended.
  Seq WaitForCompletion() const;
  std::uint64_t id() const { return id_; }

 private:
  friend class TweenSystem;
  Tween(const Device* device, std::uint64_t id) : device_(device), id_(id) {}
  static Seq WaitFor(Tween tween);
  TweenSystem* System() const;
  // Only compared, never followed: the system is looked up by it.
  const Device* device_ = nullptr;
  std::uint64_t id_ = 0;
};

// What a tween does with its progress; made by the functions below.
struct TweenSpec {
  Component* target = nullptr;
  double duration = 0.0;
  bool eased = true;  // false: the shape takes linear time
  // Reads the start values; runs when the delay has passed.
  std::function<void()> begin;
  // Sets the value for progress p in 0..1 (eased unless `eased` is false).
  std::function<void(float p)> apply;
};

class TweenSystem final : public PerDeviceSystem<TweenSystem> {
 public:
  // Registers itself as a frame system of `device` and as its tweens.
  explicit TweenSystem(Device& device);
  ~TweenSystem() override;

  Tween Add(TweenSpec spec);
  // Tweens of `target` (or of any component of `object`); the number ended.
  int Kill(const Component& target, bool complete = false);
  int Kill(const GameObject& object, bool complete = false);
  int KillAll(bool complete = false);
  bool IsTweening(const Component& target) const;
  std::size_t activeCount() const;

  void AfterUpdate() override;

 private:
  friend class Tween;
  struct Data;
  Data* Find(std::uint64_t id) const;
  void Update(Data& d);
  void Finish(Data& d, bool runCallbacks);
  Micros Now(bool unscaled) const;

  std::vector<std::unique_ptr<Data>> tweens_;
  std::uint64_t nextId_ = 1;
};

// ---- tweens of interface widgets -------------------------------------------
// Durations in seconds; positions and sizes in canvas units.

Tween MoveAnchored(ui::RectTransform& rt, Vec2 to, double duration, bool snapping = false);
// World (interface space) position of the pivot.
Tween Move(ui::RectTransform& rt, Vec2 to, double duration, bool snapping = false);
Tween MoveLocal(ui::RectTransform& rt, Vec3 to, double duration, bool snapping = false);
Tween Scale(ui::RectTransform& rt, Vec3 to, double duration);
Tween Scale(ui::RectTransform& rt, float to, double duration);

// Punch: the value swings out by `punch` and back, ending where it started.
// The swing has vibrato + 1 half waves, each smaller than the last
// (amplitude falling linearly to 0); half waves against the punch direction
// are scaled by elasticity (0..1).
Tween PunchScale(ui::RectTransform& rt, Vec3 punch, double duration, int vibrato = 10,
                 float elasticity = 1.0f);
// On the anchored position.
Tween PunchPosition(ui::RectTransform& rt, Vec3 punch, double duration, int vibrato = 10,
                    float elasticity = 1.0f, bool snapping = false);

// Shake of the anchored position: `vibrato` random offsets of up to
// `strength` spread evenly over the duration, joined linearly, then back to
// the start. Each direction turns from the last by at most `randomness`
// degrees (0..180; the first is free). With fadeOut the strength falls
// linearly to 0. Offsets come from the device's seeded random source.
Tween ShakePosition(ui::RectTransform& rt, double duration, float strength = 1.0f, int vibrato = 10,
                    float randomness = 90.0f, bool snapping = false, bool fadeOut = true);

// Jump: from the current local position to `to` over the duration, moving
// linearly, with `numJumps` equal hops of height `power` (parabolas) added
// on y. Ends exactly at `to`.
Tween JumpLocal(ui::RectTransform& rt, Vec3 to, float power, int numJumps, double duration,
                bool snapping = false);
// The same in interface space (the pivot's world position).
Tween Jump(ui::RectTransform& rt, Vec2 to, float power, int numJumps, double duration,
           bool snapping = false);

// Alpha of a graphic's colour, or of a canvas group.
Tween Fade(ui::Graphic& graphic, float to, double duration);
Tween Fade(ui::CanvasGroup& group, float to, double duration);
Tween ColorTo(ui::Graphic& graphic, Color to, double duration);
// Any float of `owner`, through a getter and a setter.
Tween FloatTo(Component& owner, std::function<float()> get, std::function<void(float)> set,
              float to, double duration);

}  // namespace ps::tween
