/*
 * Loads the question set and the category pictures for the selected campaign and language, then
 * hands the resulting categories to the quiz round. A load is one named sequence: it settles
 * `quiz` first, from the stored file or the built-in resource, and then the pictures, which are
 * matched against that set. Writing question files and downloading or loading stored pictures is
 * left to QuizContentService; when it is absent, the built-in data is the fallback. The list in
 * categoryTexturesList is then checked, sorted and published, and its order is the index that the
 * per-category lists share.
 */
#include "quiz/set/quiz_loader.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/image/image.h"
#include "platform/resources/local_files.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/storage/data_folder.h"

namespace pawnstride {

namespace fs = std::filesystem;

namespace {

// The folder relative paths are taken from; empty when it cannot be read
// (a relative path is then refused).
std::string WorkingFolder() {
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  return ec ? std::string() : here.string();
}

// Question sets are text; a stored file beyond this is not one.
constexpr std::size_t kMaxQuestionFileBytes = 64u * 1024u * 1024u;
constexpr std::size_t kMaxPictureBytes = 64u * 1024u * 1024u;

// The error_code overload keeps a path that cannot be examined from throwing; it counts as no
// file. An empty path is also false, so a store path left unset reads as absent.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// Looks at direct entries only, so a folder holding nothing but subfolders counts as empty. A
// missing or unreadable folder sets `ec` and skips the loop, which also gives false.
bool HoldsAFile(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) return true;
  }
  return false;
}

// A read error of one list element after the element's own path: a field
// path ("answers: expected ...") joins with ".", an element index with
// nothing, a bare message with ": ".
std::string JoinedReadError(const std::string& error) {
  // For entry 4, "answers: expected an array" becomes "questionList[4].answers: expected an
  // array", and an error starting with "[" is appended as it is. A field path is recognised by its
  // first space coming directly after the colon; "bad value: x" has an earlier space, so it is
  // joined as a bare message.
  if (error.starts_with('[')) return error;
  const std::size_t colon = error.find(": ");
  const bool path = colon != std::string::npos && error.find(' ') == colon + 1;
  return (path ? "." : ": ") + error;
}

std::string TextOr(const NullableText& text, std::string_view fallback) {
  return text ? *text : std::string(fallback);
}

}  // namespace

QuizLoader::QuizLoader() {
  RegisterSequence(kReadQuestionDataSequence, &QuizLoader::ReadQuestionDataFromJsonFiles);
}

void QuizLoader::Awake() {
  // The first loader to wake keeps the device's instance. A later one destroys its whole game
  // object and returns before SetInstance, so it never replaces the first.
  if (QuizLoader* existing = device().Instance<QuizLoader>(); existing && existing != this) {
    device().Destroy(&gameObject());
    return;
  }
  device().SetInstance<QuizLoader>(this);
}

void QuizLoader::OnDestroy() {
  device().ClearInstance<QuizLoader>(this);
}

void QuizLoader::StartReadQuestionData() {
  // Stopping first keeps two loads from running at once; a repeated call starts again from the
  // initial wait. The stop does not reach a regeneration already running on the content service,
  // which is why QuestionStep waits for that before it does anything else.
  StopSequence(kReadQuestionDataSequence);
  StartSequence(kReadQuestionDataSequence);
}

ps::Seq QuizLoader::ReadQuestionDataFromJsonFiles() {
  co_await ps::WaitSeconds(1.0);
  // Must finish before PictureStep, which reads `quiz` to match the built-in pictures and to
  // attach question pictures.
  co_await QuestionStep();
  co_await PictureStep();
}

std::optional<std::string> QuizLoader::SelectedSegment(const char* key, const char* what) {
  std::string value = device().settings().GetString(key);
  // The setting becomes one folder name in a store path, so a value that CheckPathSegment objects
  // to is refused here. The callers treat nullopt as having no stored data for the selection;
  // `what` only words the log line.
  if (std::string why = ps::CheckPathSegment(value); !why.empty()) {
    log().Error(std::string("Selected ") + what + " cannot name a store folder (" + why + ")");
    return std::nullopt;
  }
  return value;
}

ps::Seq QuizLoader::WaitForRegeneration() {
  ps::Scheduler& scheduler = device().scheduler();
  // An id of 0 means that no regeneration is pending, so the wait ends at once. The id is cleared
  // afterwards so that later calls do not ask about a finished sequence.
  co_await ps::WaitWhile(
      [this, &scheduler] { return regeneration_ != 0 && scheduler.IsRunning(regeneration_); });
  regeneration_ = 0;
}

void QuizLoader::CloseExtraScreen() {
  // screenShownBy_ remembers which service opened the screen, so the same one is asked to close
  // it. With the reference empty this does nothing, so it can be called at any time.
  if (QuizContentService* service = screenShownBy_.get()) service->CloseExtraDownloadingScreen();
  screenShownBy_.reset();
}

ps::Seq QuizLoader::Regenerate() {
  QuizContentService* service = device().Instance<QuizContentService>();
  if (!service) {
    log().Error(
        "No content service to write the question files from the stored catalogue; "
        "regeneration skipped");
    co_return;
  }
  // The screen may already be up, in which case it is not opened a second time.
  if (!screenShownBy_) {
    service->ShowExtraDownloadingScreen();
    screenShownBy_ = ps::Ref<QuizContentService>(service);
  }
  // Started on the service instead of awaited directly, so that stopping this load does not cut
  // off the writing halfway. regeneration_ lets the next load find the sequence and wait for it.
  regeneration_ = service->StartSequence(service->SaveQuestionsToJsonFile(false));
  co_await WaitForRegeneration();
  CloseExtraScreen();
}

ps::Seq QuizLoader::QuestionStep() {
  // A stopped load may have left its regeneration writing the store.
  co_await WaitForRegeneration();
  // Closes a screen left open by a load that was stopped before Regenerate reached its own closing
  // call.
  CloseExtraScreen();

  // Campaign "5" and language "en" give the question folder followed by "/5/en/" and the question
  // file name. If either setting or the file name is refused, `file` stays empty and the built-in
  // set is read in the end.
  const std::optional<std::string> campaign = SelectedSegment(kSelectedCampaignPrefs, "campaign");
  const std::optional<std::string> language = SelectedSegment(kSelectedLanguagePrefs, "language");
  std::optional<std::string> file;
  if (campaign && language) {
    if (std::string why = ps::CheckPathSegment(storePaths.questionFileName); !why.empty()) {
      log().Error("Question file name cannot name a store file (" + why + ")");
    } else if (!storePaths.quizJsonFilePath.empty()) {
      file = storePaths.quizJsonFilePath + "/" + *campaign + "/" + *language + "/" +
             storePaths.questionFileName;
    }
  }

  bool fromStore = false;
  if (file && IsFile(*file)) {
    log().Error("Reading Questions from Persistent Data Path -> " + *language);
    // The question file is there but its pictures folder is not. Files are written again only if
    // the catalogue has picture links; otherwise the missing folder is normal and the stored file
    // is used as it stands.
    if (!IsDirectory(storePaths.questionImagesPath)) {
      QuizContentService* service = device().Instance<QuizContentService>();
      if (service && service->CountQuestionImageLinks() > 0) co_await Regenerate();
    }
    // The file is not looked for again after a regeneration. If it has gone, ReadStoredSet returns
    // null and the built-in set takes over below.
    fromStore = true;
  } else if (!IsFile(storePaths.allApiFilePath) || IsDirectory(storePaths.quizJsonFilePath)) {
    log().Error("Reading Questions from Resources Path");
  } else {
    log().Error("Questions Directory Not Found ---- Now Saving Question from apijson.json File");
    // Reached only with a stored catalogue and no question folder at all. An existing folder that
    // lacks this campaign or language goes to the built-in questions instead. The file is checked
    // again afterwards because the writing may not have produced this selection.
    co_await Regenerate();
    fromStore = file && IsFile(*file);
    if (!fromStore)
      log().Error(
          "No question file for the selected campaign and language after writing them "
          "from the stored catalogue; reading the built-in questions");
  }

  std::shared_ptr<Quiz> loaded = fromStore ? ReadStoredSet(*file) : nullptr;
  // `quiz` is never null after this step: ReadBuiltInSet returns an empty set when even the
  // resource cannot be read.
  quiz = loaded ? std::move(loaded) : ReadBuiltInSet();
}

// Returns null when the text as a whole is unusable: not JSON, not an object, no questionList
// array, or no entry that reads. A single bad entry only shortens the set: with 10 entries and
// number 3 bad, 9 remain and entry 4 moves to position 3, so positions in the set can differ from
// those in the file.
std::shared_ptr<Quiz> QuizLoader::ParseSet(const std::string& text, const std::string& source) {
  auto refuse = [&](const std::string& why) -> std::shared_ptr<Quiz> {
    log().Error("Something wrong happend in ReadQuestionDataFromJsonFiles() -> " + source +
                " is not a question set: " + why + "; it begins \"" + LoggedBody(text) + "\"");
    return nullptr;
  };
  ps::json::Result<ps::json::Json> parsed = ps::json::Parse(text);
  if (!parsed.ok()) return refuse(parsed.error);
  const ps::json::Json& root = parsed.value;
  if (!root.is_object()) return refuse("expected an object");
  const auto list = root.find("questionList");
  if (list == root.end() || !list->is_array()) return refuse("questionList: expected an array");

  // Questions are read one by one: a question written wrongly (a field of
  // the wrong type) is left out rather than costing the whole set.
  auto set = std::make_shared<Quiz>();
  for (std::size_t i = 0; i < list->size(); ++i) {
    Question question;
    std::string error = ps::json::FromJson((*list)[i], question);
    if (!error.empty()) {
      log().Error("Something wrong happend in ReadQuestionDataFromJsonFiles() -> " + source +
                  ": questionList[" + std::to_string(i) + "]" + JoinedReadError(error) +
                  "; question left out");
      continue;
    }
    set->questionList.push_back(std::move(question));
  }
  if (set->questionList.empty()) return refuse("no question that reads");
  log().Error("Read Questions : " + LoggedBody(text) + " (" +
              std::to_string(set->questionList.size()) + " questions from " + source + ")");
  return set;
}

std::shared_ptr<Quiz> QuizLoader::ReadStoredSet(const std::string& path) {
  std::string error;
  auto bytes = ps::ReadFileBytes(path, kMaxQuestionFileBytes, &error);
  if (!bytes) {
    log().Error("Something wrong happend in ReadQuestionDataFromJsonFiles() -> " + error +
                "; reading the built-in questions");
    return nullptr;
  }
  auto set = ParseSet(std::string(bytes->begin(), bytes->end()), path);
  if (!set) log().Error("Reading the built-in questions instead of " + path);
  return set;
}

std::shared_ptr<Quiz> QuizLoader::ReadBuiltInSet() {
  ps::ResourceText resource = resources.LoadText(defaultQuestionsJsonFilePath);
  if (!resource.ok()) {
    log().Error("Something wrong happend in ReadQuestionDataFromJsonFiles() -> " + resource.error +
                "; no questions loaded");
    return std::make_shared<Quiz>();
  }
  auto set = ParseSet(resource.text, "built-in resource \"" + defaultQuestionsJsonFilePath + "\"");
  return set ? set : std::make_shared<Quiz>();
}

// True means that the caller should use the built-in pictures, not that loading succeeded. A
// missing service therefore answers true.
bool QuizLoader::LoadStoredCharacterPictures() {
  QuizContentService* service = device().Instance<QuizContentService>();
  if (!service) {
    log().Error(
        "No content service to load the stored character pictures; using the built-in "
        "pictures");
    return true;
  }
  return service->LoadCharacterImages();
}

ps::Seq QuizLoader::PictureStep() {
  // Read once, before any download. Stored pictures for the campaign are preferred; without them a
  // catalogue leads to a download, and with neither the built-in pictures are used directly. A
  // refused campaign setting counts as having no stored pictures.
  const bool catalogueStored = IsFile(storePaths.allApiFilePath);
  bool download = false;
  if (IsDirectory(storePaths.characterImagesPath)) {
    log().Error(
        "------------- Character Directory Exists !!! Check Directory Files Count -------------");
    const std::optional<std::string> campaign = SelectedSegment(kSelectedCampaignPrefs, "campaign");
    if (campaign && HoldsAFile(storePaths.characterImagesPath + "/" + *campaign)) {
      log().Error(
          "------------- Character Images File Exists!!! So, Loading Downloaded "
          "Characters -------------");
      if (LoadStoredCharacterPictures()) UseDefaultPictures();
      co_return;
    }
    if (!catalogueStored) {
      log().Error(
          "------------- Character Images and AllAPI.json not found So, Loading Default "
          "Question -------------");
    } else {
      log().Error(
          "------------- Character Directory Found but no File Exist!!! ---- Now "
          "Downloading Character Images from apijson.json -------------");
      download = true;
    }
  } else if (catalogueStored) {
    log().Error(
        "------------- CharacterImage Directory Not Found ---- Now Downloading from "
        "apijson.json -------------");
    download = true;
  }

  if (download) {
    if (QuizContentService* service = device().Instance<QuizContentService>();
        service && service->HasParsedCatalogue()) {
      ps::Scheduler& scheduler = device().scheduler();
      const ps::SequenceId id = service->StartSequence(service->DownloadCharacterImages());
      // An id of 0 means that the sequence did not start, so there is nothing to wait for. Loading
      // is tried below even when the download was skipped.
      co_await ps::WaitWhile([&scheduler, id] { return id != 0 && scheduler.IsRunning(id); });
    }
    if (!LoadStoredCharacterPictures()) co_return;
  }
  UseDefaultPictures();
}

void QuizLoader::UseDefaultPictures() {
  categoryTexturesList.clear();
  log().Error("------------- Character File Doesn't Exists!!! Load Default -------------");
  for (const std::shared_ptr<ps::Sprite>& picture : defaultCategoryData) {
    if (!picture) continue;
    const std::string name = picture->texture() ? picture->texture()->name() : std::string();
    const Question* match = nullptr;
    if (quiz) {
      for (const Question& question : quiz->questionList) {
        // The texture name must equal the number's plain decimal text: "3" matches typeIndex 3,
        // "03" does not. The first matching question supplies the category name, and a picture
        // that no question matches gets no category.
        if (std::to_string(question.typeIndex) == name) {
          match = &question;
          break;
        }
      }
    }
    if (!match) continue;
    log().Error("Matched Default : " + name + "\t" + TextOr(match->categoryName, "") +
                "\tTypeIndex : " + std::to_string(match->typeIndex));
    // The number the picture was matched by is the entry's code, whatever
    // text the question's own code holds.
    categoryTexturesList.push_back(CategoryTextureDetail{match->categoryName, name, {picture}});
  }
  ReadLoadedCharactersData();
}

// Brings categoryTexturesList into its final order and publishes it. Codes "3", "x", "1", "3" lose
// "x" and the second "3", and are sorted to 1, 3 at indices 0 and 1. The gap is logged because
// index 1 holds 3 instead of 2, but the entries stay usable.
void QuizLoader::ReadLoadedCharactersData() {
  // Every per-category list is indexed like categoryTexturesList, so an entry
  // that cannot be addressed by number is dropped here rather than leaving
  // the lists of different lengths.
  std::vector<std::pair<std::int32_t, CategoryTextureDetail>> numbered;
  std::set<std::int32_t> seen;
  for (std::size_t i = 0; i < categoryTexturesList.size(); ++i) {
    CategoryTextureDetail& entry = categoryTexturesList[i];
    const std::optional<std::int32_t> number = ParseCategoryNumber(entry.categoryCode);
    if (!number || *number < 1) {
      log().Error("Something wrong happend in ReadLoadedCharactersData() -> category entry " +
                  std::to_string(i) + " has no valid category number (" +
                  TextOr(entry.categoryCode, "null") + "); left out");
      continue;
    }
    if (!seen.insert(*number).second) {
      log().Error("Something wrong happend in ReadLoadedCharactersData() -> category number " +
                  std::to_string(*number) + " appears twice; entry " + std::to_string(i) +
                  " left out");
      continue;
    }
    numbered.emplace_back(*number, std::move(entry));
  }
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  categoryTexturesList.clear();
  std::string numbers;
  bool gap = false;
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    gap = gap || numbered[i].first != static_cast<std::int32_t>(i) + 1;
    numbers += (i ? ", " : "") + std::to_string(numbered[i].first);
    categoryTexturesList.push_back(std::move(numbered[i].second));
  }
  if (gap)
    log().Error("Category numbers are not 1 to " + std::to_string(numbered.size()) +
                " without gaps (" + numbers + "); categories are looked up by number");

  std::vector<Category> categoryList;
  for (const CategoryTextureDetail& entry : categoryTexturesList) {
    Category category;
    category.categoryName = entry.categoryName;
    category.textureDetails = entry;
    categoryList.push_back(std::move(category));
  }
  log().Error("Total Category Count : " + std::to_string(categoryTexturesList.size()));
  std::vector<std::int32_t> shuffledID(categoryTexturesList.size());
  // The draw order starts as plain index order, 0 to n-1; nothing is shuffled here.
  for (std::size_t i = 0; i < shuffledID.size(); ++i) shuffledID[i] = static_cast<std::int32_t>(i);

  QuizRoundCategories* round = device().Instance<QuizRoundCategories>();
  if (round) {
    // The round needs the new categories before SetProgressCatgryImages is called below. Both
    // lists are moved away here and must not be read afterwards.
    round->ReplaceCategories(std::move(categoryList), std::move(shuffledID));
  } else {
    log().Error("No quiz round to take the categories");
  }
  AssignQuestionImages();
  if (round) round->SetProgressCatgryImages();
}

// An entry is returned even when its picture is missing or does not decode; categorySprite is then
// empty and the category itself is kept.
CategoryTextureDetail QuizLoader::CharacterEntry(NullableText categoryName, NullableText code,
                                                 const std::string& characterName,
                                                 const std::string& picturePath) {
  CategoryTextureDetail entry{std::move(categoryName), std::move(code), {}};
  if (IsFile(picturePath)) {
    entry.categorySprite = {LoadPicture(picturePath, log())};
  } else {
    log().Error("Character File Not Found!!! " + characterName + "\t-> " + picturePath);
  }
  return entry;
}

void QuizLoader::AssignQuestionImages() {
  log().Error("Assigning Question Images to respective questions");
  if (!quiz) return;
  for (Question& question : quiz->questionList) {
    if (!question.catgryCode || question.catgryCode->empty()) {
      log().Error("Cant Read the sprite for this Question : " + TextOr(question.categoryName, "") +
                  "\t Code : " + TextOr(question.question, ""));
      continue;
    }
    // Cleared first so that a repeated pass over the same set does not keep an old picture when
    // the path is now empty, missing or refused.
    question.quest_sprite = {};
    if (!question.spritePath || question.spritePath->empty()) continue;
    // Links and ".." are resolved before the folder check, so a link inside
    // the store that points elsewhere is not read. A relative path (a store
    // written under a relative data folder) is taken from the working
    // folder, as the data folder itself is.
    const ps::LocalFileCheck check =
        ps::CheckLocalFile(*question.spritePath, WorkingFolder(), {storePaths.questionImagesPath});
    if (check.refusal == ps::LocalFileCheck::Refusal::Missing) continue;
    if (!check.ok()) {
      log().Error("Question " + std::to_string(question.id) + " picture path " +
                  *question.spritePath + " is outside the question pictures folder; not read");
      continue;
    }
    question.quest_sprite = {LoadPicture(check.path, log())};
  }
}

// Searches by number because numbers may have gaps: with 1 and 3 listed, 3 is at index 1 and 2
// gives nullopt. Subtracting one from the number would be wrong there.
std::optional<std::size_t> QuizLoader::CategoryIndexOfNumber(std::int32_t number) const {
  for (std::size_t i = 0; i < categoryTexturesList.size(); ++i)
    if (ParseCategoryNumber(categoryTexturesList[i].categoryCode) == number) return i;
  return std::nullopt;
}

const CategoryTextureDetail* QuizLoader::CategoryByNumber(std::int32_t number) const {
  // The pointer refers into categoryTexturesList and is valid only until that list is next
  // changed.
  auto index = CategoryIndexOfNumber(number);
  return index ? &categoryTexturesList[*index] : nullptr;
}

std::optional<std::int32_t> QuizLoader::CategoryNumberAt(std::int32_t index) const {
  // The negative test comes first, since the cast would turn -1 into a huge unsigned value.
  if (index < 0 || static_cast<std::size_t>(index) >= categoryTexturesList.size())
    return std::nullopt;
  return ParseCategoryNumber(categoryTexturesList[static_cast<std::size_t>(index)].categoryCode);
}

// Null stands for every failure: a missing file silently, a read or decode error with a log line.
// The texture is named by the file name without its extension, so "7.png" gives "7".
std::shared_ptr<ps::Sprite> QuizLoader::LoadPicture(const std::string& path, ps::Log& log) {
  if (!IsFile(path)) return nullptr;
  std::string error;
  auto bytes = ps::ReadFileBytes(path, kMaxPictureBytes, &error);
  if (!bytes) {
    log.Error("SetStoredTexToUI_IMG error: " + error);
    return nullptr;
  }
  ps::ImageResult decoded = ps::DecodeImage(*bytes);
  if (!decoded.ok()) {
    log.Error("SetStoredTexToUI_IMG error: " + path + ": " + decoded.error);
    return nullptr;
  }
  auto texture = ps::Texture::Create(std::move(*decoded.value), fs::path(path).stem().string());
  return std::make_shared<ps::Sprite>(std::move(texture));
}

}  // namespace pawnstride
