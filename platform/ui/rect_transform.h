#pragma once
// RectTransform: the placement of an interface object inside its parent's
// rectangle (see geometry.h for interface space: canvas units, y up).
//
//   size            = parentSize * (anchorMax - anchorMin) + sizeDelta
//   pivot (local)   = parent rect min + parentSize * lerp(anchorMin, anchorMax, pivot)
//                     + anchoredPosition
//   local rect      = (-pivot * size, size), relative to the pivot
//   localToWorld    = parent localToWorld * T(pivot) * R(localRotation) * S(localScale)
//
// The parent rectangle is that of the nearest ancestor with a RectTransform;
// an object without one passes its parent's through. The RectTransform of a
// root canvas is driven by the canvas: its size is the screen size divided by
// the canvas scale factor, its rect starts at the screen's bottom-left, and
// its own anchors and positions are ignored.
//
// Re-parenting through GameObject::SetParent keeps the world rectangle
// (position, scale, rotation and size); SetParentKeepingLocal keeps the local
// values instead. Everything is computed on demand from the fields, so a
// change is seen by the next read; nothing needs to be marked dirty.
// localRotation is stored and transforms children, but the renderer draws
// axis-aligned: a rotated widget is drawn as its bounding box.
// Thread: main thread only.

#include "platform/scene/component.h"
#include "platform/ui/geometry.h"

namespace ps {
class GameObject;
class Device;
}  // namespace ps

namespace ps::ui {

class Canvas;

class RectTransform : public Behaviour<RectTransform> {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.0f, 100.0f};
  Vec2 anchoredPosition{0.0f, 0.0f};
  float localZ = 0.0f;
  Vec3 localScale = Vec3::One();
  float localRotation = 0.0f;  // degrees, counter-clockwise about the screen normal

  // The nearest ancestor's RectTransform, or null.
  RectTransform* parentRect() const;
  // The root canvas that drives this rect when it is one, else null.
  Canvas* drivingCanvas() const;

  Vec2 size() const;
  Rect rect() const;  // local, relative to the pivot
  Affine2 localToWorld() const;
  // Axis-aligned bounds of the rect in interface space.
  Rect worldRect() const;
  // World position of the pivot.
  Vec2 position() const;
  void SetPosition(Vec2 world);
  // The pivot in the parent's local space (x, y) and localZ.
  Vec3 localPosition() const;
  void SetLocalPosition(Vec3 local);
  // Product of the local scales from the root canvas down (its scale factor
  // included), x and y.
  Vec2 lossyScale() const;

  // Edges relative to the anchors: offsetMin = lower-left corner minus the
  // lower-left anchor point, offsetMax likewise for the upper-right.
  Vec2 offsetMin() const;
  Vec2 offsetMax() const;
  void SetOffsetMin(Vec2 v);
  void SetOffsetMax(Vec2 v);
  void SetSizeWithCurrentAnchors(bool horizontal, float size);
  // Both anchors at `anchor` (a corner or edge point of the parent) and
  // anchoredPosition as given; the size is kept.
  void SetAnchor(Vec2 anchor, Vec2 position);

  // The same computations given the parent's rect and localToWorld, for
  // walks that carry them down the hierarchy; for rects that are not root
  // canvases.
  Vec2 SizeIn(const Rect& parentRect) const;
  Affine2 LocalToWorldIn(const Affine2& parentToWorld, const Rect& parentRect) const;

  // Interface-space point to local (pivot-relative) coordinates; false when
  // the transform is singular.
  bool WorldToLocal(Vec2 world, Vec2* local) const;
  bool ContainsWorldPoint(Vec2 world) const;

  // Moves this object under `parent` keeping the local fields (anchors,
  // sizeDelta, anchoredPosition, scale) instead of the world rectangle.
  static void SetParentKeepingLocal(GameObject& child, GameObject* parent);

  void OnBeforeParentChange() override;
  void OnParentChanged() override;

 private:
  // The parent's rect in the parent's local space and its localToWorld.
  Rect parentLocalRect(Affine2* parentToWorld) const;
  Vec2 anchorReference(const Rect& parentRect) const;

  struct Kept {
    bool valid = false;
    Vec2 position;
    Vec2 scale;
    float rotation = 0.0f;
    Vec2 size;
  };
  Kept kept_;
  bool keepLocal_ = false;
};

// A scene object with a RectTransform under `parent` (null: a root).
GameObject* CreateUiObject(Device& device, std::string name, GameObject* parent = nullptr);

}  // namespace ps::ui
