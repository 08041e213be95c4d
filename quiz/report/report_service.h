#pragma once
// The device's session-report service: the sink the master's relay hands
// the final records to, and the owner of every report send. It lives as a
// device service (InstallReportService), so it outlasts a scene reload: a
// report whose POST fails or times out after the scene was reloaded (the
// player tapped "Play again") is still stored.
//
// Every report is stored under the save folder before it is sent, and that
// copy is removed once a response text without "ERROR" arrives (done); any
// other end (a response text containing "ERROR", an HTTP status failure,
// any transport failure or timeout) keeps it as a saved report, and so does
// a game that ends while the send is in flight. There is no retry, and a
// saved report is never sent again. The report body and e-mail addresses never reach a log
// sink: the log lines that would carry them show "[report withheld]".
//
// Ownership: made by InstallReportService as a device service; it and the
// HTTP client, configuration and wall clock it was given live until the
// device goes. The registration as the device's sink ends with the device.
// Thread: main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "platform/http/http_client.h"
#include "platform/scene/device.h"
#include "platform/system/wall_clock.h"
#include "quiz/report/session_report_sink.h"

namespace pawnstride {

// In place of a report body or an e-mail address in a log line.
inline constexpr const char* kWithheld = "[report withheld]";

class ReportService : public SessionReportSink {
 public:
  ReportService(ps::Device& device, ps::http::HttpClient& http, const ps::config::Config& config,
                const ps::WallClock& clock);

  // Makes the scene object "PostReportData" with a new PostDataCtrl, then
  // CreateUserReports and POST on it, in this call.
  void PostReportData(FinalRecords records) override;

  // Sends a report body to `link` with the credential header (when one is
  // configured; otherwise a warning is logged) and "Content-Type", in this
  // order. `progress` (may be empty) gets the upload progress on the main
  // thread while its owner lives; `saved` gets the path of a stored copy.
  void Send(std::string json, std::string link, std::function<void(float)> progress,
            std::function<void(const std::string& path)> saved = {});

  // Stores one report under the save folder as "Report_d_m_y_h_mi_s" (local
  // time, read once), with "_1", "_2"... when that name is taken. Logs
  // "REPORT WAS SAVED TO THE LOCAL STORAGE:\n" and the path. The path, or
  // empty (logged) when it cannot be written.
  std::string SaveDataToLocal(const std::string& reportJson);
  // The same file without the log line; empty with `error`.
  std::string StoreCopy(const std::string& reportJson, std::string* error) const;

  // The persistent data folder + "/TempDataLocalSave/"; empty without one.
  std::string SaveFolder() const;
  std::string DataRoot() const { return device_.dataFolder().root(); }
  const ps::WallClock& clock() const { return clock_; }
  const ps::config::Config& config() const { return config_; }
  // Sends not yet answered.
  std::size_t pending() const;

 private:
  // `copy`: the path stored before the send (empty when that failed).
  void OnResponse(const std::string& json, const std::string& copy, ps::http::Response response,
                  const std::function<void(const std::string&)>& saved);

  ps::Device& device_;
  ps::http::HttpClient& http_;
  const ps::config::Config& config_;
  const ps::WallClock& clock_;
  std::vector<ps::Pending> requests_;
};

// Makes the device's report service (once) and registers it as the
// device's sink. The HTTP client, configuration and wall clock must live as
// long as the device (device services, or the app's own objects).
ReportService& InstallReportService(ps::Device& device, ps::http::HttpClient& http,
                                    const ps::config::Config& config, const ps::WallClock& clock);

}  // namespace pawnstride
