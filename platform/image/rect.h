#pragma once
// Rectangles, origin top-left, y down: RectI in whole pixels (texture and
// clip rects), RectF in frame pixels for drawing.

namespace ps {

template <typename T>
struct Rect {
  T x = 0;
  T y = 0;
  T width = 0;
  T height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

using RectI = Rect<int>;
using RectF = Rect<float>;

// The part of `rect` inside [0, width) x [0, height); empty when outside.
inline RectI ClampRect(const RectI& rect, int width, int height) {
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
  const int x0 = clamp(rect.x, 0, width);
  const int y0 = clamp(rect.y, 0, height);
  const int x1 = clamp(rect.x + rect.width, x0, width);
  const int y1 = clamp(rect.y + rect.height, y0, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ps
