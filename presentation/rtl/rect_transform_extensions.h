#pragma once
// Anchor and pivot presets of interface rectangles.
//
// SetAnchor: the anchored position becomes (offsetX, offsetY), then both
// anchors are set by the preset (BottomStretch and values outside the list
// leave them). GetAnchorType: the first preset, in the order TopLeft ..
// BottomRight, the three horizontal stretches, the three vertical ones,
// StretchAll, whose two anchor points both lie within 1e-5 (squared distance below 1e-10) of the
// rectangle's; MiddleCenter when none does (BottomStretch is never given).
// SetPivot: the pivot of the preset; other values leave it.
// Thread: main thread only.

#include "platform/ui/rect_transform.h"

namespace pawnstride {

enum class AnchorPresets : int {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  BottomLeft = 6,
  BottonCenter = 7,
  BottomRight = 8,
  BottomStretch = 9,
  VertStretchLeft = 10,
  VertStretchRight = 11,
  VertStretchCenter = 12,
  HorStretchTop = 13,
  HorStretchMiddle = 14,
  HorStretchBottom = 15,
  StretchAll = 16,
};

enum class PivotPresets : int {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8,
};

struct RectTransformExtensions {
  static void SetAnchor(ps::ui::RectTransform& source, AnchorPresets allign, int offsetX = 0,
                        int offsetY = 0);
  static AnchorPresets GetAnchorType(const ps::ui::RectTransform& source);
  static void SetPivot(ps::ui::RectTransform& source, PivotPresets preset);
};

}  // namespace pawnstride
