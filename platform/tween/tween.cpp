/*
 * Builds widget animations as pairs of closures, one reading the start values and one writing the
 * value for a progress, and steps them each frame. The factory functions pass a spec through Make
 * to the device's system, which stores it and returns a handle holding a device pointer and an id.
 * Calls on a handle look the record up again and do nothing once it has ended. AfterUpdate runs
 * Update on live records, which calls begin once, then apply, and ends through Finish. Ending only
 * marks a record; the sweep closing AfterUpdate frees it.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/object.h"

namespace ps::tween {
namespace {

constexpr float kPi = 3.14159265358979f;

float Snap(float v, bool snapping) {
  return snapping ? std::round(v) : v;
}
Vec2 Snap(Vec2 v, bool snapping) {
  return {Snap(v.x, snapping), Snap(v.y, snapping)};
}
Vec3 Snap(Vec3 v, bool snapping) {
  return {Snap(v.x, snapping), Snap(v.y, snapping), Snap(v.z, snapping)};
}

TweenSystem* SystemOf(Component& target) {
  TweenSystem* s = TweenSystem::Of(target.device());
  if (!s)
    target.log().Error("Tween on " + target.gameObject().path() +
                       ": no TweenSystem on this device");
  return s;
}

Tween Make(TweenSpec spec) {
  TweenSystem* s = SystemOf(*spec.target);
  return s ? s->Add(std::move(spec)) : Tween();
}

// The punch shape at linear progress t: vibrato + 1 half waves, amplitude
// falling linearly; back swings scaled by elasticity.
float PunchShape(float t, int vibrato, float elasticity) {
  if (t <= 0.0f || t >= 1.0f) return 0.0f;
  // With vibrato 1 there are two half waves: at t = 0.25 the sine is 1 and the result 0.75; at t =
  // 0.75 the sine is -1, and elasticity 0.5 makes the result -0.125.
  const float halves = static_cast<float>(std::max(0, vibrato) + 1);
  float s = std::sin(t * halves * kPi);
  if (s < 0.0f) s *= std::clamp(elasticity, 0.0f, 1.0f);
  return s * (1.0f - t);
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // The ends are pinned before the switch, so rounding in the curves can't shift them, and Finish
  // can pass 0 or 1 straight to apply without easing.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = 1.0f - t;
      return 1.0f - 4.0f * u * u * u;
    }
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return 0.5f * (1.0f - std::cos(t * kPi));
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1.0f, u = t - 1.0f;
      return 1.0f + c3 * u * u * u + c1 * u * u;
    }
  }
  return t;
}

// One stored tween. Records sit behind unique_ptr, so a Data& stays valid when a callback adds a
// tween and the vector reallocates.
struct TweenSystem::Data {
  std::uint64_t id = 0;
  Ref<Component> target;
  const GameObject* object = nullptr;  // compared only, for Kill(object)
  TweenSpec spec;
  Micros created = 0;
  Micros duration = 0;
  Micros delay = 0;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  Ease ease = kDefaultEase;
  bool unscaled = false;
  bool begun = false;
  bool done = false;
  // Cycles already reported through onStepComplete; lets a long frame report those it skipped.
  std::int64_t cyclesDone = 0;
  std::function<void()> onComplete;
  std::function<void()> onStepComplete;
};

// ---- handle ------------------------------------------------------------------

TweenSystem* Tween::System() const {
  return device_ ? TweenSystem::Of(*device_) : nullptr;
}

Tween& Tween::SetEase(Ease ease) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_)) d->ease = ease;
  return *this;
}

// Ignored once begin has run, as it would shift the elapsed time of a moving value. Negative or
// non-finite seconds count as 0.
Tween& Tween::SetDelay(double seconds) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_); d && !d->begun)
      d->delay = std::isfinite(seconds) ? std::max<Micros>(0, ToMicros(seconds)) : 0;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_)) {
      d->loops = loops < 0 ? -1 : std::max(1, loops);
      d->loopType = type;
    }
  return *this;
}

// Switching clocks restarts the wait at the new clock's current time, since a start read on one
// clock can't be subtracted from the other.
Tween& Tween::SetUpdate(bool unscaled) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_); d && !d->begun && d->unscaled != unscaled) {
      d->unscaled = unscaled;
      d->created = s->Now(unscaled);
    }
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_)) d->onComplete = std::move(fn);
  return *this;
}

Tween& Tween::OnStepComplete(std::function<void()> fn) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_)) d->onStepComplete = std::move(fn);
  return *this;
}

void Tween::Kill(bool complete) {
  if (TweenSystem* s = System())
    if (auto* d = s->Find(id_)) s->Finish(*d, complete);
}

bool Tween::IsActive() const {
  TweenSystem* s = System();
  return s && s->Find(id_) != nullptr;
}

// Static and by value so that the coroutine frame holds its own copy of the handle; a member
// coroutine would keep only `this`, which dangles when the handle was a temporary. Killed and
// dropped tweens end the wait too.
Seq Tween::WaitFor(Tween tween) {
  co_await WaitWhile([tween] { return tween.IsActive(); });
}

Seq Tween::WaitForCompletion() const {
  return WaitFor(*this);
}

// ---- system ------------------------------------------------------------------

TweenSystem::TweenSystem(Device& device) : PerDeviceSystem(device) {}

// Defined here because destroying the unique_ptr<Data> elements needs the complete Data type,
// which the header only declares.
TweenSystem::~TweenSystem() = default;

Micros TweenSystem::Now(bool unscaled) const {
  return unscaled ? device_.time().unscaledNow : device_.time().now;
}

// Ids start at 1, so the id 0 of an empty handle matches no record. A negative or non-finite
// duration is stored as 0.
Tween TweenSystem::Add(TweenSpec spec) {
  auto d = std::make_unique<Data>();
  d->id = nextId_++;
  d->target = Ref<Component>(spec.target);
  d->object = &spec.target->gameObject();
  d->duration = std::isfinite(spec.duration) ? std::max<Micros>(0, ToMicros(spec.duration)) : 0;
  d->created = Now(false);
  d->spec = std::move(spec);
  const std::uint64_t id = d->id;
  tweens_.push_back(std::move(d));
  return Tween(&device_, id);
}

// Done records stay in the vector until the sweep, so they are filtered here; a handle therefore
// reads as inactive already inside its own OnComplete.
TweenSystem::Data* TweenSystem::Find(std::uint64_t id) const {
  for (const auto& d : tweens_)
    if (d->id == id && !d->done) return d.get();
  return nullptr;
}

// `done` is set before any callback runs, so a Kill or KillAll from inside onComplete can't finish
// the same tween twice.
void TweenSystem::Finish(Data& d, bool runCallbacks) {
  if (d.done) return;
  d.done = true;
  if (!runCallbacks || !d.target) return;
  // A tween completed during its delay hasn't read its start yet. Without begin, a yoyo ending or
  // a punch would write the cell's default value instead of the widget's own.
  if (!d.begun && d.spec.begin) d.spec.begin();
  d.begun = true;
  // Yoyo with 2 loops goes out and back and ends at 0; with 3 it ends at 1, as does an endless one
  // completed by hand.
  const bool endsAtStart = d.loopType == LoopType::Yoyo && d.loops > 0 && d.loops % 2 == 0;
  d.spec.apply(endsAtStart ? 0.0f : 1.0f);
  if (d.onComplete) d.onComplete();
}

void TweenSystem::Update(Data& d) {
  if (!d.target) {
    d.done = true;  // the target is gone: dropped without completing
    return;
  }
  // Negative while the delay runs: created at 1.0 s with a 0.5 s delay gives -0.3 s at 1.2 s, so
  // nothing is read or written yet.
  const Micros elapsed = Now(d.unscaled) - d.created - d.delay;
  if (elapsed < 0) return;
  if (!d.begun) {
    d.begun = true;
    if (d.spec.begin) d.spec.begin();
  }
  const auto shape = [&](float raw) { return d.spec.eased ? Evaluate(d.ease, raw) : raw; };
  if (d.duration <= 0) {
    Finish(d, true);
    return;
  }
  const std::int64_t cycle = elapsed / d.duration;
  // Cycles not yet reported are reported before the end value is set, the last one by the separate
  // call. With 3 loops of 1 s and elapsed jumping from 0.5 s to 3.2 s, onStepComplete runs three
  // times, then onComplete once.
  if (d.loops > 0 && cycle >= d.loops) {
    for (; d.cyclesDone < d.loops - 1; ++d.cyclesDone)
      if (d.onStepComplete) d.onStepComplete();
    if (d.onStepComplete) d.onStepComplete();
    if (!d.target) {
      d.done = true;
      return;
    }
    Finish(d, true);
    return;
  }
  for (; d.cyclesDone < cycle; ++d.cyclesDone)
    if (d.onStepComplete) d.onStepComplete();
  // The remainder is taken in whole microseconds and divided as double, since float holds integers
  // exactly only up to 2^24, about 16.8 s of microseconds.
  float raw = static_cast<float>(static_cast<double>(elapsed % d.duration) /
                                 static_cast<double>(d.duration));
  // Odd cycles run backwards. Progress is mirrored before easing, so the return retraces the
  // outward curve: raw 0.25 becomes 0.75, for which OutQuad gives 0.9375.
  if (d.loopType == LoopType::Yoyo && cycle % 2 == 1) raw = 1.0f - raw;
  if (d.target) d.spec.apply(shape(raw));
}

void TweenSystem::AfterUpdate() {
  // Callbacks may add tweens (evaluated from the next frame) or kill some.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n && i < tweens_.size(); ++i) {
    Data& d = *tweens_[i];
    if (!d.done) Update(d);
  }
  // Erasing waits until the loop is over. Finish only marks, so the index and the reference in use
  // stay valid when callbacks kill tweens.
  std::erase_if(tweens_, [](const std::unique_ptr<Data>& d) { return d->done; });
}

int TweenSystem::Kill(const Component& target, bool complete) {
  int n = 0;
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    Data& d = *tweens_[i];
    if (!d.done && d.target.get() == &target) {
      Finish(d, complete);
      ++n;
    }
  }
  return n;
}

// The stored object pointer is never dereferenced. The live target check keeps a tween whose
// component is gone from matching a new object at the same address.
int TweenSystem::Kill(const GameObject& object, bool complete) {
  int n = 0;
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    Data& d = *tweens_[i];
    if (!d.done && d.object == &object && d.target) {
      Finish(d, complete);
      ++n;
    }
  }
  return n;
}

int TweenSystem::KillAll(bool complete) {
  int n = 0;
  for (std::size_t i = 0; i < tweens_.size(); ++i)
    if (!tweens_[i]->done) {
      Finish(*tweens_[i], complete);
      ++n;
    }
  return n;
}

bool TweenSystem::IsTweening(const Component& target) const {
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const auto& d) { return !d->done && d->target.get() == &target; });
}

std::size_t TweenSystem::activeCount() const {
  return static_cast<std::size_t>(std::count_if(
      tweens_.begin(), tweens_.end(), [](const auto& d) { return !d->done && d->target; }));
}

// ---- widget tweens -------------------------------------------------------------
// Each keeps its start value in a shared cell read by `begin` and `apply`.

namespace {

// A tween of one value of type V between its value at the start and `to`.
template <class V, class Get, class Set>
Tween ValueTween(Component* target, double duration, Get get, Set set, V to) {
  // begin and apply are separate closures, so the start value sits in a shared cell that both
  // point to. The raw widget pointers inside get and set are used only after Update or Finish has
  // found the target alive.
  auto from = std::make_shared<V>();
  return Make({target, duration, true, [get, from] { *from = get(); },
               [set, from, to](float p) { set(ui::Lerp(*from, to, p)); }});
}

}  // namespace

Tween MoveAnchored(ui::RectTransform& rt, Vec2 to, double duration, bool snapping) {
  ui::RectTransform* r = &rt;
  return ValueTween(
      r, duration, [r] { return r->anchoredPosition; },
      [r, snapping](Vec2 v) { r->anchoredPosition = Snap(v, snapping); }, to);
}

Tween Move(ui::RectTransform& rt, Vec2 to, double duration, bool snapping) {
  ui::RectTransform* r = &rt;
  return ValueTween(
      r, duration, [r] { return r->position(); },
      [r, snapping](Vec2 v) { r->SetPosition(Snap(v, snapping)); }, to);
}

Tween MoveLocal(ui::RectTransform& rt, Vec3 to, double duration, bool snapping) {
  ui::RectTransform* r = &rt;
  return ValueTween(
      r, duration, [r] { return r->localPosition(); },
      [r, snapping](Vec3 v) { r->SetLocalPosition(Snap(v, snapping)); }, to);
}

Tween Scale(ui::RectTransform& rt, Vec3 to, double duration) {
  ui::RectTransform* r = &rt;
  return ValueTween(
      r, duration, [r] { return r->localScale; }, [r](Vec3 v) { r->localScale = v; }, to);
}

Tween Scale(ui::RectTransform& rt, float to, double duration) {
  return Scale(rt, Vec3{to, to, to}, duration);
}

// `punch` is added to the start scale, not multiplied. With vibrato 10 the first peak comes near p
// = 1/22, so scale 1 with punch 0.2 reaches about 1.19.
Tween PunchScale(ui::RectTransform& rt, Vec3 punch, double duration, int vibrato,
                 float elasticity) {
  auto from = std::make_shared<Vec3>();
  ui::RectTransform* r = &rt;
  return Make({r, duration, false, [r, from] { *from = r->localScale; },
               [r, from, punch, vibrato, elasticity](float p) {
                 r->localScale =
                     p >= 1.0f ? *from : *from + punch * PunchShape(p, vibrato, elasticity);
               }});
}

Tween PunchPosition(ui::RectTransform& rt, Vec3 punch, double duration, int vibrato,
                    float elasticity, bool snapping) {
  auto from = std::make_shared<Vec3>();
  ui::RectTransform* r = &rt;
  return Make({r, duration, false,
               [r, from] {
                 *from = Vec3{r->anchoredPosition.x, r->anchoredPosition.y, r->localZ};
               },
               [r, from, punch, vibrato, elasticity, snapping](float p) {
                 const Vec3 v =
                     p >= 1.0f ? *from : *from + punch * PunchShape(p, vibrato, elasticity);
                 r->anchoredPosition = Snap(v.xy(), snapping);
                 r->localZ = v.z;
               }});
}

Tween ShakePosition(ui::RectTransform& rt, double duration, float strength, int vibrato,
                    float randomness, bool snapping, bool fadeOut) {
  // Filled by begin and read by apply, so the random draws happen when the delay ends, in the
  // order tweens begin rather than the order they are made.
  struct State {
    Vec2 from;
    std::vector<Vec2> points;  // offsets at k / (n + 1), k = 1..n; 0 at both ends
  };
  auto state = std::make_shared<State>();
  ui::RectTransform* r = &rt;
  const int n = std::max(1, vibrato);
  return Make({r, duration, false,
               [r, state, n, strength, randomness, fadeOut] {
                 state->from = r->anchoredPosition;
                 state->points.clear();
                 Random& random = r->device().random();
                 float angle = random.Range(0.0f, 360.0f);
                 const float spread = std::clamp(randomness, 0.0f, 180.0f);
                 for (int k = 1; k <= n; ++k) {
                   // Each offset points roughly opposite the last, straying by up to `spread`
                   // degrees: randomness 0 shakes along one line, 180 allows any direction.
                   if (k > 1) angle += 180.0f + random.Range(-spread, spread);
                   const float fade =
                       fadeOut ? 1.0f - static_cast<float>(k) / static_cast<float>(n + 1) : 1.0f;
                   const float rad = angle * kPi / 180.0f;
                   state->points.push_back(
                       {std::cos(rad) * strength * fade, std::sin(rad) * strength * fade});
                 }
               },
               [r, state, snapping](float p) {
                 if (p <= 0.0f || p >= 1.0f || state->points.empty()) {
                   r->anchoredPosition = state->from;
                   return;
                 }
                 // n points make n + 1 segments. With 3 points, p = 0.375 gives x = 1.5, so k = 1
                 // and f = 0.5: halfway between the first and second points.
                 const float segments = static_cast<float>(state->points.size() + 1);
                 const float x = p * segments;
                 const auto k = static_cast<std::size_t>(x);
                 const float f = x - static_cast<float>(k);
                 const auto at = [&](std::size_t i) {
                   return i == 0 || i > state->points.size() ? Vec2{} : state->points[i - 1];
                 };
                 r->anchoredPosition = Snap(state->from + ui::Lerp(at(k), at(k + 1), f), snapping);
               }});
}

namespace {

// One parabola per hop, peaking at 1 where f = 0.5. With 2 jumps, p = 0.25 is the first peak and p
// = 0.5 touches down. Counts below 1 act as 1.
float Hop(float p, int jumps) {
  if (p <= 0.0f || p >= 1.0f) return 0.0f;
  const float x = p * static_cast<float>(std::max(1, jumps));
  const float f = x - std::floor(x);
  return 4.0f * f * (1.0f - f);
}

}  // namespace

// Moves linearly from the start to `to`, with the hops added on y.
template <class V, class Get, class Set>
Tween JumpTween(ui::RectTransform* r, V to, float power, int numJumps, double duration, Get get,
                Set set) {
  auto from = std::make_shared<V>();
  return Make({r, duration, false, [get, from] { *from = get(); },
               [from, to, power, numJumps, set](float p) {
                 V v = ui::Lerp(*from, to, p);
                 v.y += power * Hop(p, numJumps);
                 set(v);
               }});
}

Tween JumpLocal(ui::RectTransform& rt, Vec3 to, float power, int numJumps, double duration,
                bool snapping) {
  ui::RectTransform* r = &rt;
  return JumpTween(
      r, to, power, numJumps, duration, [r] { return r->localPosition(); },
      [r, snapping](Vec3 v) { r->SetLocalPosition(Snap(v, snapping)); });
}

Tween Jump(ui::RectTransform& rt, Vec2 to, float power, int numJumps, double duration,
           bool snapping) {
  ui::RectTransform* r = &rt;
  return JumpTween(
      r, to, power, numJumps, duration, [r] { return r->position(); },
      [r, snapping](Vec2 v) { r->SetPosition(Snap(v, snapping)); });
}

Tween Fade(ui::Graphic& graphic, float to, double duration) {
  ui::Graphic* g = &graphic;
  return ValueTween(
      g, duration, [g] { return g->color.a; }, [g](float a) { g->color.a = a; }, to);
}

Tween Fade(ui::CanvasGroup& group, float to, double duration) {
  ui::CanvasGroup* g = &group;
  return ValueTween(
      g, duration, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to);
}

Tween ColorTo(ui::Graphic& graphic, Color to, double duration) {
  ui::Graphic* g = &graphic;
  return ValueTween(
      g, duration, [g] { return g->color; }, [g](Color c) { g->color = c; }, to);
}

// `owner` sets only the lifetime: the callbacks stop once it is destroyed, so whatever get and set
// refer to must live at least as long.
Tween FloatTo(Component& owner, std::function<float()> get, std::function<void(float)> set,
              float to, double duration) {
  return ValueTween(&owner, duration, std::move(get), std::move(set), to);
}

}  // namespace ps::tween
