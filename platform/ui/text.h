#pragma once
// Texts. Two components share one layout (platform/text): Text, with the
// plain text's property names, and TextMeshText, with the text-mesh names.
// Both lay out in canvas units in their own rectangle at scale 1; the
// reported lines, sizes and best-fit size are those of that layout. When the
// canvas scale is not 1 the drawing uses a second layout at the scaled size.
//
// Layouts are cached: a text is laid out again only when its settings (text,
// font, size, style, rect size, wrapping...) differ from those of its cached
// layout, so reading lines every frame costs a comparison. Reads are always
// current: lines() after setting `text` gives the lines of the new text,
// whether or not the text is active; Canvas::ForceUpdateCanvases lays out
// every text ahead of time. An empty text has one line starting at 0.
// Without a UiSystem or a font provider on the device a text has no glyphs
// and one empty line (logged once per text).
//
// Index unit: code points of `text` as given, rich-text tags included (see
// text_layout.h).
// Thread: main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text_layout.h"
#include "platform/ui/graphic.h"

namespace ps::ui {

class TextGraphic : public Graphic {
 public:
  // The layout of the current text in the current rect (canvas units).
  const TextLayout& layout() const;
  const std::vector<TextLine>& lines() const { return layout().lines; }
  int lineCount() const { return static_cast<int>(layout().lines.size()); }
  float preferredWidth() const { return layout().preferredWidth; }
  float preferredHeight() const { return layout().preferredHeight; }
  // The size used by the current layout (the chosen one under best fit).
  int fontSizeUsed() const { return layout().fontSize; }

  // The settings this text would use in a rect of `size` canvas units.
  virtual TextSettings SettingsFor(Vec2 size) const = 0;
  // A layout of this text's settings in a rect of `size`, outside the cache.
  TextLayout LayoutIn(Vec2 size) const;
  // Lays out now when the settings changed; true when it did.
  bool Rebuild() const;

  // Lines fixed by the writer: while the text is exactly `text`, it breaks
  // only at its own "\n" and never wraps again, at any scale or best-fit
  // size, so it is drawn with exactly those lines. Any other text wraps as
  // the settings say. (Right-to-left texts come already cut into lines.)
  void KeepLinesOf(std::string text) { keptLines_ = std::move(text); }
  void ClearKeptLines() { keptLines_.reset(); }
  bool KeepsLines(const std::string& text) const { return keptLines_ && *keptLines_ == text; }

  void AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) override;

 private:
  FontProvider* Fonts() const;
  bool RebuildIn(Vec2 size) const;
  mutable std::shared_ptr<const TextLayout> layout_;
  mutable TextSettings key_;
  mutable std::shared_ptr<const TextLayout> drawLayout_;
  mutable TextSettings drawKey_;
  mutable bool warned_ = false;
  std::optional<std::string> keptLines_;
};

// The plain interface text.
class Text : public Behaviour<Text, TextGraphic> {
 public:
  std::string text;  // UTF-8
  std::string font{"DejaVuSans"};
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1.0f;
  bool supportRichText = true;
  HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;

  // The size best fit chose (fontSize when best fit is off).
  int fontSizeUsedForBestFit() const { return fontSizeUsed(); }
  const std::vector<TextLine>& cachedLines() const { return lines(); }

  TextSettings SettingsFor(Vec2 size) const override;
};

// The text-mesh text: the same layout under other names.
class TextMeshText : public Behaviour<TextMeshText, TextGraphic> {
 public:
  enum class Alignment {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
  };
  enum class Overflow { Overflow, Truncate };
  enum FontStyles : int { Normal = 0, Bold = 1, Italic = 2 };

  std::string text;  // UTF-8
  std::string fontFamily{"DejaVuSans"};
  float fontSize = 36.0f;  // rounded to whole pixels
  int fontStyle = Normal;  // FontStyles flags
  Alignment alignment = Alignment::TopLeft;
  // Extra space between lines in hundredths of the line height (0: none).
  float lineSpacing = 0.0f;
  bool richText = true;
  bool enableWordWrapping = true;
  Overflow overflowMode = Overflow::Overflow;
  bool enableAutoSizing = false;
  float fontSizeMin = 18.0f;
  float fontSizeMax = 72.0f;

  struct LineInfo {
    int firstCharacterIndex = 0;
    int lastCharacterIndex = 0;  // last code point of the line, or first - 1 for an empty one
    int characterCount = 0;
  };
  struct TextInfo {
    int characterCount = 0;
    int lineCount = 0;
    std::vector<LineInfo> lineInfo;
  };
  // Line information of the current layout.
  TextInfo textInfo() const;
  void ForceMeshUpdate() const { Rebuild(); }

  TextSettings SettingsFor(Vec2 size) const override;
};

bool SameSettings(const TextSettings& a, const TextSettings& b);

}  // namespace ps::ui
