// The screen-ratio adapters at several screen shapes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "presentation/adapters/screen_adjusters.h"
#include "tests/ui/ui_world.h"

namespace pawnstride::test {
namespace {

// Both factors come from width / height, as the distance from the larger ratio divided by the span
// of the two. For 1080x1920 the ratio is 0.5625, so perFrameK is 0.0375 / 0.1263 = 0.2969 and
// characterK is 0.1875 / 0.2763 = 0.6786.
struct RatioCase {
  std::string name;
  int width, height;
  float perFrameK;   // ScreenAdjuster, ratios 0.4736842 .. 0.6
  float characterK;  // SelectCharacterScreenElmntsAdj, 0.4736842 .. 0.75
};
// Shown by its name in test listings.
void PrintTo(const RatioCase& c, std::ostream* os) {
  *os << c.name;
}

class ScreenShapes : public testing::TestWithParam<RatioCase> {};

// Sets up three adapters on one canvas, runs a frame and compares every element with a straight
// line in the factor of its adapter.
TEST_P(ScreenShapes, ScaleAndPlaceTheElementsByTheRatioFactor) {
  const RatioCase& c = GetParam();
  ps::test::UiWorld w(c.width, c.height);
  ps::GameObject* canvas = w.MakeCanvas("Canvas");
  auto* moved = w.Box("Moved", canvas, 40, 100, 50, 50)->GetComponent<ps::ui::RectTransform>();
  auto* scaled = w.Box("Scaled", canvas, 40, 100, 50, 50)->GetComponent<ps::ui::RectTransform>();

  // The lists run in parallel: entry 0 of each belongs to object 0. The results expected below
  // start at the max value and add k times the size of the gap to the min value, so -100 and -300
  // give y = 100 at k = 1.
  auto* adjuster = w.Box("Adjuster", canvas, 0, 0, 1, 1)->AddComponent<ScreenAdjuster>();
  adjuster->ObjToAdjustList = {ps::Ref<ps::ui::RectTransform>(moved)};
  adjuster->maxStatsPosYList = {-100.0f};
  adjuster->minStatsPosYList = {-300.0f};
  adjuster->maxStatsScaleList = {0.8f};
  adjuster->minStatsScaleList = {1.0f};
  // This adapter gets scales but no positions, so its element must keep y = 100.
  auto* quiz = w.Box("QuizAdjuster", canvas, 0, 0, 1, 1)->AddComponent<ScreenAdjusterQuizView>();
  quiz->ObjToAdjustList = {ps::Ref<ps::ui::RectTransform>(scaled)};
  quiz->maxStatsScaleList = {1.0f};
  quiz->minStatsScaleList = {0.5f};

  auto* select = w.Box("Select", canvas, 0, 0, 1, 1);
  // Switched off while the references are filled in, so the component first becomes active with
  // all three set.
  select->SetActive(false);
  auto* header = w.Box("Header", canvas, 5, 0, 10, 10)->GetComponent<ps::ui::RectTransform>();
  auto* points = w.Box("Points", canvas, 0, 0, 10, 10)->GetComponent<ps::ui::RectTransform>();
  auto* explain = w.Box("Explain", canvas, 0, 0, 10, 10)->GetComponent<ps::ui::RectTransform>();
  auto* adj = select->AddComponent<SelectCharacterScreenElmntsAdj>();
  adj->headerTxtT = ps::Ref<ps::ui::RectTransform>(header);
  adj->pointsT = ps::Ref<ps::ui::RectTransform>(points);
  adj->pointsCalcExplanBtnT = ps::Ref<ps::ui::RectTransform>(explain);
  select->SetActive(true);
  w.Step();

  const float k = c.perFrameK;
  // For k = 0.296875 the scale is 0.859 and y is -40.6. The z scale ends at 0, and x stays where
  // the box was made.
  EXPECT_NEAR(moved->localScale.x, 0.8f + k * 0.2f, 2e-3f);
  EXPECT_EQ(moved->localScale.z, 0.0f);
  EXPECT_NEAR(moved->anchoredPosition.y, -100.0f + k * 200.0f, 0.5f);
  EXPECT_EQ(moved->anchoredPosition.x, 40.0f);
  EXPECT_NEAR(scaled->localScale.y, 1.0f + k * 0.5f, 2e-3f);
  EXPECT_EQ(scaled->anchoredPosition.y, 100.0f);

  const float ck = c.characterK;
  // Here the end points are fixed in the adapter, not given by lists. At a factor of 1 the header
  // stands at y = -660 with scale 1; at 0 it stands at -865 with scale 0.68.
  EXPECT_NEAR(header->anchoredPosition.y, -865.0f + ck * 205.0f, 0.5f);
  EXPECT_EQ(header->anchoredPosition.x, 5.0f);
  EXPECT_NEAR(header->localScale.x, 0.68f + ck * 0.32f, 2e-3f);
  EXPECT_NEAR(points->anchoredPosition.y, -204.0f - ck * 192.0f, 0.5f);
  // The button has to follow the points exactly, hence equality without a tolerance.
  EXPECT_EQ(explain->anchoredPosition.y, points->anchoredPosition.y);
  EXPECT_TRUE(w.world.logOf().Contains("k: "));

  // Once per object life: a later enable on another screen moves nothing.
  w.ui.screen().SetSize(1000, 1000);
  // The square screen would give a factor of about 0.905 and put the points near -377.7, well
  // outside the tolerance for each shape in the table, so a second adjustment would show.
  select->SetActive(false);
  select->SetActive(true);
  w.Step();
  EXPECT_NEAR(points->anchoredPosition.y, -204.0f - ck * 192.0f, 0.5f);
}

// The first and third shapes lie on the ends of the perFrameK range, and the tablet lies on the
// 0.75 end of the characterK range. The last two go past 0.6, where the distance counts as
// positive again and k may exceed 1.
INSTANTIATE_TEST_SUITE_P(
    Ratios, ScreenShapes,
    testing::Values(RatioCase{"Tall1080x2280", 1080, 2280, 1.0f, 1.0f},
                    RatioCase{"Common1080x1920", 1080, 1920, 0.296875f, 0.678571f},
                    RatioCase{"Short1080x1800", 1080, 1800, 0.0f, 0.542857f},
                    // Wider than the biggest ratio: k grows again.
                    RatioCase{"Tablet1536x2048", 1536, 2048, 1.1875f, 0.0f},
                    RatioCase{"Landscape1920x1080", 1920, 1080, 9.32407f, 3.71905f}),
    [](const testing::TestParamInfo<RatioCase>& p) { return p.param.name; });

// The constraint says which side measures UnitsSize. With 10 units, Portrait fixes the height at
// 10 and an aspect of 0.5 makes the width 5; Landscape fixes the width at 10 and an aspect of 2
// makes the height 5. The orthographic size is half the height.
TEST(LeaderboardScreenAdj, FitsItsCameraToTheUnitsOnceAtCreation) {
  ps::test::UiWorld w;
  struct Case {
    LeaderboardScreenAdj::Constraint constraint;
    float aspect, ortho, width, height;
  };
  for (const Case& c : {Case{LeaderboardScreenAdj::Constraint::Portrait, 0.5f, 5, 5, 10},
                        Case{LeaderboardScreenAdj::Constraint::Landscape, 2.0f, 2.5f, 10, 5}}) {
    ps::GameObject* o = w.device().CreateObject("LeaderboardCamera");
    // The fit happens once, on creation, so the camera and the settings must be complete before
    // the object is switched on.
    o->SetActive(false);
    auto* camera = o->AddComponent<Camera>();
    camera->fixedAspect = c.aspect;
    camera->position = {3, 4, -10};
    auto* adj = o->AddComponent<LeaderboardScreenAdj>();
    adj->UnitsSize = 10;
    adj->constraint = c.constraint;
    o->SetActive(true);
    EXPECT_EQ(LeaderboardScreenAdj::Instance(), nullptr);  // outside a frame: no current device
    // Asking the device directly works without a frame. On the second turn the lookup must give
    // the new component, although nothing here removed the first.
    EXPECT_EQ(w.device().Instance<LeaderboardScreenAdj>(), adj);
    EXPECT_FLOAT_EQ(camera->orthographicSize, c.ortho);
    EXPECT_FLOAT_EQ(adj->Height(), c.height);
    EXPECT_FLOAT_EQ(adj->Width(), c.width);
    // The corners lie half a side away from the camera: in the portrait case the top right is
    // (5.5, 9) and the bottom is at y = -1.
    EXPECT_FLOAT_EQ(adj->TopRight().x, 3 + c.width / 2);
    EXPECT_FLOAT_EQ(adj->TopRight().y, 4 + c.height / 2);
    EXPECT_FLOAT_EQ(adj->BottomLeft().y, 4 - c.height / 2);
    // The points lie in the plane z = 0, not at the camera's own depth of -10.
    EXPECT_EQ(adj->MiddleCenter().z, 0.0f);
  }
}

}  // namespace
}  // namespace pawnstride::test
