/*
 * Checks the geometry of interface rectangles: anchors, reparenting, canvas scaling, grid layout
 * and scrolling. Tests build a small tree under a canvas, set fields and compare world rectangles,
 * whose origin is the bottom left with y growing upwards. The canvas is 400 x 300 unless a test
 * passes its own screen size. Rectangles set by hand are read back at once, but the grid tests
 * call ForceUpdateCanvases first, because the layout group has to place its children.
 */
#include <gtest/gtest.h>

#include "platform/ui/canvas.h"
#include "platform/ui/layout.h"
#include "tests/ui/ui_world.h"

namespace ps::ui {
namespace {

// EXPECT rather than ASSERT, so one failure still reports the other fields. Failures point into
// this helper, which is why callers that loop over cases add a SCOPED_TRACE.
void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

TEST(RectTransform, AnchorsPivotAndSizeGiveTheWorldRect) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    Rect expected;  // in a 400 x 300 canvas
  };
  // A size is the anchor span plus sizeDelta, and the pivot is the point that anchoredPosition
  // moves. For "top-left corner" the anchor is (0, 300), the pivot lands on (10, 280), and a
  // height of 40 below it gives y = 240. For "stretched with margins" the span of 400 x 300
  // shrinks by 20 and 40 to 380 x 260, centred on (200, 150).
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {150, 125, 100, 50}},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {80, 40}, {10, -20}, {10, 240, 80, 40}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {-20, -40},
       {0, 0},
       {10, 20, 380, 260}},
      {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 5}, {0, 5, 400, 30}},
      {"right pivot", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {60, 60}, {-5, 0}, {335, 120, 60, 60}},
  };
  test::UiWorld w;
  GameObject* canvas = w.MakeCanvas("Canvas");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* rt = CreateUiObject(w.device(), c.name, canvas)->GetComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta;
    rt->anchoredPosition = c.anchoredPosition;
    ExpectRect(rt->worldRect(), c.expected);
  }
}

TEST(RectTransform, ReparentingKeepsTheWorldRectUnlessAskedToKeepLocalValues) {
  test::UiWorld w;
  GameObject* canvas = w.MakeCanvas("Canvas");
  GameObject* scaled = w.Box("Scaled", canvas, 100, 100, 200, 100);
  // Box puts the pivot at the bottom left, so the doubled object grows up and right from (100,
  // 100) and its corner stays put.
  scaled->GetComponent<RectTransform>()->localScale = {2, 2, 1};
  GameObject* child = w.Box("Child", canvas, 30, 40, 50, 20);
  auto* rt = child->GetComponent<RectTransform>();
  const Rect before = rt->worldRect();

  // Keeping the world rectangle under a parent scaled by 2 forces the child's own scale to 0.5.
  child->SetParent(scaled);
  ExpectRect(rt->worldRect(), before);
  EXPECT_FLOAT_EQ(rt->localScale.x, 0.5f);
  EXPECT_EQ(rt->parentRect(), scaled->GetComponent<RectTransform>());

  child->SetParent(canvas);
  ExpectRect(rt->worldRect(), before);

  // Here the local values stay and the world rectangle changes: the offset (30, 40) and the size
  // 50 x 20 are all doubled by the parent. This relies on the move back to the canvas having
  // restored a local scale of 1.
  RectTransform::SetParentKeepingLocal(*child, scaled);
  EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 30.0f);
  ExpectRect(rt->worldRect(), {100 + 60, 100 + 80, 100, 40});
}

TEST(RectTransform, CanvasScalerSizesTheCanvasFromTheReferenceResolution) {
  test::UiWorld w(1080, 1920);
  GameObject* canvas = w.MakeCanvas("Canvas");
  auto* scaler = canvas->AddComponent<CanvasScaler>();
  scaler->scaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  // Both ratios are 2 (1080 / 540 and 1920 / 960), so the match weight has no influence yet.
  // Canvas units are then half the pixels, while world rectangles come out in pixels.
  scaler->referenceResolution = {540, 960};
  scaler->matchWidthOrHeight = 0.5f;
  auto* c = canvas->GetComponent<Canvas>();
  EXPECT_FLOAT_EQ(c->scaleFactor(), 2.0f);
  EXPECT_FLOAT_EQ(c->canvasSize().x, 540.0f);
  GameObject* box = w.Box("Box", canvas, 10, 10, 100, 50);
  ExpectRect(box->GetComponent<RectTransform>()->worldRect(), {20, 20, 200, 100});

  // Now the ratios differ and the blend matters. The mean of the logarithms, about 1.83 and 0.17,
  // is 1, giving 2 to the power 1; a plain mean of the ratios would give about 2.34.
  w.ui.screen().SetSize(1920, 1080);
  EXPECT_EQ(w.ui.screen().orientation, ScreenOrientation::LandscapeLeft);
  // log2 blend of 3.556 (width) and 1.125 (height): 2.
  EXPECT_NEAR(c->scaleFactor(), 2.0f, 1e-4f);
}

TEST(RectTransform, OffsetsAndSizeHelpersMatchTheFields) {
  test::UiWorld w;
  GameObject* canvas = w.MakeCanvas("Canvas");
  auto* rt = CreateUiObject(w.device(), "R", canvas)->GetComponent<RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->SetOffsetMin({10, 20});
  // The offsets are measured from the anchored corners: x runs from 10 to 400 - 30 = 370, y from
  // 20 to 300 - 40 = 260.
  rt->SetOffsetMax({-30, -40});
  ExpectRect(rt->worldRect(), {10, 20, 360, 240});
  // True selects the horizontal axis. The anchors still span 400, so a width of 100 needs a
  // sizeDelta of -300.
  rt->SetSizeWithCurrentAnchors(true, 100);
  EXPECT_FLOAT_EQ(rt->size().x, 100.0f);
  // Collapsing the anchors to one point takes away the span, yet the resulting size must stay 100
  // x 240.
  rt->SetAnchor({0, 1}, {5, -5});
  EXPECT_FLOAT_EQ(rt->size().x, 100.0f);
  EXPECT_FLOAT_EQ(rt->size().y, 240.0f);
}

TEST(GridLayoutGroup, PlacesActiveChildrenInRowsOfTheFixedColumnCount) {
  test::UiWorld w;
  GameObject* canvas = w.MakeCanvas("Canvas");
  GameObject* gridObject = w.Box("Grid", canvas, 0, 0, 400, 300);
  auto* grid = gridObject->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 50};
  grid->spacing = {10, 5};
  // The 5 is the left padding and the 7 the top one, as the expected rectangles show.
  grid->padding = {5, 0, 7, 0};
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 3;
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i)
    cells.push_back(CreateUiObject(w.device(), "c" + std::to_string(i), gridObject)
                        ->GetComponent<RectTransform>());
  // An inactive child takes no slot, so cell 2 moves up into the second column at 5 + 100 + 10 =
  // 115. The second row lies at 243 - 50 - 5 = 188.
  cells[1]->gameObject().SetActive(false);
  w.ui.ForceUpdateCanvases();
  // Active cells 0, 2, 3, 4 fill (row 0: 0 2 3) (row 1: 4); top edge at 300 - 7.
  ExpectRect(cells[0]->worldRect(), {5, 243, 100, 50});
  ExpectRect(cells[2]->worldRect(), {115, 243, 100, 50});
  ExpectRect(cells[3]->worldRect(), {225, 243, 100, 50});
  ExpectRect(cells[4]->worldRect(), {5, 188, 100, 50});

  // The block is centred as a whole, which puts cell 0 at 5 + 37.5 = 42.5.
  grid->childAlignment = TextAnchor::MiddleCenter;
  w.ui.ForceUpdateCanvases();
  // Block 320 x 105 centred in the padded 395 x 293 area.
  EXPECT_FLOAT_EQ(cells[0]->worldRect().x, 5.0f + (395.0f - 320.0f) / 2.0f);
}

// Five cells in a grid of three columns (or, filled by columns, two
// rows): the column and row, counted from the upper left, of each cell.
TEST(GridLayoutGroup, FillsFromItsStartCornerAlongItsStartAxis) {
  using Corner = GridLayoutGroup::Corner;
  using Axis = GridLayoutGroup::Axis;
  // The start corner changes the filling order, not where the block sits. From LowerLeft along the
  // horizontal axis the first three cells take the bottom row, and the two left over go in the row
  // above.
  const struct {
    Corner corner;
    Axis axis;
    std::vector<std::pair<int, int>> cells;  // (column, row)
  } cases[] = {
      {Corner::UpperLeft, Axis::Horizontal, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
      {Corner::UpperRight, Axis::Horizontal, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}}},
      {Corner::LowerLeft, Axis::Horizontal, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}}},
      {Corner::LowerRight, Axis::Horizontal, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}}},
      {Corner::UpperLeft, Axis::Vertical, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}},
      {Corner::LowerRight, Axis::Vertical, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.corner) << " axis " << static_cast<int>(c.axis));
    test::UiWorld w;
    GameObject* canvas = w.MakeCanvas("Canvas");
    GameObject* gridObject = w.Box("Grid", canvas, 0, 0, 400, 300);
    auto* grid = gridObject->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->startCorner = c.corner;
    grid->startAxis = c.axis;
    grid->constraint = c.axis == Axis::Horizontal ? GridLayoutGroup::Constraint::FixedColumnCount
                                                  : GridLayoutGroup::Constraint::FixedRowCount;
    // Two fixed rows for five cells make three columns, so both axes yield the same 3 x 2 block
    // and share one formula for the expected rectangles.
    grid->constraintCount = c.axis == Axis::Horizontal ? 3 : 2;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 5; ++i)
      cells.push_back(CreateUiObject(w.device(), "c" + std::to_string(i), gridObject)
                          ->GetComponent<RectTransform>());
    w.ui.ForceUpdateCanvases();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto [column, row] = c.cells[i];
      // Row 0 is the top one, so its cells have their lower edge at 300 - 50 = 250 and each
      // further row lies 50 lower.
      ExpectRect(cells[i]->worldRect(), {100.0f * static_cast<float>(column),
                                         250.0f - 50.0f * static_cast<float>(row), 100, 50});
    }
  }
}

TEST(ScrollRect, NormalisedPositionMapsToTheContentOffset) {
  test::UiWorld w;
  GameObject* canvas = w.MakeCanvas("Canvas");
  GameObject* view = w.Box("View", canvas, 0, 0, 200, 100);
  auto* scroll = view->AddComponent<ScrollRect>();
  auto* content = CreateUiObject(w.device(), "Content", view)->GetComponent<RectTransform>();
  // Anchored to the view's top edge with the pivot at its own top, the content shows its beginning
  // at offset 0 and moves up as y grows.
  content->anchorMin = {0, 1};
  content->anchorMax = {1, 1};
  content->pivot = {0.5f, 1};
  content->sizeDelta = {0, 500};
  scroll->content = Ref<RectTransform>(content);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-5f);  // top shown
  // The content is 500 high in a view of 100, which leaves 400 to scroll. Position 1 is the top
  // and 0 the bottom, so the offset is (1 - position) * 400, and 0.25 below gives 300.
  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(content->anchoredPosition.y, 400.0f, 1e-3f);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-5f);
  scroll->SetVerticalNormalizedPosition(0.25f);
  EXPECT_NEAR(content->anchoredPosition.y, 300.0f, 1e-3f);
}

}  // namespace
}  // namespace ps::ui
