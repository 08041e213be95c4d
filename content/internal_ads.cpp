/*
 * Turns the catalogue's tips into a list of ads and runs one ad at a time through step sequences.
 * FixedUpdate polls the settings and the catalogue's hash; a changed hash leads through
 * CheckApiJsonFile to a new list, and both kinds of change end in LoadAd, which picks an entry and
 * fetches its media. ShowAd needs isAdsReady and adToShow from a finished load, and _ShowAd calls
 * LoadAd again at its end to prepare the next ad. The two sides share adToShow, a copy, and
 * adIndex_, the place of its entry, which is checked again before use because the list can be
 * rebuilt meanwhile.
 */
#include "content/internal_ads.h"

#include <filesystem>

#include "content/catalogue.h"
#include "content/content_client.h"
#include "content/media.h"
#include "content/ui_text_holder.h"
#include "content/update_manager.h"
#include "match/board/game.h"
#include "platform/crypto/md5.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "quiz/tutorial/media_player.h"

namespace pawnstride {

namespace fs = std::filesystem;

namespace {
// Size limit handed to ReadFileBytes for the catalogue: 64 << 20 is 67,108,864 bytes.
constexpr std::size_t kMaxCatalogueBytes = 64u << 20;
}

AdsDataContainer BuildAdsList(const CampaignsUpdateData& catalogue) {
  AdsDataContainer container;
  for (std::size_t m = 0; m < catalogue.campaigns.size(); ++m) {
    const CampaignData& c = catalogue.campaigns[m];
    auto make = [&](std::size_t i, std::size_t k, const NullableText& language, AdType type) {
      AdsData ad;
      // The three indexes joined as text: campaign 2, tip 0, translation 1 gives "201". A text tip
      // and an image tip at the same indexes share an id, so it identifies an ad only together
      // with its type.
      ad.id = std::to_string(m) + std::to_string(i) + std::to_string(k);
      ad.campaignName = TextOf(c.name);
      ad.language = TextOf(language);
      ad.type = type;
      return ad;
    };
    for (std::size_t i = 0; i < c.textTips.size(); ++i)
      for (std::size_t k = 0; k < c.textTips[i].translations.size(); ++k) {
        const TextTipsTranslations& t = c.textTips[i].translations[k];
        // The dereference of t.text below counts on this check having dropped entries without a
        // text.
        if (TextOf(t.text).empty()) continue;
        AdsData ad = make(i, k, t.language, AdType::TEXT_AD);
        ad.adText = *t.text;
        container.adsList.push_back(std::move(ad));
      }
    for (std::size_t i = 0; i < c.videoTips.size(); ++i)
      for (std::size_t k = 0; k < c.videoTips[i].translations.size(); ++k) {
        const VideoTipsTranslations& t = c.videoTips[i].translations[k];
        if (TextOf(t.video).empty()) continue;
        AdsData ad = make(i, k, t.language, AdType::VIDEO_AD);
        ad.videoAdLink = *t.video;
        container.adsList.push_back(std::move(ad));
      }
    for (std::size_t i = 0; i < c.imageTips.size(); ++i)
      for (std::size_t k = 0; k < c.imageTips[i].translations.size(); ++k) {
        const ImageTipsTranslations& t = c.imageTips[i].translations[k];
        // Unlike the other two kinds, an image tip without a link still becomes an ad; _LoadAd
        // then has nothing to download for it.
        AdsData ad = make(i, k, t.language, AdType::IMAGE_AD);
        ad.imgAdLink = TextOf(t.image);
        container.adsList.push_back(std::move(ad));
      }
  }
  return container;
}

InternalAdsCtrl::InternalAdsCtrl() {
  RegisterSequence("StartUp", &InternalAdsCtrl::StartUp);
  RegisterSequence("_LoadAd", &InternalAdsCtrl::_LoadAd);
  RegisterSequence("_ShowAd", &InternalAdsCtrl::_ShowAd);
  // These two take an argument, so only their names are registered; whoever starts HideAfter
  // passes in the sequence it has made.
  RegisterSequenceName("HideAfter");
  RegisterSequenceName("ShowAdVideo");
}

InternalAdsCtrl* InternalAdsCtrl::Instance(const ps::Device& device) {
  return device.Instance<InternalAdsCtrl>();
}

void InternalAdsCtrl::Awake() {
  if (InternalAdsCtrl* other = device().Instance<InternalAdsCtrl>(); other && other != this) {
    device().Destroy(this);
    // Returning here keeps a second copy from overwriting either registration below.
    return;
  }
  device().SetInstance<InternalAdsCtrl>(this);
  // Registered under the interface as well, so that code knowing only TurnAds can reach ShowAd.
  device().SetInstance<TurnAds>(this);
}

void InternalAdsCtrl::OnDestroy() {
  device().ClearInstance<InternalAdsCtrl>(this);
  device().ClearInstance<TurnAds>(this);
}

void InternalAdsCtrl::Start() {
  StartSequence("StartUp");
}

// With a start at 0 s the cache folder is prepared at about 1 s and the catalogue read at about 11
// s, ahead of the first settings poll (after 12 s) and the first hash poll (after 25 s).
ps::Seq InternalAdsCtrl::StartUp() {
  co_await ps::WaitSeconds(1.0);
  ps::PathResult folder = device().dataFolder().Join({"Ads"});
  // An empty path means that there is no usable cache folder; _LoadAd tests for it before it
  // downloads.
  adsSaveFolderPath = folder.ok() ? folder.path + "/" : std::string();
  log().Error("adsSaveFolderPath: " + adsSaveFolderPath);
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device()))
    apiJsonFilePath = manager->allApiFilePath;
  DeactivateAdElenemts();
  if (folder.ok()) {
    std::error_code ec;
    fs::remove_all(folder.path, ec);
    if (ec) log().Error("Ad cache not deleted: " + ec.message());
  }
  // Set only once the catalogue path has been looked up and the old cache removed, so the hash
  // poll in FixedUpdate cannot start a load before that.
  started_ = true;
  co_await ps::WaitSeconds(10.0);
  CheckApiJsonFile();
}

void InternalAdsCtrl::FixedUpdate() {
  const double clock = time().time();
  ps::Settings& settings = device().settings();
  if (clock > nextIterTime) {
    // Compared with the values that _LoadAd recorded, so a change triggers one load and the next
    // poll finds them equal. A poll at 12.5 s puts the next one after 22.5 s.
    if (settings.GetString(kSelectedCampaignPrefs) != curCampaignName ||
        settings.GetString(kSelectedLanguagePrefs) != curCampaignLang) {
      log().Error("CheckForChangingCampaignOrLanguage. Campaign or lang changed -> LoadAd()");
      LoadAd();
    }
    nextIterTime = clock + iterDelay;
  }
  if (clock > nextIterTime2) {
    // A missing file gives an empty hash, which equals the initial curApiJsonHashSum, so nothing
    // happens until a catalogue first appears.
    if (started_ && CalculateMD5(apiJsonFilePath) != curApiJsonHashSum) {
      log().Error(
          "CheckForChangingDownloadedAPIFile. Hash sum of the apiJsonFile changed -> "
          "CheckApiJsonFile()");
      CheckApiJsonFile();
    }
    nextIterTime2 = clock + iterDelay2;
  }
}

std::string InternalAdsCtrl::CalculateMD5(const std::string& filename) {
  std::error_code ec;
  if (filename.empty() || !fs::is_regular_file(filename, ec)) return {};
  return ps::Md5HexOfFile(filename).value_or(std::string());
}

void InternalAdsCtrl::CheckApiJsonFile() {
  std::error_code ec;
  if (apiJsonFilePath.empty() || !fs::is_regular_file(apiJsonFilePath, ec)) return;
  std::string error;
  auto bytes = ps::ReadFileBytes(apiJsonFilePath, kMaxCatalogueBytes, &error);
  if (!bytes) return;
  ps::json::Result<CampaignsUpdateData> parsed =
      ParseCatalogue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed.ok()) {
    log().Error("Ads: the stored catalogue is not a catalogue: " + parsed.error);
    return;
  }
  // Recorded only after a successful parse. A catalogue that does not parse leaves the old list
  // and hash in place and is tried again at the next hash poll.
  curApiJsonHashSum = CalculateMD5(apiJsonFilePath);
  adsDataContainer = BuildAdsList(parsed.value);
  LoadAd();
}

void InternalAdsCtrl::LoadAd() {
  // Stopping first keeps at most one load alive, so an older one cannot finish later and set
  // adToShow for a previous selection.
  StopSequence("_LoadAd");
  StartSequence("_LoadAd");
}

ps::Seq InternalAdsCtrl::_LoadAd() {
  // Cleared before the first wait, so ShowAd refuses until this load has finished. If nothing
  // matches the selection, both stay cleared.
  isAdsReady = false;
  adToShow.reset();
  ps::Settings& settings = device().settings();
  curCampaignName = settings.GetString(kSelectedCampaignPrefs);
  curCampaignLang = settings.GetString(kSelectedLanguagePrefs);
  AdsData* chosen = nullptr;
  for (AdsData& ad : adsDataContainer.adsList) {
    if (ad.campaignName != curCampaignName || ad.language != curCampaignLang) continue;
    // The strict comparison keeps the earliest of equal entries: counts 1, 0, 0 choose the second.
    // A rebuilt list starts again with zero counts.
    if (!chosen || ad.impressionsNum < chosen->impressionsNum) chosen = &ad;
  }
  if (!chosen) co_return;
  // The ad keeps its own copy of what this load fetches; the list entry
  // counts its impressions.
  const std::size_t index = static_cast<std::size_t>(chosen - adsDataContainer.adsList.data());
  // A list replaced during a wait would leave chosen dangling, so it is not used after the first
  // download; index and id find the entry again.
  const std::string id = chosen->id;
  // Both names become folder names, so each must pass as a single path segment. If one does not,
  // or there is no cache, only the fetching is skipped and the ad still becomes ready.
  if (ps::CheckPathSegment(curCampaignName).empty() &&
      ps::CheckPathSegment(curCampaignLang).empty() && !adsSaveFolderPath.empty()) {
    const std::string folder = adsSaveFolderPath + curCampaignName + "/" + curCampaignLang + "/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Drops the "/" that StartUp appended; the emptiness check above keeps size() - 1 from
    // wrapping round.
    const std::string root = adsSaveFolderPath.substr(0, adsSaveFolderPath.size() - 1);
    // A picture from an earlier load stays in the list entry and is not fetched again. After a
    // failed download the sprite can be null, which _ShowAd allows for.
    if (chosen->type == AdType::IMAGE_AD && !chosen->imgAdLink.empty() && !chosen->imgAd) {
      const std::string link = chosen->imgAdLink;
      co_await DownloadImage(device(), link, "adimg" + id, folder, root);
      if (index < adsDataContainer.adsList.size() && adsDataContainer.adsList[index].id == id)
        adsDataContainer.adsList[index].imgAd =
            LoadStoredPicture(device(), folder + "adimg" + id + ".png");
    }
    if (index < adsDataContainer.adsList.size() &&
        adsDataContainer.adsList[index].type == AdType::VIDEO_AD &&
        !adsDataContainer.adsList[index].videoAdLink.empty()) {
      const std::string path = folder + "advideo" + id + ".mp4";
      // Set before the download and kept even if that fails; _ShowAd looks for the file itself
      // before it plays it.
      adsDataContainer.adsList[index].videoPath = path;
      if (!fs::is_regular_file(path, ec))
        co_await DownloadFile(device(), adsDataContainer.adsList[index].videoAdLink, path, root,
                              "DownloadVideo error: ");
    }
  }
  if (index >= adsDataContainer.adsList.size() || adsDataContainer.adsList[index].id != id)
    co_return;
  // A snapshot that later list changes do not touch, though the sprite stays shared with the
  // entry. isAdsReady is set before the event, so a handler already sees a ready ad.
  adToShow = std::make_shared<AdsData>(adsDataContainer.adsList[index]);
  adIndex_ = index;
  isAdsReady = true;
  ContentEvents::Of(device()).onAdLoaded.Invoke(adToShow->type);
}

bool InternalAdsCtrl::IsAdActive() const {
  return adCanvasGO && adCanvasGO->activeSelf();
}

bool InternalAdsCtrl::IsAdsAllowedInCampaign() const {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  // No parser, an empty catalogue and an unknown campaign all count as not allowed.
  if (!parser || parser->campaignsUpdateDataObj().campaigns.empty()) return false;
  const CampaignData* c = FindCampaign(parser->campaignsUpdateDataObj(),
                                       device().settings().GetString(kSelectedCampaignPrefs));
  return c && c->adsActive;
}

void InternalAdsCtrl::ShowAd() {
  if (!IsAdsAllowedInCampaign()) {
    log().Error("Can't to show a new interstitial because a it's not allowed by campaign settings");
    return;
  }
  if (IsAdActive()) {
    log().Error("Can't to show a new interstitial because a previous one is still running");
    return;
  }
  if (!isAdsReady || !adToShow) {
    log().Error("Can't to show a new interstitial it's not ready yet");
    return;
  }
  if (SessionEnded()) {
    log().Error("Can't to show a new interstitial: the session has ended");
    return;
  }
  // A result of 0 is taken as "not started". The replacement text ad is then closed by HideAfter,
  // which raises no events, and no impression is counted.
  if (StartSequence("_ShowAd") == 0) {
    log().Error("ShowAd error. Dummy Text ad has been shown");
    ShowDummyTextAd();
    StartSequence("HideAfter", HideAfter(timeToShow));
  }
}

bool InternalAdsCtrl::SessionEnded() const {
  const Game* game = Game::instance(device());
  // Without a board there is no session to end, so ads are not held back.
  return game && game->endGameSession;
}

ps::Seq InternalAdsCtrl::ShownFor(double seconds) {
  // Ads run between turns: the session-end board ends one at once.
  const double end = time().time() + seconds;
  // The end time is fixed before the wait: 15 s begun at 100 s run to 115 s. If the session has
  // already ended, the condition holds at its first check.
  co_await ps::WaitUntil([this, end] { return time().time() >= end || SessionEnded(); });
}

ps::Seq InternalAdsCtrl::HideAfter(double seconds) {
  co_await ShownFor(seconds);
  DeactivateAdElenemts();
}

ps::Seq InternalAdsCtrl::_ShowAd() {
  // Held for the whole showing, because a LoadAd during the wait resets adToShow.
  std::shared_ptr<AdsData> ad = adToShow;
  if (adText) {
    adText->supportRichText = false;
    adText->text = ad->adText;
  }
  switch (ad->type) {
    case AdType::VIDEO_AD: {
      std::error_code ec;
      // ShowAdVideo returns once playback has started, not when it ends, so a video gets the same
      // timeToShow below as the other kinds. A file that was never stored gives the replacement
      // text.
      if (!ad->videoPath.empty() && fs::is_regular_file(ad->videoPath, ec))
        co_await ShowAdVideo(ad->videoPath);
      else
        ShowDummyTextAd();
      break;
    }
    case AdType::IMAGE_AD:
      ActivateAdUIElements(AdType::IMAGE_AD);
      if (!ad->imgAdLink.empty() && ad->imgAd && adImg) {
        adImg->sprite = *ad->imgAd;
      } else if (adText) {
        adText->text.clear();
      }
      break;
    case AdType::TEXT_AD:
      ActivateAdUIElements(AdType::TEXT_AD);
      break;
  }
  // Ids repeat across the kinds of tips: the entry is known by its place.
  if (adIndex_ < adsDataContainer.adsList.size()) {
    AdsData& entry = adsDataContainer.adsList[adIndex_];
    if (entry.id == ad->id && entry.type == ad->type) ++entry.impressionsNum;
  }
  // Keeps the copy in step; the count in the list entry is the one that steers the next choice in
  // _LoadAd.
  ++ad->impressionsNum;
  ContentEvents::Of(device()).onAdShowed.Invoke(ad->type);
  co_await ShownFor(timeToShow);
  // The elements are hidden before the closed event, so its handlers find IsAdActive false. LoadAd
  // comes last because it discards the ad just shown.
  DeactivateAdElenemts();
  ContentEvents::Of(device()).onAdClosed.Invoke(ad->type);
  LoadAd();
}

ps::Seq InternalAdsCtrl::ShowAdVideo(std::string path) {
  if (!adMediaPlayer || !adMediaPlayer->OpenVideo(path, false)) {
    log().Error("Failed to open video!");
    ShowDummyTextAd();
    co_return;
  }
  // The video element shows only once the player has its first frame, and
  // shows that frame, not the last one of an earlier ad (the player hands
  // frames to its surface only while its object is active).
  ps::Ref<MediaPlayer> player = adMediaPlayer;
  while (player && player->isOpen() &&
         player->player().backend() == ps::VideoBackendKind::Decoding &&
         !player->player().texture())
    co_await ps::NextFrame();
  // The player may have been destroyed during the wait, so the reference is tested again.
  if (!player) co_return;
  if (ps::ui::RawImage* surface = player->surface.get())
    surface->texture = player->player().texture();
  ActivateAdUIElements(AdType::VIDEO_AD);
  // Whatever position the player reached while it waited, the visible ad starts from the
  // beginning.
  player->Rewind();
  player->Play();
}

void InternalAdsCtrl::ActivateAdUIElements(AdType type) {
  if (adCanvasGO) adCanvasGO->SetActive(true);
  // The three comparisons switch one element on and the other two off, so nothing of an earlier ad
  // of another kind stays visible.
  if (adImg) adImg->gameObject().SetActive(type == AdType::IMAGE_AD);
  if (videoAdTextureGO) videoAdTextureGO->SetActive(type == AdType::VIDEO_AD);
  if (adText) adText->gameObject().SetActive(type == AdType::TEXT_AD);
}

void InternalAdsCtrl::DeactivateAdElenemts(float delay) {
  // The delayed form runs through ShownFor, so the end of the session cuts the delay short.
  StartSequence("HideAfter", HideAfter(static_cast<double>(delay)));
}

// Only switches objects off: a running _ShowAd is not stopped and still raises its closed event
// when its time is up.
void InternalAdsCtrl::DeactivateAdElenemts() {
  if (adCanvasGO) adCanvasGO->SetActive(false);
  if (adImg) adImg->gameObject().SetActive(false);
  if (videoAdTextureGO) videoAdTextureGO->SetActive(false);
  if (adText) adText->gameObject().SetActive(false);
}

std::string InternalAdsCtrl::TryGetDummyAdText() const {
  static constexpr const char* kFallback = "Waiting for server...";
  UITextHolder* texts = UITextHolder::Instance(device());
  if (!texts || texts->allText.empty()) return kFallback;
  // The place of the identifier in allText is also the index into textContent: found at slot 7,
  // the text is entry 7, so the table needs at least 8 entries.
  for (std::size_t j = 0; j < texts->allText.size(); ++j) {
    if (texts->allText[j].uiTextIdentifiers != "waitingForServerResponse") continue;
    // A slot without a loaded text (no table yet, a short table or a null
    // entry) cannot give the text.
    const auto& table = texts->uIInterfaceText.textContent;
    if (!table || j >= table->size() || !(*table)[j] || (*table)[j]->empty()) {
      log().Error("Can't to find uiTextIdentifiers for dummy ads");
      return kFallback;
    }
    return *(*table)[j];
  }
  return kFallback;
}

void InternalAdsCtrl::ShowDummyTextAd() {
  if (adText) {
    adText->supportRichText = false;
    // Overwrites the text that _ShowAd may have set just before, so the fallback also works from
    // inside a showing.
    adText->text = TryGetDummyAdText();
  }
  ActivateAdUIElements(AdType::TEXT_AD);
}

}  // namespace pawnstride
