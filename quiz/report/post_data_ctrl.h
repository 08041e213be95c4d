#pragma once
// PostDataCtrl: builds the room's statistics report on the master's device
// from the final records, keeps a copy of the last report built
// ("testReport.json" in the persistent data folder, owner-only) and hands
// its send to the device's ReportService, which stores it before the send
// and keeps it unless the host takes it.
// One component per report, on the scene object "PostReportData".
//
// What it reads when building: the stored settings "SelectedLanguagePrefs"
// and "SelectedCampaignPrefs", the content client (ReportContentSource; no
// report without one that has a campaign name), the category list of the
// loaded question set (QuizLoader), the match start and end (QuizMngr;
// an unset end means now on the wall clock).
// Thread: main thread only.

#include <optional>
#include <string>
#include <vector>

#include "match/records/user.h"
#include "platform/resources/resources.h"
#include "platform/scene/component.h"
#include "quiz/report/stat_report.h"

namespace pawnstride {

class ReportService;

class PostDataCtrl : public ps::Component {
 public:
  // "/TempDataLocalSave/"
  static constexpr const char* tempDataLocalSaveFolderName = "/TempDataLocalSave/";

  explicit PostDataCtrl(ReportService* service = nullptr) : service_(service) {}

  // Set by the relay's hand-over before CreateUserReports.
  std::vector<User> allUsersDataList;
  bool relayPresent = true;
  bool clientRelayPresent = true;

  std::optional<GeneralStatReport> report;
  std::string generalUserRepData;
  std::string dataLocalSavePath;
  std::string filePath;
  std::string progr;

  void Start() override;

  void CreateUserReports();
  void POST(const std::string& sendLinkReport);
  // Stores one report through the service (see ReportService).
  void SaveDataToLocal(const std::string& reportJson);
  // Developer operation: stores `finalReport` the same way and logs
  // "TEST REPORT WAS SAVED TO THE LOCAL STORAGE".
  void SaveTestReportLocal(const std::string& finalReport);
  // Developer operation: takes the built-in resource "testReport" as the
  // report (its text is not logged); a resource that is missing or not a
  // report is logged and leaves `report` empty.
  void CreateUserReportsTEST();
  ps::Resources resources;

  // The category list of the master's question set, in order.
  std::vector<std::string> CategoryList() const;

 private:
  ReportService* service_;
};

}  // namespace pawnstride
