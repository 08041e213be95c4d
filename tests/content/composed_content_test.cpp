// The content as the game composes it (GameClient, the boot and the main
// scene, the configuration's HTTP client) against the content host on
// 127.0.0.1 that sends a crafted catalogue through its test switch.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/content_client.h"
#include "content/update_manager.h"
#include "platform/ui/dropdown.h"
#include "quiz/set/question_set.h"
#include "tests/app/composed_game.h"
#include "tests/content/crafted_catalogue.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

void Serve(GameHosts& hosts, const std::string& body) {
  devhost::Fault fault;
  fault.route = "/api/v1/campaigns";
  fault.mode = devhost::FaultMode::ErrorText;
  fault.text = body;
  hosts.content().SetFault(fault);
}

std::vector<std::string> Options(const ps::Ref<ps::ui::Dropdown>& dropdown) {
  std::vector<std::string> texts;
  if (dropdown)
    for (const auto& option : dropdown->options) texts.push_back(option.text);
  return texts;
}

TEST(ComposedContent, ACraftedCatalogueIsStoredInStepWithoutUnsafeNamesAndLogsOneLinePerText) {
  GameHosts hosts("crafted");
  Json sample = ps::json::Parse(hosts.content().catalogue()).value;
  Json catalogue = sample;
  AddStrayLanguages(CampaignNamed(catalogue, "Velkarion"));
  AddLongNames(catalogue);
  AddForgingTexts(catalogue);
  Serve(hosts, ps::json::Dump(catalogue));

  ComposedGame game(hosts, "crafted");
  // The log file, as the executable's main adds it.
  const fs::path file = fs::path(game.dataRoot()) / "pawnstride.log";
  game.device().log().AddSink(std::make_shared<ps::FileSink>(file.string()));
  ASSERT_TRUE(game.ReadyToPlay());
  ps::Settings& settings = game.device().settings();
  EXPECT_EQ(settings.GetString(kSelectedCampaignPrefs), "Velkarion");
  EXPECT_EQ(settings.GetString(kDownloadStatus), "Successful");

  // The "ro" question set is the one the sample's catalogue gives: each
  // question's category name and picture come from position 1 ("ro" in the
  // campaign's language order) of its lists there.
  const Json& velkarion = CampaignNamed(sample, "Velkarion");
  const fs::path store = fs::path(game.dataRoot()) / "PawnstrideUpdateData";
  auto ro =
      ps::json::Read<Quiz>(ReadAll(store / "Questions" / "Velkarion" / "ro" / "Question.json"));
  ASSERT_TRUE(ro.ok()) << ro.error;
  ASSERT_FALSE(ro.value.questionList.empty());
  int pictures = 0;
  for (const Question& q : ro.value.questionList) {
    std::size_t n = 0;
    while (n < velkarion["questions"].size() && velkarion["questions"][n]["id"] != q.id) ++n;
    ASSERT_LT(n, velkarion["questions"].size()) << q.id;
    const Json& source = velkarion["questions"][n];
    EXPECT_EQ(q.categoryName.value_or(""),
              source["category"]["translations"].at(1)["name"].get<std::string>())
        << "question " << q.id;
    std::string expected;
    if (source["translations"].size() > 1 &&
        !source["translations"][1].value("image", "").empty()) {
      ++pictures;
      expected =
          (store / "QuestionsImgs" / "Velkarion" /
           source["translations"][1]["language"].get<std::string>() / (std::to_string(n) + ".png"))
              .string();
    }
    EXPECT_EQ(q.spritePath.value_or(""), expected) << "question " << q.id;
  }
  EXPECT_GT(pictures, 0);

  // The settings menu offers the one campaign and its three languages.
  ASSERT_TRUE(game.OpenSettingsMenu("ChangeContentButton"));
  UpdateAPIManager* manager = UpdateAPIManager::Instance(game.device());
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(game.RunUntil(
      [&] { return manager->languageDropDown->gameObject().activeInHierarchy(); }, 5.0));
  EXPECT_EQ(Options(manager->campaignDropDown), (std::vector<std::string>{"Velkarion"}));
  EXPECT_EQ(Options(manager->languageDropDown), (std::vector<std::string>{"en", "ro", "ar"}));
  game.Screenshot("composed_crafted_catalogue_menu.png");

  ExpectOnlyLinesOfTheLog(ReadAll(file), "pawnstride.log");
}

TEST(ComposedContent, ACatalogueLargerThanTheConfiguredBodyCapIsRefusedAndTheBuiltInSetStays) {
  GameHosts hosts("cap");
  Serve(hosts, CatalogueOfSize(ps::json::Parse(hosts.content().catalogue()).value, 1'500'000));
  ComposedGameOptions options;
  options.config = {"http.maxBodyBytes=1000000"};
  ComposedGame game(hosts, "cap", options);
  ASSERT_TRUE(game.PassSplash());
  ASSERT_TRUE(game.RunUntil([&] { return game.Logged("Response body exceeds the size limit"); }));
  game.RunFor(1.0);
  EXPECT_FALSE(fs::exists(fs::path(game.dataRoot()) / "PawnstrideUpdateData" / "api_json"));
  EXPECT_FALSE(game.device().settings().HasKey(kCurApiJsonHashSum));
  EXPECT_FALSE(game.device().settings().HasKey(kSelectedCampaignPrefs));
}

}  // namespace
}  // namespace pawnstride::test
