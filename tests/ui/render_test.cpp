/*
 * Draws a small fixed scene through the software renderer and checks the pixels, then checks when
 * a frame is drawn again and whether a second renderer places text alike. The fixture builds two
 * canvases before each test; a test steps the world, which draws, and reads the frame back. Scene
 * positions count y upwards from the bottom, while frame rows count down from the top, so each
 * lookup must convert between the two.
 */
#include <gtest/gtest.h>

#include "platform/render/sdl/sdl_renderer.h"
#include "platform/ui/canvas.h"
#include "tests/ui/ui_world.h"

namespace ps::ui {
namespace {

// Frame pixel at interface point (x, y) of a 400 x 300 screen.
Rgba8 At(const ps::Image& frame, int x, int y) {
  // Interface y 0 is row 299 and y 299 is row 0. The height is fixed here, so this holds only for
  // frames 300 rows high.
  return frame.At(x, 299 - y);
}

// Alpha isn't compared, so the fourth value of an expected colour has no effect.
void ExpectNear(Rgba8 got, Rgba8 want, int tolerance, const char* where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// Bounds of the pixels inside `area` (frame pixels) that differ from `background`.
RectI Ink(const ps::Image& frame, RectI area, Rgba8 background) {
  // Starts as an inverted box, with the minimums past the area and the maximums at -1, so the
  // first inked pixel sets all four. A negative x1 after the scan means no ink was found.
  int x0 = area.x + area.width, y0 = area.y + area.height, x1 = -1, y1 = -1;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const Rgba8 p = frame.At(x, y);
      // The three channel differences are summed, and below 60 a pixel counts as background, which
      // leaves out faint glyph edges. Against grey 51, a grey of 70 differs by 57 and is skipped,
      // while 71 differs by 60 and counts.
      if (std::abs(p.r - background.r) + std::abs(p.g - background.g) +
              std::abs(p.b - background.b) <
          60)
        continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  // Both corners are inclusive, hence the + 1: ink in columns 5 to 9 is 5 wide.
  return x1 < 0 ? RectI{} : RectI{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

class CanvasRender : public testing::Test {
 protected:
  void SetUp() override {
    // Unlike the grey of the panel behind everything, so a pixel that panel failed to cover would
    // read 10 and not 51.
    w.ui.clearColor = {10, 10, 10, 255};
    GameObject* canvas = w.MakeCanvas("Canvas");
    w.Panel("Red", canvas, 0, 0, 200, 150, {1, 0, 0, 1});
    w.Panel("Blue", canvas, 100, 75, 150, 100, {0, 0, 1, 1});  // over Red's upper right
    bar = w.Panel("Bar", canvas, 0, 250, 400, 20, {0, 1, 0, 1});
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    // A quarter of 400 is 100, so the pixels tested at x 50 and x 150 lie on either side of the
    // fill's edge.
    bar->fillAmount = 0.25f;
    auto* faded = w.Panel("Faded", canvas, 300, 0, 100, 50, {1, 1, 1, 1});
    // Half of white over grey 51 gives 0.5 * 255 + 0.5 * 51 = 153, the value expected at this
    // panel.
    faded->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    hidden = w.Panel("Hidden", canvas, 300, 100, 100, 50, {1, 1, 0, 1});
    hidden->gameObject().SetActive(false);
    GameObject* label = w.Box("Label", canvas, 10, 190, 380, 40);
    text = label->AddComponent<Text>();
    text->text = "Pawnstride 42";
    text->fontSize = 24;
    text->color = {1, 1, 1, 1};
    // A second canvas drawn first despite coming later.
    GameObject* under = w.MakeCanvas("Under", -1);
    // 0.2 of 255 is 51, the background that the pixel checks and the ink scans compare with.
    w.Panel("Everywhere", under, 0, 0, 400, 300, {0.2f, 0.2f, 0.2f, 1});
  }

  test::UiWorld w;
  Image* bar = nullptr;
  Image* hidden = nullptr;
  Text* text = nullptr;
};

TEST_F(CanvasRender, AHeadlessFrameHasTheDrawnColoursAtKnownPixels) {
  w.Step();
  const ps::Image& frame = w.renderer.frame();
  ASSERT_EQ(frame.width(), 400);
  ASSERT_EQ(frame.height(), 300);
  ExpectNear(At(frame, 50, 40), {255, 0, 0, 255}, 0, "red only");
  ExpectNear(At(frame, 150, 100), {0, 0, 255, 255}, 0, "blue over red");
  ExpectNear(At(frame, 225, 160), {0, 0, 255, 255}, 0, "blue only");
  ExpectNear(At(frame, 50, 260), {0, 255, 0, 255}, 0, "bar, filled quarter");
  ExpectNear(At(frame, 150, 260), {51, 51, 51, 255}, 0, "bar beyond the fill");
  ExpectNear(At(frame, 350, 20), {153, 153, 153, 255}, 1, "half-transparent white over grey");
  ExpectNear(At(frame, 350, 120), {51, 51, 51, 255}, 0, "inactive panel not drawn");
  ExpectNear(At(frame, 5, 295), {51, 51, 51, 255}, 0, "lower canvas shows through");
  // Rows 60 to 114 are interface heights 239 down to 185. Blue ends at 175 and the bar starts at
  // 250, so the label is the one thing in this band that differs from the grey.
  const RectI ink = Ink(frame, {0, 60, 400, 55}, {51, 51, 51, 255});
  EXPECT_GT(ink.width, 100);
  EXPECT_LE(ink.y + ink.height, 300 - 190);  // inside the label's rect
}

TEST_F(CanvasRender, AnUnchangedFrameIsNotDrawnAgain) {
  w.Step();
  w.Step();
  w.Step();
  // The first step draws; the other two find nothing changed and are counted as skipped.
  EXPECT_EQ(w.ui.stats().framesDrawn, 1);
  EXPECT_EQ(w.ui.stats().framesSkipped, 2);
  // Three kinds of change follow, a fill amount, an object made active and a new text, and each
  // must cause exactly one more draw.
  bar->fillAmount = 0.5f;
  w.Step();
  EXPECT_EQ(w.ui.stats().framesDrawn, 2);
  ExpectNear(At(w.renderer.frame(), 150, 260), {0, 255, 0, 255}, 0, "bar grown");
  hidden->gameObject().SetActive(true);
  w.Step();
  EXPECT_EQ(w.ui.stats().framesDrawn, 3);
  text->text = "changed";
  w.Step();
  EXPECT_EQ(w.ui.stats().framesDrawn, 4);
}

TEST_F(CanvasRender, WindowAndHeadlessBackendsPlaceTheSameTextsAlike) {
  text->text = "Wrapped text that needs several lines in its box";
  text->fontSize = 20;
  text->alignment = TextAnchor::UpperCenter;
  auto sdl = SdlRenderer::CreateOffscreen(400, 300, w.device().log());
  if (!sdl) GTEST_SKIP() << "no SDL renderer here";
  w.Step();
  const ps::Image soft = w.renderer.frame();
  w.ui.SetRenderer(sdl.get());
  // Drawn directly, without a step, so both renderers get the scene at the same moment.
  w.ui.Draw();
  const ps::Image window = sdl->ReadFrame();
  // The SDL renderer is a local and dies before the fixture's UI does, so the UI must be pointed
  // back at the fixture's renderer first.
  w.ui.SetRenderer(&w.renderer);
  ASSERT_EQ(window.width(), 400);
  // The label's box takes rows 70 to 109; the 20 rows more are where lines running past its lower
  // edge would fall.
  const RectI area{0, 300 - 230, 400, 40 + 20};
  const RectI a = Ink(soft, area, {51, 51, 51, 255});
  const RectI b = Ink(window, area, {51, 51, 51, 255});
  EXPECT_GT(text->lineCount(), 1);
  EXPECT_GT(a.width, 0);
  EXPECT_NEAR(a.x, b.x, 1);
  EXPECT_NEAR(a.y, b.y, 1);
  // A size depends on two edges, each of which may be a pixel off, so it gets twice the tolerance
  // of a position.
  EXPECT_NEAR(a.width, b.width, 2);
  EXPECT_NEAR(a.height, b.height, 2);
}

}  // namespace
}  // namespace ps::ui
