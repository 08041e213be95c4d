/*
 * Carries a report from the final records to the server, or to a local file when the send fails or
 * the answer reports an error. PostReportData creates an object whose PostDataCtrl builds the
 * report and calls back into Send; the answer then arrives in OnResponse, which decides whether to
 * store the JSON. Unanswered requests are held in requests_.
 */
#include "quiz/report/report_service.h"

#include <algorithm>

#include "quiz/report/post_data_ctrl.h"
#include "quiz/report/report_files.h"

namespace pawnstride {

ReportService::ReportService(ps::Device& device, ps::http::HttpClient& http,
                             const ps::config::Config& config, const ps::WallClock& clock)
    : device_(device), http_(http), config_(config), clock_(clock) {}

void ReportService::PostReportData(FinalRecords records) {
  ps::GameObject* object = device_.CreateObject("PostReportData");
  auto* ctrl = object->AddComponent<PostDataCtrl>(this);
  // The order matters: CreateUserReports reads both fields, and POST sends what it built or
  // returns when there is nothing.
  ctrl->allUsersDataList = std::move(records.allUsersDataList);
  ctrl->clientRelayPresent = records.clientRelayPresent;
  ctrl->CreateUserReports();
  ctrl->POST(records.sendLinkReport.empty() ? config_.ReportLink() : records.sendLinkReport);
}

void ReportService::Send(std::string json, std::string link, std::function<void(float)> progress,
                         std::function<void(const std::string&)> saved) {
  ps::http::Headers headers = config_.CredentialHeaders();
  // Tested before Content-Type is added, since the list would not be empty afterwards.
  if (headers.empty()) {
    device_.log().Warning("No access credential is configured: the report is sent without it");
  }
  headers.emplace_back("Content-Type", "application/json");
  // Answered sends are dropped here; their guards have nothing left to do.
  std::erase_if(requests_, [](const ps::Pending& p) { return !p.active(); });
  // Two copies are needed: one moves into the request, the other into the callback, which stores
  // it if the send fails.
  std::string body = json;
  requests_.push_back(http_.Post(
      std::move(link), std::move(headers), std::move(body),
      [this, json = std::move(json), saved = std::move(saved)](ps::http::Response r) {
        OnResponse(json, std::move(r), saved);
      },
      std::move(progress)));
}

void ReportService::OnResponse(const std::string& json, ps::http::Response response,
                               const std::function<void(const std::string&)>& saved) {
  ps::Log& log = device_.log();
  if (response.ok()) {
    log.Info("1Status: " + response.body);
    // A successful transfer can still carry a refusal in its body. An answer without "ERROR", even
    // an empty one, counts as accepted.
    if (response.body.find("ERROR") == std::string::npos) return;
    log.Info("error: Inside ");
  } else {
    log.Error("error: " + response.error());
  }
  const std::string path = SaveDataToLocal(json);
  // The caller hears of a path only when a file was really written.
  if (saved && !path.empty()) saved(path);
}

std::string ReportService::SaveFolder() const {
  const std::string& root = device_.dataFolder().root();
  // Without this test an empty root would give "/TempDataLocalSave/" at the top of the file
  // system.
  if (root.empty()) return {};
  return root + PostDataCtrl::tempDataLocalSaveFolderName;
}

std::string ReportService::SaveDataToLocal(const std::string& reportJson) {
  ps::Log& log = device_.log();
  const std::string folder = SaveFolder();
  std::string error;
  if (folder.empty()) {
    log.Error("The report could not be saved: there is no persistent data folder");
    return {};
  }
  // Done at each save, so storing does not depend on PostDataCtrl::Start having made the folder.
  if (!EnsureFolder(folder, &error)) {
    log.Error("The report could not be saved: " + error);
    return {};
  }
  const ps::LocalDateTime t = clock_.LocalNow();
  // The numbers are not padded: 9:07:03 gives the ending _9_7_3, and a second report within the
  // same second gets _9_7_3_1 from WriteNewOwnerOnly.
  const std::string base = folder + "Report_" + std::to_string(t.day) + "_" +
                           std::to_string(t.month) + "_" + std::to_string(t.year) + "_" +
                           std::to_string(t.hour) + "_" + std::to_string(t.minute) + "_" +
                           std::to_string(t.second);
  const std::string path = WriteNewOwnerOnly(base, reportJson, &error);
  if (path.empty()) {
    log.Error("The report could not be saved: " + error);
    return {};
  }
  log.Info("REPORT WAS SAVED TO THE LOCAL STORAGE:\n" + path);
  return path;
}

std::size_t ReportService::pending() const {
  // Answered requests stay in the list until the next Send, so only active ones are counted.
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                [](const ps::Pending& p) { return p.active(); }));
}

ReportService& InstallReportService(ps::Device& device, ps::http::HttpClient& http,
                                    const ps::config::Config& config, const ps::WallClock& clock) {
  ReportService& service = device.Service<ReportService>(device, http, config, clock);
  // From here on ReportSinkOf finds the service, so ReportLink can deliver records to it.
  SetReportSink(device, &service);
  return service;
}

}  // namespace pawnstride
