/*
 * One table, kRows, serves both directions: SetAnchor finds the row of a preset and writes its two
 * anchor points, GetAnchorType finds the row whose points match the rectangle. SetPivot needs no
 * table, because its preset numbers run row by row through a three by three grid.
 */
#include "presentation/rtl/rect_transform_extensions.h"

#include <array>
#include <optional>
#include <utility>

namespace pawnstride {

namespace {

using ps::ui::Vec2;

// Anchors are fractions of the parent's rectangle with y growing upwards, so {0, 1} is the top
// left. Equal min and max pin the rectangle to a point; where they differ it stretches along that
// axis.
struct AnchorRow {
  AnchorPresets preset;
  Vec2 min;
  Vec2 max;
};

// In the order GetAnchorType tries them.
constexpr std::array<AnchorRow, 16> kRows{{
    {AnchorPresets::TopLeft, {0, 1}, {0, 1}},
    {AnchorPresets::TopCenter, {0.5f, 1}, {0.5f, 1}},
    {AnchorPresets::TopRight, {1, 1}, {1, 1}},
    {AnchorPresets::MiddleLeft, {0, 0.5f}, {0, 0.5f}},
    {AnchorPresets::MiddleCenter, {0.5f, 0.5f}, {0.5f, 0.5f}},
    {AnchorPresets::MiddleRight, {1, 0.5f}, {1, 0.5f}},
    {AnchorPresets::BottomLeft, {0, 0}, {0, 0}},
    {AnchorPresets::BottonCenter, {0.5f, 0}, {0.5f, 0}},
    {AnchorPresets::BottomRight, {1, 0}, {1, 0}},
    {AnchorPresets::HorStretchTop, {0, 1}, {1, 1}},
    {AnchorPresets::HorStretchMiddle, {0, 0.5f}, {1, 0.5f}},
    {AnchorPresets::HorStretchBottom, {0, 0}, {1, 0}},
    {AnchorPresets::VertStretchLeft, {0, 0}, {0, 1}},
    {AnchorPresets::VertStretchCenter, {0.5f, 0}, {0.5f, 1}},
    {AnchorPresets::VertStretchRight, {1, 0}, {1, 1}},
    {AnchorPresets::StretchAll, {0, 0}, {1, 1}},
}};

bool Near(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy < 1e-10f;
}

}  // namespace

void RectTransformExtensions::SetAnchor(ps::ui::RectTransform& source, AnchorPresets allign,
                                        int offsetX, int offsetY) {
  source.anchoredPosition = {static_cast<float>(offsetX), static_cast<float>(offsetY)};
  for (const AnchorRow& row : kRows) {
    if (row.preset != allign) continue;
    source.anchorMin = row.min;
    source.anchorMax = row.max;
    return;
  }
}

AnchorPresets RectTransformExtensions::GetAnchorType(const ps::ui::RectTransform& source) {
  for (const AnchorRow& row : kRows) {
    if (Near(source.anchorMin, row.min) && Near(source.anchorMax, row.max)) return row.preset;
  }
  return AnchorPresets::MiddleCenter;
}

void RectTransformExtensions::SetPivot(ps::ui::RectTransform& source, PivotPresets preset) {
  const int i = static_cast<int>(preset);
  if (i < 0 || i > 8) return;
  // MiddleRight is 5: column 5 % 3 = 2 gives x = 1, and row 5 / 3 = 1 gives y = 0.5. Rows count
  // from the top, hence the subtraction from 1.
  source.pivot = {static_cast<float>(i % 3) * 0.5f, 1.0f - static_cast<float>(i / 3) * 0.5f};
}

}  // namespace pawnstride
