// The sample catalogue as assembled: the shape the game relies on, and the
// variants each differing in the one place they name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "devhost/catalogue.h"
#include "platform/json/json.h"

namespace devhost {
namespace {

namespace fs = std::filesystem;
using ps::json::Json;

// Used here only as text inside links; the tests in this file fetch nothing from it.
constexpr const char* kBase = "http://127.0.0.1:4321";

// Assembled on the first call and then shared by the tests, so a failure to assemble is reported
// in whichever test asks first. Callers get a const reference and can't disturb each other.
const Catalogues& Sample() {
  static const Catalogues catalogues = [] {
    Catalogues c;
    std::string error;
    EXPECT_TRUE(AssembleCatalogues(PAWNSTRIDE_DEVHOST_SAMPLE_DIR, kBase, c, error)) << error;
    return c;
  }();
  return catalogues;
}

// Each call parses again and returns a value of its own. Keep that value in a local for as long as
// a pointer from Campaign into it is in use.
Json Parsed(CatalogueVariant variant) {
  auto parsed = ps::json::Parse(Sample().bodies.at(variant));
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  return parsed.value;
}

// The first campaign of that name, as a pointer into the catalogue passed in, or null if there is
// none. Don't pass a temporary and keep the result.
const Json* Campaign(const Json& catalogue, const std::string& name) {
  for (const Json& c : catalogue["campaigns"])
    if (c["name"] == name) return &c;
  return nullptr;
}

// The filter the game applies: distribution model and game name, exactly.
std::vector<std::string> KeptForApp(const Json& catalogue) {
  std::vector<std::string> kept;
  for (const Json& c : catalogue["campaigns"]) {
    if (c["distributionModel"] != "B2B" || !c.contains("compatibleGames")) continue;
    for (const Json& game : c["compatibleGames"])
      if (game == "QXV-Pawnstride") {
        kept.push_back(c["name"].get<std::string>());
        // Stops at the first match, so a campaign that listed the game twice would still be kept
        // once.
        break;
      }
  }
  return kept;
}

// Languages in the order of the list. Comparing the result with the expected order catches a
// missing, repeated or misplaced translation in one step.
std::vector<std::string> Languages(const Json& list) {
  std::vector<std::string> out;
  for (const Json& t : list) out.push_back(t["language"].get<std::string>());
  return out;
}

// Two campaigns are there to be dropped: Velkarion Home because its model is B2C, Velkarion
// Classic because its game name differs in letter case. "../Velkarion" passes, since the filter
// looks at model and game and not at the campaign's own name.
TEST(SampleCatalogue, KeepsForTheAppOnlyTheCampaignsMeantForIt) {
  const Json catalogue = Parsed(CatalogueVariant::Base);
  EXPECT_EQ(KeptForApp(catalogue), (std::vector<std::string>{"Velkarion", "../Velkarion"}));
  const Json* home = Campaign(catalogue, "Velkarion Home");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ((*home)["distributionModel"], "B2C");
  const Json* classic = Campaign(catalogue, "Velkarion Classic");
  ASSERT_NE(classic, nullptr);
  EXPECT_EQ((*classic)["compatibleGames"], Json::array({"qxv-pawnstride"}));
  // With a dropped campaign in front, a reader that took the first entry without filtering would
  // get the wrong one.
  EXPECT_EQ(catalogue["campaigns"][0]["name"], "Velkarion Home")
      << "a dropped campaign comes first";
}

TEST(SampleCatalogue, AppCampaignHasEveryListInItsLanguageOrder) {
  const Json catalogue = Parsed(CatalogueVariant::Base);
  const Json* found = Campaign(catalogue, "Velkarion");
  ASSERT_NE(found, nullptr);
  const Json& c = *found;
  const std::vector<std::string> order{"en", "ro", "ar"};
  EXPECT_EQ(c["id"], 6);
  EXPECT_EQ(Languages(c["translations"]), order);

  // Six characters coded 1 to 6, named as their category in every language.
  std::map<std::string, const Json*> characters;
  ASSERT_EQ(c["characters"].size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const Json& ch = c["characters"][i];
    // Codes are strings that count from 1, so the entry at index 0 has code "1".
    EXPECT_EQ(ch["code"], std::to_string(i + 1));
    EXPECT_EQ(Languages(ch["translations"]), order);
    // Index 0 is English, as the order checked just above guarantees, so the plain name is the
    // English one.
    EXPECT_EQ(ch["name"], ch["translations"][0]["name"]);
    // Points into catalogue, which outlives the map. The questions below look up their category
    // here.
    characters[ch["code"].get<std::string>()] = &ch;
  }

  for (const char* list : {"textTips", "videoTips", "imageTips", "userInterfaceTexts"}) {
    EXPECT_FALSE(c[list].empty()) << list;
    for (const Json& entry : c[list]) EXPECT_EQ(Languages(entry["translations"]), order) << list;
  }

  std::map<std::string, int> perLanguage;
  std::set<std::int64_t> ids;
  for (const Json& q : c["questions"]) {
    const std::string where = "question " + std::to_string(q["id"].get<std::int64_t>());
    // insert reports false in second when the id is already in the set.
    EXPECT_TRUE(ids.insert(q["id"].get<std::int64_t>()).second) << where << " twice";
    EXPECT_EQ(Languages(q["translations"]), order) << where;
    // A category id is a number and a character code a string: category 3 finds character "3". An
    // id without a character makes at() throw and ends the test.
    const Json& ch = *characters.at(std::to_string(q["category"]["id"].get<int>()));
    EXPECT_EQ(q["category"]["name"], ch["name"]) << where;
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(q["category"]["translations"][k]["name"], ch["translations"][k]["name"]) << where;
    ASSERT_EQ(q["answers"].size(), 4u) << where;
    int correct = 0;
    for (const Json& a : q["answers"]) {
      // true adds 1 and false 0, so the sum is the number of correct answers.
      correct += a["isCorrect"].get<bool>();
      EXPECT_EQ(Languages(a["translations"]), order) << where;
      for (const Json& t : a["translations"]) EXPECT_FALSE(t["answer"].get<std::string>().empty());
    }
    EXPECT_EQ(correct, 1) << where;
    for (const Json& t : q["translations"]) {
      const std::string text = t["text"].get<std::string>();
      const auto open = text.find(" (!* ");
      const auto close = text.find(" *!)");
      // The opening mark is 5 characters long and the closing one 4. In "Q? (!* x *!)" open is 2
      // and close is 8: 8 > 2 + 5 means there is text between the marks, and 8 + 4 = 12, the
      // length, means nothing follows them.
      EXPECT_TRUE(open != std::string::npos && close > open + 5 && close + 4 == text.size())
          << where << " " << t["language"] << ": an explanation at the end";
      ++perLanguage[t["language"].get<std::string>()];
    }
  }
  // A language that never came up counts as 0 here and fails.
  for (const auto& lang : order) EXPECT_GE(perLanguage[lang], 40) << lang;
}

// Every slot of the game's interface-text list has a text in every language
// of the campaign, and the sample names no identifier the game lacks.
TEST(SampleCatalogue, AppCampaignWordsEveryInterfaceTextInEveryLanguage) {
  std::ifstream in(PAWNSTRIDE_UI_TEXT_SLOTS);
  auto slots = ps::json::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(slots.ok()) << slots.error;
  std::set<std::string> wanted;
  for (const Json& id : slots.value["uiTextIdentifiers"]) wanted.insert(id.get<std::string>());
  // With an empty list the comparison at the end would say nothing about the sample.
  ASSERT_FALSE(wanted.empty());

  const Json catalogue = Parsed(CatalogueVariant::Base);
  std::set<std::string> worded;
  for (const Json& entry : (*Campaign(catalogue, "Velkarion"))["userInterfaceTexts"]) {
    const std::string id = entry["identifier"].get<std::string>();
    worded.insert(id);
    EXPECT_EQ(entry["translations"].size(), 3u) << id;
    for (const Json& t : entry["translations"])
      EXPECT_FALSE(t["text"].get<std::string>().empty()) << id << " " << t["language"];
  }
  // Equality works both ways: a slot without a text fails, and so does a text for an identifier
  // outside the list.
  EXPECT_EQ(worded, wanted);
}

TEST(SampleCatalogue, LinksPointAtTheBaseAndNameBuiltMedia) {
  const std::string body = Sample().bodies.at(CatalogueVariant::Base);
  // A placeholder left in the body would be a link that never got its base.
  EXPECT_EQ(body.find("{base}"), std::string::npos);
  const fs::path media = fs::path(PAWNSTRIDE_DEVHOST_SAMPLE_DIR) / "media";
  const std::string prefix = std::string(kBase) + "/media/";
  std::set<std::string> missing;
  // Searches the raw text and not the parsed tree, so a media link is found in whatever field it
  // stands.
  for (auto at = body.find(prefix); at != std::string::npos; at = body.find(prefix, at + 1)) {
    const auto end = body.find('"', at);
    // The name runs from the end of the prefix to the closing quote of the JSON string.
    const std::string name = body.substr(at + prefix.size(), end - at - prefix.size());
    if (!fs::exists(media / name)) missing.insert(name);
  }
  // The message is only evaluated when the check fails, so begin() is never dereferenced on an
  // empty set.
  EXPECT_TRUE(missing.empty()) << *missing.begin();
}

// Assembles a second time and compares the text of every variant with the shared result, not just
// the parsed content.
TEST(SampleCatalogue, AssemblyIsDeterministic) {
  Catalogues again;
  std::string error;
  ASSERT_TRUE(AssembleCatalogues(PAWNSTRIDE_DEVHOST_SAMPLE_DIR, kBase, again, error)) << error;
  EXPECT_EQ(again.bodies, Sample().bodies);
}

TEST(SampleCatalogue, EachVariantDiffersInTheOnePlaceItNames) {
  const Json base = Parsed(CatalogueVariant::Base);
  // Returns a copy of the campaign, so the edit to rest below leaves the parsed catalogues as they
  // were.
  auto app = [](const Json& catalogue) { return *Campaign(catalogue, "Velkarion"); };

  const Json changed = Parsed(CatalogueVariant::QuestionChanged);
  EXPECT_NE(Sample().bodies.at(CatalogueVariant::QuestionChanged),
            Sample().bodies.at(CatalogueVariant::Base));
  // Compares the questions index by index: exactly one may differ, which also rules out a change
  // in their order.
  int differing = 0;
  for (std::size_t i = 0; i < app(base)["questions"].size(); ++i)
    differing += app(base)["questions"][i] != app(changed)["questions"][i];
  EXPECT_EQ(differing, 1);
  Json rest = app(changed);
  // With the base's questions put back, whatever still differed would lie outside the question
  // list.
  rest["questions"] = app(base)["questions"];
  EXPECT_EQ(rest, app(base));

  // Here the change sits in a campaign the app drops: the catalogue as a whole differs, while both
  // campaigns the app keeps are equal to the base's.
  const Json dropped = Parsed(CatalogueVariant::DroppedChanged);
  EXPECT_NE(dropped, base);
  EXPECT_EQ(app(dropped), app(base));
  EXPECT_EQ(*Campaign(dropped, "../Velkarion"), *Campaign(base, "../Velkarion"));
  EXPECT_NE(*Campaign(dropped, "Velkarion Home"), *Campaign(base, "Velkarion Home"));

  const Json none = Parsed(CatalogueVariant::NoneForApp);
  EXPECT_TRUE(KeptForApp(none).empty());
  // The list still has campaigns, so this is a catalogue with nothing for the app and not an empty
  // one.
  EXPECT_FALSE(none["campaigns"].empty());
}

// The question asks for category "1" while the character list is empty. The error has to give the
// file, the list and the index, as in c.json.questions[0].
TEST(SampleCatalogue, BrokenSourceIsReportedWithItsPlace) {
  const fs::path dir = fs::temp_directory_path() / "pawnstride_devhost_broken_sample";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "sample.json") << R"({"campaigns": ["c.json"], "variants": {}})";
  std::ofstream(dir / "c.json")
      << R"({"id": 1, "name": "C", "distributionModel": "B2B", "languages": ["en"],)"
         R"( "translations": {"en": {}}, "characters": [],)"
         R"( "questions": [{"id": 1, "category": "1", "correct": 0, "en": {"text": "Q", "answers": ["a"]}}]})";
  Catalogues out;
  std::string error;
  EXPECT_FALSE(AssembleCatalogues(dir.string(), kBase, out, error));
  EXPECT_NE(error.find("c.json.questions[0]: no character of code 1"), std::string::npos) << error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace devhost
