/*
 * Derives an interface rectangle's size and transform from its anchors, pivot and offsets on each
 * read, recursing through the ancestors that carry a RectTransform until a root canvas or the top
 * of the tree ends the walk. Setters run the same formulas backwards and store only local fields.
 * Re-parenting takes two hooks: the first records the world placement under the old parent, the
 * second solves for local fields under the new one.
 */
#include "platform/ui/rect_transform.h"

#include <cmath>

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"

namespace ps::ui {
namespace {

constexpr float kRadToDeg = 57.29577951308232f;

float WorldRotation(const Affine2& m) {
  return std::atan2(m.b, m.a) * kRadToDeg;
}

// Lengths of the transformed x and y axes; for a rotation times a scale, the rotation drops out.
Vec2 ScaleOf(const Affine2& m) {
  return {std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d)};
}

}  // namespace

RectTransform* RectTransform::parentRect() const {
  for (GameObject* p = gameObject().parent(); p; p = p->parent())
    if (auto* rt = p->GetComponent<RectTransform>()) return rt;
  return nullptr;
}

// A canvas that is not a root gives null here, so its rect follows its anchors like any other.
Canvas* RectTransform::drivingCanvas() const {
  auto* canvas = gameObject().GetComponent<Canvas>();
  return canvas && canvas->isRootCanvas() ? canvas : nullptr;
}

Rect RectTransform::parentLocalRect(Affine2* parentToWorld) const {
  if (RectTransform* p = parentRect()) {
    if (parentToWorld) *parentToWorld = p->localToWorld();
    return p->rect();
  }
  // With no parent rect the parent is an identity transform and a zero rect, so size() reduces to
  // sizeDelta.
  if (parentToWorld) *parentToWorld = Affine2{};
  return {};
}

// The pivot also picks the point between the anchors: with anchors 0 and 1, pivot 0.5 and a parent
// spanning -50 to 50, t is 0.5 and the reference is 0.
Vec2 RectTransform::anchorReference(const Rect& parent) const {
  const Vec2 t = anchorMin + (anchorMax - anchorMin) * pivot;
  return parent.min() + parent.size() * t;
}

// Stretched anchors make sizeDelta a difference: in a parent 400 wide, anchors 0 to 1 with
// sizeDelta -20 give 380.
Vec2 RectTransform::size() const {
  if (Canvas* canvas = drivingCanvas()) return canvas->canvasSize();
  const Rect parent = parentLocalRect(nullptr);
  return parent.size() * (anchorMax - anchorMin) + sizeDelta;
}

Rect RectTransform::rect() const {
  const Vec2 s = size();
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Affine2 RectTransform::localToWorld() const {
  if (Canvas* canvas = drivingCanvas()) {
    const float f = canvas->scaleFactor();
    // The local rect starts at -pivot * size, so this shift puts its lower-left corner at the
    // world origin before scaling.
    return Affine2::Scale({f, f}) * Affine2::Translate(canvas->canvasSize() * pivot);
  }
  Affine2 parentToWorld;
  const Rect parent = parentLocalRect(&parentToWorld);
  return parentToWorld * Affine2::Translate(anchorReference(parent) + anchoredPosition) *
         Affine2::Rotate(localRotation) * Affine2::Scale(localScale.xy());
}

Vec2 RectTransform::SizeIn(const Rect& parent) const {
  return parent.size() * (anchorMax - anchorMin) + sizeDelta;
}

// Same product as localToWorld without the walk up the ancestors or the root canvas case; the two
// must stay in step.
Affine2 RectTransform::LocalToWorldIn(const Affine2& parentToWorld, const Rect& parent) const {
  return parentToWorld * Affine2::Translate(anchorReference(parent) + anchoredPosition) *
         Affine2::Rotate(localRotation) * Affine2::Scale(localScale.xy());
}

Rect RectTransform::worldRect() const {
  return localToWorld().Bounds(rect());
}

Vec2 RectTransform::position() const {
  return localToWorld().Apply({0.0f, 0.0f});
}

void RectTransform::SetPosition(Vec2 world) {
  if (drivingCanvas()) return;
  Affine2 parentToWorld, inverse;
  const Rect parent = parentLocalRect(&parentToWorld);
  // A parent scaled to zero has no inverse, so the position stays as it was.
  if (!parentToWorld.Inverse(&inverse)) return;
  anchoredPosition = inverse.Apply(world) - anchorReference(parent);
}

Vec3 RectTransform::localPosition() const {
  const Vec2 p = anchorReference(parentLocalRect(nullptr)) + anchoredPosition;
  return {p.x, p.y, localZ};
}

void RectTransform::SetLocalPosition(Vec3 local) {
  anchoredPosition = local.xy() - anchorReference(parentLocalRect(nullptr));
  localZ = local.z;
}

Vec2 RectTransform::lossyScale() const {
  return ScaleOf(localToWorld());
}

// The parent's terms cancel out of corner minus anchor point, so no parent lookup is needed.
Vec2 RectTransform::offsetMin() const {
  return anchoredPosition - sizeDelta * pivot;
}

Vec2 RectTransform::offsetMax() const {
  return anchoredPosition + sizeDelta * (Vec2{1.0f, 1.0f} - pivot);
}

// Moves the lower-left corner and leaves offsetMax alone: with pivot 0.5, a shift of 10 takes 10
// off sizeDelta and adds 5 to anchoredPosition.
void RectTransform::SetOffsetMin(Vec2 v) {
  const Vec2 offset = v - offsetMin();
  sizeDelta = sizeDelta - offset;
  anchoredPosition = anchoredPosition + offset * (Vec2{1.0f, 1.0f} - pivot);
}

void RectTransform::SetOffsetMax(Vec2 v) {
  const Vec2 offset = v - offsetMax();
  sizeDelta = sizeDelta + offset;
  anchoredPosition = anchoredPosition + offset * pivot;
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float value) {
  const Vec2 parent = parentLocalRect(nullptr).size();
  if (horizontal)
    sizeDelta.x = value - parent.x * (anchorMax.x - anchorMin.x);
  else
    sizeDelta.y = value - parent.y * (anchorMax.y - anchorMin.y);
}

void RectTransform::SetAnchor(Vec2 anchor, Vec2 position) {
  // Read before the anchors change; once they coincide the parent's share is zero and sizeDelta is
  // the whole size.
  const Vec2 s = size();
  anchorMin = anchor;
  anchorMax = anchor;
  sizeDelta = s;
  anchoredPosition = position;
}

bool RectTransform::WorldToLocal(Vec2 world, Vec2* local) const {
  Affine2 inverse;
  if (!localToWorld().Inverse(&inverse)) return false;
  *local = inverse.Apply(world);
  return true;
}

// Tests in local space, so a rotated rect is matched exactly and not by its bounding box.
bool RectTransform::ContainsWorldPoint(Vec2 world) const {
  Vec2 local;
  return WorldToLocal(world, &local) && rect().Contains(local);
}

void RectTransform::SetParentKeepingLocal(GameObject& child, GameObject* parent) {
  auto* rt = child.GetComponent<RectTransform>();
  if (rt) rt->keepLocal_ = true;
  child.SetParent(parent);
  if (rt) rt->keepLocal_ = false;
}

void RectTransform::OnBeforeParentChange() {
  kept_.valid = !keepLocal_ && !drivingCanvas();
  if (!kept_.valid) return;
  const Affine2 m = localToWorld();
  kept_.position = m.Apply({0.0f, 0.0f});
  kept_.scale = ScaleOf(m);
  kept_.rotation = WorldRotation(m);
  kept_.size = size();
}

// Solves for the fields that restore the kept values: a world scale of 2 under a parent scale of 4
// gives localScale 0.5. An axis on which the parent's scale is zero keeps its old localScale.
void RectTransform::OnParentChanged() {
  if (!kept_.valid || keepLocal_) return;
  kept_.valid = false;
  Affine2 parentToWorld;
  const Rect parent = parentLocalRect(&parentToWorld);
  const Vec2 parentScale = ScaleOf(parentToWorld);
  if (parentScale.x != 0.0f) localScale.x = kept_.scale.x / parentScale.x;
  if (parentScale.y != 0.0f) localScale.y = kept_.scale.y / parentScale.y;
  localRotation = kept_.rotation - WorldRotation(parentToWorld);
  sizeDelta = kept_.size - parent.size() * (anchorMax - anchorMin);
  SetPosition(kept_.position);
}

GameObject* CreateUiObject(Device& device, std::string name, GameObject* parent) {
  GameObject* object = device.CreateObject(std::move(name), parent);
  object->AddComponent<RectTransform>();
  return object;
}

}  // namespace ps::ui
