#pragma once
// InternalAdsCtrl: interstitial ads made from the selected campaign's text,
// image and video tips in the stored catalogue. It builds the list of
// possible ads from "api_json", keeps the next ad of the selected campaign
// and language ready (the one shown least often, its picture or video
// fetched into the ad cache "<data folder>/Ads/"), shows it for 15 s when
// asked (TurnAds::ShowAd, at every sixth end of the local player's turn)
// and announces loading, showing and closing through the device's
// ContentEvents. Ads run only for a campaign whose adsActive flag is set.
// Ads run between turns: once the board's session has ended no ad starts,
// and one on screen closes (with its closed event) at once.
//
// One per device; a second copy removes its own component. The ad cache
// is deleted at every start. Ad texts are shown as plain text.
// Time: logical time; the checks run on the fixed-step clock.
// Thread: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/links/content_links.h"
#include "match/board/links.h"
#include "platform/image/texture.h"
#include "platform/scene/handle.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace pawnstride {

class MediaPlayer;

struct AdsData {
  std::string id;
  std::string campaignName;
  std::string language;
  AdType type = AdType::TEXT_AD;
  std::string videoAdLink;
  std::string imgAdLink;
  std::string adText;
  std::int32_t impressionsNum = 0;
  std::string videoPath;
  std::shared_ptr<ps::Sprite> imgAd;
};

struct AdsDataContainer {
  std::vector<AdsData> adsList;
};

struct CampaignsUpdateData;
// The possible ads of a catalogue, in the order text, video, image tips of
// each campaign (empty texts and empty video links give no ad).
AdsDataContainer BuildAdsList(const CampaignsUpdateData& catalogue);

class InternalAdsCtrl : public TurnAds {
 public:
  InternalAdsCtrl();

  ps::Ref<ps::GameObject> adCanvasGO;
  ps::Ref<ps::ui::Image> adImg;
  ps::Ref<ps::ui::Text> adText;
  ps::Ref<ps::GameObject> videoAdTextureGO;
  ps::Ref<MediaPlayer> adMediaPlayer;

  bool isAdsReady = false;
  float timeToShow = 15.0f;
  std::string apiJsonFilePath;
  std::string curApiJsonHashSum;
  std::string adsSaveFolderPath;
  std::shared_ptr<AdsData> adToShow;
  AdsDataContainer adsDataContainer;
  std::string curCampaignName;
  std::string curCampaignLang;

  static InternalAdsCtrl* Instance(const ps::Device& device);

  void ShowAd() override;
  bool IsAdActive() const;
  bool IsAdsReady() const { return isAdsReady; }
  void LoadAd();
  void DeactivateAdElenemts(float delay);
  void DeactivateAdElenemts();
  void CheckApiJsonFile();
  static std::string CalculateMD5(const std::string& filename);
  bool IsAdsAllowedInCampaign() const;
  std::string TryGetDummyAdText() const;
  void ShowDummyTextAd();
  void ActivateAdUIElements(AdType type);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  ps::Seq StartUp();
  ps::Seq _LoadAd();
  ps::Seq _ShowAd();
  ps::Seq ShowAdVideo(std::string path);
  ps::Seq HideAfter(double seconds);
  // Waits `seconds`, or less when the session ends meanwhile.
  ps::Seq ShownFor(double seconds);
  bool SessionEnded() const;

  static constexpr double iterDelay = 10.0;
  static constexpr double iterDelay2 = 20.0;
  double nextIterTime = 12.0;
  double nextIterTime2 = 25.0;
  bool started_ = false;
  std::size_t adIndex_ = 0;  // adToShow's place in the list
};

}  // namespace pawnstride
