/*
 * Keeps the quiz content store on disk in line with the parsed campaign catalogue and drives the
 * menu around it. SetAllFilesPath lays out the store paths, which the other steps rely on. The
 * writer sequences turn the catalogue into question files, tips, interface texts and media below
 * those paths, and the loaders bring stored pictures of the selected campaign back into the scene.
 * The selection lives in the device settings, written by the drop-downs and read by the loaders.
 * isDownloadingNow joins both halves: FixedUpdate locks the menu while it is set, and the failure
 * and completion paths clear it.
 */
#include "content/update_manager.h"

#include <algorithm>
#include <filesystem>

#include "content/consent.h"
#include "content/content_client.h"
#include "content/media.h"
#include "content/ui_text_holder.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/storage/data_folder.h"
#include "platform/ui/rect_transform.h"
#include "presentation/transitions/sub_menu_button_mover.h"

namespace pawnstride {

namespace fs = std::filesystem;

namespace {

const ps::ui::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// The error_code form makes a path that cannot be examined count as absent instead of throwing. An
// empty path, which stands for a place that could not be laid out, is false as well.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}
bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}
// Creates a folder; true when it was missing.
bool CreateIfMissing(const std::string& path) {
  // The result tells the state before the call; a creation error is left to show up when a file is
  // written there.
  if (IsDirectory(path)) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return true;
}
// The file name cut at its first "." (the whole name when it has none).
std::string Stem(const std::string& name) {
  // Without a dot, find gives npos and substr takes everything. "logo.png" gives "logo", but
  // "a.b.png" gives "a".
  return name.substr(0, name.find('.'));
}

void SetActive(const ps::Ref<ps::GameObject>& o, bool active) {
  if (o) o->SetActive(active);
}
template <class T>
void SetActiveOf(const ps::Ref<T>& c, bool active) {
  if (c) c->gameObject().SetActive(active);
}

}  // namespace

// Invoke and CancelInvoke find these two methods by their names, so the strings must match the
// ones used there.
UpdateAPIManager::UpdateAPIManager() {
  RegisterMethod("ShowLanguageDropDownWithDelay", &UpdateAPIManager::ShowLanguageDropDownWithDelay);
  RegisterMethod("HideExtraDownloadUpdateView", &UpdateAPIManager::HideExtraDownloadUpdateView);
}

UpdateAPIManager* UpdateAPIManager::Instance(const ps::Device& device) {
  return device.Instance<UpdateAPIManager>();
}

// The first instance wins: a later one destroys itself before registering anything. The winner is
// registered twice, as itself and as the QuizContentService that other code asks for.
void UpdateAPIManager::Awake() {
  if (UpdateAPIManager* other = device().Instance<UpdateAPIManager>(); other && other != this) {
    device().Destroy(this);
    return;
  }
  device().SetInstance<UpdateAPIManager>(this);
  device().SetInstance<QuizContentService>(this);
}

void UpdateAPIManager::OnDestroy() {
  device().ClearInstance<UpdateAPIManager>(this);
  device().ClearInstance<QuizContentService>(this);
}

void UpdateAPIManager::Start() {
  // The paths come first, since the store methods build file names from them.
  SetAllFilesPath();
  // Taken before a progress or failure message changes the colour.
  statusTextInitColor = downloadStatusTxt ? downloadStatusTxt->color : ps::ui::Color::Black();
  // These listeners are for changes made by the user; FillDropDownValues sets its values without
  // notifying, so it does not come back through here.
  if (campaignDropDown)
    campaignDropDown->onValueChanged.AddListener(this,
                                                 [this](int v) { CampaignSelectionChange(v); });
  if (languageDropDown)
    languageDropDown->onValueChanged.AddListener(this,
                                                 [this](int v) { LanguageSelectionChange(v); });
}

// ---- Paths -----------------------------------------------------------------------

std::string UpdateAPIManager::GetExternalStoragePath() {
  ps::PathResult root = device().dataFolder().Join({rootFolderName});
  // An empty root makes SetAllFilesPath leave the store paths empty too, rather than pointing them
  // somewhere else.
  if (!root.ok()) {
    log().Error("The store root cannot be placed in the data folder: " + root.error);
    return {};
  }
  if (!IsDirectory(root.path)) {
    std::error_code ec;
    fs::create_directories(root.path, ec);
    if (ec) log().Error("The store root could not be created: " + ec.message());
  }
  // Absolute, so that the paths the question sets store name their files
  // whatever a relative data folder (--data-dir run1/data) is taken from.
  std::error_code ec;
  const fs::path absolute = fs::absolute(root.path, ec);
  if (ec) {
    log().Error("The store root " + root.path + " has no absolute path: " + ec.message());
    // The path is still usable as given, so a failed conversion costs only its independence from
    // the working directory.
    return root.path;
  }
  return absolute.lexically_normal().string();
}

void UpdateAPIManager::SetAllFilesPath() {
  const std::string r = GetExternalStoragePath();
  // Gives an empty string when there is no root or when the name is not acceptable as a single
  // path segment; CheckPathSegment returns the reason, so an empty answer means the name will do.
  auto under = [&r](const std::string& name) {
    if (r.empty() || !ps::CheckPathSegment(name).empty()) return std::string();
    return r + "/" + name;
  };
  campaingsFileFolderPath = r;
  textTipsPath = under(textTipsFolderName);
  videoTipsPath = under(videoTipsFolderName);
  allApiFilePath = under(allApiJsonFileName);
  quizJsonFilePath = under(questionFolderName);
  questionImagesPath = under(questionImgsFolderName);
  questionVideosPath = under(questionVideosFolderName);
  characterImagesPath = under(characterImgsFolderName);
  uiTextJsonFilePath = under(uiInterfaceTextFolderName);
  campaignsCommonMediaFolderPath = under(commonCampaignMediaFolderName);
  campaignNamesFilePath = under(campaignsFileName);
  const std::string selected = device().settings().GetString(kSelectedCampaignPrefs);
  // Without a stored selection or a parser, campaignID keeps its earlier value.
  if (!selected.empty()) {
    if (UpdateDataParser* parser = UpdateDataParser::Instance(device()))
      campaignID = parser->GetCampaignIDByName(selected);
  }
  if (GDRPScreenCtrl* consent = GDRPScreenCtrl::Instance(device())) consent->init(r);
}

QuizStorePaths UpdateAPIManager::StorePaths() const {
  QuizStorePaths paths;
  paths.allApiFilePath = allApiFilePath;
  paths.quizJsonFilePath = quizJsonFilePath;
  paths.questionImagesPath = questionImagesPath;
  paths.questionVideosPath = questionVideosPath;
  paths.characterImagesPath = characterImagesPath;
  paths.questionFileName = questionFileName;
  return paths;
}

// Hands out a shared, constant copy. A writer sequence runs over many frames and holds on to it,
// so a catalogue parsed in the meantime does not change the data under its loops.
UpdateAPIManager::Catalogue UpdateAPIManager::CurrentCatalogue() const {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  if (!parser) return nullptr;
  return std::make_shared<const CampaignsUpdateData>(parser->campaignsUpdateDataObj());
}

bool UpdateAPIManager::WriteStoreFile(const std::string& path, const std::string& text) {
  // Campaign and language names from the catalogue are part of these paths, so the finished path
  // is checked here instead of each name at each caller.
  if (!InsideRoot(path, campaingsFileFolderPath)) {
    log().Error("Not written: " + path + " is not inside the content store");
    return false;
  }
  std::string error;
  if (!WriteFileReplacing(path, text, &error)) {
    log().Error("Not written: " + error);
    return false;
  }
  return true;
}

// ---- Question sets ---------------------------------------------------------------

ps::Seq UpdateAPIManager::SaveQuestionsToJsonFile(Catalogue campaignData, bool hardUpdate) {
  // Each call takes a new number, which tells an older run that it has been replaced. If the first
  // run holds 1 and a second raises the counter to 2, the first sees the difference after its
  // current download and ends, leaving the files it has already finished.
  const int generation = ++writerGeneration_;
  auto stopped = [this, generation] { return generation != writerGeneration_; };
  if (!campaignData) {
    co_await ps::NextFrame();
    co_return;
  }
  totalNumOfQuestion = 0;
  questionDownloadCounter = 0;
  // Collected before the loops because the type index of each question is looked up in it.
  categoriesByCampaigns = CollectCategories(*campaignData);
  for (const CampaignData& c : campaignData->campaigns)
    totalNumOfQuestion += static_cast<int>(c.questions.size());
  // Read once before the first wait, so a selection changed during the downloads does not mix type
  // indexes from two languages.
  const std::string selectedLanguage = device().settings().GetString(kSelectedLanguagePrefs);

  for (const CampaignData& c : campaignData->campaigns) {
    const std::string& name = TextOf(c.name);
    log().Error("Campaign Downloading Now : " + name);
    for (std::size_t k = 0; k < c.translations.size(); ++k) {
      const std::string& language = TextOf(c.translations[k].language);
      log().Error("Campaign Name : " + name + "\tLanguage : " + language);
      // A fresh list for each pair of campaign and language, since each pair gets its own file.
      Quiz quiz;
      for (std::size_t n = 0; n < c.questions.size(); ++n) {
        // `n` is the position in the catalogue and also the media file name. A question that is
        // left out leaves a gap instead of shifting the names: if 1 is dropped, the next one still
        // uses "2.png".
        const QuestionsUpdateData& qd = c.questions[n];
        const std::int32_t typeIndex = GetQuestTypeIndex(
            categoriesByCampaigns, c, TextOf(qd.category.name), selectedLanguage, log());
        std::optional<Question> q = BuildQuestion(qd, k, language, typeIndex);
        if (!q) continue;
        if (k < qd.translations.size()) {
          // The media are taken by position k, but their folder is named after the translation's
          // own language, which need not equal `language`.
          const QuestionTranslations& t = qd.translations[k];
          const std::string& mediaLanguage = TextOf(t.language);
          const bool safe = ps::CheckPathSegment(mediaLanguage).empty();
          // Such a question loses just its media; it is still written with its text.
          if (!safe && (!TextOf(t.image).empty() || !TextOf(t.video).empty()))
            log().Error("Question " + std::to_string(n) +
                        ": its media language cannot name a store folder; no media");
          if (safe && !TextOf(t.image).empty()) {
            const std::string p = questionImagesPath + "/" + name + "/" + mediaLanguage;
            CreateIfMissing(questionImagesPath + "/" + name);
            // The flag has to outlast this question. Question 0 creates the folder, so question 1
            // already finds it, and without the flag its picture would not be fetched.
            if (CreateIfMissing(p)) canDownloadQuestImages = true;
            if (hardUpdate || canDownloadQuestImages) {
              log().Error(std::string(hardUpdate
                                          ? "Downloading Question Image with Hard Update : "
                                          : "Downloading Question Image with Normal Update : ") +
                          std::to_string(n));
              co_await DownloadImage(device(), *t.image, std::to_string(n), p + "/",
                                     campaingsFileFolderPath);
              // Another run can start only while this one is suspended, so the test follows each
              // download directly.
              if (stopped()) co_return;
            }
            // Recorded whether or not a download ran or succeeded, so readers of the question file
            // have to cope with a picture that is absent.
            q->spritePath = p + "/" + std::to_string(n) + ".png";
          }
          if (safe && !TextOf(t.video).empty()) {
            const std::string v = questionVideosPath + "/" + name + "/" + mediaLanguage;
            CreateIfMissing(questionVideosPath + "/" + name);
            // Videos have their own flag: a missing video folder does not cause pictures to be
            // fetched again, nor the other way round.
            if (CreateIfMissing(v)) canDownloadQuestVideos = true;
            const std::string file = v + "/" + std::to_string(n) + ".mp4";
            if (hardUpdate || canDownloadQuestVideos) {
              log().Error(std::string(hardUpdate
                                          ? "Downloading Question Videos with Hard Update : "
                                          : "Downloading Question Video with Normal Update : ") +
                          std::to_string(n));
              co_await DownloadFile(device(), *t.video, file, campaingsFileFolderPath,
                                    "DownloadVideo error: ");
              if (stopped()) co_return;
            }
            q->videoPath = file;
          }
        }
        quiz.questionList.push_back(std::move(*q));
        ++questionDownloadCounter;
        progressBarValue = 0.35f + 0.45000002f * static_cast<float>(questionDownloadCounter) /
                                       static_cast<float>(totalNumOfQuestion);
        UpdateDownloadProgress(progressBarValue);
      }
      std::string failure;
      // Sorting comes after the media paths are set, so the order in the file may differ from the
      // numbers in those paths. If it fails, the list is logged and written all the same.
      if (!OrderByCategoryCode(quiz.questionList, &failure))
        log().Error("Some issue with the Question categoryCode while reordering -> " + failure);
      const std::string json = ps::json::Write(quiz, ps::json::Indent::Pretty);
      log().Error("All Questions saved for: " + language + "\n" + LoggedBody(json) + " (" +
                  std::to_string(quiz.questionList.size()) + " questions of " + name + ")");
      // Written once the whole language is done. A run that was replaced earlier therefore leaves
      // the previous question file untouched.
      WriteStoreFile(quizJsonFilePath + "/" + name + "/" + language + "/" + questionFileName, json);
    }
  }
  co_await ps::NextFrame();
}

bool UpdateAPIManager::HasParsedCatalogue() const {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  return parser && !parser->campaignsUpdateDataObj().campaigns.empty();
}

// Counts links, not questions, over all campaigns: three questions with two linked translations
// each give 6. Without a parser the answer is 0.
int UpdateAPIManager::CountQuestionImageLinks() const {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  if (!parser) return 0;
  int n = 0;
  for (const CampaignData& c : parser->campaignsUpdateDataObj().campaigns)
    for (const QuestionsUpdateData& q : c.questions)
      for (const QuestionTranslations& t : q.translations) n += TextOf(t.image).empty() ? 0 : 1;
  return n;
}

ps::Seq UpdateAPIManager::SaveQuestionsToJsonFile(bool hardUpdate) {
  // This is a plain function, so the catalogue is copied at the moment of the call and not when
  // the sequence first runs.
  return SaveQuestionsToJsonFile(CurrentCatalogue(), hardUpdate);
}

ps::Seq UpdateAPIManager::DownloadCharacterImages() {
  return DownloadCharacterImages(CurrentCatalogue());
}

// ---- Text tips and interface texts ------------------------------------------------

ps::Seq UpdateAPIManager::SaveTextTips(Catalogue campaignData) {
  if (campaignData) {
    for (const CampaignData& c : campaignData->campaigns) {
      TextTipsHolder tips;
      // One entry per tip, kept while the languages of this campaign are gone through. A tip
      // without a translation at position `a` is passed over and keeps the text of the language
      // before.
      tips.textTipData.assign(c.textTips.size(), std::nullopt);
      for (std::size_t a = 0; a < c.translations.size(); ++a) {
        const std::string& language = TextOf(c.translations[a].language);
        for (std::size_t i = 0; i < c.textTips.size(); ++i) {
          const TextTipsUpdateData& tip = c.textTips[i];
          if (a >= tip.translations.size()) continue;
          tips.textTipData[i] = std::nullopt;
          // The position decides only whether a tip is touched; its text is found by language
          // name, and the first match counts. With no match the entry stays null.
          for (const TextTipsTranslations& t : tip.translations)
            if (TextOf(t.language) == language) {
              tips.textTipData[i] = t.text;
              break;
            }
        }
        // The last tip decides whether this language gets a file: if it has two translations and
        // the campaign three languages, the third is not written. A campaign without tips gets a
        // file with an empty list for each language.
        if (c.textTips.empty() || a < c.textTips.back().translations.size())
          WriteStoreFile(
              textTipsPath + "/" + TextOf(c.name) + "/" + language + "/" + textTipsFileName,
              ps::json::Write(tips, ps::json::Indent::Pretty));
      }
    }
  }
  co_await ps::NextFrame();
}

ps::Seq UpdateAPIManager::SaveUITextToJsonFile(Catalogue campaignData) {
  if (campaignData) {
    UITextHolder* holder = UITextHolder::Instance(device());
    // Without a holder there are no slots, and the files are written with empty tables.
    const std::vector<std::string> slots =
        holder ? holder->Identifiers() : std::vector<std::string>{};
    // Lives outside both loops, so an entry that one campaign or language does not fill carries
    // over from the file written before it.
    std::vector<NullableText> table(slots.size());
    for (const CampaignData& c : campaignData->campaigns) {
      CreateIfMissing(uiTextJsonFilePath + "/" + TextOf(c.name));
      for (std::size_t k = 0; k < c.translations.size(); ++k) {
        const std::string& language = TextOf(c.translations[k].language);
        FillInterfaceTexts(table, slots, c, k, language);
        UIInterfaceText file;
        file.textContent = table;
        WriteStoreFile(uiTextJsonFilePath + "/" + TextOf(c.name) + "/" + language + "/" +
                           uiInteraceTextFileName,
                       ps::json::Write(file, ps::json::Indent::Pretty));
      }
    }
  }
  co_await ps::NextFrame();
}

void UpdateAPIManager::LoadUIInterfaceText() {
  if (UITextHolder* holder = UITextHolder::Instance(device()))
    StartSequence(holder->LoadUITextFromJson());
}

// ---- Media -----------------------------------------------------------------------

ps::Seq UpdateAPIManager::DownloadCharacterImages(Catalogue campaignData) {
  if (!campaignData) {
    co_await ps::NextFrame();
    co_return;
  }
  totalCharacter = 0;
  characterDownloadedCounter = 0;
  // Characters without a picture link are left out of the total, just as the download loop passes
  // over them.
  for (const CampaignData& c : campaignData->campaigns)
    for (const CharacterUpdateData& ch : c.characters)
      totalCharacter += TextOf(ch.image).empty() ? 0 : 1;
  for (const CampaignData& c : campaignData->campaigns) {
    const std::string folder = characterImagesPath + "/" + TextOf(c.name);
    for (const CharacterUpdateData& ch : c.characters) {
      if (TextOf(ch.image).empty()) continue;
      CreateIfMissing(folder);
      // An empty code ends this campaign's characters altogether, while an unusable code below
      // skips one character and goes on.
      if (TextOf(ch.code).empty()) break;
      std::optional<std::int32_t> code = ParseCategoryNumber(ch.code);
      if (!code || *code < 1) {
        log().Error("Character \"" + TextOf(ch.name) + "\" skipped: its code \"" + TextOf(ch.code) +
                    "\" is not a category number");
        continue;
      }
      // Codes count from 1 and files from 0: code 3 is stored as "2.png". LoadCharacterImages does
      // the same subtraction, so the two have to change together.
      const std::int32_t m = *code - 1;
      log().Error("Downloading Character Images : " + std::to_string(m));
      co_await DownloadImage(device(), *ch.image, std::to_string(m), folder + "/",
                             campaingsFileFolderPath);
      ++characterDownloadedCounter;
      // This stage moves the bar from 0.1 towards 0.3; 5 of 10 characters give 0.2. The divisor
      // cannot be zero, because the character just handled was counted above.
      UpdateDownloadProgress(0.1f + 0.20000002f * static_cast<float>(characterDownloadedCounter) /
                                        static_cast<float>(totalCharacter));
    }
  }
  co_await ps::NextFrame();
}

bool UpdateAPIManager::LoadCharacterImages() {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  QuizLoader* loader = device().Instance<QuizLoader>();
  const std::string selected = device().settings().GetString(kSelectedCampaignPrefs);
  const CampaignData* campaign =
      parser ? FindCampaign(parser->campaignsUpdateDataObj(), selected) : nullptr;
  // True means that nothing was loaded and the loader's old list stays; false at the end means
  // that the list was replaced, even if some pictures were missing.
  if (!campaign || !loader || !ps::CheckPathSegment(selected).empty()) return true;
  const std::string language = device().settings().GetString(kSelectedLanguagePrefs);
  std::vector<CategoryTextureDetail> list;
  for (const CharacterUpdateData& ch : campaign->characters) {
    // Characters are matched to questions by category name; one whose category has no question in
    // this campaign is not listed.
    const bool used =
        std::any_of(campaign->questions.begin(), campaign->questions.end(),
                    [&](const QuestionsUpdateData& q) { return q.category.name == ch.name; });
    if (!used) continue;
    std::optional<std::int32_t> code = ParseCategoryNumber(ch.code);
    // Entries without a number must be dropped here, because the sort below reads the parsed code
    // without testing it.
    if (!code) {
      log().Error("Character \"" + TextOf(ch.name) + "\" skipped: its code \"" + TextOf(ch.code) +
                  "\" is not a number");
      continue;
    }
    CategoryTextureDetail entry;
    entry.categoryCode = ch.code;
    // The name is looked up in the selected language; with no matching translation it keeps its
    // initial value.
    for (const CharacterTranslations& t : ch.translations)
      if (TextOf(t.language) == language) {
        entry.categoryName = t.name;
        break;
      }
    const std::string path =
        characterImagesPath + "/" + selected + "/" + std::to_string(*code - 1) + ".png";
    if (IsFile(path)) {
      // The sprite comes back at once and the worker fills its texture later, so this loop does
      // not wait for decoding.
      entry.categorySprite.value = LoadStoredPicture(device(), path);
    } else {
      // The entry stays, with its name and code and no picture.
      log().Error("Character File Not Found!!! " + TextOf(ch.name) + "\t-> " + path);
    }
    list.push_back(std::move(entry));
  }
  // A stable sort, so characters sharing a code keep their catalogue order.
  std::stable_sort(
      list.begin(), list.end(), [](const CategoryTextureDetail& a, const CategoryTextureDetail& b) {
        return *ParseCategoryNumber(a.categoryCode) < *ParseCategoryNumber(b.categoryCode);
      });
  // The finished list replaces the old one in a single step, before the round display and the
  // loader are told to go on.
  loader->categoryTexturesList = std::move(list);
  log().Error("All Character Images Loaded!!!");
  if (QuizRoundCategories* round = device().Instance<QuizRoundCategories>())
    round->SetProgressCatgryImages();
  loader->ReadLoadedCharactersData();
  return false;
}

ps::Seq UpdateAPIManager::DownloadUIImagesVideos(Catalogue campaignData) {
  if (!campaignData) co_return;
  totalNumOfUIImgVideos = 0;
  imgVideoDownloadCounter = 0;
  for (const CampaignData& c : campaignData->campaigns)
    for (const CampaignTranslations& t : c.translations)
      for (const NullableText* link :
           {&t.logo, &t.backgroundImage, &t.splashScreenImage, &t.tutorBonusGameImage,
            &t.backgroundVideo, &t.serverTutorialVideo, &t.clientTutorialVideo})
        totalNumOfUIImgVideos += TextOf(*link).empty() ? 0 : 1;
  for (const CampaignData& c : campaignData->campaigns) {
    log().Error("Downloading Common Images for : " + TextOf(c.name));
    CreateIfMissing(campaignsCommonMediaFolderPath + "/" + TextOf(c.name));
    for (const CampaignTranslations& t : c.translations) {
      const std::string d =
          campaignsCommonMediaFolderPath + "/" + TextOf(c.name) + "/" + TextOf(t.language);
      CreateIfMissing(d);
      // Runs after a link that was counted above, so the divisor is at least 1. The stage covers
      // 0.8 to 0.98: 4 of 8 links give 0.89.
      auto advance = [this] {
        ++imgVideoDownloadCounter;
        UpdateDownloadProgress(0.8f + 0.18f * static_cast<float>(imgVideoDownloadCounter) /
                                          static_cast<float>(totalNumOfUIImgVideos));
      };
      // The pairs hold pointers, which stay valid over the waits: `campaignData` keeps the
      // catalogue alive and the file names are members.
      for (const auto& [link, fileName] :
           {std::pair{&t.logo, &logoSpriteName}, std::pair{&t.backgroundImage, &bgSpriteName},
            std::pair{&t.splashScreenImage, &splashSpriteName},
            std::pair{&t.tutorBonusGameImage, &tutorialSpriteName}}) {
        if (TextOf(*link).empty()) continue;
        // DownloadImage adds ".png" itself, so the ending is cut off first. The Update...Image
        // methods look for the full name, hence these names need the form "name.png" with a single
        // dot.
        co_await DownloadImage(device(), **link, Stem(*fileName), d + "/", campaingsFileFolderPath);
        advance();
      }
      if (!TextOf(t.backgroundVideo).empty()) {
        co_await DownloadFile(device(), *t.backgroundVideo,
                              d + "/" + Stem(bgVideoBonusGame) + ".mp4", campaingsFileFolderPath,
                              "DownloadVideo error: ");
        advance();
      }
    }
  }
}

// Builds the path from the stored selection, in the layout that DownloadUIImagesVideos writes. An
// empty result means there is no usable path, and the callers' IsFile test turns it away.
std::string UpdateAPIManager::CommonMediaFile(const std::string& name) const {
  const std::string campaign = device().settings().GetString(kSelectedCampaignPrefs);
  const std::string language = device().settings().GetString(kSelectedLanguagePrefs);
  if (!ps::CheckPathSegment(campaign).empty() || !ps::CheckPathSegment(language).empty() ||
      campaignsCommonMediaFolderPath.empty())
    return {};
  return campaignsCommonMediaFolderPath + "/" + campaign + "/" + language + "/" + name;
}

void UpdateAPIManager::UpdateLogoImages() {
  const std::string file = CommonMediaFile(logoSpriteName);
  // Without a stored logo the images keep their present sprite and size, and the log line at the
  // end is not reached.
  if (!IsFile(file)) return;
  auto sprite = LoadStoredPicture(device(), file);
  if (!sprite) return;
  for (const ps::Ref<ps::ui::Image>& image : APILogoImgList) {
    if (!image) continue;
    // One load serves all the images. Each is also resized to the picture's pixel size, unlike the
    // backgrounds below, which keep their layout.
    image->sprite = *sprite;
    if (auto* rt = image->GetComponent<ps::ui::RectTransform>())
      rt->sizeDelta = {static_cast<float>(sprite->rect().width),
                       static_cast<float>(sprite->rect().height)};
  }
  log().Error("*** Logo image updated ***");
}

void UpdateAPIManager::UpdateBackgroundImages() {
  const std::string file = CommonMediaFile(bgSpriteName);
  if (IsFile(file)) {
    if (auto sprite = LoadStoredPicture(device(), file))
      for (const ps::Ref<ps::ui::Image>& image : APIBackgroundImgList)
        if (image) image->sprite = *sprite;
  }
  // Logged whether or not a stored picture was found, so it does not prove that anything changed.
  log().Error("*** Background images upated ***");
}

void UpdateAPIManager::UpdateTutorialGameImage() {
  const std::string file = CommonMediaFile(tutorialSpriteName);
  // The target is tested before loading, so no texture is requested when there is nowhere to show
  // it.
  if (IsFile(file) && tutorGameImageBackground) {
    if (auto sprite = LoadStoredPicture(device(), file)) {
      tutorGameImageBackground->sprite = *sprite;
      if (auto* rt = tutorGameImageBackground->GetComponent<ps::ui::RectTransform>())
        rt->sizeDelta = {static_cast<float>(sprite->rect().width),
                         static_cast<float>(sprite->rect().height)};
    }
  }
  log().Error("*** Tutorial image upated ***");
}

void UpdateAPIManager::UpdateSplashImages() {
  const std::string file = CommonMediaFile(splashSpriteName);
  if (IsFile(file) && splashScreenBackground)
    if (auto sprite = LoadStoredPicture(device(), file)) splashScreenBackground->sprite = *sprite;
  log().Error("*** Splash image upated ***");
}

// ---- Menu ------------------------------------------------------------------------

void UpdateAPIManager::FixedUpdate() {
  auto interactable = [](const ps::Ref<ps::ui::Button>& b) { return b && b->interactable; };
  auto setAll = [this](bool on) {
    for (ps::ui::Selectable* s :
         std::initializer_list<ps::ui::Selectable*>{APIUpdateBtn.get(), closeApiMenuBtn.get(),
                                                    campaignDropDown.get(), languageDropDown.get()})
      if (s) s->interactable = on;
  };
  if (isDownloadingNow) {
    // Locks once per download: after setAll(false) neither button is interactable and later steps
    // fall through. If the update button is hidden at that moment, the update menu is opened first
    // so that the download is shown.
    if (interactable(APIUpdateBtn) || interactable(closeApiMenuBtn)) {
      if (APIUpdateBtn && !APIUpdateBtn->gameObject().activeSelf()) {
        APIUpdateBtn->gameObject().SetActive(true);
        ClickOpenUpdateMenu();
      }
      setAll(false);
    }
  } else if ((APIUpdateBtn && !APIUpdateBtn->interactable) ||
             (closeApiMenuBtn && !closeApiMenuBtn->interactable)) {
    // One disabled button is enough to enable all four controls again. Code that disables the
    // update or close button outside a download will see this undone on the next fixed step.
    setAll(true);
  }
}

ps::Seq UpdateAPIManager::AnimateSubMenu(bool show) {
  for (const ps::Ref<ps::GameObject>& o : apiSettingSubMenuBtnsToMove) {
    if (o)
      if (auto* mover = o->GetComponent<SubMenuButtonMover>()) mover->ShowHideSubMenu(show);
    // Staggers the buttons; the wait also follows empty entries, so a list of five takes half a
    // second.
    co_await ps::WaitSeconds(0.1);
  }
}

void UpdateAPIManager::APISubMenuAnimateBtnClick() {
  // The open and close states alternate with each call, whoever makes it; both ClickOpen methods
  // come through here as well.
  flipflop = !flipflop;
  StartSequence(AnimateSubMenu(flipflop));
  currentApiMenuState = flipflop ? APIMenuState::SubMenu : APIMenuState::None;
}

void UpdateAPIManager::ClickOpenUpdateMenu() {
  APISubMenuAnimateBtnClick();
  // Has to follow the toggle, which sets this state to SubMenu or None itself. The same order
  // holds in ClickOpenContentChangeMenu.
  currentApiMenuState = APIMenuState::Update;
  SetActiveOf(APIUpdateBtn, true);
  SetActiveOf(campaignDropDown, false);
  SetActiveOf(languageDropDown, false);
  SetActive(updateMenuGO, true);
}

void UpdateAPIManager::ClickOpenContentChangeMenu() {
  APISubMenuAnimateBtnClick();
  currentApiMenuState = APIMenuState::ChangeContent;
  SetActiveOf(APIUpdateBtn, false);
  SetActiveOf(campaignDropDown, true);
  Invoke("ShowLanguageDropDownWithDelay", 1.8);
  SetActive(updateMenuGO, true);
  // Fills both lists now, although the language list stays hidden until the delayed call shows it.
  FillDropDownValues();
}

void UpdateAPIManager::ShowLanguageDropDownWithDelay() {
  SetActiveOf(languageDropDown, true);
}

void UpdateAPIManager::HideAPIScreenButton() {
  SetActiveOf(APIUpdateBtn, false);
  SetActiveOf(campaignDropDown, false);
  SetActiveOf(languageDropDown, false);
}

void UpdateAPIManager::CloseBtnClick(ps::GameObject* screen) {
  HideAPIScreenButton();
  if (screen) screen->SetActive(false);
  SetActive(memoryScreenGO, false);
  if (downloadStatusTxt) {
    // Cleared as well as hidden, so an old message does not come back when the text object is next
    // shown.
    downloadStatusTxt->text.clear();
    downloadStatusTxt->gameObject().SetActive(false);
  }
  if (campaignSelectionMsgTxt) {
    campaignSelectionMsgTxt->text.clear();
    campaignSelectionMsgTxt->gameObject().SetActive(false);
  }
  currentApiMenuState = APIMenuState::None;
}

void UpdateAPIManager::RestartApplication() {
  if (ContentLobby* lobby = device().Instance<ContentLobby>()) {
    lobby->ShowHideRegFillDataPopup(false);
    lobby->RestartScene();
  } else {
    log().Error("No lobby link: the restart reloads the scene directly");
    device().ReloadActiveScene();
  }
}

void UpdateAPIManager::QuitApplication() {
  device().Quit();
}

void UpdateAPIManager::FillDropDownValues() {
  // Happens before the test for a catalogue: without one, the language list ends up empty while
  // the campaign list keeps its entries.
  if (languageDropDown) languageDropDown->ClearOptions();
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  if (!parser || parser->campaignsUpdateDataObj().campaigns.empty()) return;
  const CampaignsUpdateData& catalogue = parser->campaignsUpdateDataObj();
  ps::Settings& settings = device().settings();
  const CampaignData* shown = nullptr;
  if (settings.HasKey(kSelectedCampaignPrefs))
    shown = FindCampaign(catalogue, settings.GetString(kSelectedCampaignPrefs));
  // A stored campaign that the catalogue does not have falls back to the first one, and campaignID
  // and the languages below follow that choice.
  if (!shown) shown = &catalogue.campaigns.front();
  campaignID = shown->id;
  const std::vector<std::string> campaigns = CampaignNames(catalogue);
  if (campaignDropDown) {
    // Rebuilt from the catalogue, so that a campaign a download removed is
    // no longer offered.
    campaignDropDown->ClearOptions();
    campaignDropDown->AddOptions(campaigns);
  }
  std::vector<std::string> languages;
  // A language is offered only when the campaign has at least one question in it.
  for (const CampaignTranslations& t : shown->translations)
    if (DoesCampaignTranslationHaveAnyQuestion(*shown, TextOf(t.language)))
      languages.push_back(TextOf(t.language));
  if (languageDropDown) languageDropDown->AddOptions(languages);
  // A default is stored only where no selection exists; an existing one is not overwritten, even
  // if it is not in the list.
  if (settings.GetString(kSelectedCampaignPrefs).empty() && !campaigns.empty()) {
    settings.SetString(kSelectedCampaignPrefs, campaigns.front());
    settings.Save();
  }
  auto position = [](const std::vector<std::string>& options, const std::string& value) {
    auto it = std::find(options.begin(), options.end(), value);
    // A value that is not in the list maps to 0, so the drop-down shows its first entry.
    return it == options.end() ? 0 : static_cast<int>(it - options.begin());
  };
  // Setting the value with notification would run CampaignSelectionChange, which calls this method
  // again.
  if (campaignDropDown)
    campaignDropDown->SetValueWithoutNotify(
        position(campaigns, settings.GetString(kSelectedCampaignPrefs)));
  if (settings.GetString(kSelectedLanguagePrefs).empty() && !languages.empty()) {
    settings.SetString(kSelectedLanguagePrefs, languages.front());
    settings.Save();
  }
  if (languageDropDown)
    languageDropDown->SetValueWithoutNotify(
        position(languages, settings.GetString(kSelectedLanguagePrefs)));
}

// Decides whether the selection differs from the one last remembered and then remembers it. With
// "A" remembered and "B" chosen the notice is armed; choosing "B" again disarms it. With nothing
// remembered yet, any stored selection arms it.
void UpdateAPIManager::ArmNotice(const char* lastKey, const char* key) {
  ps::Settings& settings = device().settings();
  const bool armed = settings.HasKey(lastKey)
                         ? settings.GetString(lastKey) != settings.GetString(key)
                         : settings.HasKey(key);
  if (armed) {
    settings.SetString(lastKey, settings.GetString(key));
    settings.Save();
  }
  needToShowContentUpdMsg = armed;
}

void UpdateAPIManager::CampaignSelectionChange(int option) {
  if (!campaignDropDown || option < 0 ||
      option >= static_cast<int>(campaignDropDown->options.size()))
    return;
  // A copy, because FillDropDownValues clears the options while the name is still needed for the
  // event.
  const std::string name = campaignDropDown->options[static_cast<std::size_t>(option)].text;
  ps::Settings& settings = device().settings();
  settings.SetString(kSelectedCampaignPrefs, name);
  settings.Save();
  if (UpdateDataParser* parser = UpdateDataParser::Instance(device())) parser->CheckCampaignFile();
  // The old language belongs to the previous campaign. Deleting it before the refill makes
  // FillDropDownValues store the new campaign's first language.
  settings.DeleteKey(kSelectedLanguagePrefs);
  FillDropDownValues();
  // Sent after the refill, so listeners that read the settings find the new campaign together with
  // its language.
  ContentEvents::Of(device()).onCampaignChanged.Invoke(name);
  ArmNotice(kLastSelectedCampaignPrefs, kSelectedCampaignPrefs);
}

void UpdateAPIManager::LanguageSelectionChange(int option) {
  if (!languageDropDown || option < 0 ||
      option >= static_cast<int>(languageDropDown->options.size()))
    return;
  // The campaign stays the same, so the lists need no refill here.
  const std::string lang = languageDropDown->options[static_cast<std::size_t>(option)].text;
  ps::Settings& settings = device().settings();
  settings.SetString(kSelectedLanguagePrefs, lang);
  settings.Save();
  if (UpdateDataParser* parser = UpdateDataParser::Instance(device())) parser->CheckCampaignFile();
  ContentEvents::Of(device()).onLangChanged.Invoke(lang);
  ArmNotice(kLastSelectedLanguagePrefs, kSelectedLanguagePrefs);
}

// ---- Status ----------------------------------------------------------------------

void UpdateAPIManager::UpdateDownloadProgress(float value) {
  if (!downProgressImgObj) return;
  if (auto* fill = downProgressImgObj->GetComponent<ps::ui::Image>())
    fill->fillAmount = std::clamp(value, 0.0f, 1.0f);
}

float UpdateAPIManager::downloadProgress() const {
  if (!downProgressImgObj) return 0.0f;
  auto* fill = downProgressImgObj->GetComponent<ps::ui::Image>();
  return fill ? fill->fillAmount : 0.0f;
}

void UpdateAPIManager::SetStatusTextColor(ps::ui::Color colour) {
  if (!downloadStatusTxt) return;
  // Takes only the colour's red, green and blue; the transparency set on the text stays.
  const float alpha = downloadStatusTxt->color.a;
  downloadStatusTxt->color = colour.WithAlpha(alpha);
}

void UpdateAPIManager::SetStatusText(const std::string& text) {
  if (!downloadStatusTxt) return;
  // Messages are shown as plain text, so a "<" in them appears as written.
  downloadStatusTxt->supportRichText = false;
  downloadStatusTxt->text = text;
  downloadStatusTxt->gameObject().SetActive(true);
}

ps::Seq UpdateAPIManager::HideStatusAfter(double seconds) {
  co_await ps::WaitSeconds(seconds);
  if (downloadStatusTxt) downloadStatusTxt->gameObject().SetActive(false);
}

void UpdateAPIManager::ShowProgressMsg(const std::string& text, ps::ui::Color colour,
                                       double seconds) {
  SetStatusTextColor(colour);
  SetStatusText(text);
  // Otherwise the timer of the previous message would hide this one too early: 3 s messages at 0 s
  // and 2 s would both end at 3 s.
  if (statusHide_) StopSequence(statusHide_);
  statusHide_ = StartSequence(HideStatusAfter(seconds));
}

void UpdateAPIManager::SetActiveApiAlertText(bool show) {
  SetActive(apiAlertSignGO, show);
}

void UpdateAPIManager::ShowCampaignDownloadErrorMsg(const std::string& text) {
  if (!campaignErrorMsgTxt) return;
  campaignErrorMsgTxt->supportRichText = false;
  campaignErrorMsgTxt->text = text;
}

void UpdateAPIManager::ShowServerErrorPopup() {
  SetActive(serverErrorMsgPopup, true);
}
void UpdateAPIManager::HideServerErrorPopup() {
  SetActive(serverErrorMsgPopup, false);
}

void UpdateAPIManager::ResetUIOnServerFailure(const std::string& errorText,
                                              ServerErrorOnScreen layout) {
  // Stops the earlier failure run, whose closing step would otherwise clear the status text of the
  // new one.
  if (failure_) StopSequence(failure_);
  failure_ = StartSequence(ServerFailureSequence(errorText, layout));
}

ps::Seq UpdateAPIManager::ServerFailureSequence(std::string errorText, ServerErrorOnScreen layout) {
  SetStatusTextColor(kRed);
  SetStatusText("Server Error.");
  std::string failed;
  std::string again;
  if (UITextHolder* texts = UITextHolder::Instance(device())) {
    failed = texts->GetUITextByIndentifier("updateFailedTxt");
    again = texts->GetUITextByIndentifier("downloadAgainTxt");
  } else {
    log().Error(
        "Something wrong with the UIText of -updateFailedTxt OR -downloadAgainTxt -> no interface "
        "texts");
  }
  if (serverErrorMsgTxt) {
    serverErrorMsgTxt->supportRichText = false;
    // For the error "timeout" the manual layout has three lines: the failure text, "(timeout)" and
    // the request to try again. The other layout leaves out the last. Without interface texts only
    // the part in brackets has content.
    serverErrorMsgTxt->text = layout == ServerErrorOnScreen::ManualUpdate
                                  ? failed + "\n(" + errorText + ")\n" + again
                                  : failed + "\n(" + errorText + ")";
  }
  const bool manual = layout == ServerErrorOnScreen::ManualUpdate;
  // The two layouts offer opposite ways out: a manual update can be closed, the other case offers
  // retry and restart instead.
  SetActive(closeServerErrorPopupBtn, manual);
  SetActive(retryFromServerErrorPopupBtn, !manual);
  SetActive(restartFromServerErrorPopupBtn, !manual);
  ShowServerErrorPopup();
  // Cleared before the wait, so the next FixedUpdate unlocks the menu without the three seconds'
  // delay.
  isDownloadingNow = false;
  ResetDownloadProgress();
  co_await ps::WaitSeconds(3.0);
  // Only the status line ends here; the popup stays until HideServerErrorPopup is called.
  if (downloadStatusTxt) downloadStatusTxt->text.clear();
}

void UpdateAPIManager::DownloadingCompleted(bool success) {
  isDownloadingNow = false;
  ResetDownloadProgress();
  // Cleared first, so with no finished text in the table the last progress message does not
  // remain.
  if (downloadStatusTxt) downloadStatusTxt->text.clear();
  if (UITextHolder* texts = UITextHolder::Instance(device())) {
    const std::string done = texts->GetUITextByIndentifier("downldFinishedTxt");
    if (!done.empty()) SetStatusText(done);
  }
  // Both outcomes lead to the restart screen; `success` just picks its wording.
  ShowRestartScreenToApplyUpdate(success);
  device().settings().SetString(kDownloadStatus, "Successful");
  device().settings().Save();
}

void UpdateAPIManager::ShowRestartScreenToApplyUpdate(bool downloadFinished) {
  if (ContentLobby* lobby = device().Instance<ContentLobby>())
    lobby->ShowHideRegFillDataPopup(false);
  if (UITextHolder* texts = UITextHolder::Instance(device())) {
    const std::string text = texts->GetUITextByIndentifier(
        downloadFinished ? "downloadCompletePopupTxt" : "setDefaultDataPopupTxt");
    // With no text in the table, the wording already in the component stays.
    if (!text.empty() && downldCompleteRestartTxtGO) {
      downldCompleteRestartTxtGO->supportRichText = false;
      downldCompleteRestartTxtGO->text = text;
    }
  }
  SetActive(restartScreen, true);
}

void UpdateAPIManager::ShowExtraDownloadingScreen() {
  // A hide may still be pending from a recent close. If the screen is opened again 1 s after
  // closing, that hide would take it away half a second later.
  CancelInvoke("HideExtraDownloadUpdateView");
  SetActive(extraDownloadScreenGO, true);
}

void UpdateAPIManager::CloseExtraDownloadingScreen() {
  Invoke("HideExtraDownloadUpdateView", 1.5);
}

void UpdateAPIManager::HideExtraDownloadUpdateView() {
  SetActive(extraDownloadScreenGO, false);
}

void UpdateAPIManager::ShowHideCampaignContentLoadedMessage(const std::string& campaignName) {
  // Stopping the old notice also drops its pending hide, so the new sequence has to settle whether
  // the text is visible.
  if (notice_) StopSequence(notice_);
  notice_ = StartSequence(LoadedNotice(campaignName));
}

ps::Seq UpdateAPIManager::LoadedNotice(std::string campaignName) {
  if (!campaignSelectionMsgTxt) co_return;
  // An empty name serves to take the notice down. The object must be hidden here, since the
  // stopped sequence no longer does it.
  if (campaignName.empty() || isDownloadingNow) {
    campaignSelectionMsgTxt->gameObject().SetActive(false);
    co_return;
  }
  // For campaign "North" and language "English" the text starts with "North - English" in
  // quotation marks, followed by the wording from the table if there is one.
  std::string text =
      "\"" + campaignName + " - " + device().settings().GetString(kSelectedLanguagePrefs) + "\" ";
  if (UITextHolder* texts = UITextHolder::Instance(device()))
    text += texts->GetUITextContaining("campaignLoadedTxt");
  campaignSelectionMsgTxt->supportRichText = false;
  campaignSelectionMsgTxt->text = text;
  campaignSelectionMsgTxt->gameObject().SetActive(true);
  co_await ps::WaitSeconds(6.0);
  campaignSelectionMsgTxt->gameObject().SetActive(false);
  campaignSelectionMsgTxt->text.clear();
}

}  // namespace pawnstride
