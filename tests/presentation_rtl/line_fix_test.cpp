// The line fix on the real fonts: fixed lines stay inside their rectangle,
// paragraphs re-wrap with the rectangle, and the word-order rules of each
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/layout.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/rtl/line_fix.h"
#include "tests/presentation_rtl/rtl_world.h"

namespace pawnstride::test {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

std::string ReverseWords(const std::string& text) {
  auto words = Split(text, ' ');
  std::string out;
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    if (it != words.rbegin()) out += ' ';
    out += *it;
  }
  return out;
}

const std::string kParagraph =
    "هذه جملة عربية طويلة تلتف على عدة أسطر داخل المستطيل الخاص بها وتقرأ من اليمين إلى اليسار";

TEST(LineFix, ArabicParagraphStaysInsideItsRectAndRewrapsInANarrowerOne) {
  RtlWorld w;
  int previousLines = 0;
  for (float width : {600.0f, 300.0f}) {
    SCOPED_TRACE(width);
    auto* target = w.TextBox("Target" + std::to_string(static_cast<int>(width)), width, 400, "");
    const std::string fixed = FixTextInto(*target, kParagraph, {});
    const std::vector<std::string> lines = Split(fixed, '\n');
    ASSERT_GE(lines.size(), 2u);
    // Drawn as it stands, the fixed text wraps nowhere else: one layout line
    // per fixed line, each within the rectangle.
    ASSERT_EQ(target->text, fixed);
    ASSERT_EQ(static_cast<std::size_t>(target->lineCount()), lines.size());
    for (const ps::TextLine& line : target->lines()) EXPECT_LE(line.width, width);
    // Read right to left and top down, the lines give back the words in
    // their reading order.
    std::vector<std::string> read;
    for (const std::string& line : lines) read.push_back(ReverseWords(line));
    std::string joined;
    for (const std::string& r : read) joined += (joined.empty() ? "" : " ") + r;
    EXPECT_EQ(joined, ReverseWords(ShapeArabic(kParagraph, false, false)));
    EXPECT_GT(static_cast<int>(lines.size()), previousLines);
    previousLines = static_cast<int>(lines.size());
  }
}

TEST(LineFix, ATextInAGridCellIsMeasuredInItsCellBeforeAnyFrame) {
  RtlWorld w;
  auto* grid = w.Box("Grid", w.canvas, 0, 0, 1000, 1000)->AddComponent<ps::ui::GridLayoutGroup>();
  grid->cellSize = {250, 400};
  auto* cell = w.Box("Cell", &grid->gameObject(), 0, 0, 900, 400);  // the grid will shrink it
  auto* target = w.TextBox("Target", 0, 0, "", cell);
  auto* rect = target->GetComponent<ps::ui::RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  FixTextInto(*target, kParagraph, {});
  ASSERT_EQ(rect->size().x, 250.0f);
  for (const ps::TextLine& line : target->lines()) EXPECT_LE(line.width, 250.0f);
  EXPECT_GT(target->lineCount(), 4);
}

struct LineCase {
  std::string name;
  std::string shaped;  // display order, as the shaper gives it
  float width;         // <0: fits two of the words and no more
  std::string expected;
};
// Shown by its name in test listings.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class ShapedLines : public testing::TestWithParam<LineCase> {};

TEST_P(ShapedLines, AreReorderedLineByLine) {
  const LineCase& c = GetParam();
  RtlWorld w;
  auto* target = w.TextBox("Target", 1000, 400, "");
  target->font = "DejaVuSans";
  if (c.width < 0) {
    float widest = 0;
    for (const char* pair : {"eee fff", "ccc ddd", "aaa bbb"}) {
      target->text = pair;
      widest = std::max(widest, target->preferredWidth());
    }
    target->GetComponent<ps::ui::RectTransform>()->sizeDelta.x = widest + 2;
  } else {
    target->GetComponent<ps::ui::RectTransform>()->sizeDelta.x = c.width;
  }
  EXPECT_EQ(FixShapedLines(*target, &target->text, c.shaped), c.expected);
  EXPECT_EQ(target->text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ShapedLines,
    testing::Values(
        LineCase{"OneLineKeepsItsWordOrderWithoutEndBlanks", "  aaa bbb  ", 1000, "aaa bbb"},
        LineCase{"ReturnsAndTrailingBreaksAreDropped", "aaa\r\nbbb\n\n", 1000, "aaa\nbbb"},
        LineCase{"TwoBlanksInsideALineStay", "aaa  bbb", 1000, "aaa  bbb"},
        // The first line holds the words read first: the last ones of the
        // display-order text.
        LineCase{"ThreeWrappedLinesStartWithTheLastWords", "aaa bbb ccc ddd eee fff", -1,
                 "eee fff\nccc ddd\naaa bbb"},
        LineCase{"EmptyParagraphsCountInTheMiddle", "aaa\n\nbbb", 1000, "aaa\n\nbbb"},
        // No room at all: one character a line, never an empty text.
        LineCase{"ZeroWidthGivesOneCharacterALine", "ab cd", 0, "c\nd\na\nb"}),
    [](const testing::TestParamInfo<LineCase>& p) { return p.param.name; });

TEST(LineFix, MarkupIsRemovedAndTheFixedTextIsPlain) {
  RtlWorld w;
  auto* plain = w.TextBox("Plain", 600, 100, "");
  auto* marked = w.TextBox("Marked", 600, 100, "");
  const std::string expected = FixTextInto(*plain, "سلام عليكم", {});
  EXPECT_EQ(FixTextInto(*marked, "<b>سلام</b> <color=#ff0000>عليكم</color>", {}), expected);
  EXPECT_FALSE(marked->supportRichText);
  EXPECT_EQ(expected, ShapeArabic("سلام عليكم", false, false));
}

}  // namespace
}  // namespace pawnstride::test
