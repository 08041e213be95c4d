#pragma once
// The system font families, registered once per test program and released
// at its end (so the font library shuts down before the leak check).

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/log.h"
#include "platform/text/ttf_font_cache.h"

namespace ps {

class SystemFonts : public testing::Environment {
 public:
  static TtfFontCache& Get() {
    static SystemFonts* const environment = [] {
      auto* made = new SystemFonts;
      testing::AddGlobalTestEnvironment(made);
      return made;
    }();
    if (!environment->fonts_) {
      environment->fonts_ = std::make_unique<TtfFontCache>(environment->log_);
      EXPECT_TRUE(environment->fonts_->RegisterSystemFonts());
    }
    return *environment->fonts_;
  }

  void TearDown() override { fonts_.reset(); }

 private:
  Log log_;
  std::unique_ptr<TtfFontCache> fonts_;
};

}  // namespace ps
