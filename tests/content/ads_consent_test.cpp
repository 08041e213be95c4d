// Internal ads and the consent screen on a store downloaded from the
// content host.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/consent.h"
#include "content/internal_ads.h"
#include "content/update_manager.h"
#include "platform/scene/object.h"
#include "quiz/tutorial/media_player.h"
#include "tests/content/content_rig.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own content host and store folder, both named after the test, so that tests
// do not find each other's downloads.
class Downloaded : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    host_ = std::make_unique<Host>(name);
    dir_ = FreshDir(name);
  }
  // Kept out of SetUp so that a test can first set a fault on the host. The start counts as
  // finished once the lobby has connected and the update canvas is hidden.
  void StartAndDownload() {
    rig_ = std::make_unique<ContentRig>(dir_, host_->host->base());
    ASSERT_TRUE(rig_->RunUntil(
        [&] { return rig_->lobby->connects == 1 && !rig_->scene.updateCanvas->activeSelf(); }));
  }
  void TearDown() override {
    // The client side goes first, while the host it talks to still exists, and the folder is
    // deleted when neither is left to use it.
    rig_.reset();
    host_.reset();
    fs::remove_all(dir_);
  }
  std::unique_ptr<Host> host_;
  fs::path dir_;
  std::unique_ptr<ContentRig> rig_;
};

TEST_F(Downloaded, AdsShowEachTipOfTheSelectionOnceBeforeAnyTwiceForFifteenSeconds) {
  StartAndDownload();
  InternalAdsCtrl& ads = *rig_->scene.ads;
  std::vector<AdType> shown, closed;
  ContentEvents& events = ContentEvents::Of(rig_->device());
  events.onAdShowed.AddListener([&](AdType t) { shown.push_back(t); });
  events.onAdClosed.AddListener([&](AdType t) { closed.push_back(t); });
  ASSERT_TRUE(rig_->RunUntil([&] { return ads.IsAdsReady(); }, 2000));
  // The list is counted for one campaign and language only, the selection whose tips are expected
  // on screen. This count is the length of one round.
  std::size_t perSelection = 0;
  for (const AdsData& ad : ads.adsDataContainer.adsList)
    perSelection += ad.campaignName == "Velkarion" && ad.language == "en" ? 1 : 0;
  ASSERT_GE(perSelection, 3u);

  std::vector<std::string> ids;
  // One more than a full round: with three tips there are four shows, three different ones and
  // then the first again.
  for (std::size_t i = 0; i < perSelection + 1; ++i) {
    ASSERT_TRUE(rig_->RunUntil([&] { return ads.IsAdsReady() && !ads.IsAdActive(); }, 2000));
    // The type is put in front of the id so that tips of different types cannot be taken for the
    // same one.
    ids.push_back(std::to_string(static_cast<int>(ads.adToShow->type)) + "/" + ads.adToShow->id);
    ads.ShowAd();
    ASSERT_TRUE(ads.IsAdActive());
    const AdType type = ads.adToShow->type;
    if (type == AdType::IMAGE_AD) {
      EXPECT_TRUE(ads.adImg->gameObject().activeSelf());
      ASSERT_TRUE(ads.adToShow->imgAd);
      EXPECT_GT(ads.adImg->sprite->texture()->width(), 1);
    } else if (type == AdType::TEXT_AD) {
      EXPECT_TRUE(ads.adText->gameObject().activeSelf());
      EXPECT_FALSE(ads.adText->text.empty());
    } else {
      EXPECT_TRUE(ads.videoAdTextureGO->activeSelf());
      EXPECT_TRUE(ads.adMediaPlayer->isPlaying());
    }
    // The refused call must not raise onAdShowed either; the count of shown ads after the loop
    // would be too high.
    ads.ShowAd();  // while one is on screen: refused
    // Checks at 14.9 and 15.1 seconds enclose the fifteen-second limit from both sides.
    rig_->RunFor(14.9);
    EXPECT_TRUE(ads.IsAdActive());
    rig_->RunFor(0.2);
    EXPECT_FALSE(ads.IsAdActive());
  }
  EXPECT_EQ(shown.size(), perSelection + 1);
  // Equal lists mean that every ad shown was also closed, in the same order.
  EXPECT_EQ(closed, shown);
  EXPECT_EQ(shown[0], AdType::TEXT_AD) << "text tips come first in the list";
  std::vector<std::string> firstRound(ids.begin(), ids.begin() + static_cast<long>(perSelection));
  // unique compares neighbours only, so the ids are sorted first. This is done on a copy, because
  // the order of ids is still needed below.
  std::sort(firstRound.begin(), firstRound.end());
  EXPECT_EQ(std::unique(firstRound.begin(), firstRound.end()), firstRound.end())
      << testing::PrintToString(ids);
  EXPECT_EQ(ids.back(), ids.front()) << "the least shown, earliest in the list";
  EXPECT_TRUE(
      rig_->Logged("Can't to show a new interstitial because a previous one is still running"));
  // Media on disk must belong to the selection alone; a file for another language or campaign
  // fails here.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "Ads"))
    if (e.is_regular_file()) {
      EXPECT_NE(e.path().string().find("/Ads/Velkarion/en/"), std::string::npos);
    }
}

TEST_F(Downloaded, ConsentTextsFollowTheLanguageWithTheScenesWordingAsFallback) {
  // Set before the download, so the Bulgarian terms are never stored. The start must still
  // complete, and the privacy text in the same language must still arrive.
  devhost::Fault fault;
  fault.route = "/termsandConditions/bg.txt";
  fault.status = 500;
  host_->host->SetFault(fault);
  StartAndDownload();
  GDRPScreenCtrl& consent = *rig_->scene.consent;
  const fs::path terms = rig_->store / "TermsAndConditions";
  EXPECT_FALSE(fs::exists(terms / "bg.txt"));
  EXPECT_TRUE(fs::exists(rig_->store / "PrivacyPolicy" / "bg.txt"));
  // Reads in binary mode, so the comparison with the text on screen covers the exact bytes. A
  // missing file reads as an empty string.
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string fallback = consent.defaultTermsAndConditions;
  ASSERT_FALSE(fallback.empty());
  ContentEvents& events = ContentEvents::Of(rig_->device());
  struct Case {
    const char* lang;
    std::string terms;
  };
  std::ofstream(terms / "ru.txt", std::ios::trunc).close();  // an empty stored text
  // The first two languages have stored terms. For "bg" the download failed, and "ru" was just
  // emptied, so an empty file has to count like a missing one.
  for (const Case& c : {Case{"en", read(terms / "en.txt")}, Case{"ro", read(terms / "ro.txt")},
                        Case{"bg", fallback}, Case{"de", fallback}, Case{"ru", fallback}}) {
    events.onLangChanged.Invoke(c.lang);
    EXPECT_EQ(consent.termsAndConditionsText->text, c.terms) << c.lang;
    // Downloaded wording is shown as plain text, so tags in it are not interpreted as markup.
    EXPECT_FALSE(consent.termsAndConditionsText->supportRichText);
  }
  events.onLangChanged.Invoke("ar");
  EXPECT_EQ(consent.privacyPolicyText->text, read(rig_->store / "PrivacyPolicy" / "ar.txt"));
  EXPECT_FALSE(consent.isGDRPSelected);
  // Two calls bring the mark back to unselected, which a method that only ever sets it would not
  // do.
  consent.SelectGDRPCheckMark();
  consent.SelectGDRPCheckMark();
  EXPECT_FALSE(consent.isGDRPSelected);
  consent.OpenTermsOfUseScreen();
  EXPECT_TRUE(rig_->scene.consentCanvas->activeSelf());
  consent.CloseTermsOfUseScreen();
  EXPECT_FALSE(rig_->scene.consentCanvas->activeSelf());
}

}  // namespace
}  // namespace pawnstride::test
