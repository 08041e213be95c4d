/*
 * Takes the room's final records, has a scene component build the report, and sends the result
 * over HTTP with a disk copy as the safety net. The component gets a pointer back to this service,
 * so its POST can end in Send here. Send writes the copy first and passes its path to the response
 * handler, which either deletes the file or leaves it as the saved report. The list of pending
 * requests is shared by Send, which prunes and extends it, and the count of unanswered sends.
 */
#include "quiz/report/report_service.h"

#include <algorithm>
#include <filesystem>

#include "quiz/report/post_data_ctrl.h"
#include "quiz/report/report_files.h"

namespace pawnstride {

ReportService::ReportService(ps::Device& device, ps::http::HttpClient& http,
                             const ps::config::Config& config, const ps::WallClock& clock)
    : device_(device), http_(http), config_(config), clock_(clock) {}

// The fields are filled before CreateUserReports because it builds from them, and POST comes last
// because it needs the built report. An empty link in the records falls back to the configured
// one.
void ReportService::PostReportData(FinalRecords records) {
  ps::GameObject* object = device_.CreateObject("PostReportData");
  auto* ctrl = object->AddComponent<PostDataCtrl>(this);
  ctrl->allUsersDataList = std::move(records.allUsersDataList);
  ctrl->clientRelayPresent = records.clientRelayPresent;
  ctrl->CreateUserReports();
  ctrl->POST(records.sendLinkReport.empty() ? config_.ReportLink() : records.sendLinkReport);
}

void ReportService::Send(std::string json, std::string link, std::function<void(float)> progress,
                         std::function<void(const std::string&)> saved) {
  ps::http::Headers headers = config_.CredentialHeaders();
  if (headers.empty()) {
    device_.log().Warning("No access credential is configured: the report is sent without it");
  }
  headers.emplace_back("Content-Type", "application/json");
  // Answered sends are dropped here; their guards have nothing left to do.
  std::erase_if(requests_, [](const ps::Pending& p) { return !p.active(); });
  // Stored before it leaves: a game that ends before the answer (quit,
  // killed, out of power) keeps the report as a saved one.
  std::string error;
  std::string copy = StoreCopy(json, &error);
  if (copy.empty()) device_.log().Error("The report could not be stored before its send: " + error);
  // The text is needed twice: this copy goes to the client, while the original moves into the
  // callback for a second attempt at storing it.
  std::string body = json;
  requests_.push_back(http_.Post(
      std::move(link), std::move(headers), std::move(body),
      [this, json = std::move(json), copy = std::move(copy), saved = std::move(saved)](
          ps::http::Response r) { OnResponse(json, copy, std::move(r), saved); },
      std::move(progress)));
}

void ReportService::OnResponse(const std::string& json, const std::string& copy,
                               ps::http::Response response,
                               const std::function<void(const std::string&)>& saved) {
  ps::Log& log = device_.log();
  if (response.ok()) {
    log.Info("1Status: " + response.body);
    // The match is case-sensitive and covers the whole body, so an empty answer with a good status
    // counts as delivered.
    if (response.body.find("ERROR") == std::string::npos) {
      std::error_code ec;
      // remove returns false without an error code when the file is already gone, so only a real
      // failure is logged.
      if (!copy.empty() && !std::filesystem::remove(copy, ec) && ec)
        log.Error("The stored copy of a delivered report could not be removed: " + copy + ": " +
                  ec.message());
      return;
    }
    log.Info("error: Inside ");
  } else {
    log.Error("error: " + response.error());
  }
  // An empty path means the store before the send failed, so it is tried once more here.
  std::string path = copy;
  if (path.empty()) {
    path = SaveDataToLocal(json);
  } else {
    log.Info("REPORT WAS SAVED TO THE LOCAL STORAGE:\n" + path);
  }
  // Runs only for a report that stays on disk; a delivered one has returned above.
  if (saved && !path.empty()) saved(path);
}

std::string ReportService::SaveFolder() const {
  const std::string& root = device_.dataFolder().root();
  // Without this check an empty root would yield "/TempDataLocalSave/" at the top of the file
  // system.
  if (root.empty()) return {};
  return root + PostDataCtrl::tempDataLocalSaveFolderName;
}

std::string ReportService::StoreCopy(const std::string& reportJson, std::string* error) const {
  const std::string folder = SaveFolder();
  if (folder.empty()) {
    if (error) *error = "there is no persistent data folder";
    return {};
  }
  if (!EnsureFolder(folder, error)) return {};
  // One reading keeps the parts consistent across a minute or midnight change. Numbers are not
  // padded: 9:07:02 ends the name in "_9_7_2".
  const ps::LocalDateTime t = clock_.LocalNow();
  const std::string base = folder + "Report_" + std::to_string(t.day) + "_" +
                           std::to_string(t.month) + "_" + std::to_string(t.year) + "_" +
                           std::to_string(t.hour) + "_" + std::to_string(t.minute) + "_" +
                           std::to_string(t.second);
  return WriteNewOwnerOnly(base, reportJson, error);
}

std::string ReportService::SaveDataToLocal(const std::string& reportJson) {
  std::string error;
  const std::string path = StoreCopy(reportJson, &error);
  if (path.empty()) {
    device_.log().Error("The report could not be saved: " + error);
    return {};
  }
  device_.log().Info("REPORT WAS SAVED TO THE LOCAL STORAGE:\n" + path);
  return path;
}

std::size_t ReportService::pending() const {
  // Answered requests stay listed until the next Send, so the list's size would count too many.
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                [](const ps::Pending& p) { return p.active(); }));
}

ReportService& InstallReportService(ps::Device& device, ps::http::HttpClient& http,
                                    const ps::config::Config& config, const ps::WallClock& clock) {
  ReportService& service = device.Service<ReportService>(device, http, config, clock);
  SetReportSink(device, &service);
  return service;
}

}  // namespace pawnstride
