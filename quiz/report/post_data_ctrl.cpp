/*
 * Gathers the inputs of a report from the settings, the content source, the question set and the
 * match times, builds it, and gives its JSON to the service to send or store. CreateUserReports or
 * its test variant fills `report`, and POST sends it and empties it, so each filling goes out at
 * most once. The records and relay flags must be set before building. Send callbacks check their
 * reference first, since the component may be gone when they run.
 */
#include "quiz/report/post_data_ctrl.h"

#include "platform/scene/device.h"
#include "quiz/report/report_files.h"
#include "quiz/report/report_service.h"
#include "quiz/round/quiz_mngr.h"
#include "quiz/set/quiz_loader.h"

namespace pawnstride {

void PostDataCtrl::Start() {
  if (!service_) return;
  dataLocalSavePath = service_->SaveFolder();
  std::string error;
  if (!dataLocalSavePath.empty() && !EnsureFolder(dataLocalSavePath, &error)) log().Error(error);
}

std::vector<std::string> PostDataCtrl::CategoryList() const {
  std::vector<NullableText> names;
  // A missing loader, or one without a question set, passes an empty list to CategoryListOf.
  if (auto* loader = device().Instance<QuizLoader>(); loader && loader->quiz) {
    for (const auto& q : loader->quiz->questionList) names.push_back(q.categoryName);
  }
  return CategoryListOf(names);
}

void PostDataCtrl::CreateUserReports() {
  ps::Settings& settings = device().settings();
  ReportContentSource* content = ReportContentSourceOf(device());
  const std::vector<std::string> names =
      content ? content->CampaignNames() : std::vector<std::string>();
  log().Info("CreateUserReports. Num of campaignNames: " + std::to_string(names.size()));
  // Any one of these conditions ends the build with the same message. `report` is left as it was,
  // so on a new component the following POST sends nothing.
  if (!content || names.empty() || !settings.HasKey("SelectedCampaignPrefs") || !service_) {
    log().Info(
        "The report wasn't generated because number of the downloaded campaigns is zero. Need to "
        "download even one campaign");
    return;
  }

  ReportInputs in;
  in.language = settings.GetString("SelectedLanguagePrefs");
  if (in.language.empty()) in.language = "en";
  in.campaign = settings.GetString("SelectedCampaignPrefs");
  in.campaignID = content->GetCampaignIDByName(in.campaign);
  in.gameName = content->GameNameText();
  in.categoryList = CategoryList();
  in.relayPresent = relayPresent;
  in.clientRelayPresent = clientRelayPresent;
  in.records = allUsersDataList;

  const ps::WallClock& clock = service_->clock();
  // One clock reading serves today and both default times, so without a QuizMngr the duration is
  // exactly 0.
  const ps::WallTime now = clock.Now();
  in.today = clock.ToLocal(now);
  ps::WallTime start = now;
  ps::WallTime end = now;
  if (auto* quiz = device().Instance<QuizMngr>()) {
    start = quiz->gameStartTime;
    // An end never set (the master's own game still running) means now.
    if (quiz->gameEndTime != ps::WallTime{}) end = quiz->gameEndTime;
  }
  in.gameStart = clock.ToLocal(start);
  // The cast drops the fraction: a match of 90.9 s counts as 90.
  in.durationSeconds = std::chrono::duration_cast<std::chrono::seconds>(end - start).count();

  report = BuildReport(in, log());
  generalUserRepData = ps::json::Write(*report, ps::json::Indent::Pretty);
  // The constant stands in for the JSON, which keeps the players' records out of the log.
  log().Info(std::string("generalUserRepData:\n") + kWithheld);
  const std::string root = service_->DataRoot();
  std::string error;
  // A failed copy is only logged; `report` stays set and can still be posted.
  if (root.empty() || !WriteOwnerOnly(root + "/testReport.json", generalUserRepData, &error)) {
    log().Error("The report copy could not be written: " +
                (root.empty() ? std::string("there is no persistent data folder") : error));
  }
}

void PostDataCtrl::POST(const std::string& sendLinkReport) {
  if (!report || !service_) {
    report.reset();
    return;
  }
  log().Info("POSTING REPORT");
  // Turned into text now, so the service owns its own copy and the reset at the end does not
  // affect the send.
  std::string json = ps::json::Write(*report, ps::json::Indent::Pretty);
  ps::Ref<PostDataCtrl> self(this);
  service_->Send(
      std::move(json), sendLinkReport,
      [self](float value) {
        if (auto* ctrl = self.get()) ctrl->progr = ps::json::FormatFloat(value);
      },
      [self](const std::string& path) {
        if (auto* ctrl = self.get()) ctrl->filePath = path;
      });
  log().Info(std::string("Report : ") + kWithheld);
  report.reset();
}

void PostDataCtrl::SaveDataToLocal(const std::string& reportJson) {
  if (!service_) return;
  const std::string path = service_->SaveDataToLocal(reportJson);
  // A failed save returns an empty path, and filePath then keeps its earlier value.
  if (!path.empty()) filePath = path;
}

void PostDataCtrl::SaveTestReportLocal(const std::string& finalReport) {
  SaveDataToLocal(finalReport);
  log().Info("TEST REPORT WAS SAVED TO THE LOCAL STORAGE");
}

void PostDataCtrl::CreateUserReportsTEST() {
  ps::ResourceText text = resources.LoadText("testReport");
  if (!text.ok()) {
    log().Error(text.error);
    return;
  }
  log().Info(std::string("!!!!!!!!!!!!!!!!!!!!!!!!!!!\n") + kWithheld);
  auto parsed = ps::json::Read<GeneralStatReport>(text.text);
  if (!parsed.ok()) {
    log().Error("testReport is not a report: " + parsed.error);
    return;
  }
  // Assigned only after both the load and the parse succeeded; POST then sends it like a built
  // report.
  report = std::move(parsed.value);
}

}  // namespace pawnstride
