#pragma once
// SDL2 backend: draws through an SDL_Renderer, into a window or into an
// offscreen surface (software SDL renderer, no display needed). Texture
// copies are cached by texture id and uploaded again when the version
// changes; glyph textures are cached by (face id, code point). Entries whose
// texture or face is gone are dropped at EndFrame.
//
// Creation fails (null, logged) when SDL video or the renderer cannot start.
// Thread: main thread only (SDL's rule).

#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/render/renderer.h"

struct SDL_Window;
struct SDL_Renderer;

namespace ps {

// Where a window goes: place `slot` (from 0) of `slots` side by side across
// the display's usable area, shrunk with its aspect kept when the places are
// smaller than the window; one place: centred at its size.
struct WindowPlace {
  int slot = 0;
  int slots = 1;
};

class SdlRenderer : public Renderer {
 public:
  // A resizable window of width x height; frames are drawn at their own
  // size and scaled to the window with the aspect kept. Drawn by the GPU
  // where the machine has one (SDL's choice of driver), else by SDL's
  // software renderer.
  static std::unique_ptr<SdlRenderer> CreateWindow(const std::string& title, int width, int height,
                                                   Log& log, WindowPlace place = {});
  static std::unique_ptr<SdlRenderer> CreateOffscreen(int width, int height, Log& log);
  ~SdlRenderer() override;

  void BeginFrame(int width, int height, Rgba8 clear) override;
  void FillRect(const RectF& rect, Rgba8 color) override;
  void DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                 const ImageDrawOptions& options) override;
  void DrawText(const TextLayout& layout, float x, float y, Rgba8 color) override;
  void SetClip(std::optional<RectI> clip) override;
  void EndFrame() override;
  Image ReadFrame() override;
  bool frameLost() const override;

  SDL_Window* window() const;
  SDL_Renderer* sdlRenderer() const;

 private:
  struct Impl;
  explicit SdlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ps
