/*
 * Checks how texts are broken into lines, sized to fit and cached, by reading layouts and not
 * pixels. Each test puts texts in boxes of known size, then steps the world, forces a canvas
 * update or just reads a result that brings the layout up to date. Line starts, counted in code
 * points, are the common measure by which different routes to the same layout are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/utf8.h"
#include "platform/ui/layout.h"
#include "tests/ui/ui_world.h"

namespace ps::ui {
namespace {

// Reduces lines to their start indices, so that two layouts, or a layout and a literal list, can
// be compared in one expectation.
std::vector<int> Starts(const std::vector<TextLine>& lines) {
  std::vector<int> out;
  for (const auto& l : lines) out.push_back(l.startIndex);
  return out;
}

class TextTest : public testing::Test {
 protected:
  Text* MakeText(const std::string& name, GameObject* parent, float width, float height) {
    auto* t = w.Box(name, parent, 0, 0, width, height)->AddComponent<Text>();
    t->fontSize = 20;
    return t;
  }
  test::UiWorld w;
  // Members are initialised in the order they are declared, so w has to stand above canvas, which
  // is made with it.
  GameObject* canvas = w.MakeCanvas("Canvas");
};

TEST_F(TextTest, BestFitPicksTheLargestSizeThatFitsAndReportsIt) {
  Text* t = MakeText("Answer", canvas, 200, 60);
  t->text = "An answer long enough to wrap";
  t->resizeTextForBestFit = true;
  t->resizeTextMinSize = 8;
  t->resizeTextMaxSize = 60;
  const int chosen = t->fontSizeUsedForBestFit();
  // A result equal to either limit could come from clamping alone. Staying strictly between them
  // shows that the size was really searched for.
  ASSERT_GT(chosen, 8);
  ASSERT_LT(chosen, 60);
  Text* probe = MakeText("Probe", canvas, 200, 60);
  probe->text = t->text;
  probe->fontSize = chosen;
  // A second text with a fixed size tests the choice from both sides: it fits at the chosen size
  // and no longer fits one size up, so no larger size was passed over.
  EXPECT_TRUE(probe->LayoutIn({200, 60}).fits);
  probe->fontSize = chosen + 1;
  EXPECT_FALSE(probe->LayoutIn({200, 60}).fits);
  // Larger rect, larger size; the rect change alone re-lays the text out.
  t->gameObject().GetComponent<RectTransform>()->sizeDelta = {400, 120};
  EXPECT_GT(t->fontSizeUsedForBestFit(), chosen);
  EXPECT_TRUE(t->layout().fits);
}

// A line that just fits its rect at scale 1 stays one line when its canvas
// is drawn at three quarters (the size rounded up and hinted wider there).
TEST(ScaledText, ALineThatFitsAtScaleOneStaysWholeWhenDrawnSmaller) {
  test::UiWorld w(540, 960);
  GameObject* canvas = w.MakeCanvas("Board");
  auto* scaler = canvas->AddComponent<CanvasScaler>();
  scaler->scaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {720.0f, 1000.0f};
  // A match of 0 scales by width alone: 540 / 720 = 0.75, and the height ratio of 0.96 plays no
  // part. The font size becomes 34 * 0.75 = 25.5, a fraction that has to be rounded, which is what
  // could push the line past its box.
  scaler->matchWidthOrHeight = 0.0f;
  auto* t =
      test::UiWorld::Box(w.device(), "Status", canvas, 40, 600, 640, 56)->AddComponent<Text>();
  t->text = "Player2 is answering a question.";
  t->fontSize = 34;
  t->fontStyle = FontStyle::Bold;
  t->alignment = TextAnchor::MiddleCenter;
  w.Step();
  ASSERT_TRUE(t->layout().fits);
  ASSERT_EQ(t->layout().lines.size(), 1u);
  // The layout checked so far is the text's own. The draw list carries the one handed over for
  // drawing, and that must be a single line as well.
  const auto drawn = w.ui.BuildDrawList();
  const auto text = std::find_if(drawn.begin(), drawn.end(), [](const DrawCommand& c) {
    return c.kind == DrawCommand::Kind::Text;
  });
  ASSERT_NE(text, drawn.end());
  EXPECT_TRUE(text->layout->fits);
  EXPECT_EQ(text->layout->lines.size(), 1u);
  // The text is ASCII, so its byte count equals its code-point count. Equality shows that the
  // drawn layout covers the whole text.
  EXPECT_EQ(text->layout->sourceLength, static_cast<int>(t->text.size()));
}

TEST_F(TextTest, AForcedLayoutGivesWrappedLinesAlsoForInactiveTexts) {
  GameObject* hiddenRoot = w.Box("Hidden", canvas, 0, 0, 150, 300);
  hiddenRoot->SetActive(false);
  // The text itself is never switched off; its inactive parent is what keeps it from being shown.
  Text* t = MakeText("Line", hiddenRoot, 150, 300);
  t->text = "one two three four five six seven eight nine ten";
  w.ui.ForceUpdateCanvases();
  const auto lines = t->cachedLines();
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0].startIndex, 0);
  // The lines cut the text just after blanks, in the text's code-point indices.
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(Utf8Slice(t->text, lines[i].startIndex - 1, lines[i].startIndex), " ") << i;
  // A direct layout with the same settings and box must break at the same places, which shows that
  // the forced update used the real box of 150 x 300.
  EXPECT_EQ(Starts(lines),
            Starts(LayoutText(t->SettingsFor({150, 300}), SystemFonts::Get()).lines));

  // Setting a new text gives its lines at the next read, shown or not.
  t->text = "";
  // An empty text still has one line, starting at 0, so code that reads the first line finds one.
  EXPECT_EQ(Starts(t->lines()), std::vector<int>{0});
  t->text = "a\nb";
  // The newline holds index 1 and belongs to no line start, so the second line begins at 2.
  EXPECT_EQ(Starts(t->lines()), (std::vector<int>{0, 2}));
}

TEST_F(TextTest, ATextInAGridCellWrapsAtTheCellWidthAfterAForcedLayout) {
  GameObject* gridObject = w.Box("Grid", canvas, 0, 0, 400, 300);
  auto* grid = gridObject->AddComponent<GridLayoutGroup>();
  grid->cellSize = {80, 200};
  // No size is given to the cell here; the width of 80 checked below is the grid's cellSize.
  auto* t = CreateUiObject(w.device(), "Cell", gridObject)->AddComponent<Text>();
  t->fontSize = 20;
  t->text = "words that wrap in a narrow cell";
  gridObject->SetActive(false);
  // The grid is inactive by now, so this call has to run layout groups on hidden objects too, and
  // before their texts: wrapping needs the cell width first.
  w.ui.ForceUpdateCanvases();
  EXPECT_FLOAT_EQ(t->rectTransform()->size().x, 80.0f);
  EXPECT_GT(t->lineCount(), 3);
}

TEST_F(TextTest, TheTextMeshTextSharesTheLayoutUnderItsOwnNames) {
  Text* plain = MakeText("Plain", canvas, 160, 200);
  plain->text = "<b>bold</b> words <color=#ff0000>wrap</color> here too";
  plain->fontSize = 22;
  auto* mesh = w.Box("Mesh", canvas, 0, 0, 160, 200)->AddComponent<TextMeshText>();
  mesh->text = plain->text;
  mesh->fontSize = 22;
  const auto info = mesh->textInfo();
  EXPECT_EQ(info.lineCount, plain->lineCount());
  ASSERT_EQ(info.lineInfo.size(), plain->lines().size());
  for (std::size_t i = 0; i < info.lineInfo.size(); ++i)
    EXPECT_EQ(info.lineInfo[i].firstCharacterIndex, plain->lines()[i].startIndex);
  // The last index is inclusive, hence the - 1. CodePointCount takes the raw string, so the markup
  // tags are counted among the characters.
  EXPECT_EQ(info.lineInfo.back().lastCharacterIndex, CodePointCount(mesh->text) - 1);

  mesh->enableAutoSizing = true;
  mesh->fontSizeMin = 10;
  mesh->fontSizeMax = 30;
  mesh->enableWordWrapping = true;
  plain->resizeTextForBestFit = true;
  plain->resizeTextMinSize = 10;
  plain->resizeTextMaxSize = 30;
  // With the same range of 10 to 30 and the same box, auto sizing and best fit must settle on the
  // same size.
  EXPECT_EQ(mesh->fontSizeUsed(), plain->fontSizeUsedForBestFit());
}

TEST_F(TextTest, LayoutsAreCachedUntilASettingChanges) {
  Text* t = MakeText("Cached", canvas, 200, 50);
  t->text = "cache me";
  t->Rebuild();
  // The call above brings the layout up to date, so a second one with nothing changed must report
  // that it did no work.
  EXPECT_FALSE(t->Rebuild());
  const TextLayout* first = &t->layout();
  // The same address shows that a read returns the cached layout and doesn't build another.
  EXPECT_EQ(&t->layout(), first);
  t->fontSize = 30;
  EXPECT_TRUE(t->Rebuild());
  // The size lives in the RectTransform and not in the text, yet changing it must make the layout
  // stale like a change of font size.
  t->rectTransform()->sizeDelta = {210, 50};
  EXPECT_TRUE(t->Rebuild());
  EXPECT_FALSE(t->Rebuild());
}

}  // namespace
}  // namespace ps::ui
