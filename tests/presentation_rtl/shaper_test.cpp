// The letter shaping against the shaping library's own output: contextual
// forms, the lam-alef ligature, base direction, digits, marks, paragraphs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text/utf8.h"
#include "presentation/rtl/arabic_shaper.h"

namespace pawnstride {
namespace {

struct ShapingCase {
  std::string name;
  std::string logical;
  bool showTashkeel;
  bool useHinduNumbers;
  std::u32string expected;
};
// Shown by its name in test listings.
void PrintTo(const ShapingCase& c, std::ostream* os) {
  *os << c.name;
}

class Shaping : public testing::TestWithParam<ShapingCase> {};

TEST_P(Shaping, GivesThePresentationFormsInDisplayOrder) {
  const ShapingCase& c = GetParam();
  EXPECT_EQ(ps::DecodeUtf8(ShapeArabic(c.logical, c.showTashkeel, c.useHinduNumbers)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ArabicTexts, Shaping,
    testing::Values(
        // beh initial, alef final, beh isolated (alef does not join on).
        ShapingCase{"BehAlefBeh", "باب", false, false, U"\uFE8F\uFE8E\uFE91"},
        // seen initial, lam + alef as one final ligature, meem isolated;
        // the ligature leaves no placeholder behind.
        ShapingCase{"SalamWithLamAlefLigature", "سلام", false, false, U"\uFEE1\uFEFC\uFEB3"},
        // Base right to left: the Latin runs keep their own order but the
        // line reads from the right, so the last Latin word comes first.
        ShapingCase{"MixedLatinAndArabicReadsFromTheRight", "Hello مرحبا world", false, false,
                    U"world \uFE8E\uFE92\uFEA3\uFEAE\uFEE3 Hello"},
        ShapingCase{"DigitsStayWesternByDefault", "رقم 123", false, false,
                    U"123 \uFEE2\uFED7\uFEAD"},
        ShapingCase{"DigitsBecomeHinduDigits", "رقم 123", false, true,
                    U"\u0661\u0662\u0663 \uFEE2\uFED7\uFEAD"},
        ShapingCase{"TashkeelRemoved", "مَرْحَبًا", false, false, U"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        // Each mark follows the letter it sits on.
        ShapingCase{"TashkeelKept", "مَرْحَبًا", true, false,
                    U"\uFE8E\uFE92\u064B\uFEA3\u064E\uFEAE\u0652\uFEE3\u064E"},
        // A mark between lam and alef: still the ligature, the mark on it.
        ShapingCase{"LamMarkAlefKeepsTheLigatureWithTashkeel", "سلَام", true, false,
                    U"\uFEE1\uFEFC\u064E\uFEB3"},
        ShapingCase{"LamTwoMarksAlefHamzaKeepsTheLigature", "لّأ", true, false, U"\uFEF7\u0651"},
        ShapingCase{"LamMarkAlefWithoutTashkeel", "سلَام", false, false, U"\uFEE1\uFEFC\uFEB3"},
        ShapingCase{
            "TwoParagraphsKeepTheirOrder", "سطر أول\nسطر ثاني", false, false,
            U"\uFEDD\uFEED\uFE83 \uFEAE\uFEC4\uFEB3\n\uFEF2\uFEE7\uFE8E\uFE9B \uFEAE\uFEC4\uFEB3"},
        ShapingCase{"BracketsMirrorInRightToLeftRuns", "(نص)", false, false, U"(\uFEBA\uFEE7)"},
        ShapingCase{"EmptyStaysEmpty", "", true, true, U""}),
    [](const testing::TestParamInfo<ShapingCase>& p) { return p.param.name; });

}  // namespace
}  // namespace pawnstride
