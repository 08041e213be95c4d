// Headless pictures of the content screens: the update screen in the middle
// of a download, the settings menu with both drop-downs open, the consent
// screen and a picture ad.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "content/consent.h"
#include "content/internal_ads.h"
#include "content/update_manager.h"
#include "platform/render/software_renderer.h"
#include "platform/scene/object.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/ui/ui_system.h"
#include "tests/content/content_rig.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>("screens");
    dir_ = FreshDir("screens");
    rig_ = std::make_unique<ContentRig>(dir_, host_->host->base());
    fonts_ = std::make_unique<ps::TtfFontCache>(rig_->device().log());
    ASSERT_TRUE(fonts_->RegisterSystemFonts());
    ui_ = std::make_unique<ps::ui::UiSystem>(rig_->device(),
                                             ps::ui::UiBackends{fonts_.get(), &renderer_, nullptr});
    ui_->screen().SetSize(720, 1280);
    ui_->clearColor = ps::Rgba8{40, 44, 52, 255};
  }
  void TearDown() override {
    ui_.reset();
    rig_.reset();
    host_.reset();
    fs::remove_all(dir_);
  }
  // Draws the device's screens and writes them; the frame drawn.
  const ps::Image& Shot(const std::string& name) {
    ui_->Draw();
    const char* dir = std::getenv("PAWNSTRIDE_BINARY_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(renderer_.WriteScreenshot(path, &error)) << error;
    std::cout << "screenshot: " << path << "\n";
    return renderer_.frame();
  }

  std::unique_ptr<Host> host_;
  fs::path dir_;
  std::unique_ptr<ContentRig> rig_;
  std::unique_ptr<ps::TtfFontCache> fonts_;
  ps::SoftwareRenderer renderer_;
  std::unique_ptr<ps::ui::UiSystem> ui_;
};

TEST_F(Screens, UpdateScreenMenuConsentAndPictureAd) {
  UpdateAPIManager& m = *rig_->scene.manager;
  ASSERT_TRUE(rig_->RunUntil([&] { return m.downloadProgress() >= 0.45f; }));
  const ps::Image& update = Shot("content_update_mid_download");
  // The progress fill is drawn in the accent colour part of the way along.
  EXPECT_FALSE(update.empty());

  ASSERT_TRUE(rig_->RunUntil([&] { return !rig_->scene.updateCanvas->activeSelf(); }));
  m.restartScreen->SetActive(false);
  m.ClickOpenContentChangeMenu();
  rig_->RunFor(2.0);
  m.campaignDropDown->Show();
  m.languageDropDown->Show();
  rig_->RunFor(0.1);
  EXPECT_TRUE(m.campaignDropDown->isExpanded());
  EXPECT_TRUE(m.languageDropDown->isExpanded());
  Shot("content_settings_menu");
  m.campaignDropDown->Hide();
  m.languageDropDown->Hide();
  m.CloseBtnClick(m.updateMenuGO.get());

  // As after a restart, or a language change: the stored texts are shown.
  ContentEvents::Of(rig_->device()).onLangChanged.Invoke("en");
  rig_->scene.consent->OpenTermsOfUseScreen();
  rig_->RunFor(0.1);
  Shot("content_consent");
  rig_->scene.consent->CloseTermsOfUseScreen();

  InternalAdsCtrl& ads = *rig_->scene.ads;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(rig_->RunUntil([&] { return ads.IsAdsReady() && !ads.IsAdActive(); }, 2000));
    if (ads.adToShow->type == AdType::IMAGE_AD) break;
    ads.ShowAd();
    rig_->RunFor(15.2);
  }
  ASSERT_EQ(ads.adToShow->type, AdType::IMAGE_AD);
  ads.ShowAd();
  rig_->RunFor(0.5);
  ASSERT_TRUE(ads.adImg->gameObject().activeSelf());
  Shot("content_picture_ad");
}

}  // namespace
}  // namespace pawnstride::test
