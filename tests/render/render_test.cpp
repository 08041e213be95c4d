/*
 * Draws small scenes and checks chosen pixels, in memory through SoftwareRenderer and through SDL
 * with SdlRenderer. One shared scene goes to both backends, so the same expected colours apply and
 * the text area can be compared pixel by pixel. Expected values follow from where a rectangle
 * lands and how it is blended, with a tolerance where rounding may differ. The SDL tests skip
 * themselves when no renderer can be created, and a global environment shuts SDL down after the
 * tests have run.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/core/log.h"
#include "platform/render/sdl/sdl_renderer.h"
#include "platform/render/software_renderer.h"
#include "platform/text/ttf_font_cache.h"
#include "tests/text/system_fonts.h"

namespace ps {
namespace {

constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kGrey{40, 40, 40, 255};

// A 4 x 2 texture: left half green, right half yellow.
std::shared_ptr<Texture> TwoTone() {
  // The image starts out all green; the loop then overwrites columns 2 and 3 with yellow.
  Image image(4, 2, {0, 255, 0, 255});
  for (int y = 0; y < 2; ++y) {
    for (int x = 2; x < 4; ++x) image.Set(x, y, {255, 255, 0, 255});
  }
  return Texture::Create(std::move(image), "two-tone");
}

// Checks the channels one by one so that a failure names the position and the value that is off. A
// tolerance of 0 demands an exact match; blended colours need 1 or 2.
void ExpectPixel(const Image& frame, int x, int y, Rgba8 expected, int tolerance = 0) {
  const Rgba8 got = frame.At(x, y);
  EXPECT_NEAR(got.r, expected.r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.g, expected.g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.b, expected.b, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.a, expected.a, tolerance) << "at " << x << "," << y;
}

// Pixels whose colour differs from the clear colour, inside `area`.
int Inked(const Image& frame, const RectI& area, Rgba8 clear) {
  // The area is not clipped to the frame here, so callers pass rectangles that lie inside it.
  int count = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) count += frame.At(x, y) != clear;
  }
  return count;
}

class RenderTest : public testing::Test {
 protected:
  static TextLayout Label(const std::string& text) {
    TextSettings settings;
    settings.text = text;
    settings.fontSize = 20;
    settings.width = 100;
    settings.height = 30;
    return LayoutText(settings, SystemFonts::Get());
  }

  // The same scene for every backend.
  static void DrawScene(Renderer& renderer, const Texture& texture, const TextLayout& label) {
    // EndFrame is left to the caller, because the SDL test has to read the frame before it ends.
    // The shapes stand apart, except for the blue square that overlaps the red one on purpose.
    renderer.BeginFrame(160, 120, kGrey);
    renderer.FillRect({0, 0, 20, 20}, kRed);
    renderer.FillRect({10, 10, 20, 20}, {0, 0, 255, 128});
    renderer.DrawImage(texture, {0, 0, 4, 2}, {40, 0, 40, 20}, {});
    ImageDrawOptions half;
    half.fillMethod = FillMethod::Horizontal;
    half.fillAmount = 0.5f;
    half.tint = {255, 255, 255, 255};
    // The source rectangle starts at column 2, so this piece is all yellow. Half of the 20 pixel
    // width is filled, x from 90 to 99, and the rest keeps the clear colour.
    renderer.DrawImage(texture, {2, 0, 2, 2}, {90, 0, 20, 20}, half);
    renderer.DrawText(label, 10, 50, kWhite);
  }
};

TEST_F(RenderTest, SoftwareFrameHasTheDrawnColours) {
  SoftwareRenderer renderer;
  const auto texture = TwoTone();
  const TextLayout label = Label("Hello");
  DrawScene(renderer, *texture, label);
  const Image& frame = renderer.frame();
  ASSERT_EQ(frame.width(), 160);

  ExpectPixel(frame, 150, 110, kGrey);
  ExpectPixel(frame, 5, 5, kRed);
  // Alpha 128 leaves 255 * 127 / 255 = 127 of the red and adds 128 of blue; the tolerance of 1
  // covers the rounding.
  ExpectPixel(frame, 15, 15, {128, 0, 127, 255}, 1);  // half blue over red
  ExpectPixel(frame, 25, 25, {20, 20, 147, 255}, 1);  // half blue over grey
  // 40 pixels show 4 texels, so x = 45 falls in texel 0, which is green, and x = 75 in texel 3,
  // which is yellow.
  ExpectPixel(frame, 45, 10, {0, 255, 0, 255});       // texture, scaled x10
  ExpectPixel(frame, 75, 10, {255, 255, 0, 255});
  ExpectPixel(frame, 95, 10, {255, 255, 0, 255});  // half fill shows the left half
  ExpectPixel(frame, 105, 10, kGrey);

  // The text inks inside the box its layout gives, and only there.
  const PlacedGlyph& first = label.glyphs.front();
  // The bounds come from the measured line width rather than a fixed number, so the check holds
  // whatever the font's glyph widths are.
  const float right = label.lines[0].width;
  EXPECT_GT(Inked(frame, {10, 50, static_cast<int>(right) + 1, 30}, kGrey), 40);
  EXPECT_EQ(Inked(frame, {10 + static_cast<int>(right) + 2, 45, 40, 40}, kGrey), 0);
  EXPECT_EQ(first.x, 0.0f);
  // Full coverage somewhere inside the "H" stem gives the exact text colour.
  bool white = false;
  for (int y = 50; y < 80; ++y)
    white = white || frame.At(11, y) == kWhite || frame.At(12, y) == kWhite;
  EXPECT_TRUE(white);
}

TEST_F(RenderTest, FillsAspectTintAndClip) {
  SoftwareRenderer renderer;
  // A white texture makes the drawn colour equal to the tint, so the pixels below show coverage
  // alone.
  const auto texture = Texture::Create(Image(2, 2, kWhite));
  renderer.BeginFrame(100, 100, kTransparent);

  ImageDrawOptions ring;
  ring.fillMethod = FillMethod::Radial360;
  ring.fillAmount = 0.25f;  // the top-right quarter, clockwise from the top
  ring.tint = kRed;
  // The centre of the rectangle is (20, 20), so (30, 10) lies in the top-right quarter, (10, 10)
  // in the top-left and (30, 30) in the bottom-right.
  renderer.DrawImage(*texture, {0, 0, 2, 2}, {0, 0, 40, 40}, ring);
  ExpectPixel(renderer.frame(), 30, 10, kRed);
  ExpectPixel(renderer.frame(), 10, 10, kTransparent);
  ExpectPixel(renderer.frame(), 30, 30, kTransparent);
  // The same quarter turned the other way from the top covers the top-left, the pixel that was
  // still transparent above.
  ring.clockwise = false;
  ring.tint = kBlue;
  renderer.DrawImage(*texture, {0, 0, 2, 2}, {0, 0, 40, 40}, ring);
  ExpectPixel(renderer.frame(), 10, 10, kBlue);

  ImageDrawOptions vertical;
  vertical.fillMethod = FillMethod::Vertical;
  // A vertical fill grows from the bottom: half of 40 rows is y from 20 to 39, so y = 10 stays
  // empty and y = 30 is white.
  vertical.fillAmount = 0.5f;
  renderer.DrawImage(*texture, {0, 0, 2, 2}, {50, 0, 40, 40}, vertical);
  ExpectPixel(renderer.frame(), 60, 10, kTransparent);
  ExpectPixel(renderer.frame(), 60, 30, kWhite);

  // A 2 x 2 image kept square inside a wide rect is centred.
  ImageDrawOptions aspect;
  aspect.preserveAspect = true;
  aspect.tint = {0, 255, 0, 255};
  // The height of 20 limits the square to 20 x 20, centred at x from 40 to 59. So 50 is inside and
  // 35 is outside.
  renderer.DrawImage(*texture, {0, 0, 2, 2}, {0, 50, 100, 20}, aspect);
  ExpectPixel(renderer.frame(), 50, 60, {0, 255, 0, 255});
  ExpectPixel(renderer.frame(), 35, 60, kTransparent);

  renderer.SetClip(RectI{0, 80, 10, 10});
  // The fill is larger than the clip on purpose. (15, 85) is cut off at the right and (5, 77)
  // above the clip's top edge at y = 80.
  renderer.FillRect({0, 75, 100, 25}, kRed);
  ExpectPixel(renderer.frame(), 5, 85, kRed);
  ExpectPixel(renderer.frame(), 15, 85, kTransparent);
  ExpectPixel(renderer.frame(), 5, 77, kTransparent);
}

TEST_F(RenderTest, ScreenshotIsThePngOfTheFrame) {
  SoftwareRenderer renderer;
  DrawScene(renderer, *TwoTone(), Label("Hi"));
  const std::string path =
      (std::filesystem::temp_directory_path() / "pawnstride_render_test.png").string();
  std::string error;
  ASSERT_TRUE(renderer.WriteScreenshot(path, &error)) << error;
  ImageResult loaded = LoadImageFile(path);
  // Removed before the assertion, so a failed load leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(*loaded.value, renderer.frame());
  // A path that cannot be written is reported through the return value.
  EXPECT_FALSE(renderer.WriteScreenshot("/nonexistent/dir/shot.png", &error));
}

TEST_F(RenderTest, SdlBackendDrawsTheSameFrame) {
  Log log;
  auto sdl = SdlRenderer::CreateOffscreen(160, 120, log);
  if (!sdl) GTEST_SKIP() << "SDL software renderer unavailable";
  SoftwareRenderer software;
  const auto texture = TwoTone();
  const TextLayout label = Label("Pawn 42");
  DrawScene(*sdl, *texture, label);
  // Read before EndFrame, since SDL does not promise the contents of the back buffer once a frame
  // has been presented.
  const Image fromSdl = sdl->ReadFrame();
  sdl->EndFrame();
  DrawScene(software, *texture, label);
  ASSERT_EQ(fromSdl.width(), 160);

  ExpectPixel(fromSdl, 5, 5, kRed);
  ExpectPixel(fromSdl, 15, 15, {128, 0, 127, 255}, 2);
  ExpectPixel(fromSdl, 45, 10, {0, 255, 0, 255});
  ExpectPixel(fromSdl, 95, 10, {255, 255, 0, 255});
  ExpectPixel(fromSdl, 105, 10, kGrey);

  // Glyphs land on the same pixels: the inked pixel sets agree, colours
  // within blending rounding.
  int differ = 0;
  // These rows enclose the label, which starts at y = 50 in a box 30 high. A pixel counts as
  // different when red, green or blue is off by more than 8.
  for (int y = 40; y < 90; ++y) {
    for (int x = 0; x < 160; ++x) {
      const Rgba8 a = fromSdl.At(x, y);
      const Rgba8 b = software.frame().At(x, y);
      differ += std::abs(a.r - b.r) > 8 || std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8;
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(Inked(fromSdl, {0, 40, 160, 50}, kGrey), 60);

  // A replaced texture is uploaded again.
  texture->Replace(Image(4, 2, kBlue));
  sdl->BeginFrame(160, 120, kGrey);
  sdl->DrawImage(*texture, {0, 0, 4, 2}, {40, 0, 40, 20}, {});
  // This is the same Texture object as before, and the pixel was green then. A backend that
  // recognised textures by object alone would still show the old upload.
  ExpectPixel(sdl->ReadFrame(), 45, 10, kBlue);
  sdl->EndFrame();
}

TEST(SdlWindowRenderer, DrawsWithTheDummyVideoDriver) {
  // Set before the window is created, because SDL picks its video driver when the video subsystem
  // starts. The last argument replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Log log;
  auto sdl = SdlRenderer::CreateWindow("test", 64, 48, log);
  if (!sdl) GTEST_SKIP() << "no SDL window without a display";
  sdl->BeginFrame(64, 48, kGrey);
  sdl->FillRect({8, 8, 16, 16}, kRed);
  const Image frame = sdl->ReadFrame();
  sdl->EndFrame();
  ASSERT_EQ(frame.width(), 64);
  ExpectPixel(frame, 12, 12, kRed);
  ExpectPixel(frame, 40, 40, kGrey);
}

// A window uncovered, resized or restored has lost its frame until the next
// one is begun; another window's events do not count.
TEST(SdlWindowRenderer, AnUncoveredWindowAsksForItsFrameAgain) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Log log;
  auto sdl = SdlRenderer::CreateWindow("test", 64, 48, log);
  if (!sdl) GTEST_SKIP() << "no SDL window without a display";
  const auto send = [&](Uint8 what, Uint32 window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = window;
    SDL_PushEvent(&event);
  };
  const Uint32 id = SDL_GetWindowID(sdl->window());
  // One complete frame first, so that whatever creating the window caused does not count as a loss
  // below.
  sdl->BeginFrame(64, 48, kGrey);
  sdl->EndFrame();
  EXPECT_FALSE(sdl->frameLost());
  send(SDL_WINDOWEVENT_MOVED, id);
  // The right kind of event but for another window id, so it must not mark this frame as lost.
  send(SDL_WINDOWEVENT_EXPOSED, id + 1);
  EXPECT_FALSE(sdl->frameLost());
  for (Uint8 what : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED,
                     SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN}) {
    send(what, id);
    EXPECT_TRUE(sdl->frameLost()) << int{what};
    // Beginning a frame clears the mark, so the next pass tests its own event and not a leftover
    // of this one.
    sdl->BeginFrame(64, 48, kGrey);
    EXPECT_FALSE(sdl->frameLost());
    sdl->EndFrame();
  }
  // The event queue belongs to the whole process; emptying it keeps these made-up events away from
  // later tests.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// SDL keeps global state after its last subsystem stops; release it so the
// leak checker sees a clean exit.
class SdlShutdown : public testing::Environment {
 public:
  void TearDown() override { SDL_Quit(); }
};
// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so it is not deleted here.
const auto* const kSdlShutdown = testing::AddGlobalTestEnvironment(new SdlShutdown);

}  // namespace
}  // namespace ps
