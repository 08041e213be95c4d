// The download pipeline with catalogues a content host may send beside the
// sample: the host's test switch serves each one in place of the sample's
// catalogue (real HTTP on 127.0.0.1, real files, the HTTP client made from
// the configuration as the app makes it).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/content_client.h"
#include "content/update_manager.h"
#include "platform/json/json.h"
#include "tests/content/content_host_test.h"
#include "tests/content/crafted_catalogue.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;
using ps::json::Json;

// Equality with 1, not at least 1, means a second lobby connect would keep this false and let the
// wait run out.
bool ScreenClosed(ContentRig& rig) {
  return rig.lobby->connects == 1 && !rig.scene.updateCanvas->activeSelf();
}

// Every file of the per-language folders, by its path under the store.
std::map<std::string, std::string> LanguageFiles(const fs::path& store) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"Questions", "UIText", "TextTips"}) {
    std::error_code ec;
    // A folder that was never written gives false here and adds nothing; the iterator below would
    // throw on it.
    if (!fs::is_directory(store / folder, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(store / folder))
      if (e.is_regular_file()) files[fs::relative(e.path(), store).string()] = ReadAll(e.path());
  }
  return files;
}

// Filled by the listener of StartAndWait through a reference, so the tests declare it before the
// rig and it outlives the rig.
struct Finished {
  int count = 0;
  bool success = false;
};

class CraftedCatalogue : public ContentHostTest {
 protected:
  Json Sample() const { return ps::json::Parse(host_->host->catalogue()).value; }
  // The host answers the catalogue request with `catalogue` from now on.
  void Serve(const Json& catalogue) { Serve(ps::json::Dump(catalogue)); }
  // The ErrorText fault answers with the text it is given, so a well-formed catalogue passes
  // through it as an ordinary answer. Set it before the app starts, since the start-up check is
  // what asks for the catalogue.
  void Serve(const std::string& body) {
    devhost::Fault fault;
    fault.route = "/api/v1/campaigns";
    fault.mode = devhost::FaultMode::ErrorText;
    fault.text = body;
    host_->host->SetFault(fault);
  }
  // Starts the app and waits for the start-up check to close its screen.
  std::unique_ptr<ContentRig> StartAndWait(Finished& finished,
                                           const ps::config::Config& config = RigConfig()) {
    auto rig = Start(config);
    ContentEvents::Of(rig->device())
        .onUpdateFinished.AddListener([&finished](bool ok, const std::string&) {
          ++finished.count;
          finished.success = ok;
        });
    // EXPECT because ASSERT cannot be used in a function that returns a value; a caller gets its
    // rig even when the wait ran out.
    EXPECT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
    return rig;
  }
};

TEST_F(CraftedCatalogue, DroppedLanguagesLeaveEveryOtherLanguageAsTheCleanCatalogueWritesIt) {
  std::map<std::string, std::string> clean;
  {
    // The first app must be gone before the second starts on the same store, so only the file
    // texts leave this block.
    Finished finished;
    auto rig = StartAndWait(finished);
    ASSERT_TRUE(finished.success);
    clean = LanguageFiles(rig->store);
  }
  ASSERT_FALSE(clean.empty());
  Json catalogue = Sample();
  AddStrayLanguages(CampaignNamed(catalogue, "Velkarion"));
  Serve(catalogue);

  Finished finished;
  auto rig = StartAndWait(finished);
  // The store still holds the first run's files; without a finished second download the comparison
  // below would read those.
  ASSERT_EQ(finished.count, 1);
  EXPECT_TRUE(finished.success);
  EXPECT_TRUE(
      rig->Logged("Translation of campaign \"Velkarion\" dropped: its language cannot "
                  "name a store folder"));
  EXPECT_TRUE(rig->Logged(
      "Translation of campaign \"Velkarion\" dropped: the language \"ro\" is offered twice"));
  EXPECT_TRUE(rig->Logged("dropped with their languages"));
  // The same files, byte for byte: no text, category name or media path of
  // a dropped language in any of them.
  const std::map<std::string, std::string> stored = LanguageFiles(rig->store);
  std::vector<std::string> cleanNames, storedNames;
  for (const auto& [name, text] : clean) cleanNames.push_back(name);
  for (const auto& [name, text] : stored) storedNames.push_back(name);
  // Equal name lists first: after this stored.at cannot throw, and a mismatch prints names, not
  // contents.
  ASSERT_EQ(storedNames, cleanNames);
  for (const auto& [name, text] : clean) {
    const std::string& now = stored.at(name);
    // EXPECT_TRUE on the comparison keeps whole files out of a failure message.
    EXPECT_TRUE(now == text) << name;
    EXPECT_EQ(now.find("LX "), std::string::npos) << name;
    EXPECT_EQ(now.find("RO AGAIN "), std::string::npos) << name;
  }
  // The stored catalogue keeps every list in step.
  auto parsed = ParseCatalogue(ReadAll(rig->store / "api_json"));
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const CampaignData& velkarion = parsed.value.campaigns.at(0);
  ASSERT_EQ(velkarion.translations.size(), 3u);
  // Entry k of a list must have the language of translation k of the campaign. A list may stop
  // early but not run longer: beside en, ro, ar the list en, ro passes, while en, ar fails at k =
  // 1. The ASSERT leaves only the lambda, before an index could go past the end.
  auto inStep = [&](const auto& list, const std::string& what) {
    ASSERT_LE(list.size(), velkarion.translations.size()) << what;
    for (std::size_t k = 0; k < list.size(); ++k)
      EXPECT_EQ(TextOf(list[k].language), TextOf(velkarion.translations[k].language)) << what;
  };
  for (const QuestionsUpdateData& q : velkarion.questions) {
    inStep(q.translations, "question " + std::to_string(q.id));
    inStep(q.category.translations, "category of question " + std::to_string(q.id));
  }
  for (const CharacterUpdateData& c : velkarion.characters) inStep(c.translations, "character");
}

TEST_F(CraftedCatalogue, ANameOrLanguageTooLongForAFolderIsDroppedBeforeAnythingIsStored) {
  Json catalogue = Sample();
  AddLongNames(catalogue);
  Serve(catalogue);

  Finished finished;
  auto rig = StartAndWait(finished);
  ASSERT_EQ(finished.count, 1);
  EXPECT_TRUE(finished.success);
  ps::Settings& settings = rig->device().settings();
  EXPECT_EQ(settings.GetString(kSelectedCampaignPrefs), "Velkarion");
  EXPECT_EQ(settings.GetString(kSelectedLanguagePrefs), "en");
  EXPECT_EQ(settings.GetString(kDownloadStatus), "Successful");
  EXPECT_TRUE(
      rig->Logged("Campaign dropped: its name cannot name a store folder (path segment "
                  "\"VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV\"... of 300 bytes refused"));
  EXPECT_TRUE(
      rig->Logged("Translation of campaign \"Velkarion\" dropped: its language cannot "
                  "name a store folder (path segment \"llllllllllllllllllllllllllllllll\""
                  "... of 300 bytes refused"));
  auto parsed = ParseCatalogue(ReadAll(rig->store / "api_json"));
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(CampaignNames(parsed.value), (std::vector<std::string>{"Velkarion"}));
  std::vector<std::string> languages;
  for (const auto& t : parsed.value.campaigns.at(0).translations)
    languages.push_back(TextOf(t.language));
  EXPECT_EQ(languages, (std::vector<std::string>{"en", "ro", "ar"}));
  // The index is compared as exact text: a dropped campaign may not leave an entry, and the id is
  // the one CampaignID reports next.
  EXPECT_EQ(ReadAll(rig->store / "CampaingsNamesAndIds.json"), R"({"Velkarion":6})");
  EXPECT_EQ(rig->scene.parser->CampaignID(), 6);
  for (const char* lang : {"en", "ro", "ar"})
    EXPECT_TRUE(
        fs::is_regular_file(rig->store / "Questions" / "Velkarion" / lang / "Question.json"))
        << lang;
  // 255 bytes is the usual limit for one file name on Linux file systems. The walk covers the
  // whole data folder, not the store alone.
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    EXPECT_LE(e.path().filename().string().size(), 255u);
}

TEST_F(CraftedCatalogue, OutsideTextNeverStartsALineInTheLogFileOrOnStandardError) {
  Json catalogue = Sample();
  AddForgingTexts(catalogue);
  Serve(catalogue);

  const fs::path file = dir_ / "pawnstride.log";
  // Capturing starts before the rig exists, so standard error output from its construction is
  // checked too.
  testing::internal::CaptureStderr();
  std::string err;
  {
    auto rig = Start();
    rig->device().log().AddSink(std::make_shared<ps::FileSink>(file.string()));
    rig->device().log().AddSink(std::make_shared<ps::StderrSink>());
    // The result is kept and asserted only after the capture has ended; leaving the test between
    // the two would keep standard error captured for the tests that follow.
    const bool closed = rig->RunUntil([&] { return ScreenClosed(*rig); });
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(closed);
    // Without the raw line feed in the capture, the checks below could pass with nothing to
    // escape.
    EXPECT_TRUE(rig->Logged("7\n[I] FORGED line"));  // the text as the game wrote it
  }
  ExpectOnlyLinesOfTheLog(ReadAll(file), "pawnstride.log");
  ExpectOnlyLinesOfTheLog(err, "standard error");
}

// The bodies lie on either side of the cap in force: 1,500,000 bytes against 1,000,000 is refused,
// 20 << 20 = 20,971,520 bytes against 64 MiB = 67,108,864 is taken.
TEST_F(CraftedCatalogue, TheCatalogueIsCappedByTheConfiguredBodyCapAlone) {
  ps::config::Config small = RigConfig();
  ASSERT_TRUE(small.Set("http.maxBodyBytes", "1000000"));
  Serve(CatalogueOfSize(Sample(), 1'500'000));
  {
    Finished finished;
    auto rig = StartAndWait(finished, small);
    EXPECT_TRUE(rig->Logged("Response body exceeds the size limit"));
    // A refused body leaves no stored catalogue, no hash and no campaigns in memory. With no hash
    // the next start downloads instead of taking the store as current.
    EXPECT_FALSE(fs::exists(rig->store / "api_json"));
    EXPECT_FALSE(rig->device().settings().HasKey(kCurApiJsonHashSum));
    EXPECT_TRUE(rig->scene.parser->campaignsUpdateDataObj().campaigns.empty());
  }
  // The default cap (64 MiB) takes a catalogue of 20 MiB.
  Serve(CatalogueOfSize(Sample(), 20u << 20));
  Finished finished;
  auto rig = StartAndWait(finished);
  ASSERT_EQ(finished.count, 1);
  EXPECT_TRUE(finished.success);
  EXPECT_FALSE(rig->Logged("Response body exceeds the size limit"));
  EXPECT_EQ(rig->device().settings().GetString(kSelectedCampaignPrefs), "Velkarion");
  EXPECT_TRUE(fs::is_regular_file(rig->store / "Questions" / "Velkarion" / "ro" / "Question.json"));
}

}  // namespace
}  // namespace pawnstride::test
