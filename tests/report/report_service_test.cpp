// The session report end to end: built on the master's device, posted to
// the local host on 127.0.0.1, stored when the host cannot take it.
#include "quiz/report/report_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/json/json.h"
#include "quiz/report/post_data_ctrl.h"
#include "quiz/report/report_files.h"
#include "quiz/set/quiz_loader.h"
#include "tests/http/devhost_fixture.h"
#include "tests/report/report_fixture.h"
#include "tests/support/temp_dir.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

// If stat fails, the zeroed struct gives mode 0, which matches none of the expected modes.
int ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<int>(st.st_mode & 0777);
}

std::string Read(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

class ReportServiceTest : public ::testing::Test {
 protected:
  ReportServiceTest() {
    // The settings come before the client is created, because HttpOptions() is read from them at
    // that point. The timeout of 1 keeps the hanging case short.
    config_.Set("statistics.base", local_.host().base());
    config_.Set("credential.header", ps::test::kCredentialHeader);
    config_.SetCredentialForTest(ps::test::kCredential);
    config_.Set("http.timeout", "1");
    http_.emplace(device().mainThread(), config_.HttpOptions());
    config_.RegisterSecrets(device().log());

    device().RegisterScene("Main", [](ps::Device& d) {
      auto* loader = d.CreateObject("QuizLoader")->AddComponent<QuizLoader>();
      loader->quiz = std::make_shared<Quiz>();
      // A repeated and a blank category are included; the report is expected to list Science once
      // and to have no entry for the blank one.
      for (const char* name : {"Science", "", "History", "Science", "Art"}) {
        Question q;
        if (*name) q.categoryName = name;
        loader->quiz->questionList.push_back(q);
      }
    });
    device().LoadSceneNow("Main");
    device().settings().SetString("SelectedCampaignPrefs", "Velkarion");
    device().settings().SetString("SelectedLanguagePrefs", "ro");
    SetReportContentSource(device(), &content_);
    service_ = &InstallReportService(device(), *http_, config_, clock_);
  }
  // content_ is destroyed before world_, so the device must let go of the pointer first.
  ~ReportServiceTest() override { SetReportContentSource(device(), nullptr); }

  ps::Device& device() { return world_.device(); }
  std::string SaveFolder() const { return data_.path() + "/device1/TempDataLocalSave/"; }
  std::vector<std::string> Saved() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception. The names are sorted afterwards because directory order is not specified.
    for (const auto& e : fs::directory_iterator(SaveFolder(), ec))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void PostAndWait() {
    ReportSinkOf(device())->PostReportData({test::TwoPlayers(), true, ""});
    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    ASSERT_TRUE(ps::test::FramesUntil(world_, [&] { return service_->pending() == 0; }));
  }
  void ExpectNoSecretsLogged() {
    // Player addresses, the report's user list and the credential must stay out of the log,
    // whether the post succeeded or failed.
    for (const auto& line : world_.logOf(0).lines()) {
      EXPECT_EQ(line.text.find("@example.com"), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("\"users\""), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find(ps::test::kCredential), std::string::npos) << line.text;
    }
  }

  ps::test::TempDir data_{"pawnstride_report"};
  ps::test::World world_{1, 1, data_.path()};
  ps::test::LocalHost local_;
  ps::config::Config config_;
  // Optional because it can only be built once config_ is filled in the constructor body. Declared
  // after world_ and local_, it is destroyed before both.
  std::optional<ps::http::HttpClient> http_;
  // Standing still: every save of a test falls into the same second.
  ps::WallClock clock_ = ps::WallClock::Fixed({2026, 3, 5, 15, 10, 0});
  test::FakeContent content_;
  ReportService* service_ = nullptr;
};

TEST_F(ReportServiceTest, HostReceivesTheBuiltReportWithHeadersInOrder) {
  PostAndWait();
  auto* ctrl = device().Find("PostReportData")->GetComponent<PostDataCtrl>();
  ASSERT_TRUE(ctrl);
  EXPECT_FALSE(ctrl->report);  // cleared by POST
  EXPECT_EQ(ctrl->progr, "1.0");

  auto reports = local_.host().reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, ctrl->generalUserRepData);
  std::vector<std::pair<std::string, std::string>> ours;
  // The request may carry other headers too; keeping just these two lets their order be compared.
  for (const auto& h : reports[0].headers) {
    if (h.first == ps::test::kCredentialHeader || h.first == "Content-Type") ours.push_back(h);
  }
  EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{
                      {ps::test::kCredentialHeader, "***"}, {"Content-Type", "application/json"}}));

  auto parsed = ps::json::Read<GeneralStatReport>(reports[0].body);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  // FakeContent answers 6 for the campaign selected in the fixture's settings.
  EXPECT_EQ(parsed.value.campaignID, 6);
  EXPECT_EQ(*parsed.value.language, "ro");
  // Science counts questions 11 and 13 from Ana and 11 from Bo, so a question answered by both
  // counts twice. Art was never asked and stays at 0, Istorie is added although the master's set
  // lacks it, and Bo's answer without a category is left out.
  EXPECT_EQ(ps::json::Write(parsed.value.totalNumOfAskedQuestionsByCategory),
            R"({"Science":3,"History":2,"Art":0,"Istorie":1})");

  const std::string copy = data_.path() + "/device1/testReport.json";
  EXPECT_EQ(Read(copy), ctrl->generalUserRepData);
  EXPECT_EQ(ModeOf(copy), 0600);
  // A delivered report leaves only the testReport.json copy and nothing in the save folder.
  EXPECT_TRUE(Saved().empty());
  EXPECT_TRUE(world_.logOf(0).Contains("1Status: SUCCESS"));
  ExpectNoSecretsLogged();
}

TEST_F(ReportServiceTest, EveryFailureStoresTheReportAlsoAfterASceneReload) {
  devhost::Fault fault;
  fault.route = "/api/v1/session_result";

  fault.mode = devhost::FaultMode::ErrorText;
  fault.text = "Report rejected: ERROR 42";
  local_.host().SetFault(fault);
  PostAndWait();

  fault.mode = devhost::FaultMode::Status;
  fault.status = 500;
  local_.host().SetFault(fault);
  PostAndWait();

  // Hanging: the player starts a new game before the timeout.
  fault.mode = devhost::FaultMode::Never;
  local_.host().SetFault(fault);
  // PostAndWait would wait for the post to end, but here it must still be running when the scene
  // is reloaded.
  ReportSinkOf(device())->PostReportData({test::TwoPlayers(), true, ""});
  device().ReloadActiveScene();
  world_.Step(1.0 / 60.0);
  EXPECT_EQ(device().Find("PostReportData"), nullptr);
  // The object that posted is gone by now, so it is the service, which outlives the scene, that
  // has to see the timeout through and store the report.
  ASSERT_TRUE(ps::test::FramesUntil(world_, [&] { return service_->pending() == 0; }));

  // With the host stopped the connection itself fails, the fourth kind of failure.
  local_.Stop();
  PostAndWait();

  const std::string base = "Report_5_3_2026_15_10_0";
  // The clock stands still, so all four failures want the same name and the later ones get _1, _2
  // and _3.
  EXPECT_EQ(Saved(), (std::vector<std::string>{base, base + "_1", base + "_2", base + "_3"}));
  // Each post was built from the same records, so the last copy must equal every stored report.
  const std::string json = Read(data_.path() + "/device1/testReport.json");
  for (const auto& name : Saved()) {
    EXPECT_EQ(Read(SaveFolder() + name), json) << name;
    EXPECT_EQ(ModeOf(SaveFolder() + name), 0600) << name;
  }
  EXPECT_EQ(ModeOf(SaveFolder()), 0700);
  const auto& log = world_.logOf(0);
  EXPECT_TRUE(log.Contains("1Status: Report rejected: ERROR 42"));
  EXPECT_TRUE(log.Contains("error: Inside "));
  EXPECT_TRUE(log.Contains("error: HTTP/1.1 500 Internal Server Error"));
  EXPECT_TRUE(log.Contains("error: Request timeout"));
  EXPECT_TRUE(log.Contains("error: Cannot connect to destination host"));
  // The plain name is the beginning of the numbered ones, so this one text matches all four log
  // entries.
  EXPECT_EQ(log.Count("REPORT WAS SAVED TO THE LOCAL STORAGE:\n" + SaveFolder() + base), 4);
  ExpectNoSecretsLogged();
}

TEST_F(ReportServiceTest, WithoutCredentialTheReportGoesWithoutItAndIsStoredWhenRefused) {
  config_.SetCredentialForTest("");
  PostAndWait();
  EXPECT_TRUE(world_.logOf(0).Contains(ps::LogLevel::Warning, "No access credential"));
  // A refusal by the host is treated like the other failures: the report ends up in the save
  // folder.
  EXPECT_TRUE(world_.logOf(0).Contains("error: HTTP/1.1 401 Unauthorized"));
  EXPECT_EQ(Saved().size(), 1u);
}

TEST_F(ReportServiceTest, NoContentNoReport) {
  content_.names.clear();
  ReportSinkOf(device())->PostReportData({test::TwoPlayers(), true, ""});
  // There should be no post to wait for, so a short run gives a wrongly started one time to show
  // up.
  world_.RunFor(0.2);
  EXPECT_TRUE(world_.logOf(0).Contains(
      "The report wasn't generated because number of the downloaded campaigns is zero. Need to "
      "download even one campaign"));
  EXPECT_EQ(service_->pending(), 0u);
  EXPECT_FALSE(fs::exists(data_.path() + "/device1/testReport.json"));
  EXPECT_TRUE(local_.host().reports().empty());
}

TEST_F(ReportServiceTest, DeveloperTestReportComesFromTheBuiltInResource) {
  // This component is created by hand and given the service directly, without going through the
  // report sink.
  auto* ctrl = device().CreateObject("Dev")->AddComponent<PostDataCtrl>(service_);
  ctrl->CreateUserReportsTEST();
  ASSERT_TRUE(ctrl->report);
  EXPECT_EQ(*ctrl->report->campaign, "Velkarion");
  // The log shows a placeholder where the report's text would stand.
  EXPECT_TRUE(world_.logOf(0).Contains("!!!!!!!!!!!!!!!!!!!!!!!!!!!\n[report withheld]"));
  ctrl->POST(local_.host().statisticsLink());
  // POST only starts the transfer; the host's list is checked after the service has nothing
  // pending.
  ASSERT_TRUE(ps::test::FramesUntil(world_, [&] { return service_->pending() == 0; }));
  ASSERT_EQ(local_.host().reports().size(), 1u);
  ExpectNoSecretsLogged();
}

}  // namespace
}  // namespace pawnstride
