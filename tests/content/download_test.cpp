// The download pipeline and the start-up check against the content host on
// 127.0.0.1: real HTTP, real SQLite settings, real files.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/auto_update.h"
#include "content/content_client.h"
#include "content/update_manager.h"
#include "platform/crypto/md5.h"
#include "platform/image/image.h"
#include "platform/scene/object.h"
#include "tests/content/content_host_test.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

// Says nothing of success: failed starts reach this state too, with the lobby connected once and
// the canvas inactive.
bool ScreenClosed(ContentRig& rig) {
  return rig.lobby->connects == 1 && !rig.scene.updateCanvas->activeSelf();
}

// What the end of a download reported, and what was stored by then.
struct Finished {
  int count = 0;
  bool success = false;
  // Read inside the listener, which shows the status was stored before the event went out; a later
  // read could not.
  std::string statusThen;
};

// Call it before running the app. Both arguments are held by reference, so f must live as long as
// a download can finish, and a test that counts anew must reset f rather than use another.
void Track(ContentRig& rig, Finished& f) {
  ContentEvents::Of(rig.device())
      .onUpdateFinished.AddListener([&rig, &f](bool ok, const std::string&) {
        ++f.count;
        f.success = ok;
        f.statusThen = rig.device().settings().GetString(kDownloadStatus);
      });
}

// An absent folder gives an empty list. Names are sorted as text because directory order is
// unspecified, so 10.png would come before 2.png.
std::vector<std::string> Files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using DownloadTest = ContentHostTest;

// Both starts share one store and one settings database; the first rig is destroyed before the
// second opens them.
TEST_F(DownloadTest, FirstStartDownloadsEverythingThenTheSecondOnlyChecks) {
  {
    auto rig = Start();
    Finished finished;
    Track(*rig, finished);
    ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
    EXPECT_EQ(finished.count, 1);
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(finished.statusThen, "Successful");
    ps::Settings& settings = rig->device().settings();
    EXPECT_EQ(settings.GetString(kCurApiJsonHashSum), ps::Md5Hex(host_->host->catalogue()));
    EXPECT_EQ(settings.GetString(kSelectedCampaignPrefs), "Velkarion");
    EXPECT_EQ(settings.GetString(kSelectedLanguagePrefs), "en");

    const fs::path& r = rig->store;
    for (const char* lang : {"en", "ro", "ar"}) {
      EXPECT_TRUE(fs::is_regular_file(r / "Questions" / "Velkarion" / lang / "Question.json"))
          << lang;
      EXPECT_TRUE(fs::is_regular_file(r / "UIText" / "Velkarion" / lang / "UIText.json")) << lang;
      EXPECT_TRUE(fs::is_regular_file(r / "TextTips" / "Velkarion" / lang / "TextTips.json"))
          << lang;
    }
    const std::vector<std::string> characters = Files(r / "CharactersImgs" / "Velkarion");
    EXPECT_EQ(characters,
              (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"}));
    for (const std::string& name : characters) {
      ps::ImageResult picture =
          ps::LoadImageFile((r / "CharactersImgs" / "Velkarion" / name).string());
      EXPECT_TRUE(picture.ok()) << name << ": " << picture.error;
      std::string error;
      auto bytes =
          ps::ReadFileBytes((r / "CharactersImgs" / "Velkarion" / name).string(), 1 << 24, &error);
      ASSERT_TRUE(bytes);
      // A PNG file begins with 0x89 and then the letters PNG, so byte 1 is P; a JPEG file has 0xD8
      // there.
      EXPECT_EQ((*bytes)[1], 'P');  // stored as PNG
    }
    // These texts belong to the app, not to a campaign: the path has no campaign name, and there
    // are five languages against the campaign's three.
    for (const char* lang : {"ar", "bg", "en", "ro", "ru"}) {
      EXPECT_GT(fs::file_size(r / "TermsAndConditions" / (std::string(lang) + ".txt")), 0u) << lang;
      EXPECT_GT(fs::file_size(r / "PrivacyPolicy" / (std::string(lang) + ".txt")), 0u) << lang;
    }
    EXPECT_TRUE(fs::is_regular_file(r / "api_json"));
    EXPECT_TRUE(fs::is_regular_file(r / "CampaingsNamesAndIds.json"));
    EXPECT_EQ(rig->scene.parser->CampaignID(), 6);
    EXPECT_FALSE(rig->Logged(kCredential));
    // Sets and texts are logged by what they are, never whole.
    EXPECT_TRUE(rig->Logged("All Questions saved for: ro\n"));
    EXPECT_TRUE(rig->Logged(" (42 questions of Velkarion)"));
    // The bound on each line catches a set or text logged whole; a failure prints only its first
    // 200 bytes.
    for (const ps::CaptureSink::Line& line : rig->logs().lines())
      EXPECT_LT(line.text.size(), 1024u) << line.text.substr(0, 200);
  }
  {
    auto rig = Start();
    Finished finished;
    Track(*rig, finished);
    ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
    // Three more seconds let a late second check or download show itself before the counts are
    // read.
    rig->RunFor(3.0);
    EXPECT_EQ(rig->scene.autoUpdate->checks(), 1);
    EXPECT_EQ(finished.count, 0) << "no download";
    EXPECT_EQ(rig->lobby->connects, 1);
    EXPECT_FALSE(rig->Logged("Saving Current Campaign Data"));
    EXPECT_EQ(rig->scene.parser->CampaignID(), 6);
    EXPECT_FALSE(rig->scene.parser->needToCheckAPIData());
    // What the session report reads of the content.
    ReportContentSource* report = ReportContentSourceOf(rig->device());
    // The cast yields the parser's ReportContentSource base, the same pointer type the lookup
    // returns. Its answers cannot come from a download here, as this start made none.
    ASSERT_EQ(report, static_cast<ReportContentSource*>(rig->scene.parser));
    EXPECT_EQ(report->CampaignNames(), (std::vector<std::string>{"Velkarion"}));
    EXPECT_EQ(report->GetCampaignIDByName("Velkarion"), 6);
    EXPECT_EQ(report->GameNameText(), "Pawnstride");
  }
}

// The store after a complete download of the sample.
void ExpectCompleteStore(const fs::path& r) {
  // EXPECT throughout, so one call reports every part it finds missing. It looks for files, not
  // their contents, and leaves some folders, such as UIText, out.
  for (const char* lang : {"en", "ro", "ar"})
    EXPECT_TRUE(fs::is_regular_file(r / "Questions" / "Velkarion" / lang / "Question.json"))
        << lang;
  EXPECT_EQ(Files(r / "CharactersImgs" / "Velkarion").size(), 6u);
  for (const char* lang : {"ar", "bg", "en", "ro", "ru"})
    EXPECT_TRUE(fs::is_regular_file(r / "PrivacyPolicy" / (std::string(lang) + ".txt"))) << lang;
  EXPECT_TRUE(fs::is_regular_file(r / "api_json"));
}

// The store fills once, then each start meets another body. The first two variants must be
// downloaded whole; the last has no campaign for this app and must leave the files of the one
// before.
TEST_F(DownloadTest, EachChangedCatalogueDownloadsAgainAndNothingForThisAppKeepsTheStore) {
  {
    auto rig = Start();
    ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
  }
  for (devhost::CatalogueVariant variant :
       {devhost::CatalogueVariant::QuestionChanged, devhost::CatalogueVariant::DroppedChanged}) {
    SCOPED_TRACE(devhost::VariantName(variant));
    host_->host->SelectCatalogue(variant);
    auto rig = Start();
    Finished finished;
    Track(*rig, finished);
    ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
    EXPECT_EQ(finished.count, 1);
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(rig->device().settings().GetString(kCurApiJsonHashSum),
              ps::Md5Hex(host_->host->catalogue(variant)));
    ExpectCompleteStore(rig->store);
  }
  // The hash of the last catalogue accepted, worked out before the switch, is what must survive
  // the refused one.
  const std::string hash =
      ps::Md5Hex(host_->host->catalogue(devhost::CatalogueVariant::DroppedChanged));
  host_->host->SelectCatalogue(devhost::CatalogueVariant::NoneForApp);
  auto rig = Start();
  Finished finished;
  Track(*rig, finished);
  ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
  EXPECT_EQ(finished.count, 1);
  EXPECT_FALSE(finished.success);
  EXPECT_EQ(rig->scene.manager->downloadStatusTxt->text, "No Campaigns Available!!!");
  EXPECT_EQ(rig->scene.manager->campaignErrorMsgTxt->text, "No Campaigns Available!!!");
  EXPECT_TRUE(rig->scene.parser->needToCheckAPIData());
  ps::Settings& settings = rig->device().settings();
  // Status and hash still describe the stored download, while the campaign selection is gone.
  EXPECT_EQ(settings.GetString(kDownloadStatus), "Successful");
  EXPECT_EQ(settings.GetString(kCurApiJsonHashSum), hash) << "no hash stored for it";
  EXPECT_FALSE(settings.HasKey(kSelectedCampaignPrefs));
  ExpectCompleteStore(rig->store);
  rig->RunFor(4.5);
  EXPECT_FALSE(rig->scene.manager->downloadStatusTxt->gameObject().activeSelf());
}

TEST_F(DownloadTest, DroppedAndUnsafeCampaignsLeaveNothingOutsideTheStore) {
  auto rig = Start();
  ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
  EXPECT_EQ(UpdateDataParser::GetCampaignNames(rig->scene.parser->campaignsUpdateDataObj()),
            (std::vector<std::string>{"Velkarion"}));
  EXPECT_TRUE(rig->Logged("Campaign dropped: its name cannot name a store folder"));
  // Every file of the data folder is the settings database or lies in the
  // store root (the ad cache is empty until an ad is loaded).
  const fs::path store = fs::weakly_canonical(rig->store);
  int inStore = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    // rfind with position 0 tests for a prefix, so SQLite's side files such as settings.db-wal
    // pass too, but only directly in the data folder.
    if (name.rfind("settings.db", 0) == 0 && e.path().parent_path() == dir_) continue;
    const std::string path = fs::weakly_canonical(e.path()).string();
    // The added slash keeps a sibling out: with a store at /a/store, /a/store2/x has the prefix
    // /a/store but not /a/store/.
    EXPECT_EQ(path.rfind(store.string() + "/", 0), 0u) << path;
    EXPECT_EQ(path.find("Home"), std::string::npos) << path;
    EXPECT_EQ(path.find("Classic"), std::string::npos) << path;
    ++inStore;
  }
  // Keeps the loop from passing on an empty store. The first test alone names 27 files: 9 language
  // files, 6 pictures, 10 legal texts and 2 at the root.
  EXPECT_GT(inStore, 20);
  // The walk above stays inside the data folder, so the level above it is looked at separately.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "Velkarion"));
  EXPECT_FALSE(fs::exists(rig->store.parent_path() / "Velkarion"));
}

struct FaultCase {
  const char* name;
  devhost::Fault fault;
  bool refused = false;  // no host at all
};

class StartFailure : public DownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StartFailure, ClosesTheScreenWithRetryAndLetsTheLobbyConnect) {
  const FaultCase& c = GetParam();
  std::string base = host_->host->base();
  if (c.refused) {
    // Port 1 on the loopback address normally has no listener, so the connection is refused at
    // once.
    base = "http://127.0.0.1:1";
  } else {
    host_->host->SetFault(c.fault);
  }
  // Built directly rather than through Start, as the base may differ from the host's. The fault is
  // already set, because the start-up check is the request it has to hit.
  ContentRig rig(dir_, base);
  ASSERT_TRUE(rig.RunUntil([&] { return ScreenClosed(rig); }));
  UpdateAPIManager& m = *rig.scene.manager;
  // At start-up the popup offers retry and restart but no close; a failure from the menu, tested
  // below, offers close and no retry.
  EXPECT_TRUE(m.serverErrorMsgPopup->activeSelf());
  EXPECT_TRUE(m.retryFromServerErrorPopupBtn->activeSelf());
  EXPECT_TRUE(m.restartFromServerErrorPopupBtn->activeSelf());
  EXPECT_FALSE(m.closeServerErrorPopupBtn->activeSelf());
  EXPECT_FALSE(rig.device().settings().HasKey(kCurApiJsonHashSum));
  EXPECT_FALSE(fs::exists(rig.store / "api_json"));
  // The retry asks again; with the host answering it downloads.
  if (!c.refused) {
    host_->host->ClearFaults();
    Finished finished;
    Track(rig, finished);
    rig.scene.autoUpdate->RecallAutoUpdate();
    // Waits for the event, because ScreenClosed may still hold from the failed attempt.
    ASSERT_TRUE(rig.RunUntil([&] { return finished.count == 1; }));
    EXPECT_TRUE(finished.success);
    EXPECT_FALSE(m.serverErrorMsgPopup->activeSelf());
  }
  EXPECT_EQ(rig.lobby->connects, 1);
}

devhost::Fault CatalogueFault(devhost::FaultMode mode, int status = 500) {
  devhost::Fault f;
  f.route = "/api/v1/campaigns";
  f.mode = mode;
  f.status = status;
  return f;
}

// The last argument names each case from its name field; gtest requires these to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartFailure,
    ::testing::Values(
        FaultCase{"InternalServerError", CatalogueFault(devhost::FaultMode::Status, 500)},
        FaultCase{"NotFound", CatalogueFault(devhost::FaultMode::Status, 404)},
        FaultCase{"DroppedConnection", CatalogueFault(devhost::FaultMode::Drop)},
        FaultCase{"BodyThatIsNoCatalogue", CatalogueFault(devhost::FaultMode::ErrorText)},
        FaultCase{"Refused", {}, true}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

TEST_F(DownloadTest, AFailureInTheMenuShowsAsAFailureAndKeepsTheStore) {
  auto rig = Start();
  ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
  const std::string before = rig->device().settings().GetString(kCurApiJsonHashSum);
  Finished finished;
  Track(*rig, finished);
  for (devhost::FaultMode mode : {devhost::FaultMode::Status, devhost::FaultMode::ErrorText}) {
    host_->host->SetFault(CatalogueFault(mode));
    // Reset in place: the listener keeps a reference to this very object.
    finished = Finished{};
    UpdateAPIManager& m = *rig->scene.manager;
    m.HideServerErrorPopup();
    ASSERT_TRUE(rig->scene.parser->DownloadCampainsUpdData());
    EXPECT_TRUE(m.isDownloadingNow);
    ASSERT_TRUE(rig->RunUntil([&] { return finished.count == 1; }, 600));
    EXPECT_FALSE(finished.success);
    EXPECT_FALSE(m.isDownloadingNow);
    EXPECT_EQ(m.downloadStatusTxt->text, "Server Error.");
    EXPECT_EQ(m.downloadProgress(), 0.0f);
    EXPECT_TRUE(m.serverErrorMsgPopup->activeSelf());
    EXPECT_TRUE(m.closeServerErrorPopupBtn->activeSelf());
    EXPECT_FALSE(m.retryFromServerErrorPopupBtn->activeSelf());
    ExpectCompleteStore(rig->store);
    // A failed refresh must not spoil a good store: files, status, hash and the campaigns in
    // memory stay as the first download left them.
    EXPECT_EQ(rig->device().settings().GetString(kDownloadStatus), "Successful");
    EXPECT_EQ(rig->device().settings().GetString(kCurApiJsonHashSum), before);
    EXPECT_EQ(rig->scene.parser->campaignsUpdateDataObj().campaigns.size(), 1u);
  }
  EXPECT_EQ(rig->lobby->connects, 1);
}

// The downloading process of the test below: this test binary started again
// by it, which runs the app against the parent's host until the question
// stage runs and then kills itself. A fresh process rather than a fork: a
// fork of this threaded process may hang in the child (the sanitizers' own
// locks, held by another thread at the fork, stay taken there).
TEST(DownloadChild, RunsTheAppUntilTheQuestionStageThenDies) {
  const char* dir = std::getenv("PAWNSTRIDE_DOWNLOAD_CHILD_DIR");
  const char* base = std::getenv("PAWNSTRIDE_DOWNLOAD_CHILD_BASE");
  // In an ordinary run of the suite the variables are absent and the test skips; going on would
  // kill the whole runner.
  if (!dir || !base) GTEST_SKIP() << "only as the child of the killed-download test";
  ContentRig rig(dir, base);
  // The result is not used: the process dies whether or not the progress was reached. SIGKILL
  // cannot be caught, so no destructor runs and nothing is tidied or flushed.
  rig.RunUntil([&] { return rig.scene.manager->downloadProgress() >= 0.4f; }, 6000);
  ::raise(SIGKILL);
}

TEST_F(DownloadTest, AProcessKilledMidDownloadDownloadsAgainAtTheNextStart) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=DownloadChild.RunsTheAppUntilTheQuestionStageThenDies";
  const std::string dirVar = "PAWNSTRIDE_DOWNLOAD_CHILD_DIR=" + dir_.string();
  const std::string baseVar = "PAWNSTRIDE_DOWNLOAD_CHILD_BASE=" + host_->host->base();
  std::vector<std::string> env = {dirVar, baseVar};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  // Pointers are taken only once env is complete; a later emplace_back could move the strings and
  // leave them dangling. args is handled the same way. Both arrays need the closing null pointer.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {self, filter};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Death by SIGKILL shows the child got to its raise; a skip or a failed test would have exited
  // normally.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);
  auto rig = Start();
  // Read before the test runs the app any further: this is the state the killed process left in
  // the settings.
  EXPECT_EQ(rig->device().settings().GetString(kDownloadStatus), "Downloading");
  Finished finished;
  Track(*rig, finished);
  ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
  EXPECT_EQ(finished.count, 1);
  EXPECT_TRUE(finished.success);
  ExpectCompleteStore(rig->store);
  EXPECT_EQ(rig->device().settings().GetString(kDownloadStatus), "Successful");
  // No half-written file is left under its final name.
  for (const auto& e : fs::recursive_directory_iterator(rig->store))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

}  // namespace
}  // namespace pawnstride::test
