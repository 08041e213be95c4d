/*
 * Runs the quiz loader on a simulated device against a temporary content store and checks which
 * questions, category pictures and log lines come out. Env builds the device, the loader and two
 * fakes, which register themselves as the device's instances of the interfaces they stand in for.
 * A test first stages files, settings and the fakes' fields, then lets simulated time pass or
 * calls the loader directly, because a load reads whatever is in place when its wait ends. Results
 * are read back from the loader's quiz and category list, the round's copy of the categories, the
 * content client's call counters and the captured log.
 */
#include "quiz/set/quiz_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "quiz/set/default_characters.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

// Stands in for the content client.
class FakeContent : public QuizContentService {
 public:
  // Registered under the interface type, so a look-up of QuizContentService on the device finds
  // this fake.
  void Awake() override { device().SetInstance<QuizContentService>(this); }
  // Takes the registration back, so the device keeps no pointer to a destroyed component.
  void OnDestroy() override { device().ClearInstance<QuizContentService>(this); }

  bool HasParsedCatalogue() const override { return hasCatalogue; }
  int CountQuestionImageLinks() const override { return imageLinks; }
  // The call is counted before the first wait and the file appears only after saveSeconds. A test
  // can therefore see saves == 1 while the writing is still under way, and a reader that did not
  // wait for the end would find no file.
  ps::Seq SaveQuestionsToJsonFile(bool hardUpdate) override {
    ++saves;
    lastHardUpdate = hardUpdate;
    co_await ps::WaitSeconds(saveSeconds);
    if (onSave) onSave();
    // One more frame passes after the write, so the end of the writing and the appearance of the
    // file are separate moments.
    co_await ps::NextFrame();
  }
  void ShowExtraDownloadingScreen() override { ++shows; }
  void CloseExtraDownloadingScreen() override { ++closes; }
  ps::Seq DownloadCharacterImages() override {
    ++downloads;
    co_await ps::NextFrame();
  }
  // The result reads the other way round from what one may expect: false is the normal outcome,
  // and only then does onLoad deliver pictures. True reports that nothing was delivered.
  bool LoadCharacterImages() override {
    ++loads;
    if (!loadResult && onLoad) onLoad();
    return loadResult;
  }

  bool hasCatalogue = true;
  int imageLinks = 0;
  // Short enough that the one-second wait and the writing both fit in the 2.5 seconds of
  // Env::Load.
  double saveSeconds = 0.05;
  std::function<void()> onSave;
  std::function<void()> onLoad;
  bool loadResult = false;
  // Starts as true so that a later check for false passes only if the loader really passed false.
  bool lastHardUpdate = true;
  // Calls are counted when they begin, not when their sequences finish.
  int saves = 0, shows = 0, closes = 0, downloads = 0, loads = 0;
};

// Stands in for the quiz round.
class FakeRound : public QuizRoundCategories {
 public:
  void Awake() override { device().SetInstance<QuizRoundCategories>(this); }
  // The two lists arrive together and belong together: tests expect one order entry for each
  // category.
  void ReplaceCategories(std::vector<Category> list, std::vector<std::int32_t> order) override {
    categoryList = std::move(list);
    shuffledID = std::move(order);
  }
  void SetProgressCatgryImages() override { ++progressUpdates; }

  std::vector<Category> categoryList;
  std::vector<std::int32_t> shuffledID;
  int progressUpdates = 0;
};

// The number goes into both typeIndex and catgryCode, as an integer and as text, so the two agree
// unless a test changes one of them afterwards.
Question MakeQuestion(int id, int number, std::string category, std::string text) {
  Question q;
  q.id = id;
  q.question = std::move(text);
  q.categoryName = std::move(category);
  q.typeIndex = number;
  q.catgryCode = std::to_string(number);
  q.answers = {Answer{"Yes", true, false, std::nullopt}, Answer{"No", false, false, std::nullopt}};
  return q;
}

// The ids 7 to 9 differ from the category numbers 1 to 3, so taking one for the other would show.
// Tests pass another first text to mark where a set came from.
Quiz SmallSet(const std::string& firstText = "Which sea is the saltiest?") {
  Quiz quiz;
  quiz.questionList = {MakeQuestion(7, 1, "Oceans", firstText),
                       MakeQuestion(8, 2, "Stars", "Which star is brightest?"),
                       MakeQuestion(9, 3, "Rivers", "Which river is longest?")};
  return quiz;
}

// The expected size is read from the resource itself, so these tests keep working when built-in
// questions are added or removed.
std::size_t BuiltInSize() {
  auto text = ps::Resources().LoadText("DefaultData/DefaultQuestions");
  return ps::json::Read<Quiz>(text.text).value.questionList.size();
}

// One device with a loader, a round and (optionally) a content client over a
// content store in a fresh temporary folder, campaign "Spring", language "en".
class Env {
 public:
  explicit Env(bool withContent = true) {
    std::string pattern = fs::temp_directory_path().string() + "/ps_quiz_XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself, so after a successful call pattern
    // is the name of the new folder.
    temp_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    root = temp_ + "/PawnstrideUpdateData";
    fs::create_directories(root);
    // These are names only. Apart from the root no folder is made here, because a missing folder
    // is one of the conditions the loader decides on.
    paths.allApiFilePath = root + "/api_json";
    paths.quizJsonFilePath = root + "/Questions";
    paths.questionImagesPath = root + "/QuestionsImgs";
    paths.questionVideosPath = root + "/QuestionsVideos";
    paths.characterImagesPath = root + "/CharactersImgs";

    device.settings().SetString(kSelectedCampaignPrefs, "Spring");
    device.settings().SetString(kSelectedLanguagePrefs, "en");
    round = device.CreateObject("Quiz")->AddComponent<FakeRound>();
    if (withContent) content = device.CreateObject("Content")->AddComponent<FakeContent>();
    loader = device.CreateObject("QuizLoader")->AddComponent<QuizLoader>();
    // Points the loader at the temporary store before a test lets any simulated time pass.
    loader->storePaths = paths;
  }
  ~Env() {
    // The error code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ec;
    if (!temp_.empty()) fs::remove_all(temp_, ec);
  }

  // Follows the campaign and language set in the constructor. A test that changes the campaign
  // setting afterwards still gets the path under Spring/en.
  std::string SetFile() const { return paths.quizJsonFilePath + "/Spring/en/Question.json"; }
  // Creates the parent folders too, so writing a set also brings the questions folder into being.
  static void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary) << text;
  }
  void WriteSet(const Quiz& quiz) const {
    WriteText(SetFile(), ps::json::Write(quiz, ps::json::Indent::Pretty));
  }
  // The file lists no campaigns. Whether the catalogue counts as parsed and how many picture links
  // it has are answered by FakeContent's fields.
  void WriteCatalogue() const { WriteText(paths.allApiFilePath, "{\"campaigns\":[]}"); }

  // A load from its start until well after it has ended.
  void Load() {
    loader->StartReadQuestionData();
    // Fifty steps of 0.05 s: they cover the wait of one second, the fake's short writing time and
    // the frames the picture download takes.
    world.RunFor(2.5, 0.05);
  }
  // Needs a loaded quiz with at least one question that has a text, so tests assert the quiz
  // before calling it.
  const std::string& FirstText() const { return *loader->quiz->questionList.at(0).question; }
  bool Logged(const std::string& fragment) { return world.logOf().Contains(fragment); }

  // Must stay declared before device, which is bound to it: members are initialised in the order
  // of declaration.
  ps::test::World world;
  ps::Device& device = world.device();
  std::string root;
  QuizStorePaths paths;
  FakeRound* round = nullptr;
  // Null when Env was made without a content client, so tests that vary this check it before use.
  FakeContent* content = nullptr;
  QuizLoader* loader = nullptr;

 private:
  // Empty when no folder could be made; the destructor then removes nothing.
  std::string temp_;
};

// Each row describes a store and the set expected from it, and gets its own Env so that no file,
// setting or log line carries over. A row names only what differs from the defaults.
TEST(QuizLoader, ChoosesWhichSetToRead) {
  // Tells whether the fake writer leaves a file behind, which separates a regeneration that works
  // from one that ends with nothing to read.
  enum class Save { Nothing, WriteSet };
  struct Case {
    const char* name;
    // Also creates the questions folder, since the file lies below it.
    bool storedFile = false;
    const char* storedText = nullptr;  // nullptr: a valid small set
    bool catalogue = false;
    // An existing folder without the selected file leads to the built-in set, while a missing
    // folder with a catalogue leads to regeneration.
    bool questionsFolder = false;
    bool picturesFolder = true;
    int imageLinks = 0;
    bool content = true;
    Save save = Save::Nothing;
    const char* campaign = "Spring";
    // Expected.
    const char* firstText = nullptr;  // nullptr: the built-in set
    std::size_t questions = 0;        // 0: not checked
    // Also the expected number of times the download screen is shown and closed.
    int saves = 0;
    const char* logged = "";
  };
  // In the row with wrongly typed fields the list has four entries: 0 has null answers, 1 is
  // sound, 2 has an object for its answers and 3 is a plain string. Only entry 1 remains, hence
  // one question, and the log names entry 2 by its position in the file, not in the result.
  const Case cases[] = {
      {.name = "stored file is read",
       .storedFile = true,
       .catalogue = true,
       .firstText = "Which sea is the saltiest?",
       .logged = "Reading Questions from Persistent Data Path -> en"},
      {.name = "pictures folder gone while the catalogue has picture links: written again first",
       .storedFile = true,
       .catalogue = true,
       .picturesFolder = false,
       .imageLinks = 2,
       .save = Save::WriteSet,
       .firstText = "Rewritten",
       .saves = 1},
      {.name = "pictures folder gone, no picture links: read as it is",
       .storedFile = true,
       .catalogue = true,
       .picturesFolder = false,
       .firstText = "Which sea is the saltiest?"},
      {.name = "nothing stored", .logged = "Reading Questions from Resources Path"},
      {.name = "catalogue and questions folder but no file for the selection",
       .catalogue = true,
       .questionsFolder = true,
       .logged = "Reading Questions from Resources Path"},
      {.name = "questions folder missing: regenerated from the catalogue",
       .catalogue = true,
       .save = Save::WriteSet,
       .firstText = "Rewritten",
       .saves = 1,
       .logged = "Questions Directory Not Found ---- Now Saving Question from apijson.json File"},
      {.name = "regeneration leaves nothing to read",
       .catalogue = true,
       .saves = 1,
       .logged = "No question file for the selected campaign and language after writing them"},
      {.name = "regeneration without a content client",
       .catalogue = true,
       .content = false,
       .logged = "regeneration skipped"},
      {.name = "unparsable file",
       .storedFile = true,
       .storedText = "{\"questionList\": [ {\"id\": 1,",
       .logged = "is not a question set"},
      {.name = "questions with a wrongly typed field are left out, the rest kept",
       .storedFile = true,
       .storedText = R"({"questionList":[{"id":8,"answers":null},)"
                     R"({"id":7,"question":"Kept","catgryCode":"1","answers":[]},)"
                     R"({"id":9,"answers":{"answer":"x"}},"not a question"]})",
       .firstText = "Kept",
       .questions = 1,
       .logged = "questionList[2].answers: expected an array, found object; question left out"},
      {.name = "a list whose every question is wrong is no question set",
       .storedFile = true,
       .storedText = R"({"questionList":[{"id":8,"answers":null}]})",
       .logged = "no question that reads"},
      {.name = "file that is not a question set",
       .storedFile = true,
       .storedText = R"({"questionList":[{"id":1,"quest_sprite":"x.png"}]})",
       .logged = "questionList[0].quest_sprite"},
      {.name = "selected campaign that would leave the store",
       .storedFile = true,
       .campaign = "..",
       .logged = "Selected campaign cannot name a store folder"},
  };
  const std::size_t builtIn = BuiltInSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env(c.content);
    // Replaces the campaign set by Env before the load reads it.
    env.device.settings().SetString(kSelectedCampaignPrefs, c.campaign);
    if (c.storedFile) {
      if (c.storedText) {
        Env::WriteText(env.SetFile(), c.storedText);
      } else {
        env.WriteSet(SmallSet());
      }
      // What ".." would reach: must never be read.
      Env::WriteText(env.paths.quizJsonFilePath + "/../en/Question.json",
                     ps::json::Write(SmallSet("Outside")));
    }
    if (c.catalogue) env.WriteCatalogue();
    if (c.questionsFolder) fs::create_directories(env.paths.quizJsonFilePath);
    if (c.picturesFolder) fs::create_directories(env.paths.questionImagesPath);
    if (env.content) {
      env.content->imageLinks = c.imageLinks;
      // Without this the fake still counts the save but writes no file. The reference to env stays
      // valid because the content client lives inside env's own world.
      if (c.save == Save::WriteSet)
        env.content->onSave = [&env] { env.WriteSet(SmallSet("Rewritten")); };
    }

    env.Load();
    // A quiz is required in every row: failures must end in the built-in set and not in no set.
    ASSERT_TRUE(env.loader->quiz);
    if (c.firstText) {
      EXPECT_EQ(env.FirstText(), c.firstText);
      if (c.questions) {
        EXPECT_EQ(env.loader->quiz->questionList.size(), c.questions);
      }
    } else {
      // The built-in set is recognised by its number of questions.
      EXPECT_EQ(env.loader->quiz->questionList.size(), builtIn);
    }
    EXPECT_TRUE(env.Logged(c.logged)) << c.logged;
    if (env.content) {
      EXPECT_EQ(env.content->saves, c.saves);
      if (c.saves) {
        EXPECT_FALSE(env.content->lastHardUpdate);
      }
      // The screen has to be closed as often as it was shown, also when the regeneration leaves no
      // file, and stay away when nothing is regenerated.
      EXPECT_EQ(env.content->shows, c.saves);
      EXPECT_EQ(env.content->closes, c.saves);
    }
  }
}

TEST(QuizLoader, LogsASetByItsSourceCountAndSizeNeverWhole) {
  Env env;
  Quiz big;
  // 400 texts of 200 characters make at least 80,000 characters, so a log line holding the whole
  // set would go far over the limit of 1024 checked below.
  for (int i = 0; i < 400; ++i)
    big.questionList.push_back(MakeQuestion(i, 1 + i % 3, "Oceans", std::string(200, 'q')));
  env.WriteSet(big);
  env.Load();
  ASSERT_TRUE(env.loader->quiz);
  EXPECT_EQ(env.loader->quiz->questionList.size(), 400u);
  EXPECT_TRUE(env.Logged("Read Questions : {"));
  EXPECT_TRUE(env.Logged(" bytes) (400 questions from " + env.SetFile() + ")"));

  Env refused;
  // An array where an object is expected, padded with 100,000 spaces: the refusal may quote how
  // the text begins but not all of it.
  Env::WriteText(refused.SetFile(), "[\"not\", \"a set\"" + std::string(100000, ' ') + "]");
  refused.Load();
  EXPECT_TRUE(refused.Logged("is not a question set: expected an object; it begins \"[\"not\""));
  for (Env* e : {&env, &refused})
    for (const ps::CaptureSink::Line& line : e->world.logOf().lines())
      EXPECT_LT(line.text.size(), 1024u) << line.text.substr(0, 200);
}

TEST(QuizLoader, LoadWaitsOneSecondAndANewLoadRestartsIt) {
  Env env;
  env.loader->StartReadQuestionData();
  env.world.RunFor(0.5, 0.05);
  EXPECT_FALSE(env.loader->quiz);
  env.loader->StartReadQuestionData();
  // The second start came at 0.5 s, so its own wait runs until 1.5 s.
  env.world.RunFor(0.6, 0.05);  // 1.1 s after the first start: that one was stopped
  EXPECT_FALSE(env.loader->quiz);
  // Now 1.6 s in all, just past the end of the second wait.
  env.world.RunFor(0.5, 0.05);
  ASSERT_TRUE(env.loader->quiz);
  // Extra time for a stopped load to show up late; the count of one below proves that it does not.
  env.world.RunFor(2.0, 0.1);
  EXPECT_EQ(env.world.logOf().Count("Reading Questions from Resources Path"), 1);
}

TEST(QuizLoader, NewLoadWaitsForTheStoppedLoadsRegenerationAndClosesItsScreen) {
  Env env;
  env.WriteCatalogue();
  // With the one-second wait the writing runs from about 1 s to about 3 s, which leaves room to
  // restart the load in the middle.
  env.content->saveSeconds = 2.0;
  env.content->onSave = [&env] { env.WriteSet(SmallSet("Rewritten")); };
  env.loader->StartReadQuestionData();
  env.world.RunFor(1.2, 0.05);
  ASSERT_EQ(env.content->saves, 1);
  ASSERT_EQ(env.content->shows, 1);

  env.loader->StartReadQuestionData();  // stops the load that waits for the writer
  // At 2.7 s the second load's own wait, begun at 1.2 s, is over, but the file is due only at
  // about 3 s. Reading now would miss it, and closing the screen now would be too early.
  env.world.RunFor(1.5, 0.05);          // the new load waits while the writer runs
  EXPECT_EQ(env.content->closes, 0);
  EXPECT_FALSE(env.loader->quiz);
  env.world.RunFor(1.0, 0.05);
  ASSERT_TRUE(env.loader->quiz);
  EXPECT_EQ(env.FirstText(), "Rewritten");
  // The second load uses the result of the writing already begun and starts none of its own, yet
  // it closes the screen that the stopped load had opened.
  EXPECT_EQ(env.content->saves, 1);
  EXPECT_EQ(env.content->closes, 1);
}

// Covers both decisions, whether to download and whether to load, and the fallback to the built-in
// pictures. The counters tell a skipped step from one that ran without a result.
TEST(QuizLoader, ChoosesWhereTheCategoryPicturesComeFrom) {
  struct Case {
    const char* name;
    bool characterFolder = false;
    // Puts a file into the campaign's own folder; a bare pictures folder does not count as stored
    // pictures.
    bool campaignFile = false;
    bool catalogue = false;
    bool content = true;
    // When false, a catalogue file exists but the client cannot download from it. The loader then
    // skips the download and still tries to load.
    bool parsedCatalogue = true;
    bool loadResult = false;  // true: the selected campaign is not in the catalogue
    // Expected.
    int downloads = 0;
    int loads = 0;
    bool builtIn = true;
  };
  const Case cases[] = {
      {.name = "nothing stored"},
      {.name = "catalogue without pictures: download, then load",
       .catalogue = true,
       .downloads = 1,
       .loads = 1,
       .builtIn = false},
      {.name = "catalogue without the selected campaign",
       .catalogue = true,
       .loadResult = true,
       .downloads = 1,
       .loads = 1},
      {.name = "catalogue stored but not parsed: nothing to download",
       .catalogue = true,
       .parsedCatalogue = false,
       .loads = 1,
       .builtIn = false},
      {.name = "stored pictures of the campaign",
       .characterFolder = true,
       .campaignFile = true,
       .catalogue = true,
       .loads = 1,
       .builtIn = false},
      {.name = "empty picture folder without a catalogue", .characterFolder = true},
      {.name = "picture folder without the campaign's folder",
       .characterFolder = true,
       .catalogue = true,
       .downloads = 1,
       .loads = 1,
       .builtIn = false},
      {.name = "no content client", .catalogue = true, .content = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env(c.content);
    // The fallback list takes its pictures from here, so they must be set before the load.
    env.loader->defaultCategoryData = BuildDefaultCategoryPictures(16);
    fs::create_directories(env.paths.quizJsonFilePath);  // the built-in set, no regeneration
    if (c.catalogue) env.WriteCatalogue();
    if (c.characterFolder) fs::create_directories(env.paths.characterImagesPath);
    // The fake never decodes this file, so its presence is enough and its content need not be a
    // picture.
    if (c.campaignFile) Env::WriteText(env.paths.characterImagesPath + "/Spring/0.png", "png");
    if (env.content) {
      env.content->hasCatalogue = c.parsedCatalogue;
      env.content->loadResult = c.loadResult;
      // Does the work of a successful load: fill the loader's list, then let
      // ReadLoadedCharactersData check it and pass it to the round. The single entry named Stored
      // cannot be mistaken for the built-in list.
      env.content->onLoad = [&env] {
        env.loader->categoryTexturesList = {CategoryTextureDetail{"Stored", "1", {}}};
        env.loader->ReadLoadedCharactersData();
      };
    }

    env.Load();
    if (env.content) {
      EXPECT_EQ(env.content->downloads, c.downloads);
      EXPECT_EQ(env.content->loads, c.loads);
    }
    const auto& list = env.loader->categoryTexturesList;
    if (c.builtIn) {
      ASSERT_EQ(list.size(), DefaultCharacters().size());
      EXPECT_TRUE(env.Logged("Character File Doesn't Exists!!! Load Default"));
    } else {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].categoryName, "Stored");
    }
    // Holds for both sources: the round must have as many categories as the loader.
    EXPECT_EQ(env.round->categoryList.size(), list.size());
  }
}

// A character whose stored picture is missing keeps its category entry
// (without a picture), so the categories after it keep their places.
TEST(QuizLoader, ACharacterWithoutItsPictureKeepsItsCategory) {
  Env env;
  // With a catalogue present, a missing questions folder would start a regeneration that has
  // nothing to do with this test.
  fs::create_directories(env.paths.quizJsonFilePath);
  env.WriteCatalogue();
  const std::string folder = env.paths.characterImagesPath + "/Spring";
  fs::create_directories(folder);
  ASSERT_TRUE(ps::SavePngFile(ps::Image(1, 1, ps::kWhite), folder + "/0.png"));
  // The pictures are 1 and 3 pixels wide so that the width tells which file an entry got. No 1.png
  // is written.
  ASSERT_TRUE(ps::SavePngFile(ps::Image(3, 1, ps::kWhite), folder + "/2.png"));
  env.content->onLoad = [&env, folder] {
    auto& list = env.loader->categoryTexturesList;
    list.clear();
    const char* names[] = {"Oceans", "Stars", "Rivers"};
    // Files count from 0 and categories from 1: category 2 looks for 1.png, which is missing, and
    // category 3 for 2.png.
    for (int code = 1; code <= 3; ++code)
      list.push_back(env.loader->CharacterEntry(names[code - 1], std::to_string(code),
                                                names[code - 1],
                                                folder + "/" + std::to_string(code - 1) + ".png"));
    env.loader->ReadLoadedCharactersData();
  };
  env.Load();

  const auto& list = env.loader->categoryTexturesList;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].categoryCode, "2");
  EXPECT_EQ(list[1].categoryName, "Stars");
  EXPECT_FALSE(list[1].categorySprite);
  ASSERT_TRUE(list[2].categorySprite);
  // A width of 3 shows that Rivers got its own 2.png and did not move up into the place of Stars.
  EXPECT_EQ(list[2].categorySprite.value->texture()->width(), 3);
  ASSERT_EQ(env.round->categoryList.size(), 3u);
  EXPECT_EQ(env.round->categoryList[2].textureDetails.categoryCode, "3");
  EXPECT_EQ(env.round->shuffledID.size(), 3u);
  EXPECT_TRUE(env.Logged("Character File Not Found!!! Stars\t-> " + folder + "/1.png"));
}

// With nothing stored, the character table, the default pictures, the loader's list and the
// round's list must agree position by position.
TEST(QuizLoader, FirstStartUsesEveryBuiltInCharacter) {
  Env env;
  env.loader->defaultCategoryData = BuildDefaultCategoryPictures(16);
  env.Load();
  const auto& list = env.loader->categoryTexturesList;
  ASSERT_EQ(list.size(), DefaultCharacters().size());
  ASSERT_EQ(env.round->categoryList.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DefaultCharacter& character = DefaultCharacters()[i];
    EXPECT_EQ(list[i].categoryName, character.name);
    EXPECT_EQ(list[i].categoryCode, std::to_string(character.number));
    EXPECT_EQ(list[i].categorySprite.value, env.loader->defaultCategoryData[i]);
    EXPECT_EQ(env.round->categoryList[i].categoryName, character.name);
    EXPECT_EQ(env.round->categoryList[i].textureDetails.categorySprite.value,
              list[i].categorySprite.value);
    // The order handed over is simply 0, 1, 2 and so on; despite its name the list is not shuffled
    // at this point.
    EXPECT_EQ(env.round->shuffledID[i], static_cast<std::int32_t>(i));
  }
  EXPECT_GE(env.round->progressUpdates, 1);
  // The number is written out here, while the size checks above follow the length of the character
  // table.
  EXPECT_TRUE(env.Logged("Total Category Count : 6"));
}

TEST(QuizLoader, BuiltInPicturesAreAttachedByNumber) {
  Env env;
  env.WriteSet(SmallSet());
  // The texture's name carries the category number. The differing widths only make the pictures
  // distinct.
  auto picture = [](const char* name, int width) {
    return std::make_shared<ps::Sprite>(ps::Texture::Create(ps::Image(width, 1), name));
  };
  auto three = picture("3", 3), one = picture("1", 1), nine = picture("9", 9),
       two = picture("2", 2);
  // Out of order on purpose, with a null entry and a number that no question uses. The null and
  // the 9 drop out and the rest sort to 1, 2, 3. Picture 3 meets the question with typeIndex 3 and
  // so gets the name Rivers.
  env.loader->defaultCategoryData = {three, one, nullptr, nine, two};
  env.Load();

  const auto& list = env.loader->categoryTexturesList;
  ASSERT_EQ(list.size(), 3u);  // "9" matches no question
  const std::shared_ptr<ps::Sprite> expected[] = {one, two, three};
  const char* names[] = {"Oceans", "Stars", "Rivers"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].categoryCode, std::to_string(i + 1));
    // Compares pointers, so the entry must hold the very sprite that was supplied.
    EXPECT_EQ(list[i].categorySprite.value, expected[i]);
    EXPECT_EQ(list[i].categoryName, names[i]);
  }
  EXPECT_TRUE(env.Logged("Matched Default : 3\tRivers\tTypeIndex : 3"));
  // The unmatched 9 is gone before the numbers are checked, so no gap is reported.
  EXPECT_FALSE(env.Logged("Category numbers are not"));
}

TEST(QuizLoader, CategoriesAreSortedByNumberAndCheckedBeforeTheRoundGetsThem) {
  struct Case {
    const char* name;
    std::vector<NullableText> codes;
    std::vector<std::string> expected;
    std::vector<const char*> logged;
  };
  // In the last row entries 1 to 3 have no usable number and entry 4 repeats the 2 of entry 0,
  // which leaves 2 and 1, sorted to 1 and 2. The log counts entries from 0 in the order given. A
  // gap, as in 1, 2, 4, is only logged and all three categories stay.
  const Case cases[] = {
      {"sorted by number", {"3", "1", "2"}, {"1", "2", "3"}, {}},
      {"a gap is logged",
       {"4", "1", "2"},
       {"1", "2", "4"},
       {"Category numbers are not 1 to 3 without gaps (1, 2, 4)"}},
      {"invalid and repeated numbers are left out",
       {"2", std::nullopt, "x", "0", "2", "1"},
       {"1", "2"},
       {"category entry 1 has no valid category number (null); left out",
        "category entry 2 has no valid category number (x)",
        "category entry 3 has no valid category number (0)",
        "category number 2 appears twice; entry 4 left out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    // The name is built from the code, so after sorting it shows whether an entry moved as a whole
    // or only its number did.
    for (const NullableText& code : c.codes)
      env.loader->categoryTexturesList.push_back(
          CategoryTextureDetail{"C" + code.value_or("-"), code, {}});
    // Called directly with no simulated time passing, which is why exactly one progress update is
    // expected below.
    env.loader->ReadLoadedCharactersData();

    const auto& list = env.loader->categoryTexturesList;
    ASSERT_EQ(list.size(), c.expected.size());
    ASSERT_EQ(env.round->categoryList.size(), c.expected.size());
    ASSERT_EQ(env.round->shuffledID.size(), c.expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].categoryCode, c.expected[i]);
      EXPECT_EQ(env.round->categoryList[i].categoryName, "C" + c.expected[i]);
      EXPECT_EQ(env.round->categoryList[i].textureDetails.categoryCode, c.expected[i]);
      EXPECT_EQ(env.round->shuffledID[i], static_cast<std::int32_t>(i));
    }
    for (const char* fragment : c.logged) EXPECT_TRUE(env.Logged(fragment)) << fragment;
    if (c.logged.empty()) {
      EXPECT_FALSE(env.Logged("Category numbers are not"));
    }
    EXPECT_EQ(env.round->progressUpdates, 1);
  }
}

// Numbers and positions are different things here: number 4 stands at position 2. Number 3 falls
// into the gap and 0 is below the range, so both find nothing; positions 3 and -1 lie just outside
// the list on either side.
TEST(QuizLoader, CategoryLookUpsCheckEveryIndex) {
  Env env;
  env.loader->categoryTexturesList = {CategoryTextureDetail{"A", "1", {}},
                                      CategoryTextureDetail{"B", "2", {}},
                                      CategoryTextureDetail{"D", "4", {}}};
  EXPECT_EQ(env.loader->CategoryIndexOfNumber(4), 2u);
  EXPECT_EQ(env.loader->CategoryIndexOfNumber(3), std::nullopt);
  ASSERT_NE(env.loader->CategoryByNumber(4), nullptr);
  EXPECT_EQ(env.loader->CategoryByNumber(4)->categoryName, "D");
  EXPECT_EQ(env.loader->CategoryByNumber(0), nullptr);
  EXPECT_EQ(env.loader->CategoryNumberAt(2), 4);
  EXPECT_EQ(env.loader->CategoryNumberAt(3), std::nullopt);
  EXPECT_EQ(env.loader->CategoryNumberAt(-1), std::nullopt);
}

TEST(QuizLoader, QuestionPicturesComeFromInsideTheStoreOnly) {
  Env env;
  const std::string pictures = env.paths.questionImagesPath + "/Spring/en";
  fs::create_directories(pictures);
  ASSERT_TRUE(ps::SavePngFile(ps::Image(3, 2, ps::kWhite), pictures + "/0.png"));
  // A readable picture, so when it is refused the reason can only be where it lies.
  ASSERT_TRUE(ps::SavePngFile(ps::Image(3, 2, ps::kWhite), env.root + "/elsewhere.png"));
  Env::WriteText(pictures + "/4.png", "not a picture");
  // A link inside the pictures folder to a picture outside it.
  fs::create_symlink(env.root + "/elsewhere.png", pictures + "/5.png");

  Quiz quiz = SmallSet();
  quiz.questionList[0].spritePath = pictures + "/0.png";
  quiz.questionList[1].spritePath = pictures + "/1.png";  // missing
  // The three steps up lead from en through Spring and QuestionsImgs to the root, so this path
  // reaches the existing elsewhere.png although it begins with the pictures folder.
  quiz.questionList[2].spritePath = pictures + "/../../../elsewhere.png";
  Question noCode = MakeQuestion(10, 1, "Oceans", "No code?");
  noCode.catgryCode = "";
  // The same good file as question 0, so only the lack of a category code can keep the picture
  // away.
  noCode.spritePath = pictures + "/0.png";
  Question broken = MakeQuestion(11, 2, "Stars", "Broken?");
  broken.spritePath = pictures + "/4.png";
  Question linked = MakeQuestion(12, 3, "Rivers", "Linked?");
  linked.spritePath = pictures + "/5.png";
  // A store written under a relative data folder keeps relative paths:
  // taken from the working folder, as the data folder was.
  Question relative = MakeQuestion(13, 1, "Oceans", "Relative?");
  relative.spritePath = fs::relative(pictures + "/0.png", fs::current_path()).string();
  quiz.questionList.push_back(noCode);
  quiz.questionList.push_back(broken);
  quiz.questionList.push_back(linked);
  quiz.questionList.push_back(relative);
  env.WriteSet(quiz);
  env.Load();

  const auto& questions = env.loader->quiz->questionList;
  // A picture that cannot be used never costs the question: all seven remain, in the order they
  // were written.
  ASSERT_EQ(questions.size(), 7u);
  EXPECT_TRUE(questions[6].quest_sprite) << *questions[6].spritePath;
  ASSERT_TRUE(questions[0].quest_sprite);
  EXPECT_EQ(questions[0].quest_sprite.value->texture()->width(), 3);
  EXPECT_FALSE(questions[1].quest_sprite);
  EXPECT_FALSE(questions[2].quest_sprite);
  EXPECT_TRUE(env.Logged("is outside the question pictures folder; not read"));
  EXPECT_FALSE(questions[3].quest_sprite);
  EXPECT_TRUE(env.Logged("Cant Read the sprite for this Question : Oceans\t Code : No code?"));
  EXPECT_FALSE(questions[4].quest_sprite);
  EXPECT_TRUE(env.Logged("SetStoredTexToUI_IMG error: "));
  // The link's own path lies inside the folder, so the check has to go by the place the link leads
  // to.
  EXPECT_FALSE(questions[5].quest_sprite);
  EXPECT_TRUE(env.Logged("Question 12 picture path " + pictures +
                         "/5.png is outside the question pictures folder"));
}

TEST(QuizLoader, OneLoaderPerDevice) {
  Env env;
  ps::GameObject* second = env.device.CreateObject("SecondLoader");
  second->AddComponent<QuizLoader>();
  // Gives the device one step to act on the second loader before the result is checked.
  env.world.Step(0.02);
  EXPECT_EQ(env.device.Instance<QuizLoader>(), env.loader);
  // The later loader gives way together with its whole object, and the first one stays registered.
  EXPECT_EQ(env.device.Find("SecondLoader"), nullptr);
}

}  // namespace
}  // namespace pawnstride
