/*
 * Arranges child rectangles in a grid and scrolls a content rectangle behind a view. The grid
 * first derives its column and row counts, then shrinks them to the cells in use, aligns that
 * block in the padded rect and writes each child's anchors, size and position. Scrolling stores no
 * offset: the position is computed from where the content and view lie now, and setting it moves
 * the content. Drags use the same pair of read and write, so they also pick up moves made by other
 * code.
 */
#include "platform/ui/layout.h"

#include <cmath>

#include "platform/scene/object.h"

namespace ps::ui {
namespace {

// Horizontal and vertical alignment factors (0 start, 0.5 centre, 1 end;
// vertical counted from the top).
void AlignmentFactors(TextAnchor a, float* x, float* y) {
  // The anchors are numbered row by row, three to a row: 5 gives column 2 and row 1, so the
  // factors are 1 and 0.5.
  const int i = static_cast<int>(a);
  *x = static_cast<float>(i % 3) * 0.5f;
  *y = static_cast<float>(i / 3) * 0.5f;
}

int CeilDiv(int a, int b) {
  // Rounds up, so a partly filled line counts: 7 cells in lines of 3 need 3 lines.
  return b <= 0 ? 0 : (a + b - 1) / b;
}

}  // namespace

// Both results are at least 1, even for n = 0 or a constraintCount below 1.
void GridLayoutGroup::GridSize(int n, int* columns, int* rows) const {
  const auto* rt = GetComponent<RectTransform>();
  const Vec2 size = rt ? rt->size() : Vec2{};
  const int count = std::max(1, constraintCount);
  int cols = 1, rws = 1;
  switch (constraint) {
    case Constraint::FixedColumnCount:
      cols = count;
      rws = std::max(1, CeilDiv(n, cols));
      break;
    case Constraint::FixedRowCount:
      rws = count;
      cols = std::max(1, CeilDiv(n, rws));
      break;
    case Constraint::Flexible: {
      const float innerW = size.x - static_cast<float>(padding.left + padding.right);
      const float innerH = size.y - static_cast<float>(padding.top + padding.bottom);
      const auto fit = [](float inner, float cell, float gap) {
        // n cells need n - 1 gaps, so one gap is added to the inner length before dividing: cells
        // of 100 with gaps of 10 in 320 give 330 / 110 = 3. The 0.001 keeps rounding errors from
        // losing a cell that just fits. A step of zero or less cannot be divided by and counts as
        // one cell.
        return cell + gap <= 0.0f
                   ? 1
                   : std::max(1,
                              static_cast<int>(std::floor((inner + gap + 0.001f) / (cell + gap))));
      };
      // Only the start axis is fitted to the rect; the other grows with n and may overflow it.
      if (startAxis == Axis::Horizontal) {
        cols = fit(innerW, cellSize.x, spacing.x);
        rws = std::max(1, CeilDiv(n, cols));
      } else {
        rws = fit(innerH, cellSize.y, spacing.y);
        cols = std::max(1, CeilDiv(n, rws));
      }
      break;
    }
  }
  *columns = cols;
  *rows = rws;
}

void GridLayoutGroup::SetLayout() {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  std::vector<RectTransform*> cells;
  for (const auto& child : gameObject().children())
    if (child->activeSelf() && !child->destroyed())
      if (auto* c = child->GetComponent<RectTransform>()) cells.push_back(c);
  const int n = static_cast<int>(cells.size());
  if (n == 0) return;
  int cols = 1, rws = 1;
  GridSize(n, &cols, &rws);
  // Cells actually used along each axis, for the block's size.
  int usedCols = cols, usedRows = rws;
  // Alignment must see only occupied cells: if 6 columns fit but there are 4 children, the block
  // is 4 wide and centres as such.
  if (startAxis == Axis::Horizontal) {
    usedCols = std::min(cols, n);
    usedRows = CeilDiv(n, usedCols);
  } else {
    usedRows = std::min(rws, n);
    usedCols = CeilDiv(n, usedRows);
  }
  const Vec2 size = rt->size();
  const float innerW = size.x - static_cast<float>(padding.left + padding.right);
  const float innerH = size.y - static_cast<float>(padding.top + padding.bottom);
  const float blockW =
      static_cast<float>(usedCols) * cellSize.x + static_cast<float>(usedCols - 1) * spacing.x;
  const float blockH =
      static_cast<float>(usedRows) * cellSize.y + static_cast<float>(usedRows - 1) * spacing.y;
  float ax = 0.0f, ay = 0.0f;
  AlignmentFactors(childAlignment, &ax, &ay);
  // With left padding 10, inner width 400 and a 320 wide block, centring starts at 10 + 80 * 0.5 =
  // 50. A block larger than the inner rect makes the difference negative and, when centred, sticks
  // out equally on both sides.
  const float startX = static_cast<float>(padding.left) + (innerW - blockW) * ax;
  const float startY = static_cast<float>(padding.top) + (innerH - blockH) * ay;
  for (int i = 0; i < n; ++i) {
    int col = startAxis == Axis::Horizontal ? i % usedCols : i / usedRows;
    int row = startAxis == Axis::Horizontal ? i / usedCols : i % usedRows;
    // Mirroring the index within the used cells moves the start to the other side: of 3 columns, 0
    // becomes 2.
    if (startCorner == Corner::UpperRight || startCorner == Corner::LowerRight)
      col = usedCols - 1 - col;
    if (startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight)
      row = usedRows - 1 - row;
    RectTransform* c = cells[static_cast<std::size_t>(i)];
    // Both anchors sit at the parent's top-left corner, so sizeDelta is the full size and the
    // position counts from that corner.
    c->anchorMin = {0.0f, 1.0f};
    c->anchorMax = {0.0f, 1.0f};
    c->sizeDelta = cellSize;
    const float x = startX + static_cast<float>(col) * (cellSize.x + spacing.x);
    const float y = startY + static_cast<float>(row) * (cellSize.y + spacing.y);
    // x and y are the cell's top-left, measured down, while anchoredPosition places the pivot with
    // y up. A 100 x 100 cell at (110, 0) with a centred pivot gets (160, -50).
    c->anchoredPosition = {x + cellSize.x * c->pivot.x, -(y + cellSize.y * (1.0f - c->pivot.y))};
  }
}

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.get()) return v;
  return GetComponent<RectTransform>();
}

// Bringing both rects into the view's space lets them be compared whatever the scale or rotation
// between them. Fails without a view or content, or when the view has a zero scale; the outputs
// are then not set.
bool ScrollRect::Bounds(Rect* contentRect, Rect* viewRect) const {
  RectTransform* view = View();
  RectTransform* c = content.get();
  if (!view || !c) return false;
  Affine2 inverse;
  if (!view->localToWorld().Inverse(&inverse)) return false;
  *contentRect = (inverse * c->localToWorld()).Bounds(c->rect());
  *viewRect = view->rect();
  return true;
}

Vec2 ScrollRect::normalizedPosition() const {
  Rect cr, vr;
  if (!Bounds(&cr, &vr)) return {};
  const float rx = cr.width - vr.width;
  const float ry = cr.height - vr.height;
  // For content 1000 high in a view 400 high the range is 600; content starting 600 below the
  // view's bottom gives 1, its top edge level with the view's. An axis without range reads 0.
  return {rx <= 0.0f ? 0.0f : (vr.x - cr.x) / rx, ry <= 0.0f ? 0.0f : (vr.y - cr.y) / ry};
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
  Rect cr, vr;
  if (!Bounds(&cr, &vr)) return;
  // Content no larger than the view has range 0, so any `p` puts its left or bottom edge on the
  // view's.
  const float rx = std::max(0.0f, cr.width - vr.width);
  const float ry = std::max(0.0f, cr.height - vr.height);
  const Vec2 delta{(vr.x - p.x * rx) - cr.x, (vr.y - p.y * ry) - cr.y};
  RectTransform* c = content.get();
  // The offset is in view units but the content is moved in world space; ApplyVector scales and
  // rotates it without adding the view's translation.
  const Vec2 worldDelta = View()->localToWorld().ApplyVector(delta);
  c->SetPosition(c->position() + worldDelta);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
  SetNormalizedPosition({normalizedPosition().x, v});
}

void ScrollRect::SetHorizontalNormalizedPosition(float h) {
  SetNormalizedPosition({h, normalizedPosition().y});
}

void ScrollRect::OnDrag(Vec2 delta) {
  Rect cr, vr;
  RectTransform* view = View();
  if (!Bounds(&cr, &vr) || !view) return;
  Affine2 inverse;
  if (!view->localToWorld().Inverse(&inverse)) return;
  // The drag becomes view units, the units of the ranges below. Over a range of 600, dragging 60
  // to the right lowers p.x by 0.1.
  const Vec2 local = inverse.ApplyVector(delta);
  Vec2 p = normalizedPosition();
  const float rx = cr.width - vr.width;
  const float ry = cr.height - vr.height;
  // Dragging the content right shows more of its left side.
  if (horizontal && rx > 0.0f) p.x = std::clamp(p.x - local.x / rx, 0.0f, 1.0f);
  if (vertical && ry > 0.0f) p.y = std::clamp(p.y - local.y / ry, 0.0f, 1.0f);
  // An axis that is switched off keeps the value just read.
  SetNormalizedPosition(p);
}

}  // namespace ps::ui
