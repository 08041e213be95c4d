/*
 * Loads font files into memory, opens them through SDL_ttf at a style and pixel size, and serves
 * glyph metrics and alpha bitmaps. Registration comes first: it reads and probes the files and
 * stores them by family. A face request then picks a stored file, opens it, applies a synthetic
 * style if the style has no file, and caches the face by family, style and clamped size. The face
 * shares ownership of the library guard and the file bytes, and caches advances and bitmaps per
 * code point itself.
 */
#include "platform/text/ttf_font_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/image/image.h"

namespace ps {

namespace {

constexpr std::size_t kMaxFontFileBytes = 64u * 1024 * 1024;

// Ids start at 1 and are handed out once per face, so a face opened again after its family is
// re-registered gets a new id even if the memory address is reused.
std::atomic<std::uint64_t> nextFaceId{1};

// TTF_Init / TTF_Quit are reference counted by the library; one guard per
// user keeps the count balanced.
struct TtfLibrary {
  bool ok = TTF_Init() == 0;
  ~TtfLibrary() {
    if (ok) TTF_Quit();
  }
};

struct FontFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

class TtfFace : public FontFace {
 public:
  TtfFace(std::shared_ptr<TtfLibrary> library, std::shared_ptr<const FontFile> file, TTF_Font* font,
          int pixelSize)
      : library_(std::move(library)), file_(std::move(file)), font_(font), size_(pixelSize) {
    ascent_ = TTF_FontAscent(font_);
    descent_ = std::max(0, -TTF_FontDescent(font_));
    // At least 1, because the text layout reads a line skip of 0 as a line on which no face was
    // used.
    lineSkip_ = std::max(1, TTF_FontLineSkip(font_));
    height_ = TTF_FontHeight(font_);
  }
  // The destructor body runs before the members are released, so the font is closed while its
  // bytes and the library are still there.
  ~TtfFace() override { TTF_CloseFont(font_); }

  std::uint64_t id() const override { return id_; }
  int pixelSize() const override { return size_; }
  int ascent() const override { return ascent_; }
  int descent() const override { return descent_; }
  int lineSkip() const override { return lineSkip_; }

  bool HasGlyph(char32_t codepoint) const override {
    return TTF_GlyphIsProvided32(font_, static_cast<Uint32>(codepoint)) != 0;
  }

  int Advance(char32_t codepoint) override {
    auto found = advances_.find(codepoint);
    if (found != advances_.end()) return found->second;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font_, static_cast<Uint32>(codepoint), &minX, &maxX, &minY, &maxY,
                           &advance) != 0) {
      advance = 0;
    }
    advances_.emplace(codepoint, advance);
    return advance;
  }

  int Kerning(char32_t left, char32_t right) override {
    return TTF_GetFontKerningSizeGlyphs32(font_, static_cast<Uint32>(left),
                                          static_cast<Uint32>(right));
  }

  const GlyphBitmap& Bitmap(char32_t codepoint) override {
    auto found = bitmaps_.find(codepoint);
    if (found != bitmaps_.end()) return found->second;
    // References into an unordered_map survive a rehash, so a returned bitmap stays valid while
    // the face lives and more glyphs are added. Empty results are cached as well.
    return bitmaps_.emplace(codepoint, Render(codepoint)).first->second;
  }

 private:
  GlyphBitmap Render(char32_t codepoint) {
    GlyphBitmap bitmap;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font_, static_cast<Uint32>(codepoint), &minX, &maxX, &minY, &maxY,
                           &advance) != 0 ||
        maxX <= minX || maxY <= minY) {
      return bitmap;
    }
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font_, static_cast<Uint32>(codepoint),
                                                      SDL_Color{255, 255, 255, 255});
    if (!rendered) return bitmap;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return bitmap;
    // The rasteriser puts the pen origin at max(0, -minX) and the ascent line
    // at the top row; a glyph taller than the font grows the surface upwards.
    bitmap.width = surface->w;
    bitmap.height = surface->h;
    // With minX -2 the surface starts 2 pixels left of the pen; with minX 3 it starts at the pen
    // and the gap is part of the surface.
    bitmap.left = std::min(0, minX);
    // With ascent 11, font height 14 and surface height 16, the top lies 11 + 2 = 13 pixels above
    // the baseline.
    bitmap.top = ascent_ + std::max(0, surface->h - height_);
    bitmap.alpha.resize(static_cast<std::size_t>(bitmap.width) *
                        static_cast<std::size_t>(bitmap.height));
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                        y * surface->pitch);
      for (int x = 0; x < surface->w; ++x) {
        bitmap.alpha[static_cast<std::size_t>(y * bitmap.width + x)] =
            static_cast<std::uint8_t>(row[x] >> 24);
      }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return bitmap;
  }

  std::shared_ptr<TtfLibrary> library_;
  std::shared_ptr<const FontFile> file_;
  TTF_Font* font_;
  std::uint64_t id_ = nextFaceId.fetch_add(1);
  int size_;
  int ascent_ = 0;
  int descent_ = 0;
  int lineSkip_ = 1;
  int height_ = 0;
  std::unordered_map<char32_t, int> advances_;
  std::unordered_map<char32_t, GlyphBitmap> bitmaps_;
};

// The stream reads the bytes in place, so the FontFile must outlive the returned font. The
// argument 1 makes SDL_ttf close the stream, also when opening fails.
TTF_Font* OpenFont(const FontFile& file, int pixelSize) {
  SDL_RWops* stream = SDL_RWFromConstMem(file.bytes.data(), static_cast<int>(file.bytes.size()));
  if (!stream) return nullptr;
  return TTF_OpenFontRW(stream, 1, pixelSize);
}

// The result is both a key part and an index into Family::files, so FontStyle values must run 0 to
// 3 in the order regular, bold, italic, bold italic.
int StyleIndex(FontStyle style) {
  return static_cast<int>(style);
}

}  // namespace

struct TtfFontCache::Impl {
  // files[0] is non-null for a stored family, because RegisterFamily returns before storing
  // otherwise; Face relies on this.
  struct Family {
    // One file per style; null where the regular file is used with a
    // synthetic style instead.
    std::shared_ptr<const FontFile> files[4];
  };

  Log& log;
  std::shared_ptr<TtfLibrary> library = std::make_shared<TtfLibrary>();
  std::map<std::string, Family, std::less<>> families;
  std::map<std::tuple<std::string, int, int>, std::shared_ptr<FontFace>> faces;
  std::map<std::string, bool, std::less<>> reportedMissing;
  std::string fallback;

  explicit Impl(Log& l) : log(l) {
    if (!library->ok) log.Error(std::string("font library start failed: ") + TTF_GetError());
  }

  std::shared_ptr<const FontFile> Load(const std::string& path) {
    std::string error;
    auto bytes = ReadFileBytes(path, kMaxFontFileBytes, &error);
    if (!bytes) {
      log.Error("font file refused: " + error);
      return nullptr;
    }
    auto file = std::make_shared<FontFile>(FontFile{path, std::move(*bytes)});
    // The trial size of 12 serves to prove that the file opens; the probe is closed at once, so
    // that a broken file is refused here rather than at the first Face call.
    TTF_Font* probe = OpenFont(*file, 12);
    if (!probe) {
      log.Error("font file refused: " + path + ": " + TTF_GetError());
      return nullptr;
    }
    TTF_CloseFont(probe);
    return file;
  }
};

TtfFontCache::TtfFontCache(Log& log) : impl_(std::make_unique<Impl>(log)) {}

TtfFontCache::~TtfFontCache() = default;

bool TtfFontCache::ok() const {
  return impl_->library->ok;
}

bool TtfFontCache::RegisterFamily(std::string family, const FontFamilyFiles& files) {
  if (!ok()) return false;
  Impl::Family entry;
  entry.files[0] = impl_->Load(files.regular);
  if (!entry.files[0]) return false;
  const std::string* styled[3] = {&files.bold, &files.italic, &files.boldItalic};
  for (int i = 0; i < 3; ++i) {
    if (!styled[i]->empty()) entry.files[i + 1] = impl_->Load(*styled[i]);
  }
  // Faces cached from an earlier registration are dropped so that Face opens the new files;
  // holders of the old ones keep them. This must precede the next line, which moves from family.
  std::erase_if(impl_->faces, [&](const auto& item) { return std::get<0>(item.first) == family; });
  impl_->families[std::move(family)] = std::move(entry);
  return true;
}

bool TtfFontCache::RegisterSystemFonts() {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const std::string noto = "/usr/share/fonts/truetype/noto/";
  const bool latin =
      RegisterFamily(std::string(kDefaultFontFamily),
                     {dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSans-Bold.ttf",
                      dejavu + "DejaVuSans-Oblique.ttf", dejavu + "DejaVuSans-BoldOblique.ttf"});
  const bool arabic = RegisterFamily(
      std::string(kArabicFontFamily),
      {noto + "NotoSansArabic-Regular.ttf", noto + "NotoSansArabic-Bold.ttf", {}, {}});
  if (arabic) SetFallbackFamily(std::string(kArabicFontFamily));
  return latin && arabic;
}

void TtfFontCache::SetFallbackFamily(std::string family) {
  impl_->fallback = std::move(family);
}

std::shared_ptr<FontFace> TtfFontCache::Face(std::string_view family, FontStyle style,
                                             int pixelSize) {
  // Clamping before the key is built lets sizes 600 and 900 share the one 512 pixel face.
  pixelSize = std::clamp(pixelSize, kMinFontPixels, kMaxFontPixels);
  auto key = std::make_tuple(std::string(family), StyleIndex(style), pixelSize);
  auto cached = impl_->faces.find(key);
  if (cached != impl_->faces.end()) return cached->second;

  auto known = impl_->families.find(family);
  if (known == impl_->families.end()) {
    if (!impl_->reportedMissing[std::string(family)]) {
      impl_->reportedMissing[std::string(family)] = true;
      impl_->log.Warning("unknown font family: " + std::string(family));
    }
    return nullptr;
  }
  std::shared_ptr<const FontFile> file = known->second.files[StyleIndex(style)];
  int synthetic = TTF_STYLE_NORMAL;
  // A missing bold italic file gets both synthetic flags on the regular file, even if a bold file
  // exists.
  if (!file) {
    file = known->second.files[0];
    if (style == FontStyle::Bold || style == FontStyle::BoldItalic) synthetic |= TTF_STYLE_BOLD;
    if (style == FontStyle::Italic || style == FontStyle::BoldItalic) synthetic |= TTF_STYLE_ITALIC;
  }
  TTF_Font* font = OpenFont(*file, pixelSize);
  if (!font) {
    impl_->log.Error("font open failed: " + file->path + ": " + TTF_GetError());
    return nullptr;
  }
  // Set before the face exists, since it measures the font in its constructor and caches glyphs
  // from then on.
  TTF_SetFontStyle(font, synthetic);
  auto face = std::make_shared<TtfFace>(impl_->library, file, font, pixelSize);
  impl_->faces.emplace(std::move(key), face);
  return face;
}

std::shared_ptr<FontFace> TtfFontCache::Fallback(FontStyle style, int pixelSize) {
  if (impl_->fallback.empty()) return nullptr;
  return Face(impl_->fallback, style, pixelSize);
}

}  // namespace ps
