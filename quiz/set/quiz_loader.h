#pragma once
// QuizLoader: loads the question set of the selected campaign and language
// from the content store (or the built-in set), builds the category list
// with its pictures, attaches each question's picture and hands the
// categories to the quiz round.
//
// One per device: the first QuizLoader to wake becomes the device's instance
// (device().Instance<QuizLoader>()); a later one destroys its own object.
//
// The loader reaches two neighbours through narrow interfaces, each a
// component that registers itself as the device's instance of the interface
// type (device().SetInstance<QuizContentService>(this) and likewise for
// QuizRoundCategories). Either may be missing: the loader logs what it
// skips and carries on with the built-in set and pictures.
//
// Time: the load is a step sequence on the device's loop (logical time).
// Thread: main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/texture.h"
#include "platform/resources/resources.h"
#include "platform/scene/component.h"
#include "platform/scene/sequence.h"
#include "quiz/set/question_set.h"

namespace pawnstride {

// Stored settings holding the selection (written by the settings menu).
inline constexpr const char* kSelectedCampaignPrefs = "SelectedCampaignPrefs";
inline constexpr const char* kSelectedLanguagePrefs = "SelectedLanguagePrefs";
// The name of the load sequence; a new load stops a running one by it.
inline constexpr const char* kReadQuestionDataSequence = "ReadQuestionDataFromJsonFiles";

// The content store paths the loader reads, filled by the content client
// before it starts a load. Empty paths name nothing (nothing exists there).
struct QuizStorePaths {
  std::string allApiFilePath;       // the stored catalogue file
  std::string quizJsonFilePath;     // folder of Questions/<campaign>/<language>/<file>
  std::string questionImagesPath;   // folder of the question pictures
  std::string questionVideosPath;   // folder of the question videos
  std::string characterImagesPath;  // folder of CharactersImgs/<campaign>/
  std::string questionFileName = "Question.json";
};

// What the loader asks of the content client.
class QuizContentService : public ps::Component {
 public:
  // A parsed catalogue is held (the writers below have something to write).
  virtual bool HasParsedCatalogue() const = 0;
  // Question translations with a non-empty picture link, over every campaign
  // of the parsed catalogue; 0 without one.
  virtual int CountQuestionImageLinks() const = 0;
  // Writes the question-set file of every campaign and language of the parsed
  // catalogue (hardUpdate false: fetches only pictures of new folders).
  virtual ps::Seq SaveQuestionsToJsonFile(bool hardUpdate) = 0;
  virtual void ShowExtraDownloadingScreen() = 0;
  virtual void CloseExtraDownloadingScreen() = 0;
  // Fetches the character pictures of the parsed catalogue into the store.
  virtual ps::Seq DownloadCharacterImages() = 0;
  // Fills QuizLoader::categoryTexturesList from the stored pictures of the
  // selected campaign (one entry per character that a question uses, made
  // by QuizLoader::CharacterEntry, so that a character whose picture is
  // missing keeps its entry) and calls QuizLoader::ReadLoadedCharactersData:
  // false.
  // True (and nothing changed) when the selected campaign is not in the
  // catalogue, so that the loader uses its built-in pictures.
  virtual bool LoadCharacterImages() = 0;
};

// What the loader hands to the quiz round.
class QuizRoundCategories : public ps::Component {
 public:
  // The round's category list and its draw order (indices 0 to n - 1), both
  // in the order of QuizLoader::categoryTexturesList.
  virtual void ReplaceCategories(std::vector<Category> categoryList,
                                 std::vector<std::int32_t> shuffledID) = 0;
  // Shows the category pictures in the progress slots.
  virtual void SetProgressCatgryImages() = 0;
};

class QuizLoader : public ps::Component {
 public:
  QuizLoader();

  // Name of the built-in question set resource (same format as a stored file).
  std::string defaultQuestionsJsonFilePath = "DefaultData/DefaultQuestions";
  // Built-in category pictures, set by the scene, each named (its texture's
  // name) by its category number in decimal.
  std::vector<std::shared_ptr<ps::Sprite>> defaultCategoryData;
  // The categories of the current set, sorted by category number; the index
  // of an entry is the category index every per-category list uses.
  std::vector<CategoryTextureDetail> categoryTexturesList;
  // The loaded set: null until the first load has read its questions;
  // replaced whole (never changed in place) by every later load.
  std::shared_ptr<Quiz> quiz;
  // Content store paths, given by the content client.
  QuizStorePaths storePaths;
  // Where the built-in set is read from.
  ps::Resources resources;

  // Starts a load: stops a running one first, then runs
  // ReadQuestionDataFromJsonFiles under its name.
  void StartReadQuestionData();

  // The load: wait 1 s, read the question set, then the category pictures.
  // Falls back to the built-in set when the selection's file is missing (and
  // cannot be regenerated), unreadable, not a question set, or holds no
  // question that reads; a question that does not read (a field of the
  // wrong type) is logged and left out, the others are kept.
  ps::Seq ReadQuestionDataFromJsonFiles();

  // Rebuilds the round's categories from categoryTexturesList: entries
  // without a valid category number (1 or more) and repeated numbers are
  // logged and removed, the rest sorted by number; a gap in the numbers is
  // logged. Then the question pictures are attached.
  void ReadLoadedCharactersData();

  // The category entry of one campaign character: its category name and
  // code, with the picture stored at `picturePath` when that loads. A
  // missing picture is logged ("Character File Not Found!!! ") and the entry
  // is kept without one, so that its category keeps its place in every
  // per-category list and is still asked.
  CategoryTextureDetail CharacterEntry(NullableText categoryName, NullableText code,
                                       const std::string& characterName,
                                       const std::string& picturePath);

  // Loads each question's picture from its spritePath (only files inside
  // the question-pictures folder are read, links and ".." resolved first).
  void AssignQuestionImages();

  // Category look-ups, every index checked against categoryTexturesList.
  std::optional<std::size_t> CategoryIndexOfNumber(std::int32_t number) const;
  const CategoryTextureDetail* CategoryByNumber(std::int32_t number) const;
  std::optional<std::int32_t> CategoryNumberAt(std::int32_t index) const;

  // A picture file (PNG or JPEG) as a sprite of its whole texture; null when
  // the file is missing, or cannot be decoded (logged).
  static std::shared_ptr<ps::Sprite> LoadPicture(const std::string& path, ps::Log& log);

  void Awake() override;
  void OnDestroy() override;

 private:
  ps::Seq QuestionStep();
  ps::Seq PictureStep();
  ps::Seq Regenerate();
  ps::Seq WaitForRegeneration();
  void CloseExtraScreen();
  void UseDefaultPictures();
  bool LoadStoredCharacterPictures();
  std::optional<std::string> SelectedSegment(const char* key, const char* what);
  std::shared_ptr<Quiz> ReadStoredSet(const std::string& path);
  std::shared_ptr<Quiz> ReadBuiltInSet();
  std::shared_ptr<Quiz> ParseSet(const std::string& text, const std::string& source);

  ps::SequenceId regeneration_ = 0;  // the service's writer started by a load
  ps::Ref<QuizContentService> screenShownBy_;
};

}  // namespace pawnstride
