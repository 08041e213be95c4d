/*
 * Breaks text into lines and places its glyphs for a given rectangle. Text is decoded to code
 * points, parsed into items that carry style, size, colour and source index, and matched to faces;
 * a first pass then cuts the items into line drafts with x positions, a second derives line
 * heights, and a last one applies alignment and emits glyphs. Arrays parallel to the items hold
 * face and x, and line drafts share indices with the final lines. Best fit repeats this whole run
 * at several sizes, while tag stripping uses the parser alone.
 */
#include "platform/text/text_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/text/utf8.h"

namespace ps {

namespace {

// One visible character after rich-text parsing.
struct Item {
  char32_t codepoint;
  // Index before tags were removed: for x right after an opening bold tag, x is item 0 with source
  // index 3.
  int sourceIndex;
  FontStyle style;
  int size;
  std::optional<Rgba8> color;
};

struct NamedColor {
  std::string_view name;
  Rgba8 color;
};

constexpr std::array<NamedColor, 16> kNamedColors{{
    {"aqua", {0, 255, 255, 255}},
    {"black", {0, 0, 0, 255}},
    {"blue", {0, 0, 255, 255}},
    {"brown", {165, 42, 42, 255}},
    {"cyan", {0, 255, 255, 255}},
    {"green", {0, 128, 0, 255}},
    {"grey", {128, 128, 128, 255}},
    {"gray", {128, 128, 128, 255}},
    {"lime", {0, 255, 0, 255}},
    {"magenta", {255, 0, 255, 255}},
    {"orange", {255, 165, 0, 255}},
    {"purple", {128, 0, 128, 255}},
    {"red", {255, 0, 0, 255}},
    {"white", {255, 255, 255, 255}},
    {"yellow", {255, 255, 0, 255}},
    {"silver", {192, 192, 192, 255}},
}};

int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Accepts # with six or eight hex digits, or a name from the table in exact lower case. For
// "#FF8000" the digit pairs give 255, 128 and 0, and alpha keeps its preset 255.
std::optional<Rgba8> ParseColor(std::u32string_view value) {
  if (!value.empty() && value[0] == '#') {
    if (value.size() != 7 && value.size() != 9) return std::nullopt;
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
      const int high = HexDigit(value[i + 1]);
      const int low = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;
      channels[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Rgba8{channels[0], channels[1], channels[2], channels[3]};
  }
  for (const NamedColor& named : kNamedColors) {
    if (named.name.size() != value.size()) continue;
    if (std::equal(value.begin(), value.end(), named.name.begin(),
                   [](char32_t a, char b) { return a == static_cast<unsigned char>(b); })) {
      return named.color;
    }
  }
  return std::nullopt;
}

// At most four digits, so the sum stays at or below 9999 and cannot overflow; "014" gives 14 and
// "0" is refused.
std::optional<int> ParseSize(std::u32string_view value) {
  if (value.empty() || value.size() > 4) return std::nullopt;
  int size = 0;
  for (char32_t c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<int>(c - '0');
  }
  if (size <= 0) return std::nullopt;
  return size;
}

enum class TagKind { Bold, Italic, Color, Size };

struct OpenTag {
  TagKind kind;
  FontStyle previousStyle;
  int previousSize;
  std::optional<Rgba8> previousColor;
};

// The length test must come first: std::equal walks word for as long as body is.
bool Is(std::u32string_view body, std::string_view word) {
  return body.size() == word.size() &&
         std::equal(body.begin(), body.end(), word.begin(),
                    [](char32_t a, char b) { return a == static_cast<unsigned char>(b); });
}

// Visible characters of the text with their styles. `baseSize` is the size
// in effect outside <size> tags.
std::vector<Item> Parse(const std::u32string& text, bool richText, FontStyle baseStyle,
                        int baseSize) {
  // Limits the tag body to 32 characters, which also bounds the scan for '>' when the text holds
  // many '<'.
  constexpr std::size_t kMaxTagLength = 32;
  std::vector<Item> items;
  items.reserve(text.size());
  FontStyle style = baseStyle;
  int size = baseSize;
  std::optional<Rgba8> color;
  std::vector<OpenTag> open;

  for (std::size_t i = 0; i < text.size(); ++i) {
    if (richText && text[i] == '<') {
      std::size_t close = i + 1;
      // Another '<' ends the scan, so a lone '<' before a real tag is shown as text and the tag is
      // still found.
      while (close < text.size() && close - i <= kMaxTagLength && text[close] != '>' &&
             text[close] != '<' && text[close] != '\n') {
        ++close;
      }
      if (close < text.size() && text[close] == '>') {
        const std::u32string_view body(text.data() + i + 1, close - i - 1);
        bool consumed = false;
        if (!body.empty() && body[0] == '/') {
          const std::u32string_view name = body.substr(1);
          std::optional<TagKind> kind;
          if (Is(name, "b")) kind = TagKind::Bold;
          if (Is(name, "i")) kind = TagKind::Italic;
          if (Is(name, "color")) kind = TagKind::Color;
          if (Is(name, "size")) kind = TagKind::Size;
          auto match = std::find_if(open.rbegin(), open.rend(),
                                    [&](const OpenTag& tag) { return kind && tag.kind == *kind; });
          if (match != open.rend()) {
            // Unwind to the match so that styles of tags opened inside it
            // (and never closed) end with it.
            const OpenTag tag = *match;
            // base() of a reverse iterator points one past its element, so next() is needed to
            // erase from the match itself. The tag was copied first because erase invalidates
            // match. If italic was opened inside bold and bold closes, both go, and a later italic
            // closing tag finds no match.
            open.erase(std::next(match).base(), open.end());
            style = tag.previousStyle;
            size = tag.previousSize;
            color = tag.previousColor;
            consumed = true;
          }
        } else {
          // The kind is a placeholder here; the other branches overwrite it after the push.
          // Nothing is pushed unless the tag is accepted, so a bad colour leaves the state alone.
          const OpenTag saved{TagKind::Bold, style, size, color};
          if (Is(body, "b")) {
            open.push_back(saved);
            style = WithBold(style);
            consumed = true;
          } else if (Is(body, "i")) {
            open.push_back(saved);
            open.back().kind = TagKind::Italic;
            style = WithItalic(style);
            consumed = true;
          } else if (body.size() > 6 && Is(body.substr(0, 6), "color=")) {
            if (auto parsed = ParseColor(body.substr(6))) {
              open.push_back(saved);
              open.back().kind = TagKind::Color;
              color = parsed;
              consumed = true;
            }
          } else if (body.size() > 5 && Is(body.substr(0, 5), "size=")) {
            if (auto parsed = ParseSize(body.substr(5))) {
              open.push_back(saved);
              open.back().kind = TagKind::Size;
              size = *parsed;
              consumed = true;
            }
          }
        }
        if (consumed) {
          i = close;
          continue;
        }
      }
    }
    items.push_back({text[i], static_cast<int>(i), style, size, color});
  }
  return items;
}

// Blanks are where a line may wrap. U+3000 is the ideographic space; a no-break space is left out
// and so does not break.
bool IsBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x3000;
}
bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

// Gives out indices into layout_.faces, one per combination of style, size and fallback. Faces are
// only appended, so an index stays valid for the layout.
class FaceTable {
 public:
  FaceTable(FontProvider& fonts, const std::string& family, TextLayout& layout)
      : fonts_(fonts), family_(family), layout_(layout) {}

  // Index of the face that draws `c` at the item's style and size, -1 if
  // there is no face at all.
  int For(const Item& item) {
    const int primary = Get(item.style, item.size, false);
    if (primary < 0 || item.codepoint < 0x80 ||
        layout_.faces[static_cast<std::size_t>(primary)]->HasGlyph(item.codepoint)) {
      return primary;
    }
    const int fallback = Get(item.style, item.size, true);
    if (fallback >= 0 &&
        layout_.faces[static_cast<std::size_t>(fallback)]->HasGlyph(item.codepoint)) {
      return fallback;
    }
    return primary;
  }

  int Get(FontStyle style, int size, bool fallback) {
    const auto key = std::make_tuple(static_cast<int>(style), size, fallback);
    auto found = indices_.find(key);
    if (found != indices_.end()) return found->second;
    std::shared_ptr<FontFace> face =
        fallback ? fonts_.Fallback(style, size) : fonts_.Face(family_, style, size);
    int index = -1;
    if (face) {
      index = static_cast<int>(layout_.faces.size());
      layout_.faces.push_back(std::move(face));
    }
    indices_.emplace(key, index);
    return index;
  }

 private:
  FontProvider& fonts_;
  const std::string& family_;
  TextLayout& layout_;
  std::map<std::tuple<int, int, bool>, int> indices_;
};

struct LineDraft {
  int startIndex;
  std::size_t firstItem;
  std::size_t endItem;  // exclusive; includes trailing blanks
  float width;
};

// Runs the whole layout at one size. Sizes set by tags are absolute and do not follow the size
// argument, so best fit cannot shrink them.
TextLayout LayoutAtSize(const TextSettings& settings, const std::u32string& text,
                        FontProvider& fonts, int size) {
  TextLayout layout;
  layout.fontSize = size;
  layout.sourceLength = static_cast<int>(text.size());
  FaceTable faces(fonts, settings.family, layout);
  const int baseFace = faces.Get(settings.style, size, false);
  if (baseFace < 0) {
    layout.ok = false;
    layout.fits = false;
    layout.lines.push_back({});
    return layout;
  }

  const std::vector<Item> items = Parse(text, settings.richText, settings.style, size);
  std::vector<int> itemFace(items.size());
  std::vector<float> itemX(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) itemFace[i] = faces.For(items[i]);

  const bool wrap = settings.horizontalOverflow == HorizontalWrap::Wrap;
  const float maxWidth = std::max(0.0f, settings.width);
  std::vector<LineDraft> drafts;
  std::size_t next = 0;
  int nextStart = 0;
  bool openLine = true;  // a line must be emitted for the current start
  // Runs at least once, so empty text gets a line, and a final newline opens one more line without
  // items.
  while (openLine) {
    LineDraft draft{nextStart, next, items.size(), 0.0f};
    float x = 0.0f;
    std::size_t breakAfterBlank = 0;  // item index just after the last blank run
    char32_t previous = 0;
    int previousFace = -1;
    openLine = false;
    std::size_t j = next;
    for (; j < items.size(); ++j) {
      const Item& item = items[j];
      if (item.codepoint == '\n') {
        draft.endItem = j;
        next = j + 1;
        nextStart = item.sourceIndex + 1;
        openLine = true;
        break;
      }
      float advance = 0.0f;
      float kerning = 0.0f;
      if (!IsControl(item.codepoint) && itemFace[j] >= 0) {
        FontFace& face = *layout.faces[static_cast<std::size_t>(itemFace[j])];
        const char32_t drawn = item.codepoint == '\t' ? U' ' : item.codepoint;
        advance = static_cast<float>(face.Advance(drawn));
        // Kerning needs both glyphs from one face; at a line start previous is 0, so there is
        // none.
        if (previousFace == itemFace[j] && previous != 0) {
          kerning = static_cast<float>(face.Kerning(previous, drawn));
        }
        previous = drawn;
        previousFace = itemFace[j];
      }
      // Blanks do not trigger a wrap, and the first item of a line is accepted whatever its width,
      // so the loop advances. At width 50 with 10 pixel characters and no kerning, "aa bbb"
      // overflows at item 5 (50 + 10), is cut at item 3 just after the blank, and "bbb" starts the
      // next line.
      if (wrap && j > draft.firstItem && !IsBlank(item.codepoint) &&
          x + kerning + advance > maxWidth) {
        const std::size_t cut = breakAfterBlank > draft.firstItem ? breakAfterBlank : j;
        draft.endItem = cut;
        next = cut;
        nextStart = items[cut - 1].sourceIndex + 1;
        openLine = true;
        break;
      }
      x += kerning;
      itemX[j] = x;
      x += advance;
      if (IsBlank(item.codepoint)) breakAfterBlank = j + 1;
    }
    if (!openLine) draft.endItem = items.size();
    // The width counts up to the last non-blank of the line, which may lie
    // before a wrap cut that moved later items to the next line.
    draft.width = 0.0f;
    // For a line "aa " of 10 pixel characters the last a sits at x 10, giving width 20.
    for (std::size_t k = draft.endItem; k > draft.firstItem; --k) {
      const Item& item = items[k - 1];
      if (IsBlank(item.codepoint) || IsControl(item.codepoint) || itemFace[k - 1] < 0) continue;
      draft.width =
          itemX[k - 1] +
          static_cast<float>(
              layout.faces[static_cast<std::size_t>(itemFace[k - 1])]->Advance(item.codepoint));
      break;
    }
    drafts.push_back(draft);
  }

  // Vertical metrics per line, from the faces used on it.
  FontFace& base = *layout.faces[static_cast<std::size_t>(baseFace)];
  const float spacing = settings.lineSpacing;
  float y = 0.0f;
  std::vector<float> ascents;
  for (const LineDraft& draft : drafts) {
    int ascent = 0;
    int skip = 0;
    for (std::size_t k = draft.firstItem; k < draft.endItem; ++k) {
      if (itemFace[k] < 0 || IsControl(items[k].codepoint)) continue;
      const FontFace& face = *layout.faces[static_cast<std::size_t>(itemFace[k])];
      ascent = std::max(ascent, face.ascent());
      skip = std::max(skip, face.lineSkip());
    }
    if (skip == 0) {
      ascent = base.ascent();
      skip = base.lineSkip();
    }
    TextLine line;
    line.startIndex = draft.startIndex;
    line.top = y;
    // Spacing scales the line skip and not the ascent, so extra space goes below the text: skip 17
    // at 1.5 gives 25.5.
    line.height = static_cast<float>(skip) * spacing;
    line.width = draft.width;
    ascents.push_back(static_cast<float>(ascent));
    y += line.height;
    layout.lines.push_back(line);
    layout.preferredWidth = std::max(layout.preferredWidth, draft.width);
  }
  layout.preferredHeight = y;

  const bool truncate = settings.verticalOverflow == VerticalOverflow::Truncate;
  constexpr float kSlack = 0.01f;
  float shownHeight = 0.0f;
  for (TextLine& line : layout.lines) {
    // A truncated line is hidden whole. At height 40 with lines of 17, the bottoms are 17, 34 and
    // 51, so two remain and shownHeight is 34.
    line.visible = !truncate || line.top + line.height <= settings.height + kSlack;
    if (line.visible) shownHeight = line.top + line.height;
  }
  // Tested in both directions whatever the overflow modes are, so best fit also shrinks text that
  // is allowed to overflow.
  layout.fits = layout.preferredHeight <= settings.height + kSlack &&
                layout.preferredWidth <= maxWidth + kSlack;

  // The enum runs row by row in threes: MiddleRight is 5, giving column 2 and row 1.
  const int anchor = static_cast<int>(settings.alignment);
  const int column = anchor % 3;
  const int row = anchor / 3;
  const float freeHeight = settings.height - shownHeight;
  // Based on the height of the shown lines. Free space of 6 gives 3 for middle and 6 for lower; a
  // negative value moves the text up past the top. Rounding keeps whole pixels.
  const float offsetY = row == 0 ? 0.0f : std::round(row == 1 ? freeHeight / 2 : freeHeight);
  for (std::size_t l = 0; l < layout.lines.size(); ++l) {
    TextLine& line = layout.lines[l];
    line.top += offsetY;
    line.baseline = std::round(line.top + ascents[l]);
    if (!line.visible) continue;
    // Negative when an overflowing line is wider than the rect: -30 shifts a centred line left by
    // 15 and a right aligned one by 30.
    const float free = maxWidth - line.width;
    const float offsetX = column == 0 ? 0.0f : std::round(column == 1 ? free / 2 : free);
    for (std::size_t k = drafts[l].firstItem; k < drafts[l].endItem; ++k) {
      const Item& item = items[k];
      if (IsBlank(item.codepoint) || IsControl(item.codepoint) || itemFace[k] < 0) continue;
      layout.glyphs.push_back({item.codepoint, item.sourceIndex, static_cast<int>(l),
                               offsetX + itemX[k], line.baseline, itemFace[k], item.color});
    }
  }
  return layout;
}

}  // namespace

// The style and size passed here do not affect which characters are kept. Invalid UTF-8 comes out
// as U+FFFD.
std::string StripRichText(std::string_view text) {
  const std::u32string decoded = DecodeUtf8(text);
  std::string out;
  out.reserve(text.size());
  for (const Item& item : Parse(decoded, true, FontStyle::Normal, 1))
    AppendUtf8(out, item.codepoint);
  return out;
}

TextLayout LayoutText(const TextSettings& settings, FontProvider& fonts) {
  const std::u32string text = DecodeUtf8(settings.text);
  if (!settings.bestFit) return LayoutAtSize(settings, text, fonts, settings.fontSize);

  // If minSize exceeds maxSize, both ends become maxSize, or 1 if that is lower.
  int low = std::max(1, std::min(settings.minSize, settings.maxSize));
  int high = std::max(low, settings.maxSize);
  TextLayout best = LayoutAtSize(settings, text, fonts, low);
  if (!best.fits) return best;
  // Largest fitting size: the smallest size fits, so search above it.
  while (low < high) {
    // Rounding up ensures progress: for 24 and 25 the middle is 25, where rounding down would give
    // 24 again and loop forever if it fits. From 10 to 40 the first try is 25.
    const int middle = low + (high - low + 1) / 2;
    TextLayout candidate = LayoutAtSize(settings, text, fonts, middle);
    if (candidate.fits) {
      low = middle;
      best = std::move(candidate);
    } else {
      high = middle - 1;
    }
  }
  return best;
}

}  // namespace ps
