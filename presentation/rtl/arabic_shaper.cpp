#include "presentation/rtl/arabic_shaper.h"

#include <fribidi.h>

#include <vector>

#include "platform/text/utf8.h"

namespace pawnstride {

namespace {

constexpr char32_t kLigaturePlaceholder = 0xFEFF;

bool IsTashkeel(char32_t c) {
  return (c >= 0x064B && c <= 0x065F) || c == 0x0670;
}

bool IsAlef(char32_t c) {
  return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627;
}

// Lam, marks, alef becomes lam, alef, marks: the ligature is made of the
// two letters side by side only, and the marks then sit on it.
void MoveMarksAfterLamAlef(std::u32string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 0x0644) continue;
    std::size_t j = i + 1;
    while (j < text.size() && IsTashkeel(text[j])) ++j;
    if (j == i + 1 || j >= text.size() || !IsAlef(text[j])) continue;
    const char32_t alef = text[j];
    text.erase(j, 1);
    text.insert(i + 1, 1, alef);
    i = j;
  }
}

std::u32string ShapeParagraph(const std::u32string& logical) {
  if (logical.empty()) return logical;
  std::vector<FriBidiChar> in(logical.begin(), logical.end());
  std::vector<FriBidiChar> out(in.size() + 1, 0);
  FriBidiParType base = FRIBIDI_PAR_RTL;
  const auto length = static_cast<FriBidiStrIndex>(in.size());
  // log2vis joins and shapes the Arabic letters (with the lam-alef
  // ligatures), mirrors and reorders; on failure it returns 0 and the
  // paragraph is kept as given rather than lost.
  if (fribidi_log2vis(in.data(), length, &base, out.data(), nullptr, nullptr, nullptr) == 0) {
    return logical;
  }
  std::u32string visual;
  visual.reserve(in.size());
  for (FriBidiStrIndex i = 0; i < length; ++i) {
    const auto c = static_cast<char32_t>(out[static_cast<std::size_t>(i)]);
    // A lam-alef pair comes out as one ligature and one filler, so two code points in give one
    // here.
    if (c != kLigaturePlaceholder) visual.push_back(c);
  }
  return visual;
}

}  // namespace

std::string ShapeArabic(std::string_view logical, bool showTashkeel, bool useHinduNumbers) {
  std::u32string text = ps::DecodeUtf8(logical);
  std::u32string prepared;
  prepared.reserve(text.size());
  for (char32_t c : text) {
    if (!showTashkeel && IsTashkeel(c)) continue;
    if (useHinduNumbers && c >= U'0' && c <= U'9') c = 0x0660 + (c - U'0');
    prepared.push_back(c);
  }
  if (showTashkeel) MoveMarksAfterLamAlef(prepared);
  std::u32string result;
  result.reserve(prepared.size());
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = prepared.find(U'\n', begin);
    result += ShapeParagraph(prepared.substr(begin, end - begin));
    if (end == std::u32string::npos) break;
    result.push_back(U'\n');
    begin = end + 1;
  }
  return ps::EncodeUtf8(result);
}

}  // namespace pawnstride
