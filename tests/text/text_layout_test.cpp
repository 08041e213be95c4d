/*
 * Checks text layout against numbers worked out independently from the font file, and against
 * hand-counted code point indices where tags, breaks and missing glyphs matter. Layouts in the
 * fixture tests draw on one shared font cache, while the reference widths come from a separately
 * opened font. Later tests cover best fit, alignment, overflow, fallback faces and fonts that
 * can't be loaded. Indices into the source text count code points, markup included.
 */
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "platform/core/log.h"
#include "platform/text/text_layout.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/text/utf8.h"
#include "tests/text/system_fonts.h"

namespace ps {
namespace {

// The exact comparisons hold only while the layout's default family resolves to this same
// typeface.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextLayoutTest : public testing::Test {
 protected:
  static TextLayout Layout(const TextSettings& settings) {
    return LayoutText(settings, SystemFonts::Get());
  }

  static TextSettings Box(std::string text, int size, float width, float height) {
    TextSettings settings;
    settings.text = std::move(text);
    settings.fontSize = size;
    settings.width = width;
    settings.height = height;
    return settings;
  }

  static std::vector<int> Starts(const TextLayout& layout) {
    std::vector<int> starts;
    for (const TextLine& line : layout.lines) starts.push_back(line.startIndex);
    return starts;
  }
};

// Pen width of a run straight from the rasteriser: advances plus kerning.
class RawFont {
 public:
  explicit RawFont(int size) {
    // SDL_ttf counts its initialisations, so the matching TTF_Quit in the destructor doesn't shut
    // the library down under a font cache that is still in use.
    TTF_Init();
    font_ = TTF_OpenFont(kDejaVu, size);
  }
  ~RawFont() {
    if (font_) TTF_CloseFont(font_);
    TTF_Quit();
  }
  // Check this before asking for widths or line skip: a failed open leaves the font null, and
  // those methods pass it straight to SDL_ttf.
  bool ok() const { return font_ != nullptr; }
  int Width(const std::u32string& run) const {
    int width = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      int minX, maxX, minY, maxY, advance;
      TTF_GlyphMetrics32(font_, run[i], &minX, &maxX, &minY, &maxY, &advance);
      width += advance;
      // Kerning belongs to a pair, so the first glyph adds none: "AV" is the advance of A, plus
      // kerning(A, V), plus the advance of V.
      if (i > 0) width += TTF_GetFontKerningSizeGlyphs32(font_, run[i - 1], run[i]);
    }
    return width;
  }
  int LineSkip() const { return TTF_FontLineSkip(font_); }

 private:
  TTF_Font* font_ = nullptr;
};

// Greedy word wrap computed word by word from the raw metrics; returns the
// code point index of each line's first word.
std::vector<int> ExpectedStarts(const RawFont& font, const std::u32string& text, int width) {
  // The first line starts at 0 even for empty text, matching the layout's rule that there is at
  // least one line.
  std::vector<int> starts{0};
  std::u32string line;
  std::size_t wordStart = 0;
  while (wordStart < text.size()) {
    std::size_t wordEnd = text.find(U' ', wordStart);
    if (wordEnd == std::u32string::npos) wordEnd = text.size();
    const std::u32string word = text.substr(wordStart, wordEnd - wordStart);
    const std::u32string joined = line.empty() ? word : line + U" " + word;
    // The whole joined run is measured again, so the blank and the kerning around it count. An
    // empty line accepts its word whatever the width; this reference never splits a word, so it
    // suits only texts whose words fit the box.
    if (!line.empty() && font.Width(joined) > width) {
      starts.push_back(static_cast<int>(wordStart));
      line = word;
    } else {
      line = joined;
    }
    // Steps over the blank that ended the word. After the last word this lands past the end of the
    // text and stops the loop.
    wordStart = wordEnd + 1;
  }
  return starts;
}

const char* kParagraph =
    "Roll the dice and answer the question before the time runs out to move your pin "
    "along the board, capture the pins of other players and reach home first.";

TEST_F(TextLayoutTest, WrappedLinesFollowTheFontsOwnAdvances) {
  RawFont raw(16);
  ASSERT_TRUE(raw.ok());
  const std::u32string text = DecodeUtf8(kParagraph);
  // Several widths move the breaks to different words, so agreement at one lucky width isn't
  // enough.
  for (int width : {120, 200, 333}) {
    const TextSettings settings = Box(kParagraph, 16, static_cast<float>(width), 1000);
    const TextLayout layout = Layout(settings);
    EXPECT_EQ(Starts(layout), ExpectedStarts(raw, text, width)) << "width " << width;
    for (const TextLine& line : layout.lines) EXPECT_LE(line.width, static_cast<float>(width));
    // Guards the access to the second line below.
    ASSERT_GE(layout.lines.size(), 2u);
    EXPECT_FLOAT_EQ(layout.lines[1].top - layout.lines[0].top, static_cast<float>(raw.LineSkip()));
  }
}

TEST_F(TextLayoutTest, GlyphPositionsMatchRawPenWidths) {
  RawFont raw(16);
  ASSERT_TRUE(raw.ok());
  TextSettings settings;
  settings.text = "AVATAR Wave";
  settings.fontSize = 16;
  settings.width = 1000;
  const TextLayout layout = Layout(settings);
  const std::u32string text = DecodeUtf8(settings.text);
  ASSERT_EQ(layout.glyphs.size(), 10u);  // the blank is not placed
  for (const PlacedGlyph& glyph : layout.glyphs) {
    // The pen before glyph i: the run up to and including i, less i's own
    // advance, so the kerning pair before i is counted.
    const auto i = static_cast<std::size_t>(glyph.sourceIndex);
    // For the V at index 1 this is Width("AV") less Width("V"), which leaves the advance of A plus
    // the A-V kerning.
    const int pen = raw.Width(text.substr(0, i + 1)) - raw.Width(text.substr(i, 1));
    EXPECT_EQ(glyph.x, static_cast<float>(pen)) << "index " << i;
  }
  EXPECT_EQ(layout.lines[0].width, static_cast<float>(raw.Width(text)));
}

TEST_F(TextLayoutTest, LineStartsForBreaksAndEmptyTexts) {
  // Each break starts a line at the next code point, even at the end of the text: "a\n" gives a
  // second, empty line at 2. Tags count towards the index: in the last case 3 for the opening tag,
  // 1 for the letter, 4 for the closing tag and 1 for the break put b at 9.
  const struct {
    const char* text;
    std::vector<int> starts;
  } cases[] = {
      {"", {0}},       {"one", {0}},        {"a\nb", {0, 2}},
      {"a\n", {0, 2}}, {"\n\n", {0, 1, 2}}, {"<b>a</b>\nb", {0, 9}},
  };
  for (const auto& c : cases) {
    TextSettings settings;
    settings.text = c.text;
    settings.width = 1000;
    settings.height = 1000;
    const TextLayout layout = Layout(settings);
    EXPECT_EQ(Starts(layout), c.starts) << testing::PrintToString(std::string(c.text));
    // The source length counts tags and breaks too, not just what is drawn.
    EXPECT_EQ(layout.sourceLength, CodePointCount(c.text));
  }
  TextSettings empty;
  const TextLayout layout = Layout(empty);
  EXPECT_TRUE(layout.glyphs.empty());
  // Empty text still has a line to read, with no width but with a height.
  EXPECT_EQ(layout.lines[0].width, 0.0f);
  EXPECT_GT(layout.preferredHeight, 0.0f);
}

TEST_F(TextLayoutTest, LongWordBreaksInsideTheWord) {
  TextSettings settings = Box("ab WWWWWWWWWWWW", 16, 50, 1000);
  const TextLayout layout = Layout(settings);
  // One line for "ab" and at least two for the run of W, which is too wide for 50.
  ASSERT_GE(layout.lines.size(), 3u);
  EXPECT_EQ(layout.lines[1].startIndex, 3);  // the word starts a line of its own first
  for (std::size_t i = 1; i < layout.lines.size(); ++i) {
    // Strictly rising starts show that every line consumes some text.
    EXPECT_GT(layout.lines[i].startIndex, layout.lines[i - 1].startIndex);
    EXPECT_LE(layout.lines[i].width, 50.0f);
  }
  // Narrower than one glyph: still one glyph per line, never an endless loop.
  settings.text = "WWW";
  settings.width = 1;
  EXPECT_EQ(Starts(Layout(settings)), (std::vector<int>{0, 1, 2}));
}

TEST_F(TextLayoutTest, RichTagsTakeNoWidthAndKeepSourceIndices) {
  TextSettings plain;
  plain.text = "abcd efgh";
  plain.width = 1000;
  TextSettings rich = plain;
  rich.text = "ab<color=#FF000080>cd</color> <size=14>ef</size>gh";
  const TextLayout a = Layout(plain);
  const TextLayout b = Layout(rich);
  // The size tag asks for 14 and the width still equals the plain text's, so this relies on 14
  // being the default font size.
  EXPECT_EQ(a.lines[0].width, b.lines[0].width);
  ASSERT_EQ(b.glyphs.size(), 8u);
  EXPECT_EQ(b.glyphs[2].codepoint, U'c');
  // Two letters and the 17 characters of the colour tag come before c, so its index is 19.
  EXPECT_EQ(b.glyphs[2].sourceIndex, 19);
  // The last two hex digits are the alpha: 80 hex is 128.
  EXPECT_EQ(b.glyphs[2].color, (Rgba8{255, 0, 0, 128}));
  EXPECT_FALSE(b.glyphs[0].color.has_value());
  // Glyph 4 is the e, after the colour tag has closed; a size tag alone sets no colour.
  EXPECT_FALSE(b.glyphs[4].color.has_value());
  for (std::size_t i = 0; i < a.glyphs.size(); ++i) EXPECT_EQ(a.glyphs[i].x, b.glyphs[i].x);

  // Larger size and bold take their own, wider faces.
  rich.text = "<size=30>ab</size><b>cd</b>";
  rich.height = 1000;
  const TextLayout big = Layout(rich);
  ASSERT_EQ(big.glyphs.size(), 4u);
  plain.text = "abcd";
  EXPECT_GT(big.lines[0].width, Layout(plain).lines[0].width);
  // Glyph 0 is the large a and glyph 2 the bold c.
  EXPECT_NE(big.glyphs[0].face, big.glyphs[2].face);
  EXPECT_GT(big.lines[0].height, Layout(plain).lines[0].height);
}

TEST_F(TextLayoutTest, BrokenOrUnknownTagsAreShownAsText) {
  // The glyph count tells whether a tag was taken as markup: "<b>x</b>" gives 1 when parsed and 3
  // + 1 + 4 = 8 when shown. A five-digit colour, an unknown colour name, a size that is no number
  // and a closing tag without an opening one stay visible, while an opening tag that is never
  // closed still applies.
  const struct {
    const char* text;
    bool richText;
    int glyphs;
  } cases[] = {
      {"<b>x</b>", true, 1},
      {"<b>x</b>", false, 8},
      {"<u>x</u>", true, 8},
      {"<color=#12345>x", true, 15},
      {"<color=nocolor>x", true, 16},
      {"<size=abc>x", true, 11},
      {"a</b>", true, 5},
      {"<b x", true, 3},  // the blank is not placed
      {"<b>x", true, 1},
  };
  for (const auto& c : cases) {
    TextSettings settings;
    settings.text = c.text;
    settings.richText = c.richText;
    settings.width = 1000;
    EXPECT_EQ(static_cast<int>(Layout(settings).glyphs.size()), c.glyphs) << c.text;
  }
}

TEST_F(TextLayoutTest, BestFitPicksTheLargestFittingSize) {
  TextSettings settings;
  settings.text = "Which planet is known as the red planet of our solar system?";
  settings.width = 180;
  settings.height = 60;
  settings.bestFit = true;
  settings.minSize = 8;
  settings.maxSize = 60;
  const TextLayout fitted = Layout(settings);
  ASSERT_TRUE(fitted.fits);
  // The result must lie strictly between the bounds; otherwise the check one size up would say
  // nothing about the search.
  ASSERT_GT(fitted.fontSize, settings.minSize);
  ASSERT_LT(fitted.fontSize, settings.maxSize);
  EXPECT_LE(fitted.preferredHeight, 60.0f);

  TextSettings fixed = settings;
  fixed.bestFit = false;
  fixed.fontSize = fitted.fontSize;
  EXPECT_TRUE(Layout(fixed).fits);
  // One size larger must fail, which proves the chosen size is the largest that fits and not
  // merely one that does.
  fixed.fontSize = fitted.fontSize + 1;
  EXPECT_FALSE(Layout(fixed).fits);

  settings.text = "Hi";
  settings.height = 200;
  // Short text stops at the maximum size even with room to spare.
  EXPECT_EQ(Layout(settings).fontSize, 60);
  settings.text = std::string(2000, 'W');
  const TextLayout tooLong = Layout(settings);
  // When nothing fits, the minimum size is used and `fits` reports the failure.
  EXPECT_EQ(tooLong.fontSize, 8);
  EXPECT_FALSE(tooLong.fits);
}

TEST_F(TextLayoutTest, AlignmentAndTruncation) {
  TextSettings settings = Box("Hi", 20, 200, 100);
  const TextLayout left = Layout(settings);
  settings.alignment = TextAnchor::MiddleCenter;
  const TextLayout centre = Layout(settings);
  settings.alignment = TextAnchor::LowerRight;
  const TextLayout right = Layout(settings);
  const float width = left.lines[0].width;
  const float height = left.lines[0].height;
  EXPECT_EQ(left.glyphs[0].x, 0.0f);
  EXPECT_EQ(left.lines[0].top, 0.0f);
  // Centred offsets are rounded to whole pixels, as halving the free space can leave a fraction.
  EXPECT_EQ(centre.glyphs[0].x, std::round((200 - width) / 2));
  EXPECT_EQ(centre.lines[0].top, std::round((100 - height) / 2));
  EXPECT_EQ(right.glyphs[0].x, 200 - width);
  EXPECT_EQ(right.lines[0].top, 100 - height);
  EXPECT_EQ(right.glyphs[0].y, right.lines[0].baseline);

  settings.alignment = TextAnchor::UpperLeft;
  settings.text = "one\ntwo\nthree";
  // Room for one and a half lines: the second would end at twice the line height, so it is hidden
  // whole rather than cut through.
  settings.height = height * 1.5f;
  const TextLayout cut = Layout(settings);
  ASSERT_EQ(cut.lines.size(), 3u);
  EXPECT_TRUE(cut.lines[0].visible);
  EXPECT_FALSE(cut.lines[1].visible);
  // Hidden lines stay in the list but place no glyphs, leaving the 3 of "one"; with overflow
  // allowed all 3 + 3 + 5 = 11 are placed.
  EXPECT_EQ(cut.glyphs.size(), 3u);
  settings.verticalOverflow = VerticalOverflow::Overflow;
  EXPECT_EQ(Layout(settings).glyphs.size(), 11u);

  settings.text = "one two three four";
  settings.width = 30;
  settings.horizontalOverflow = HorizontalWrap::Overflow;
  EXPECT_EQ(Layout(settings).lines.size(), 1u);
  settings.lineSpacing = 2.0f;
  settings.text = "a\nb";
  const TextLayout spaced = Layout(settings);
  // At double spacing the second line starts two line heights down instead of one.
  EXPECT_EQ(spaced.lines[1].top, 2 * height);
}

TEST_F(TextLayoutTest, MissingGlyphsComeFromTheArabicFallback) {
  TextSettings settings;
  settings.text = "a\xEF\xAD\x90";  // U+FB50, absent from the Latin family
  settings.width = 500;
  const TextLayout layout = Layout(settings);
  ASSERT_EQ(layout.glyphs.size(), 2u);
  EXPECT_NE(layout.glyphs[0].face, layout.glyphs[1].face);
  // A glyph's `face` is an index into the layout's own list of faces.
  EXPECT_TRUE(layout.faces[static_cast<std::size_t>(layout.glyphs[1].face)]->HasGlyph(0xFB50));
  EXPECT_GT(layout.faces[static_cast<std::size_t>(layout.glyphs[1].face)]->Bitmap(0xFB50).width, 0);
}

TEST(TtfFontCache, RefusesBadFontFilesWithALogLine) {
  Log log;
  auto capture = std::make_shared<CaptureSink>();
  log.AddSink(capture);
  TtfFontCache fonts(log);
  EXPECT_FALSE(fonts.RegisterFamily("Missing", {"/nonexistent/font.ttf", {}, {}, {}}));
  EXPECT_FALSE(fonts.RegisterFamily("NotAFont", {"/etc/hostname", {}, {}, {}}));
  EXPECT_TRUE(capture->Contains(LogLevel::Error, "/nonexistent/font.ttf"));
  EXPECT_TRUE(capture->Contains(LogLevel::Error, "/etc/hostname"));
  EXPECT_EQ(fonts.Face("Missing", FontStyle::Normal, 12), nullptr);
  EXPECT_EQ(fonts.Face("Missing", FontStyle::Normal, 14), nullptr);
  // Two lookups at different sizes leave one log line, so the complaint isn't repeated for each
  // size.
  EXPECT_EQ(capture->Count("unknown font family"), 1);

  TextSettings settings;
  settings.family = "Missing";
  settings.text = "abc";
  const TextLayout layout = LayoutText(settings, fonts);
  EXPECT_FALSE(layout.ok);
  // Even a failed layout keeps one line, so callers may read the first line without checking `ok`.
  EXPECT_EQ(layout.lines.size(), 1u);
  EXPECT_TRUE(layout.glyphs.empty());
}

}  // namespace
}  // namespace ps
