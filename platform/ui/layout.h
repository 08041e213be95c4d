#pragma once
// Layout groups place their active children (children with a RectTransform
// that are active in the hierarchy, in sibling order). They are applied by
// the UiSystem in AfterUpdate and by ForceUpdateCanvases, before texts are
// laid out, so a text in a cell is laid out in its cell's size.
//
// GridLayoutGroup: cells of cellSize separated by spacing inside the padded
// rect, filled along rows (startAxis Horizontal) or columns, starting at
// startCorner: from the right corners each row fills leftwards, from the
// lower ones each column fills upwards (a short last row or column starts
// at that corner's side too). Each child gets anchors and pivot at the upper-left, sizeDelta
// = cellSize and the anchoredPosition of its cell. The column count is
// fixed (FixedColumnCount), derived from the row count (FixedRowCount), or as
// many as fit the width (Flexible, at least one). The whole block is placed
// in the padded rect by childAlignment.
//
// ScrollRect: moves `content` inside `viewport` (its own rect when unset).
// normalizedPosition is (0, 0) at the bottom-left and (1, 1) at the top-left
// of the scrollable range: vertical 1 shows the top of the content, 0 its
// bottom. Drags move the content on the enabled axes, clamped to the range.
// Thread: main thread only.

#include "platform/scene/handle.h"
#include "platform/text/text_layout.h"
#include "platform/ui/geometry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

namespace ps::ui {

struct Padding {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

class GridLayoutGroup : public Behaviour<GridLayoutGroup> {
 public:
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  enum class Axis { Horizontal, Vertical };
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };

  Padding padding;
  Vec2 cellSize{100.0f, 100.0f};
  Vec2 spacing{0.0f, 0.0f};
  Axis startAxis = Axis::Horizontal;
  Corner startCorner = Corner::UpperLeft;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;  // at least 1

  // Places the children now.
  void SetLayout();
  // Columns and rows for `children` cells in the current rect.
  void GridSize(int children, int* columns, int* rows) const;
};

class ScrollRect : public Behaviour<ScrollRect, Component>, public PointerTarget {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;

  Vec2 normalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void SetVerticalNormalizedPosition(float v);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  void SetHorizontalNormalizedPosition(float h);

  bool AcceptsPointer() const override { return isActiveAndEnabled(); }
  void OnDrag(Vec2 delta) override;

 private:
  RectTransform* View() const;
  // Content rect and view rect in the view's local space.
  bool Bounds(Rect* contentRect, Rect* viewRect) const;
};

}  // namespace ps::ui
