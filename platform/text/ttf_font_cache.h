#pragma once
// FontProvider over TrueType files, rasterised by FreeType through SDL2_ttf.
// Font files are read once into memory when a family is registered (and
// checked then: a missing or broken file is refused with a log line); a face
// per (family, style, size) is opened on first use and kept until the cache
// is destroyed. A face handed out keeps its file data and the font library
// alive, so it stays valid after the cache is gone.
//
// Thread: main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/text/font.h"

namespace ps {

inline constexpr int kMinFontPixels = 1;
inline constexpr int kMaxFontPixels = 512;

// Paths of one family. Missing style files are made from the regular file
// with the rasteriser's synthetic bold / italic.
struct FontFamilyFiles {
  std::string regular;
  std::string bold;
  std::string italic;
  std::string boldItalic;
};

inline constexpr std::string_view kDefaultFontFamily = "DejaVuSans";
inline constexpr std::string_view kArabicFontFamily = "NotoSansArabic";

class TtfFontCache : public FontProvider {
 public:
  explicit TtfFontCache(Log& log);
  ~TtfFontCache() override;
  TtfFontCache(const TtfFontCache&) = delete;
  TtfFontCache& operator=(const TtfFontCache&) = delete;

  // False (logged) when the library failed to start.
  bool ok() const;

  // False (logged) when the regular file cannot be read or opened; a broken
  // style file is logged and replaced by the synthetic style.
  bool RegisterFamily(std::string family, const FontFamilyFiles& files);
  // Registers kDefaultFontFamily and kArabicFontFamily from the system font
  // folders and makes the Arabic family the fallback. False when either is
  // missing (the other stays usable).
  bool RegisterSystemFonts();
  void SetFallbackFamily(std::string family);

  std::shared_ptr<FontFace> Face(std::string_view family, FontStyle style, int pixelSize) override;
  std::shared_ptr<FontFace> Fallback(FontStyle style, int pixelSize) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ps
