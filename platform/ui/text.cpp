/*
 * Turns the fields of a text component into a TextSettings value and caches the TextLayout
 * computed from it. SettingsFor, supplied by each concrete text class, feeds RebuildIn, which lays
 * out again when the settings differ from the stored key. Reads go through layout(), which
 * rebuilds first, while AppendDraw rebuilds with the size handed to it and then emits one draw
 * command. At a scale other than 1 drawing keeps a second layout with its own key, so the reported
 * lines stay those of scale 1.
 */
#include "platform/ui/text.h"

#include <cmath>

#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace ps::ui {

// This is the cache key test: a setting that affects layout but is not compared here would leave
// stale layouts in use. Floats are compared exactly, so even a tiny change in width lays the text
// out again.
bool SameSettings(const TextSettings& a, const TextSettings& b) {
  return a.text == b.text && a.family == b.family && a.fontSize == b.fontSize &&
         a.style == b.style && a.richText == b.richText && a.width == b.width &&
         a.height == b.height && a.horizontalOverflow == b.horizontalOverflow &&
         a.verticalOverflow == b.verticalOverflow && a.lineSpacing == b.lineSpacing &&
         a.alignment == b.alignment && a.bestFit == b.bestFit && a.minSize == b.minSize &&
         a.maxSize == b.maxSize;
}

namespace {

// A layout with no glyphs and one empty line, for a text without fonts.
TextLayout EmptyLayout(const TextSettings& s) {
  TextLayout layout;
  layout.ok = false;
  layout.lines.push_back(TextLine{});
  // With best fit on and nothing to measure, the smallest allowed size is reported.
  layout.fontSize = s.bestFit ? s.minSize : s.fontSize;
  layout.sourceLength = 0;
  return layout;
}

}  // namespace

FontProvider* TextGraphic::Fonts() const {
  const UiSystem* ui = UiSystem::Of(device());
  FontProvider* fonts = ui ? ui->fonts() : nullptr;
  // The flag is mutable because const reads such as layout() also reach this point, possibly every
  // frame.
  if (!fonts && !warned_) {
    warned_ = true;
    log().Warning("Text " + gameObject().path() + ": no font provider on this device; drawn empty");
  }
  return fonts;
}

TextLayout TextGraphic::LayoutIn(Vec2 size) const {
  const TextSettings s = SettingsFor(size);
  FontProvider* fonts = Fonts();
  return fonts ? LayoutText(s, *fonts) : EmptyLayout(s);
}

bool TextGraphic::Rebuild() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  // Without a RectTransform the text is laid out in a 0 x 0 rect.
  return RebuildIn(rt ? rt->size() : Vec2{});
}

bool TextGraphic::RebuildIn(Vec2 size) const {
  TextSettings s = SettingsFor(size);
  if (layout_ && SameSettings(s, key_)) return false;
  FontProvider* fonts = Fonts();
  // A new object replaces the old layout instead of changing it, because draw commands already
  // handed out share the pointer.
  layout_ = std::make_shared<const TextLayout>(fonts ? LayoutText(s, *fonts) : EmptyLayout(s));
  // The key is moved last, since the layout above still reads s.
  key_ = std::move(s);
  return true;
}

const TextLayout& TextGraphic::layout() const {
  Rebuild();
  // The reference holds until a later rebuild replaces the layout, so copy what must outlive a
  // change of settings.
  return *layout_;
}

void TextGraphic::AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) {
  RebuildIn(ctx.size);
  const TextLayout& base = *layout_;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Text;
  cmd.rect = ctx.pixels;
  cmd.color = color.WithAlpha(color.a * ctx.alpha).ToRgba8();
  // Fully transparent or glyphless texts add no command and skip the scaled layout.
  if (cmd.color.a == 0 || base.glyphs.empty()) return;
  if (std::fabs(ctx.scale - 1.0f) < 1e-4f) {
    cmd.layout = layout_;
  } else {
    // Drawn at the scaled size with the size chosen at scale 1, so the
    // drawing keeps the reported best-fit size.
    TextSettings s = key_;
    s.width *= ctx.scale;
    s.height *= ctx.scale;
    // At scale 1.5 a base size of 14 in a rect 200 wide becomes size 21 in a rect 300 wide.
    s.fontSize =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(base.fontSize) * ctx.scale)));
    s.bestFit = false;
    if (!drawLayout_ || !SameSettings(s, drawKey_)) {
      FontProvider* fonts = Fonts();
      TextLayout drawn = fonts ? LayoutText(s, *fonts) : EmptyLayout(s);
      // The rounded size and the glyphs' hinting at it can make a text that
      // fits its rect at scale 1 overflow it scaled (a line wraps and its
      // end is cut): then the largest size a little below that fits.
      if (fonts && base.fits && !drawn.fits) {
        // For a scaled size of 21 the search runs from 15 (21 * 3 / 4 in integers) to 21.
        TextSettings fit = s;
        fit.bestFit = true;
        fit.maxSize = s.fontSize;
        fit.minSize = std::max(1, s.fontSize * 3 / 4);
        drawn = LayoutText(fit, *fonts);
      }
      drawLayout_ = std::make_shared<const TextLayout>(std::move(drawn));
      // The key holds the settings before the fit fallback, so the next frame with the same input
      // matches and does not repeat the search.
      drawKey_ = std::move(s);
    }
    cmd.layout = drawLayout_;
  }
  out.push_back(std::move(cmd));
}

TextSettings Text::SettingsFor(Vec2 size) const {
  TextSettings s;
  s.text = text;
  s.family = font;
  s.fontSize = fontSize;
  s.style = fontStyle;
  s.richText = supportRichText;
  s.width = size.x;
  s.height = size.y;
  s.horizontalOverflow = KeepsLines(text) ? HorizontalWrap::Overflow : horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.lineSpacing = lineSpacing;
  s.alignment = alignment;
  s.bestFit = resizeTextForBestFit;
  s.minSize = resizeTextMinSize;
  s.maxSize = resizeTextMaxSize;
  return s;
}

TextSettings TextMeshText::SettingsFor(Vec2 size) const {
  // Indexed by Alignment, so both must keep the same order: Center is 4 and gives MiddleCenter.
  static constexpr TextAnchor kAnchors[] = {
      TextAnchor::UpperLeft,  TextAnchor::UpperCenter,  TextAnchor::UpperRight,
      TextAnchor::MiddleLeft, TextAnchor::MiddleCenter, TextAnchor::MiddleRight,
      TextAnchor::LowerLeft,  TextAnchor::LowerCenter,  TextAnchor::LowerRight,
  };
  // Rounds to the nearest whole size and never below 1: 17.6 gives 18 and 0.2 gives 1.
  auto pixels = [](float v) { return std::max(1, static_cast<int>(std::lround(v))); };
  TextSettings s;
  s.text = text;
  s.family = fontFamily;
  s.fontSize = pixels(fontSize);
  const bool bold = (fontStyle & Bold) != 0;
  const bool italic = (fontStyle & Italic) != 0;
  s.style = bold && italic ? FontStyle::BoldItalic
            : bold         ? FontStyle::Bold
            : italic       ? FontStyle::Italic
                           : FontStyle::Normal;
  s.richText = richText;
  s.width = size.x;
  s.height = size.y;
  s.horizontalOverflow =
      enableWordWrapping && !KeepsLines(text) ? HorizontalWrap::Wrap : HorizontalWrap::Overflow;
  s.verticalOverflow =
      overflowMode == Overflow::Truncate ? VerticalOverflow::Truncate : VerticalOverflow::Overflow;
  // Converts hundredths of extra space to a factor: 0 gives 1.0 and 20 gives 1.2.
  s.lineSpacing = 1.0f + lineSpacing / 100.0f;
  s.alignment = kAnchors[static_cast<int>(alignment)];
  s.bestFit = enableAutoSizing;
  s.minSize = pixels(fontSizeMin);
  s.maxSize = pixels(fontSizeMax);
  return s;
}

TextMeshText::TextInfo TextMeshText::textInfo() const {
  const TextLayout& l = layout();
  TextInfo info;
  info.characterCount = l.sourceLength;
  info.lineCount = static_cast<int>(l.lines.size());
  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    const int first = l.lines[i].startIndex;
    // A line runs up to the start of the next one, the last up to the end of the source. Starts 0
    // and 3 with length 5 give {0, 2, 3} and {3, 4, 2}; an empty text gives {0, -1, 0}.
    const int next = i + 1 < l.lines.size() ? l.lines[i + 1].startIndex : l.sourceLength;
    info.lineInfo.push_back({first, next - 1, next - first});
  }
  return info;
}

}  // namespace ps::ui
