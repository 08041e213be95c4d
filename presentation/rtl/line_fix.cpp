#include "presentation/rtl/line_fix.h"

#include <vector>

#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/layout.h"
#include "presentation/rtl/arabic_shaper.h"

namespace pawnstride {

namespace {

// The parts are views into `text`, so its storage must outlive them. Empty text gives one empty
// part, which keeps blank paragraphs in the loop of FixShapedLines.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return parts;
}

std::string ReverseWords(std::string_view text) {
  const std::vector<std::string_view> words = SplitAt(text, ' ');
  std::string out;
  out.reserve(text.size());
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    if (it != words.rbegin()) out.push_back(' ');
    out.append(*it);
  }
  return out;
}

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// The target's rectangle as the next layout pass will leave it: the grids
// above it place their cells, outermost first. Its own lines are always
// those of its current text (text.h), so laying out every other text of
// the device, once per paragraph, would only cost time.
void LayOutCanvases(const ps::ui::TextGraphic& target) {
  std::vector<ps::ui::GridLayoutGroup*> grids;
  for (ps::GameObject* o = target.gameObject().parent(); o; o = o->parent()) {
    if (auto* grid = o->GetComponent<ps::ui::GridLayoutGroup>()) {
      grids.push_back(grid);
    }
  }
  for (auto it = grids.rbegin(); it != grids.rend(); ++it) (*it)->SetLayout();
}

}  // namespace

std::string FixShapedLines(ps::ui::TextGraphic& target, std::string* targetText,
                           std::string_view shaped) {
  std::string withoutReturns;
  withoutReturns.reserve(shaped.size());
  for (char c : shaped)
    if (c != '\r') withoutReturns.push_back(c);

  target.ClearKeptLines();
  targetText->clear();
  std::string result;
  for (std::string_view paragraph : SplitAt(withoutReturns, '\n')) {
    *targetText = ReverseWords(paragraph);
    LayOutCanvases(target);
    const std::string current = *targetText;
    const int length = ps::CodePointCount(current);
    for (int i = 0; i < target.lineCount(); ++i) {
      const auto& lines = target.lines();
      const int begin = lines[static_cast<std::size_t>(i)].startIndex;
      const int end = i + 1 < static_cast<int>(lines.size())
                          ? lines[static_cast<std::size_t>(i) + 1].startIndex
                          : length;
      result.append(Trim(ReverseWords(ps::Utf8Slice(current, begin, end))));
      result.push_back('\n');
    }
  }
  while (!result.empty() && result.back() == '\n') result.pop_back();
  *targetText = result;
  // Drawn with exactly these lines: laid out again with the lines'
  // words in their new order, or at a best-fit size or a canvas scale
  // other than the one measured, a line a pixel too long would wrap
  // again and leave its last word on a line of its own.
  target.KeepLinesOf(result);
  return result;
}

std::string FixTextInto(ps::ui::Text& target, std::string_view logical, ShapingOptions options) {
  // Set before measuring, since the setting can change how a remaining "<" is laid out.
  target.supportRichText = false;
  const std::string shaped =
      ShapeArabic(ps::StripRichText(logical), options.showTashkeel, options.useHinduNumbers);
  return FixShapedLines(target, &target.text, shaped);
}

std::string FixTextInto(ps::ui::TextMeshText& target, std::string_view logical,
                        ShapingOptions options) {
  target.richText = false;
  const std::string shaped =
      ShapeArabic(ps::StripRichText(logical), options.showTashkeel, options.useHinduNumbers);
  return FixShapedLines(target, &target.text, shaped);
}

}  // namespace pawnstride
