#pragma once
// Geometry shared by the backends, so that both agree on where an image
// lands and which part of it a partial fill shows.

#include "platform/image/color.h"
#include "platform/render/renderer.h"

namespace ps {

// The rect an image is drawn into after preserve-aspect.
RectF FittedRect(const RectI& source, const RectF& dest, bool preserveAspect);

// Whether the point (u, v) of the image, each in 0..1 from the top-left,
// is shown by the fill in `options`.
bool FillCovers(const ImageDrawOptions& options, float u, float v);

// Straight-alpha "over" of src onto dst, the SDL blend formula.
Rgba8 BlendOver(Rgba8 dst, Rgba8 src);

Rgba8 Modulate(Rgba8 color, Rgba8 tint);

// The colour of a glyph drawn with `color`.
Rgba8 GlyphColor(const PlacedGlyph& glyph, Rgba8 color);

}  // namespace ps
