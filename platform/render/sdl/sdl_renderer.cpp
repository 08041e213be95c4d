/*
 * Draws frames through SDL2, either into a window or into an RGBA surface in memory, with one Impl
 * behind both. A frame runs from BeginFrame, which settles the size and clears, through the draws
 * to EndFrame, which presents the window and then sweeps the caches. DrawImage and DrawText look
 * their pixels up in two texture caches and upload on a miss, so an unchanged image or glyph is
 * uploaded once. The cached textures belong to the current SDL renderer and have to be dropped
 * before it is replaced or destroyed. An event watch raises a flag when the window's contents may
 * be gone, and BeginFrame lowers it.
 */
#include "platform/render/sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/render/draw_geometry.h"

namespace ps {

namespace {

// An uploaded image. The texture is a raw pointer that has to be destroyed by hand before its
// entry goes. The weak pointer keeps no pixels alive; it only tells Sweep when the image has been
// freed.
struct CachedImage {
  SDL_Texture* texture = nullptr;
  std::uint64_t version = 0;
  std::weak_ptr<const Image> image;
};

// An uploaded glyph, tied to the life of its face. The texture is null when SDL could not create
// one; the entry then stops further attempts.
struct CachedGlyph {
  SDL_Texture* texture = nullptr;
  std::weak_ptr<FontFace> face;
};

// A GPU the window could draw with: a render node or a vendor device file.
bool HasGraphicsDevice() {
  // With the error_code overload a failed lookup does not throw and counts as no device.
  std::error_code error;
  for (const char* node : {"/dev/dri", "/dev/nvidia0"}) {
    if (std::filesystem::exists(node, error)) return true;
  }
  return false;
}

SDL_FRect ToSdl(const RectF& rect) {
  return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

// Holds either a window or a surface, never both, and the methods tell the two modes apart by
// testing `window`. The renderer is null after a failed MakeOffscreen, which is why the draws test
// it first.
struct SdlRenderer::Impl {
  Log& log;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // offscreen target
  SDL_Renderer* renderer = nullptr;
  bool videoStarted = false;
  // Size of the current frame, not of the window. For a window it stays 0 x 0 until the first
  // BeginFrame, whose size is at least 1 x 1 and so always counts as a change.
  int width = 0;
  int height = 0;
  std::unordered_map<std::uint64_t, CachedImage> images;
  // Keyed by face id and codepoint, with no colour in the key: one white texture serves every
  // colour.
  std::map<std::pair<std::uint64_t, char32_t>, CachedGlyph> glyphs;

  // Set by the event watch, which SDL may call on any thread that pushes
  // an event; the window's events come from the main thread's event pump.
  std::atomic<bool> lost{false};
  bool watching = false;

  explicit Impl(Log& l) : log(l) {}

  ~Impl() {
    // The watch goes first because it holds a raw pointer to this object. Textures go before their
    // renderer, and the renderer before the window or surface it draws to. Each step tests its own
    // member, so a half-finished CreateWindow is cleaned up here too.
    if (watching) SDL_DelEventWatch(WatchWindow, this);
    DropTextures();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (surface) SDL_FreeSurface(surface);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The X server keeps no copy of a window's pixels: once uncovered,
  // resized or restored it shows nothing until it is drawn again, and an
  // unchanged frame is not drawn on its own.
  static int WatchWindow(void* self, SDL_Event* event) {
    auto* impl = static_cast<Impl*>(self);
    // A watch sees the events of the whole process, so other kinds and other windows are filtered
    // out.
    if (event->type != SDL_WINDOWEVENT || !impl->window ||
        event->window.windowID != SDL_GetWindowID(impl->window))
      return 0;
    switch (event->window.event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
        impl->lost = true;
        break;
      default:
        break;
    }
    return 0;
  }

  void DropTextures() {
    for (auto& [id, entry] : images) SDL_DestroyTexture(entry.texture);
    for (auto& [key, entry] : glyphs) SDL_DestroyTexture(entry.texture);
    images.clear();
    glyphs.clear();
  }

  // Replaces the surface and its renderer for a new size. Textures cannot move to another
  // renderer, so both caches are emptied and fill again as things are drawn.
  bool MakeOffscreen(int w, int h) {
    DropTextures();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    renderer = nullptr;
    surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32,
                                             SDL_PIXELFORMAT_RGBA32);
    if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
      log.Error(std::string("offscreen renderer failed: ") + SDL_GetError());
      return false;
    }
    // Recorded only on success, so that another BeginFrame of the wanted size still sees a
    // difference and tries again.
    width = w;
    height = h;
    return true;
  }

  // Returns the cached texture while id and version both match; a new version frees the old upload
  // and makes another. A failed creation is not cached, so each later draw tries, and logs, again.
  SDL_Texture* ImageTexture(const Texture& texture) {
    auto found = images.find(texture.id());
    if (found != images.end() && found->second.version == texture.version()) {
      return found->second.texture;
    }
    if (found != images.end()) {
      SDL_DestroyTexture(found->second.texture);
      images.erase(found);
    }
    const Image& image = *texture.image();
    SDL_Texture* made = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                          SDL_TEXTUREACCESS_STATIC, image.width(), image.height());
    if (!made) {
      log.Error("texture upload failed for \"" + texture.name() + "\": " + SDL_GetError());
      return nullptr;
    }
    // The pitch is four bytes per pixel, with no padding between rows.
    SDL_UpdateTexture(made, nullptr, image.bytes().data(), image.width() * 4);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(made, SDL_ScaleModeNearest);
    images[texture.id()] = {made, texture.version(), texture.image()};
    return made;
  }

  SDL_Texture* GlyphTexture(const std::shared_ptr<FontFace>& face, char32_t codepoint,
                            const GlyphBitmap& bitmap) {
    const auto key = std::make_pair(face->id(), codepoint);
    auto found = glyphs.find(key);
    if (found != glyphs.end()) return found->second.texture;
    std::vector<Uint32> pixels(bitmap.alpha.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // White with the coverage as alpha: coverage 0x80 becomes 0x80FFFFFF. The colour mod set in
      // DrawText then gives the glyph its ink.
      pixels[i] = (static_cast<Uint32>(bitmap.alpha[i]) << 24) | 0x00FFFFFFu;
    }
    SDL_Texture* made = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
    if (made) {
      SDL_UpdateTexture(made, nullptr, pixels.data(), bitmap.width * 4);
      SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    }
    // Stored even when creation failed, so the glyph is skipped from then on instead of being
    // tried every frame.
    glyphs[key] = {made, face};
    return made;
  }

  // Frees textures whose image or face no longer exists. Without it the caches would grow for as
  // long as the renderer lives, since nothing reports that an owner has gone.
  void Sweep() {
    std::erase_if(images, [](auto& item) {
      if (!item.second.image.expired()) return false;
      SDL_DestroyTexture(item.second.texture);
      return true;
    });
    std::erase_if(glyphs, [](auto& item) {
      if (!item.second.face.expired()) return false;
      if (item.second.texture) SDL_DestroyTexture(item.second.texture);
      return true;
    });
  }

  // Draws the filled sector as a fan of triangles around the image's centre, with the rim points
  // on the edge of the rect.
  void DrawRadial(SDL_Texture* texture, const Texture& source, const RectI& src,
                  const RectF& target, const ImageDrawOptions& options) {
    const float amount = std::clamp(options.fillAmount, 0.0f, 1.0f);
    if (amount <= 0.0f) return;
    // Turns at which the fan needs a vertex: even steps and the four
    // corners, so the edge of the rect is followed exactly.
    std::vector<float> turns;
    constexpr int kSteps = 64;
    for (int i = 0; i <= kSteps; ++i) turns.push_back(static_cast<float>(i) / kSteps);
    for (float corner : {0.125f, 0.375f, 0.625f, 0.875f}) turns.push_back(corner);
    std::sort(turns.begin(), turns.end());
    std::erase_if(turns, [&](float t) { return t > amount; });
    // The exact amount closes the sector between two steps. An amount of 0.25 keeps the 17 steps
    // from 0 to 16/64 and the corner 0.125, then adds 0.25: 19 rim points and 18 triangles.
    // Repeated turns only give triangles without area.
    turns.push_back(amount);

    auto vertex = [&](float u, float v) {
      SDL_Vertex out{};
      out.position = {target.x + u * target.width, target.y + v * target.height};
      // SDL_RenderGeometry ignores the texture's colour and alpha mods, so the tint has to travel
      // in the vertices.
      out.color = {options.tint.r, options.tint.g, options.tint.b, options.tint.a};
      // Texture coordinates are fractions of the whole texture, not of the source rect: with src.x
      // 32 and width 64 in a texture 128 wide, u = 0.5 gives (32 + 32) / 128 = 0.5.
      out.tex_coord = {(static_cast<float>(src.x) + u * static_cast<float>(src.width)) /
                           static_cast<float>(source.width()),
                       (static_cast<float>(src.y) + v * static_cast<float>(src.height)) /
                           static_cast<float>(source.height())};
      return out;
    };
    std::vector<SDL_Vertex> vertices{vertex(0.5f, 0.5f)};
    for (float turn : turns) {
      const float angle = 2.0f * std::numbers::pi_v<float> * turn;
      const float dx = (options.clockwise ? 1.0f : -1.0f) * std::sin(angle);
      const float dy = -std::cos(angle);
      // Stretches the direction until its longer component is 0.5, which puts the point on the
      // edge of the unit square. At turn 0.125, clockwise, dx is 0.707 and dy -0.707, so reach is
      // 0.707 and the point is (1, 0), the top right corner.
      const float reach = 0.5f / std::max(std::abs(dx), std::abs(dy));
      vertices.push_back(vertex(0.5f + dx * reach, 0.5f + dy * reach));
    }
    std::vector<int> indices;
    for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) {
      indices.insert(indices.end(), {0, i, i + 1});
    }
    SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
  }
};

SdlRenderer::SdlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlRenderer::~SdlRenderer() = default;

std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindow(const std::string& title, int width,
                                                       int height, Log& log, WindowPlace place) {
  auto impl = std::make_unique<Impl>(log);
  // Without a graphics device, OpenGL would be drawn by the processor too,
  // after a tenth of a second of loading its shader compiler and with a
  // thread per core: SDL's own software renderer draws the same frames
  // straight into the window's shared memory, and is ready at once. SDL's
  // hints in the environment (SDL_RENDER_DRIVER) still choose over these.
  if (!HasGraphicsDevice()) {
    // Hints are read when the window and renderer are created, so they have to be set before that.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log.Error(std::string("video start failed: ") + SDL_GetError());
    return nullptr;
  }
  // Set only after a successful start, so the destructor's quit matches exactly one init.
  impl->videoStarted = true;
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  SDL_Rect area{};
  // Several slots split the usable desktop into equal columns, and the window is shrunk, never
  // enlarged, to fit its own. On a 1920 x 1040 area with 2 slots, a 1280 x 720 window in slot 1
  // gets a 960 wide cell and scale 0.75, so it becomes 960 x 540 at x 960, y 250.
  if (place.slots > 1 && SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0) {
    const int slots = place.slots;
    const int slot = std::clamp(place.slot, 0, slots - 1);
    const int cell = area.w / slots;
    const double scale =
        std::min({1.0, static_cast<double>(cell) / width, static_cast<double>(area.h) / height});
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
    x = area.x + slot * cell + (cell - width) / 2;
    y = area.y + (area.h - height) / 2;
  }
  impl->window = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_RESIZABLE);
  if (!impl->window) {
    log.Error(std::string("window creation failed: ") + SDL_GetError());
    return nullptr;
  }
  impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_PRESENTVSYNC);
  // Vertical sync is preferred but not required.
  if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) {
    log.Error(std::string("renderer creation failed: ") + SDL_GetError());
    return nullptr;
  }
  // The watch keeps the address of the Impl, which stays the same when the unique_ptr moves into
  // the SdlRenderer below.
  SDL_AddEventWatch(Impl::WatchWindow, impl.get());
  impl->watching = true;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(impl->renderer, &info) == 0 && info.name)
    log.Info(std::string("The window is drawn by SDL's ") + info.name + " renderer");
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl)));
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int width, int height, Log& log) {
  auto impl = std::make_unique<Impl>(log);
  if (!impl->MakeOffscreen(std::clamp(width, 1, kMaxImageSide),
                           std::clamp(height, 1, kMaxImageSide))) {
    return nullptr;
  }
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl)));
}

// Stays false offscreen, where no watch is installed.
bool SdlRenderer::frameLost() const {
  return impl_->lost;
}

SDL_Window* SdlRenderer::window() const {
  return impl_->window;
}
// Offscreen, a BeginFrame with a new size replaces this renderer, so the pointer should not be
// kept across frames.
SDL_Renderer* SdlRenderer::sdlRenderer() const {
  return impl_->renderer;
}

void SdlRenderer::BeginFrame(int width, int height, Rgba8 clear) {
  width = std::clamp(width, 1, kMaxImageSide);
  height = std::clamp(height, 1, kMaxImageSide);
  if (width != impl_->width || height != impl_->height) {
    if (impl_->window) {
      // A window keeps its renderer and textures; SDL scales the frame's coordinates to whatever
      // size the window has.
      SDL_RenderSetLogicalSize(impl_->renderer, width, height);
      impl_->width = width;
      impl_->height = height;
    } else if (!impl_->MakeOffscreen(width, height)) {
      return;
    }
  }
  // Lowered before drawing, so an event that arrives during the frame raises it again and is not
  // missed.
  impl_->lost = false;
  SDL_RenderSetClipRect(impl_->renderer, nullptr);
  SDL_SetRenderDrawColor(impl_->renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(impl_->renderer);
}

void SdlRenderer::FillRect(const RectF& rect, Rgba8 color) {
  if (!impl_->renderer) return;
  SDL_SetRenderDrawBlendMode(impl_->renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(impl_->renderer, color.r, color.g, color.b, color.a);
  const SDL_FRect area = ToSdl(rect);
  SDL_RenderFillRectF(impl_->renderer, &area);
}

void SdlRenderer::DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                            const ImageDrawOptions& options) {
  if (!impl_->renderer || texture.width() <= 0 || texture.height() <= 0) return;
  // Clipped before fitting, so preserve-aspect works with the proportions of the part that is
  // really drawn.
  const RectI src = ClampRect(source, texture.width(), texture.height());
  if (src.width <= 0 || src.height <= 0) return;
  const RectF target = FittedRect(src, dest, options.preserveAspect);
  SDL_Texture* uploaded = impl_->ImageTexture(texture);
  if (!uploaded) return;
  // The cached texture is shared by all draws of the image and keeps its mods, so each draw has to
  // set them again.
  SDL_SetTextureColorMod(uploaded, options.tint.r, options.tint.g, options.tint.b);
  SDL_SetTextureAlphaMod(uploaded, options.tint.a);

  const float amount = std::clamp(options.fillAmount, 0.0f, 1.0f);
  float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
  switch (options.fillMethod) {
    case FillMethod::None:
      break;
    // An amount of 0.25 shows u from 0 to 0.25, or from 0.75 to 1 when filling from the end.
    case FillMethod::Horizontal:
      (options.fillFromEnd ? u0 : u1) = options.fillFromEnd ? 1.0f - amount : amount;
      break;
    // v runs downwards, so a fill from the bottom moves v0: an amount of 0.25 shows v from 0.75 to
    // 1.
    case FillMethod::Vertical:
      (options.fillFromEnd ? v1 : v0) = options.fillFromEnd ? amount : 1.0f - amount;
      break;
    case FillMethod::Radial360:
      // A full ring is the whole image and takes the plain copy below.
      if (amount < 1.0f) {
        impl_->DrawRadial(uploaded, texture, src, target, options);
        return;
      }
      break;
  }
  if (u1 <= u0 || v1 <= v0) return;
  // Source and destination are cut by the same fractions, so a partial fill uncovers the image
  // instead of squeezing it. The source rounds to whole texels; the destination keeps the
  // fraction.
  const SDL_Rect from{src.x + static_cast<int>(std::lround(u0 * static_cast<float>(src.width))),
                      src.y + static_cast<int>(std::lround(v0 * static_cast<float>(src.height))),
                      static_cast<int>(std::lround((u1 - u0) * static_cast<float>(src.width))),
                      static_cast<int>(std::lround((v1 - v0) * static_cast<float>(src.height)))};
  const SDL_FRect to{target.x + u0 * target.width, target.y + v0 * target.height,
                     (u1 - u0) * target.width, (v1 - v0) * target.height};
  SDL_RenderCopyF(impl_->renderer, uploaded, &from, &to);
}

void SdlRenderer::DrawText(const TextLayout& layout, float x, float y, Rgba8 color) {
  if (!impl_->renderer) return;
  // The origin is rounded once for the whole text, so the spacing between glyphs does not depend
  // on where the text lands.
  const int originX = static_cast<int>(std::round(x));
  const int originY = static_cast<int>(std::round(y));
  for (const PlacedGlyph& glyph : layout.glyphs) {
    const std::shared_ptr<FontFace>& face = layout.faces[static_cast<std::size_t>(glyph.face)];
    const GlyphBitmap& bitmap = face->Bitmap(glyph.codepoint);
    if (bitmap.width <= 0) continue;
    SDL_Texture* texture = impl_->GlyphTexture(face, glyph.codepoint, bitmap);
    if (!texture) continue;
    const Rgba8 ink = GlyphColor(glyph, color);
    SDL_SetTextureColorMod(texture, ink.r, ink.g, ink.b);
    SDL_SetTextureAlphaMod(texture, ink.a);
    // Glyphs are copied at their bitmap's own size, without scaling. `top` is subtracted because y
    // runs down: originY 100, glyph.y 12 and top 9 give 103.
    const SDL_Rect to{originX + static_cast<int>(glyph.x) + bitmap.left,
                      originY + static_cast<int>(glyph.y) - bitmap.top, bitmap.width,
                      bitmap.height};
    SDL_RenderCopy(impl_->renderer, texture, nullptr, &to);
  }
}

void SdlRenderer::SetClip(std::optional<RectI> clip) {
  if (!impl_->renderer) return;
  if (!clip) {
    SDL_RenderSetClipRect(impl_->renderer, nullptr);
    return;
  }
  // A negative size becomes an empty rect; only nullopt takes the branch that turns clipping off.
  const SDL_Rect area{clip->x, clip->y, std::max(0, clip->width), std::max(0, clip->height)};
  SDL_RenderSetClipRect(impl_->renderer, &area);
}

void SdlRenderer::EndFrame() {
  if (!impl_->renderer) return;
  if (impl_->window) SDL_RenderPresent(impl_->renderer);
  // Runs after the frame's draws, once per frame, in both modes.
  impl_->Sweep();
}

Image SdlRenderer::ReadFrame() {
  if (!impl_->renderer) return {};
  int width = impl_->width;
  int height = impl_->height;
  // A window is read in real output pixels, which can differ from the frame size kept in the Impl.
  if (impl_->window) SDL_GetRendererOutputSize(impl_->renderer, &width, &height);
  Image frame(width, height);
  if (frame.empty() || SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                                            frame.mutableBytes().data(), width * 4) != 0) {
    impl_->log.Error(std::string("frame read failed: ") + SDL_GetError());
    return {};
  }
  return frame;
}

}  // namespace ps
