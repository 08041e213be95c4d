// The catalogue's rules without a scene: the filter, the names file, the
// explanation split, the question records of one campaign language, the
// order by category, the interface-text table and the ads list.

#include "content/catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "content/internal_ads.h"
#include "content/media.h"
#include "content/ui_text_holder.h"

namespace pawnstride {
namespace {

// Sets only the name and the two fields that the filter compares; the rest keeps its defaults, so
// tests add translations, questions or tips themselves.
CampaignData Campaign(std::string name, std::string model, std::vector<std::string> games) {
  CampaignData c;
  c.name = std::move(name);
  c.distributionModel = std::move(model);
  c.compatibleGames = std::move(games);
  return c;
}

CampaignTranslations Lang(std::string code) {
  CampaignTranslations t;
  t.language = std::move(code);
  return t;
}

TEST(CatalogueFilter, KeepsOnlyExactModelAndGameAndSafeUniqueNames) {
  ps::Log log;
  CampaignsUpdateData cat;
  // Each refused entry breaks a single rule: the model's case, an empty game list, the game's
  // case, a name that climbs out of its folder, or a name already taken. The first "Kept" passes
  // although its game is second in the list, and it wins over the later entry of the same name.
  cat.campaigns = {
      Campaign("Kept", "B2B", {"Other", "QXV-Pawnstride"}),
      Campaign("LowerModel", "b2b", {"QXV-Pawnstride"}),
      Campaign("NoGames", "B2B", {}),
      Campaign("GameCase", "B2B", {"qxv-pawnstride"}),
      Campaign("../escape", "B2B", {"QXV-Pawnstride"}),
      Campaign("Kept", "B2B", {"QXV-Pawnstride"}),
      Campaign("Second", "B2B", {"QXV-Pawnstride"}),
  };
  // Languages follow the same rules as names: "a/b" and ".." are refused and the second "en" is
  // dropped, which leaves "en" and "ro" in their order.
  cat.campaigns[0].translations = {Lang("en"), Lang("a/b"), Lang("ro"), Lang("en"), Lang("..")};
  FilterCatalogue(cat, "B2B", "QXV-Pawnstride", log);
  ASSERT_EQ(CampaignNames(cat), (std::vector<std::string>{"Kept", "Second"}));
  ASSERT_EQ(cat.campaigns[0].translations.size(), 2u);
  EXPECT_EQ(*cat.campaigns[0].translations[1].language, "ro");

  // A catalogue with no match ends up empty, which is a valid result.
  CampaignsUpdateData none;
  none.campaigns = {Campaign("A", "B2C", {"QXV-Pawnstride"})};
  FilterCatalogue(none, "B2B", "QXV-Pawnstride", log);
  EXPECT_TRUE(none.campaigns.empty());
}

TEST(CatalogueParse, AbsentFieldsDefaultAndWrongTypesRefuseTheWholeDocument) {
  auto ok = ParseCatalogue(R"({"campaigns":[{"id":3,"name":"A"}]})");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_FALSE(ok.value.campaigns[0].adsActive);
  EXPECT_TRUE(ok.value.campaigns[0].questions.empty());
  EXPECT_FALSE(ok.value.campaigns[0].voicesBundleLink.has_value());
  // An explicit null is refused where an absent field would get its default, and one wrong type
  // deep inside refuses the whole document. The last two stand for a cut-off download and an error
  // page sent in place of JSON.
  for (const char* bad :
       {"", "null", "[]", "7", R"({"campaigns":null})", R"({"campaigns":[{"questions":null}]})",
        R"({"campaigns":[{"id":"3"}]})", "{\"campaigns\":[", "<html>Error</html>"})
    EXPECT_FALSE(ParseCatalogue(bad).ok()) << bad;
  // What is stored reads back the same.
  auto again = ParseCatalogue(WriteCatalogue(ok.value));
  ASSERT_TRUE(again.ok());
  // Compares the written texts, which covers every field the writer puts out without naming them
  // one by one.
  EXPECT_EQ(WriteCatalogue(again.value), WriteCatalogue(ok.value));
}

TEST(NamesFile, CompactInCatalogueOrderAndReadBackByName) {
  CampaignsUpdateData cat;
  cat.campaigns = {Campaign("Zeta", "", {}), Campaign("Alpha", "", {})};
  cat.campaigns[0].id = 9;
  cat.campaigns[1].id = 6;
  const std::string file = WriteNamesFile(cat);
  // Zeta stays ahead of Alpha: the file follows the catalogue's order, not the alphabet.
  EXPECT_EQ(file, R"({"Zeta":9,"Alpha":6})");
  EXPECT_EQ(IdInNamesFile(file, "Alpha"), 6);
  // The lookup is case-sensitive. A document that is no object, or an id that is no number, gives
  // nullopt just like an unknown name.
  EXPECT_EQ(IdInNamesFile(file, "alpha"), std::nullopt);
  EXPECT_EQ(IdInNamesFile("[1,2]", "Alpha"), std::nullopt);
  EXPECT_EQ(IdInNamesFile("{\"Alpha\":\"6\"}", "Alpha"), std::nullopt);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct SplitCase {
  const char* name;
  const char* text;
  const char* question;
  const char* explanation;
};

class ExplanationSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(ExplanationSplit, GivesTrimmedQuestionAndExplanation) {
  const SplitCase& c = GetParam();
  // The flag chooses the half to return: false gives the question, true the explanation.
  EXPECT_EQ(DecryptExplanationForQuestionAnswers(c.text, false), c.question);
  EXPECT_EQ(DecryptExplanationForQuestionAnswers(c.text, true), c.explanation);
}

// A split needs a start marker with a complete end marker after it. In "Q (!*!)" the start takes
// positions 2 to 4 and the end would begin at 4, sharing the star, so the text stays whole and the
// explanation is empty. Reversed markers are treated the same way.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExplanationSplit,
    testing::Values(SplitCase{"Plain", "What is red? (!* Apples are *!)", "What is red?",
                              "Apples are"},
                    SplitCase{"TextAfterTheEndIsDropped", "Q (!*E*!) more", "Q", "E"},
                    SplitCase{"MarkersReversed", "Q *!) x (!* E", "Q *!) x (!* E", ""},
                    SplitCase{"OverlappingMarkers", "Q (!*!)", "Q (!*!)", ""}),
    [](const testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

// A campaign in "en" and "ro" with one character per category.
CampaignData TwoLanguageCampaign() {
  CampaignData c = Campaign("Quiz", "B2B", {"QXV-Pawnstride"});
  c.translations = {Lang("en"), Lang("ro")};
  // The codes are deliberately not in order: Cat3 belongs to the first character, so a type index
  // taken from the position instead of the code would be wrong.
  for (const char* code : {"3", "1", "2"}) {
    CharacterUpdateData ch;
    ch.name = std::string("Char") + code;
    ch.code = code;
    ch.translations = {{"en", std::string("Cat") + code, ""},
                       {"ro", std::string("Cat") + code, ""}};
    c.characters.push_back(ch);
  }
  auto question = [&](int id, const char* category, std::vector<QuestionTranslations> t) {
    QuestionsUpdateData q;
    q.id = id;
    q.category.id = id * 10;
    q.category.name = category;
    q.category.translations = {{"en", std::string(category) + "-en"},
                               {"ro", std::string(category) + "-ro"}};
    q.translations = std::move(t);
    AnswerUpdateData right, second, untranslated;
    // Two answers are marked correct, at positions 0 and 1, to show which of them becomes
    // rightAnswer.
    right.isCorrect = true;
    right.translations = {{"en", "yes (!* because *!)"}, {"ro", "da"}};
    second.isCorrect = true;
    // Listed with "ro" first, the reverse of the campaign's order. Asking for "en" at position 0
    // must still give "also yes", so the text is chosen by its code.
    second.translations = {{"ro", "tot da"}, {"en", "also yes"}};
    untranslated.isCorrect = false;
    q.answers = {right, second, untranslated};
    return q;
  };
  // Question 2 has no "en" text, and questions 1 and 3 share a category. The tests below rely on
  // both.
  c.questions = {
      question(1, "Cat3",
               {{"en", "Three? (!* e *!)", "http://x/3.png", ""}, {"ro", "Trei?", "", ""}}),
      question(2, "Cat1", {{"ro", "Doar ro", "", ""}}),
      question(3, "Cat3", {{"en", "Three again", "", ""}, {"ro", "Trei iar", "", ""}}),
      question(4, "Cat2", {{"en", "Two", "", ""}, {"ro", "Doi", "", ""}})};
  return c;
}

TEST(QuestionSet, OneLanguageOfACampaignByPositionAndCode) {
  ps::Log log;
  CampaignsUpdateData cat;
  cat.campaigns = {TwoLanguageCampaign()};
  const CampaignData& c = cat.campaigns[0];
  const CategoriesByCampaign categories = CollectCategories(cat);
  // Cat3 is used by two questions but counts once.
  ASSERT_EQ(categories.at("Quiz").size(), 3u);

  std::vector<Question> en;
  for (const QuestionsUpdateData& qd : c.questions) {
    const std::int32_t type = GetQuestTypeIndex(categories, c, TextOf(qd.category.name), "en", log);
    // An empty result means the question has no text in this language; it is left out and is not
    // an error.
    if (auto q = BuildQuestion(qd, 0, "en", type)) en.push_back(*q);
  }
  // The "ro"-only question is left out of "en".
  ASSERT_EQ(en.size(), 3u);
  // The stored text is "Three? (!* e *!)"; the build step has split off the explanation and
  // trimmed both halves.
  EXPECT_EQ(*en[0].question, "Three?");
  EXPECT_EQ(*en[0].explanation, "e");
  EXPECT_TRUE(en[0].haveQuestionExplanation);
  EXPECT_EQ(*en[0].categoryName, "Cat3-en");
  // The category Cat3 leads to the character with code 3, the first in the campaign's list, so
  // this is the code and not a position.
  EXPECT_EQ(en[0].typeIndex, 3);
  EXPECT_EQ(*en[0].catgryCode, "3");
  // The last correct answer wins; an answer without a translation at the
  // language's position carries only its flag.
  EXPECT_EQ(en[0].rightAnswer, 1);
  EXPECT_EQ(*en[0].answers[0].answer, "yes");
  EXPECT_EQ(*en[0].answers[0].explanation, "because");
  EXPECT_EQ(*en[0].answers[1].answer, "also yes");
  EXPECT_FALSE(en[0].answers[2].answer.has_value());

  std::string failure;
  // Before the sort the ids 1, 3 and 4 have the codes 3, 3 and 2. The order must be stable, or 1
  // and 3 could change places.
  ASSERT_TRUE(OrderByCategoryCode(en, &failure)) << failure;
  EXPECT_EQ(en[0].id, 4);  // code 2
  EXPECT_EQ(en[1].id, 1);  // code 3, in catalogue order
  EXPECT_EQ(en[2].id, 3);

  // "ro" takes category names at position 1; the "ro"-only question is in.
  auto ro = BuildQuestion(c.questions[1], 1, "ro", 1);
  ASSERT_TRUE(ro);
  // This question's only text is at position 0 while "ro" is the campaign's position 1, so the
  // text is found by code. The category name has an entry at both positions.
  EXPECT_EQ(*ro->question, "Doar ro");
  EXPECT_EQ(*ro->categoryName, "Cat1-ro");

  // A category without a matching character is -1, and a list holding a
  // code that is no number stays as it was.
  EXPECT_EQ(GetQuestTypeIndex(categories, c, "Nobody", "en", log), -1);
  std::vector<Question> odd(2);
  odd[0].catgryCode = "2";
  odd[1].catgryCode = "x";
  EXPECT_FALSE(OrderByCategoryCode(odd, &failure));
  EXPECT_EQ(*odd[0].catgryCode, "2");
}

TEST(QuestionSet, LanguagesOfferedOnlyWhenEveryQuestionHasThem) {
  CampaignData c = TwoLanguageCampaign();
  // Question 2 alone, which lacks "en", is enough to withdraw the language for the whole campaign.
  EXPECT_FALSE(DoesCampaignTranslationHaveAnyQuestion(c, "en"));
  EXPECT_TRUE(DoesCampaignTranslationHaveAnyQuestion(c, "ro"));
  c.questions.clear();
  // With no questions nothing is missing, so the language counts as offered.
  EXPECT_TRUE(DoesCampaignTranslationHaveAnyQuestion(c, "en"));
}

TEST(InterfaceTexts, TableCarriesEarlierTextsWhereALanguageHasNone) {
  CampaignData c = Campaign("Quiz", "B2B", {});
  c.translations = {Lang("en"), Lang("ro")};
  UIUpdateData onlyEn;
  onlyEn.identifier = "yourTurnText";
  onlyEn.translations = {{"en", "Your turn"}};
  UIUpdateData bothButNotRo;
  bothButNotRo.identifier = "gameName";
  bothButNotRo.translations = {{"en", "Game"}, {"de", "Spiel"}};
  c.userInterfaceTexts = {onlyEn, bothButNotRo};
  const std::vector<std::string> slots = {"yourTurnText", "gameName", "unknown"};
  // The table needs one entry per slot before it is filled: the text for slots[i] goes to
  // table[i], and a slot whose identifier the campaign lacks stays empty.
  std::vector<NullableText> table(slots.size());
  FillInterfaceTexts(table, slots, c, 0, "en");
  EXPECT_EQ(table[0], "Your turn");
  EXPECT_EQ(table[1], "Game");
  EXPECT_FALSE(table[2].has_value());
  // Works on the same table without clearing it, so "Your turn" from the first call can survive.
  // The second slot is emptied, because its entry at position 1 is "de".
  FillInterfaceTexts(table, slots, c, 1, "ro");
  EXPECT_EQ(table[0], "Your turn");    // no translation at position 1: kept
  EXPECT_FALSE(table[1].has_value());  // a position 1, but no "ro"
}

TEST(AdsList, TextVideoImageOrderWithIdsAndEmptyEntriesDropped) {
  CampaignsUpdateData cat;
  CampaignData c = Campaign("Quiz", "B2B", {});
  c.textTips = {{"t", {{"en", "Tip one"}, {"ro", ""}}}};
  c.videoTips = {{"v", {{"en", ""}, {"ro", "http://x/v.mp4"}}}};
  c.imageTips = {{"i", {{"en", ""}}}};
  cat.campaigns = {Campaign("Other", "B2B", {}), c};
  const AdsDataContainer ads = BuildAdsList(cat);
  // Five translations go in and three ads come out: the empty "ro" text tip and the empty "en"
  // video tip are dropped.
  ASSERT_EQ(ads.adsList.size(), 3u);
  EXPECT_EQ(ads.adsList[0].type, AdType::TEXT_AD);
  EXPECT_EQ(ads.adsList[0].id, "100");
  EXPECT_EQ(ads.adsList[1].type, AdType::VIDEO_AD);
  EXPECT_EQ(ads.adsList[1].id, "101");
  EXPECT_EQ(ads.adsList[2].type, AdType::IMAGE_AD);
  // An image tip without a link stays in the list, unlike an empty text or video tip, so code that
  // reads imgAdLink must expect an empty string.
  EXPECT_EQ(ads.adsList[2].imgAdLink, "");
}

}  // namespace
}  // namespace pawnstride

namespace pawnstride {
namespace {

TEST(StoreRoot, OnlyPathsStrictlyBelowTheRootCount) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folders.
  const fs::path root =
      fs::temp_directory_path() / ("pawnstride_root_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "in");
  // The sibling's path begins with the root's full name, so a plain comparison of string prefixes
  // would accept it.
  fs::create_directories(root.string() + "_sibling");
  // A link below the root that leads out of it: the check has to follow links, not only read the
  // path's text.
  fs::create_directory_symlink(fs::temp_directory_path(), root / "link");
  const std::string r = root.string();
  EXPECT_TRUE(InsideRoot(r + "/in/x.png", r));
  // The path need not exist yet, so a file can be checked before it is written, and a slash at the
  // end of the root makes no difference.
  EXPECT_TRUE(InsideRoot(r + "/new/folder/x.png", r + "/"));
  EXPECT_FALSE(InsideRoot(r, r));
  EXPECT_FALSE(InsideRoot(r + "/", r));
  // One ".." leaves "in" and the other leaves the root, so the path ends up beside it.
  EXPECT_FALSE(InsideRoot(r + "/in/../../x", r));
  EXPECT_FALSE(InsideRoot(r + "_sibling/x", r));
  EXPECT_FALSE(InsideRoot(r + "/link/x", r));
  EXPECT_FALSE(InsideRoot("", r));
  // remove_all deletes the link itself and not the temporary folder it points to. The sibling lies
  // outside the root and needs its own call.
  fs::remove_all(root);
  fs::remove_all(root.string() + "_sibling");
}

}  // namespace
}  // namespace pawnstride
