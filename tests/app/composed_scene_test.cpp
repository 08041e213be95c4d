// The composed game as a player meets it: the audio, the built-in question
// set, the stored campaign pictures, the update check's retry, consent, the
// voices download, the data folder and the stored catalogue, each on the
// scenes the executable builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/consent.h"
#include "content/content_client.h"
#include "content/update_manager.h"
#include "match/audio/sfx_manager.h"
#include "platform/image/image.h"
#include "platform/image/texture.h"
#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "platform/ui/graphic.h"
#include "quiz/set/default_characters.h"
#include "quiz/set/quiz_loader.h"
#include "quiz/streak/voices.h"
#include "tests/app/composed_game.h"
#include "tests/support/temp_dir.h"

namespace pawnstride::test {
namespace {

// The later steps build on the state the earlier ones leave. The button is tapped twice, so the
// music source is enabled again before the broker messages mute it. The two switches are checked
// apart: the button changes `enabled()`, while the voice chat's message changes `mute()`.
TEST(ComposedAudio, TheMainSceneHasTheAudioManagerAndTheQuizMusicPlaysAfterTheSplash) {
  GameHosts hosts("audio");
  ComposedGame game(hosts, "audio");
  ASSERT_TRUE(game.ReadyToPlay());
  SFXManager* sfx = game.device().Instance<SFXManager>();
  ASSERT_NE(sfx, nullptr) << "no audio manager in the main scene";
  ps::SoundSource* music = sfx->bgAudioSource.get();
  ASSERT_NE(music, nullptr);
  // Two empty clips would compare equal too, so the next line also requires that there is a clip
  // at all.
  EXPECT_EQ(music->clip(), sfx->quizbgSFX);
  ASSERT_TRUE(music->clip());
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(music->mute()) << "the first start switches music on";
  EXPECT_EQ(game.device().settings().GetInt("CanPlayBG"), 1);
  for (const auto& clip : {sfx->scanSFX, sfx->correctAnsSFX, sfx->wrongAnsSFX, sfx->registerBtnSFX,
                           sfx->defaultBtnSFX, sfx->multiplierSFX})
    EXPECT_TRUE(clip);
  EXPECT_TRUE(sfx->btnsAudioSource);

  // The form's music button switches the music source, and shows it.
  const char* button = "LobbyCanvas/CreateJoinRoomScreen/MusicButton";
  ASSERT_TRUE(game.Active(button));
  game.Screenshot("composed_lobby_en.png");
  ASSERT_TRUE(game.Tap(button));
  EXPECT_FALSE(music->enabled());
  // The default passed here is 1, so a button that stored nothing reads as 1 and fails. A result
  // of 0 means the tap wrote the setting.
  EXPECT_EQ(game.device().settings().GetInt("BgMusicAudioSourceActive", 1), 0);
  auto* picture = game.Find(button)->GetComponent<ps::ui::Image>();
  // Both sprites must exist before their textures are read. The comparison is between textures, so
  // it asks which picture is drawn and not which sprite object carries it.
  ASSERT_TRUE(picture->sprite && sfx->musicOffSprite);
  EXPECT_EQ(picture->sprite->texture(), sfx->musicOffSprite->texture());
  ASSERT_TRUE(game.Tap(button));
  EXPECT_TRUE(music->enabled());
  EXPECT_EQ(picture->sprite->texture(), sfx->musicOnSprite->texture());

  // The voice chat's signal, on the bus it publishes to, ducks the music
  // and the spoken feedback, and lets them back.
  ps::SoundSource* voices = sfx->voicesAudioSource.get();
  ASSERT_NE(voices, nullptr);
  // No `Step()` stands between a message and its checks, so the manager has to act within
  // `Publish` itself. A handler that waited for the next frame would fail here.
  game.device().broker().Publish(BackgroundMusicState{false});
  EXPECT_TRUE(music->mute());
  EXPECT_TRUE(voices->mute());
  EXPECT_TRUE(game.Logged("ChangeBackgroundMusicOnOff False"));
  game.device().broker().Publish(BackgroundMusicState{true});
  EXPECT_FALSE(music->mute());
  EXPECT_FALSE(voices->mute());
}

// The fault is set before the game is built, so the first catalogue request already meets it. The
// test passes the splash and then waits for the loader's log line, since the set is not expected
// to be there at once.
TEST(ComposedQuestionSet, WithoutAStoredCampaignTheBuiltInSetHasItsCategories) {
  GameHosts hosts("builtin");
  // The catalogue cannot be had: the game plays the built-in set.
  devhost::Fault down;
  down.route = "/api/v1/campaigns";
  down.status = 503;
  hosts.content().SetFault(down);
  ComposedGame game(hosts, "builtin");
  ASSERT_TRUE(game.PassSplash());
  QuizLoader* loader = game.device().Instance<QuizLoader>();
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(game.RunUntil([&] { return game.Logged("Total Category Count : "); }));
  // The wait above matches the line without its number, and this rules out zero. A count of 10
  // logs ": 10", which does not contain ": 0", so larger counts pass.
  EXPECT_FALSE(game.Logged("Total Category Count : 0"));
  EXPECT_EQ(loader->categoryTexturesList.size(), DefaultCharacters().size());
  for (const CategoryTextureDetail& category : loader->categoryTexturesList) {
    // `value_or("")` makes a missing name fail in the same way as an empty one.
    EXPECT_FALSE(category.categoryName.value_or("").empty());
    EXPECT_TRUE(category.categorySprite.value) << category.categoryName.value_or("");
  }
  ASSERT_TRUE(loader->quiz);
  EXPECT_FALSE(loader->quiz->questionList.empty());
}

// A data folder in which a first run has stored the sample campaign (the
// download and the restart that applies it).
struct StoredContent {
  // The first game is local to the constructor, so it is closed before a test starts a second one
  // on the same folder. The result goes into `ready` because a gtest fatal assertion cannot be
  // used in a constructor; each user asserts it. The struct owns the folder, so keep it in scope
  // for as long as a game runs on `options`.
  StoredContent(GameHosts& hosts, const std::string& name) : data("composed_" + name) {
    options.dataRoot = data.path();
    ComposedGame first(hosts, name, options);
    ready = first.ReadyToPlay();
  }
  ps::test::TempDir data;
  ComposedGameOptions options;
  bool ready = false;
};

// The picture an image shows, or null.
std::shared_ptr<const ps::Image> Shown(const ComposedGame& game, const char* path) {
  // Each link may be missing: the object, its image, the sprite or the texture. A gap gives null,
  // which a polling caller reads as "not shown yet". Whether the object is active is not looked
  // at, so this also works for a canvas that is not on screen.
  ps::GameObject* o = game.Find(path);
  auto* image = o ? o->GetComponent<ps::ui::Image>() : nullptr;
  if (!image || !image->sprite || !image->sprite->texture()) return nullptr;
  return image->sprite->texture()->image();
}

// The second game is not taken past its splash, because the splash canvas must still be active
// when its pictures are compared.
TEST(ComposedPictures, AStartWithAStoredCampaignShowsItsSplashLogoBackgroundAndTutorialPictures) {
  GameHosts hosts("pictures");
  StoredContent content(hosts, "pictures");
  ASSERT_TRUE(content.ready);
  // The app again, on the content it stored.
  ComposedGame game(hosts, "pictures", content.options);
  // The campaign and the language come from the second game's own settings, so the path follows
  // what the first run selected. For the splash it ends in the campaign, the language and then
  // `splash.png`.
  const std::string media = content.data.path() + "/PawnstrideUpdateData/CampaignsCommonMedia/" +
                            game.device().settings().GetString("SelectedCampaignPrefs") + "/" +
                            game.device().settings().GetString("SelectedLanguagePrefs") + "/";
  ASSERT_TRUE(game.RunUntil([&] { return game.Logged("*** Splash image upated ***"); }, 2.0));
  ASSERT_TRUE(game.Active("SplashCanvas"));
  const struct {
    const char* path;
    const char* file;
  } pictures[] = {
      {"SplashCanvas/Background", "splash.png"},
      {"SplashCanvas/Logo", "logo.png"},
      {"MyLudoCanvas/Background", "background.png"},
      {"MyLudoCanvas/RulesPanel/TutorialPicture", "tutorial.png"},
  };
  for (const auto& p : pictures) {
    // The stored file, decoded here, is the reference. An unreadable one ends the test at once, as
    // there would be nothing to compare with, while a picture that does not match lets the loop go
    // on to the next.
    const ps::ImageResult stored = ps::LoadImageFile(media + p.file);
    ASSERT_TRUE(stored.ok()) << media + p.file << ": " << stored.error;
    // The stored pictures are decoded on the picture worker.
    EXPECT_TRUE(game.RunUntil(
        [&] {
          // The images are compared by value, since the game decodes its own copy. Null means that
          // the picture has not arrived, and the wait goes on.
          const auto shown = Shown(game, p.path);
          return shown && *shown == *stored.value;
        },
        1.0))
        << p.path << " does not show " << p.file;
  }
  game.Step();
  const std::string shot = game.Screenshot("composed_splash_stored_picture.png");
  EXPECT_FALSE(shot.empty());
}

// Matched against the hosts' request log, so it has to be written as the log writes a request: the
// method, a space, then the path.
constexpr const char* kCatalogueRequest = "GET /api/v1/campaigns";

// An unset reference counts as hidden, and so does an object whose parent is inactive.
bool Shows(const ps::Ref<ps::GameObject>& o) {
  return o && o->activeInHierarchy();
}

// With `count` at 1 the fault answers a single request. The first check gets the 500, and the one
// that Retry sends reaches the real catalogue.
TEST(ComposedUpdateCheck, RetryOnTheServerErrorPopupAsksForTheCatalogueAgainAndDownloads) {
  GameHosts hosts("retry");
  devhost::Fault fault;
  fault.route = "/api/v1/campaigns";
  fault.status = 500;
  fault.text = "Internal Server Error";
  fault.count = 1;
  hosts.content().SetFault(fault);
  ComposedGame game(hosts, "retry");
  UpdateAPIManager* manager = nullptr;
  // The single `=` is meant: the lambda stores the pointer and returns whether it is set, so the
  // wait ends with `manager` filled in.
  ASSERT_TRUE(game.RunUntil([&] { return manager = UpdateAPIManager::Instance(game.device()); }));
  ASSERT_TRUE(game.RunUntil([&] { return Shows(manager->serverErrorMsgPopup); }, 10.0));
  ASSERT_TRUE(game.PassSplash());
  // The popup came up before the splash was passed, and it has to outlast it, or the player would
  // have no Retry to press.
  ASSERT_TRUE(Shows(manager->serverErrorMsgPopup));
  game.Screenshot("composed_server_error_en.png");
  // Exactly one request so far shows that the game did not ask again by itself, so the second one
  // below belongs to the tap.
  EXPECT_EQ(hosts.CountLogged(kCatalogueRequest), 1);
  ASSERT_TRUE(Shows(manager->retryFromServerErrorPopupBtn));
  ASSERT_TRUE(game.Tap(*manager->retryFromServerErrorPopupBtn));
  EXPECT_TRUE(game.RunUntil([&] { return hosts.CountLogged(kCatalogueRequest) == 2; }, 5.0))
      << "Retry sent no second catalogue request";
  EXPECT_FALSE(Shows(manager->serverErrorMsgPopup));
  // The first start's download runs, and offers the restart that applies it.
  EXPECT_TRUE(game.RunUntil([&] { return Shows(manager->restartScreen); }, 30.0));
}

TEST(ComposedUpdateCheck, TheSettingsMenuUpdatesNowAndResetsTheContent) {
  GameHosts hosts("menu");
  ComposedGame game(hosts, "menu");
  ASSERT_TRUE(game.ReadyToPlay());
  UpdateAPIManager* manager = UpdateAPIManager::Instance(game.device());
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(game.OpenSettingsMenu("UpdateContentButton"));
  game.Screenshot("composed_update_menu_en.png");

  // Reaching the ready state has already cost catalogue requests, so the test looks for growth
  // over this count and not for a fixed number.
  const int before = hosts.CountLogged(kCatalogueRequest);
  ASSERT_TRUE(game.Tap("SettingsCanvas/UpdateMenu/Panel/UpdateNowButton"));
  EXPECT_TRUE(game.RunUntil([&] { return hosts.CountLogged(kCatalogueRequest) > before; }, 5.0));
  EXPECT_TRUE(game.RunUntil([&] { return Shows(manager->restartScreen); }, 30.0))
      << "the download did not run to its restart offer";
  // Hidden by hand, so that the check after the reset sees the screen shown anew and not left over
  // from the update.
  manager->restartScreen->SetActive(false);

  const std::string catalogue = game.dataRoot() + "/PawnstrideUpdateData";
  // Without this, a folder that was not there in the first place would pass for one that the reset
  // had cleared.
  ASSERT_TRUE(std::filesystem::exists(catalogue));
  ASSERT_TRUE(game.Tap("SettingsCanvas/UpdateMenu/Panel/ResetContentButton"));
  EXPECT_TRUE(Shows(manager->restartScreen));
  EXPECT_TRUE(game.RunUntil(
      [&] {
        // Either an empty folder or a missing one will do. With an error code, `is_empty` does not
        // throw on a missing folder but returns false, and the second test then gives true.
        std::error_code ec;
        return std::filesystem::is_empty(catalogue, ec) || !std::filesystem::exists(catalogue);
      },
      5.0))
      << "the stored content is still there";
}

// Both links are tried in both languages. Every pass closes its view and sees the whole canvas go
// inactive, so the next pass cannot mistake an old view for one it opened.
TEST(ComposedConsent, TheConsentLinksOpenTheTermsAndThePrivacyPolicyInThePlayersLanguage) {
  GameHosts hosts("consent");
  ComposedGame game(hosts, "consent");
  ASSERT_TRUE(game.ReadyToPlay());
  game.Screenshot("composed_consent_links_en.png");
  const std::string holder = "LobbyCanvas/CreateJoinRoomScreen/GdprHolder/";
  const struct {
    const char* link;
    const char* view;
    const char* folder;
  } cases[] = {
      {"TermsOfUseLink", "GDPRCanvas/TermsOfUseView", "TermsAndConditions"},
      {"PrivacyPolicyLink", "GDPRCanvas/PrivacyPolicyView", "PrivacyPolicy"},
  };
  for (const char* language : {"en", "ro"}) {
    if (std::string(language) != "en") {
      ASSERT_TRUE(game.SwitchLanguage(language));
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.link) + " in " + language);
      ASSERT_TRUE(game.Active(holder + c.link));
      ASSERT_TRUE(game.Tap(holder + c.link));
      ASSERT_TRUE(game.Active(c.view)) << "the link opened nothing";
      // The expected text is the file the game stored, for example `TermsAndConditions/ro.txt`. A
      // file that cannot be opened reads as empty, and the assertion below stops there, before an
      // empty view could match it.
      std::ifstream stored(game.dataRoot() + "/PawnstrideUpdateData/" + c.folder + "/" + language +
                           ".txt");
      const std::string text((std::istreambuf_iterator<char>(stored)), {});
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(game.TextOf(std::string(c.view) + "/Text"), text);
      if (std::string(c.link) == "TermsOfUseLink") {
        game.Screenshot(std::string("composed_terms_view_") + language + ".png");
      }
      ASSERT_TRUE(game.Tap(std::string(c.view) + "/CloseButton"));
      EXPECT_FALSE(game.Active("GDPRCanvas"));
    }
  }
  EXPECT_FALSE(GDRPScreenCtrl::Instance(game.device())->isGDRPSelected)
      << "reading the texts gives no consent";
}

// The test runs in two halves on one data folder. The first leaves the download flag set in the
// settings, and the second starts from that flag and changes the language during the download. The
// first game is closed at the end of its block, before the second opens the folder.
TEST(ComposedVoices, ALanguageChangeDuringTheStartUpVoicesDownloadLeavesTheStartUpToLoadItsBundle) {
  GameHosts hosts("voices");
  ps::test::TempDir data("composed_voices");
  ComposedGameOptions options;
  options.dataRoot = data.path();
  devhost::Fault noRomanian;
  noRomanian.route = "/voices/ro/voices";
  noRomanian.status = 404;
  // The presence of a `VoicesHolder` is the sign, in both halves, that a voices bundle has loaded.
  auto holder = [](ComposedGame& g) { return g.device().Instance<VoicesHolder>() != nullptr; };
  {
    // A first run caches the English voices; a change to Romanian, whose
    // bundle cannot be had, leaves the download pending for the next start.
    ComposedGame first(hosts, "voices", options);
    ASSERT_TRUE(first.ReadyToPlay());
    ASSERT_TRUE(first.RunUntil([&] { return holder(first); }, 30.0));
    hosts.content().SetFault(noRomanian);
    ASSERT_TRUE(first.SwitchLanguage("ro"));
    // The log entry of the fault proves that the Romanian request was made and refused. Switching
    // back to English before that would leave the case untested.
    ASSERT_TRUE(first.RunUntil(
        [&] { return hosts.CountLogged("GET /voices/ro/voices: fault") == 1; }, 30.0));
    ASSERT_TRUE(first.SwitchLanguage("en"));
    first.RunFor(1.0);
    // The second half rests on this flag, so the test stops here if it is not set.
    ASSERT_EQ(first.device().settings().GetInt(VoicesCtrl::kNeedToDownloadVoices), 1);
  }
  // The next start downloads the English voices again; the player switches
  // to Romanian while that download runs.
  devhost::Fault slowEnglish;
  slowEnglish.route = "/voices/en/voices";
  slowEnglish.mode = devhost::FaultMode::Slow;
  // The 2500 ms hold the answer back long enough for the switch to fall inside the download. With
  // `count` at 1, a later request for the same bundle is not delayed.
  slowEnglish.delayMs = 2500;
  slowEnglish.count = 1;
  hosts.content().SetFault(slowEnglish);
  ComposedGame game(hosts, "voices", options);
  ASSERT_TRUE(game.RunUntil(
      [&] { return hosts.CountLogged("GET /voices/en/voices: fault slow") == 1; }, 30.0));
  // No holder yet means that the download is still running, which is the moment the language
  // change has to hit.
  ASSERT_FALSE(holder(game));
  ASSERT_TRUE(game.SwitchLanguage("ro"));
  // Bounded in frames; the slow answer needs some real time.
  EXPECT_TRUE(game.RunUntil([&] { return holder(game); }, 600.0))
      << "the start-up voices never loaded: the session stays silent";
}

TEST(ComposedDataFolder, UnderARelativeDataFolderTheQuestionsHaveTheirPicturesAndVideos) {
  GameHosts hosts("relative");
  ps::test::TempDir work("composed_relative");
  namespace fs = std::filesystem;
  // The game started as "pawnstride --data-dir run1/data" from `work`.
  struct BackHome {
    // The old directory is read when `back` is made, before the change below, and restored on each
    // way out, a failed assertion included. `back` is declared after `work`, so it is destroyed
    // first, and the process has left the temporary folder by the time `work` goes.
    fs::path home = fs::current_path();
    ~BackHome() { fs::current_path(home); }
  } back;
  // The directory changes first, because the relative paths below are resolved against it.
  fs::current_path(work.path());
  fs::create_directories("run1/data");
  ComposedGameOptions options;
  options.dataRoot = "run1/data";
  ComposedGame game(hosts, "relative", options);
  ASSERT_TRUE(game.ReadyToPlay());
  QuizLoader* loader = game.device().Instance<QuizLoader>();
  ASSERT_TRUE(loader && loader->quiz);
  // The counters show that the loop met at least one picture and one video. A question set without
  // them would otherwise pass unchecked.
  int pictures = 0;
  int videos = 0;
  for (const Question& q : loader->quiz->questionList) {
    if (q.spritePath && !q.spritePath->empty()) {
      ++pictures;
      EXPECT_TRUE(q.quest_sprite) << "question " << q.id << ": " << *q.spritePath;
    }
    if (q.videoPath && !q.videoPath->empty()) {
      ++videos;
      // A picture has to be loaded by now, while a video is checked by its path, which must be
      // absolute although the data folder was given as a relative one.
      EXPECT_TRUE(fs::path(*q.videoPath).is_absolute()) << *q.videoPath;
      EXPECT_TRUE(fs::is_regular_file(*q.videoPath)) << *q.videoPath;
    }
  }
  EXPECT_GT(pictures, 0);
  EXPECT_GT(videos, 0);
  EXPECT_FALSE(game.Logged("is outside the question pictures folder"));
}

TEST(ComposedUpdateCheck, AStoredCatalogueThatNoLongerReadsIsDownloadedAgain) {
  GameHosts hosts("damaged");
  StoredContent content(hosts, "damaged");
  ASSERT_TRUE(content.ready);
  // The stored catalogue is damaged between two runs; the served one is the same.
  const std::string stored = content.data.path() + "/PawnstrideUpdateData/api_json";
  ASSERT_TRUE(std::filesystem::is_regular_file(stored));
  // The temporary stream is closed at the end of this statement, so the cut-off JSON is on disk
  // before the game starts.
  std::ofstream(stored, std::ios::trunc) << "{\"campaigns\": [ {\"id\": ";
  const int before = hosts.CountLogged(kCatalogueRequest);
  ComposedGame game(hosts, "damaged", content.options);
  ASSERT_TRUE(game.ReadyToPlay());
  EXPECT_TRUE(game.Logged("The stored catalogue does not read; downloading the catalogue again"));
  // Counted from the value taken just before this start: if it was 1, the log must now hold at
  // least 3.
  EXPECT_GE(hosts.CountLogged(kCatalogueRequest), before + 2) << "the check and the download";
  UpdateDataParser* parser = UpdateDataParser::Instance(game.device());
  ASSERT_NE(parser, nullptr);
  EXPECT_FALSE(parser->campaignsUpdateDataObj().campaigns.empty());
  EXPECT_EQ(parser->CheckCampaignMissingData(), "");
}

}  // namespace
}  // namespace pawnstride::test
