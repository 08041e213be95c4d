// One headless frame of a canvas with 200 widgets and 50 texts, a re-layout
// of its 50 texts and an idle frame, beside a minimal SDL2 + SDL2_ttf
// program that draws the same rectangles and texts into a software
// renderer's surface. Report the ratios of the pairs:
//   Ui/FrameRedrawn   vs Sdl/Frame          (every frame drawn)
//   Ui/Relayout50     vs Sdl/Rerender50     (every text changed)
//   Ui/IdleFrame      (nothing changed: should stay well under 1 ms)
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/render/software_renderer.h"
#include "platform/scene/device.h"
#include "platform/scene/loop.h"
#include "platform/scene/object.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"

namespace {

// The sizes are shared by both halves, so each Ui benchmark and its SDL twin do the same amount of
// work. The grid formulas below depend on them: 200 widgets fill 20 columns by 10 rows, and 50
// texts fill 5 columns by 10 rows.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kWidgets = 200;
constexpr int kTexts = 50;
constexpr int kFontPixels = 14;
// Only the SDL half opens this path; the Ui half gets its fonts from RegisterSystemFonts().
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Widget i: a 40 x 30 rect on a 20 x 10 grid; text j: a 150 x 36 box.
SDL_Rect WidgetRect(int i) {
  // Each 40 x 30 cell keeps a 2 pixel gap, and rows start at y = 300. Widget 199 is column 19, row
  // 9: x = 760, y = 570, so it ends at 798 x 598, just inside the 800 x 600 target. A widget 200
  // would start at y = 600, outside it.
  return {(i % 20) * 40, (i / 20) * 30 + 300, 38, 28};
}
SDL_Rect TextRect(int j) {
  // Text 49 is column 4, row 9: x = 640, y = 270.
  return {(j % 5) * 160, (j / 5) * 30, 150, 36};
}
std::string Label(int j, int generation) {
  // The generation makes every label differ from the one before it, so a new turn is a real text
  // change for both halves.
  return "Label " + std::to_string(j) + " of the bench, turn " + std::to_string(generation);
}
SDL_Color WidgetColor(int i) {
  // The modulos keep the channels within a byte: red runs from 40 to 239 and green stays below
  // 240. Widget 199 gets red 239 and green 90 + 1393 % 150 = 133. Alpha 230 is translucent, so the
  // fills need blending.
  return {static_cast<Uint8>(40 + i % 200), static_cast<Uint8>(90 + (i * 7) % 150), 180, 230};
}

// Builds the scene once through the engine; the benchmarks then change widgets through images_ and
// texts_ and call Frame() or ForceUpdateCanvases().
class UiScene {
 public:
  UiScene() : device_(loop_.time(), {}), fonts_(device_.log()) {
    fonts_.RegisterSystemFonts();
    loop_.Add(device_);
    ui_.screen().SetSize(kWidth, kHeight);
    ps::GameObject* canvas = ps::ui::CreateUiObject(device_, "Canvas");
    canvas->AddComponent<ps::ui::Canvas>();
    for (int i = 0; i < kWidgets; ++i) {
      const SDL_Rect r = WidgetRect(i);
      auto* image = Box(canvas, r)->AddComponent<ps::ui::Image>();
      const SDL_Color c = WidgetColor(i);
      image->color = ps::ui::Color::FromRgba8({c.r, c.g, c.b, c.a});
      images_.push_back(image);
    }
    for (int j = 0; j < kTexts; ++j) {
      auto* text = Box(canvas, TextRect(j))->AddComponent<ps::ui::Text>();
      text->text = Label(j, 0);
      text->fontSize = kFontPixels;
      texts_.push_back(text);
    }
    // Runs the first frame here, so that its one-time work stays out of the timed loops.
    Frame();
  }
  void Frame() {
    // The manual clock moves by exactly 1/60 s a frame, however long the frame really took.
    clock_.Advance(1.0 / 60.0);
    loop_.Frame();
  }
  ps::ui::UiSystem& ui() { return ui_; }
  // Non-owning pointers, in the order of WidgetRect() and TextRect() indices.
  std::vector<ps::ui::Image*> images_;
  std::vector<ps::ui::Text*> texts_;

 private:
  ps::GameObject* Box(ps::GameObject* parent, SDL_Rect r) {
    ps::GameObject* o = ps::ui::CreateUiObject(device_, "W", parent);
    auto* rt = o->GetComponent<ps::ui::RectTransform>();
    // Anchors and pivot sit at the parent's top left corner, where y grows upwards, while SDL
    // rects grow downwards; hence the negated y. Widget 20 has the rect position (0, 330) and gets
    // anchoredPosition (0, -330).
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->anchoredPosition = {static_cast<float>(r.x), -static_cast<float>(r.y)};
    rt->sizeDelta = {static_cast<float>(r.w), static_cast<float>(r.h)};
    return o;
  }
  // The declaration order matters: loop_ takes clock_, device_ takes the loop's time, fonts_ takes
  // the device's log, and ui_ takes device_ and pointers to fonts_ and renderer_. Members are
  // built from top to bottom and destroyed in reverse, so each outlives its users.
  ps::ManualClock clock_;
  ps::Loop loop_{clock_};
  ps::Device device_;
  ps::TtfFontCache fonts_;
  ps::SoftwareRenderer renderer_;
  ps::ui::UiSystem ui_{device_, {&fonts_, &renderer_, nullptr}};
};

void BM_UiFrameRedrawn(benchmark::State& state) {
  UiScene scene;
  int n = 0;
  for (auto _ : state) {
    // Alpha goes 0.5, 0.9, 0.5 and so on, so no iteration repeats the value of the one before.
    scene.images_[0]->color.a = (++n % 2) ? 0.5f : 0.9f;  // one change: the whole frame is drawn
    scene.Frame();
  }
  state.counters["drawn"] = static_cast<double>(scene.ui().stats().framesDrawn);
}
BENCHMARK(BM_UiFrameRedrawn)->Unit(benchmark::kMicrosecond);

void BM_UiRelayout50(benchmark::State& state) {
  UiScene scene;
  int generation = 0;
  for (auto _ : state) {
    // Starts at 1 because the constructor used turn 0; the first iteration already changes every
    // text. Building the strings is timed here and in BM_SdlRerender50 alike.
    ++generation;
    for (int j = 0; j < kTexts; ++j)
      scene.texts_[static_cast<std::size_t>(j)]->text = Label(j, generation);
    scene.ui().ForceUpdateCanvases();
  }
}
BENCHMARK(BM_UiRelayout50)->Unit(benchmark::kMicrosecond);

void BM_UiIdleFrame(benchmark::State& state) {
  UiScene scene;
  for (auto _ : state) scene.Frame();
  state.counters["skipped"] = static_cast<double>(scene.ui().stats().framesSkipped);
}
BENCHMARK(BM_UiIdleFrame)->Unit(benchmark::kMicrosecond);

// ---- the minimal SDL2 program ----------------------------------------------

class SdlScene {
 public:
  // Draws into surface_ in memory, so no window is needed. TTF_Init() must come before
  // TTF_OpenFont().
  SdlScene() {
    TTF_Init();
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    // Without blending, the alpha of the widget colours would be ignored by the fills.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    font_ = TTF_OpenFont(kFontFile, kFontPixels);
    // The pointer to the new size is used only during Render(), before a later emplace_back() can
    // move the elements.
    for (int j = 0; j < kTexts; ++j)
      textures_.push_back(Render(Label(j, 0), &sizes_.emplace_back()));
  }
  ~SdlScene() {
    // Textures go before the renderer that owns them, the renderer before the surface it draws
    // into, and the font before TTF_Quit().
    for (auto* t : textures_) SDL_DestroyTexture(t);
    if (font_) TTF_CloseFont(font_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    TTF_Quit();
  }
  // Also covers a failed surface, since no software renderer can be made from a null one. Check it
  // before calling Frame().
  bool ok() const { return renderer_ && font_; }
  // Wraps and rasterises a text the way such a program does on a change.
  SDL_Texture* Render(const std::string& text, SDL_Rect* size) {
    // The wrap width of 150 equals the box width in TextRect().
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font_, text.c_str(), {255, 255, 255, 255}, 150);
    if (!s) return nullptr;
    // The texture has its own copy of the pixels, so the surface can be freed. The stored height
    // is capped at the box height: a surface 50 pixels high is recorded as 36, and Frame() copies
    // just that part.
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    *size = {0, 0, s->w, std::min(s->h, 36)};
    SDL_FreeSurface(s);
    return t;
  }
  void Frame() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (int i = 0; i < kWidgets; ++i) {
      const SDL_Color c = WidgetColor(i);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      const SDL_Rect r = WidgetRect(i);
      SDL_RenderFillRect(renderer_, &r);
    }
    for (int j = 0; j < kTexts; ++j) {
      const SDL_Rect box = TextRect(j);
      const SDL_Rect src = sizes_[static_cast<std::size_t>(j)];
      // The same size as src, so the copy never scales.
      const SDL_Rect dst{box.x, box.y, src.w, src.h};
      SDL_RenderCopy(renderer_, textures_[static_cast<std::size_t>(j)], &src, &dst);
    }
    // SDL may queue the calls above; presenting flushes them, which keeps the drawing inside the
    // timed frame.
    SDL_RenderPresent(renderer_);
  }
  std::vector<SDL_Texture*> textures_;
  std::vector<SDL_Rect> sizes_;

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  TTF_Font* font_ = nullptr;
};

void BM_SdlFrame(benchmark::State& state) {
  SdlScene scene;
  if (!scene.ok()) {
    state.SkipWithError("SDL software renderer or font unavailable");
    return;
  }
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_SdlFrame)->Unit(benchmark::kMicrosecond);

void BM_SdlRerender50(benchmark::State& state) {
  SdlScene scene;
  if (!scene.ok()) {
    state.SkipWithError("SDL software renderer or font unavailable");
    return;
  }
  int generation = 0;
  for (auto _ : state) {
    ++generation;
    for (int j = 0; j < kTexts; ++j) {
      const auto k = static_cast<std::size_t>(j);
      // Render() returns a new texture, so the old one must be released first or each turn would
      // leak 50.
      SDL_DestroyTexture(scene.textures_[k]);
      scene.textures_[k] = scene.Render(Label(j, generation), &scene.sizes_[k]);
    }
  }
}
BENCHMARK(BM_SdlRerender50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
