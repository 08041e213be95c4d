#pragma once
// How the master's relay hands the room's final records to the session
// report, and how the report reads the content it names. Both sides are
// plain interfaces registered per device (SetReportSink,
// SetReportContentSource), so that neither side links the other:
// - the app installs the report service at start (InstallReportService,
//   report_service.h), which registers itself as the device's sink;
// - the content client registers itself as the content source while it
//   exists (and clears it when it goes).
// Thread: main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/records/user.h"
#include "platform/scene/device.h"

namespace pawnstride {

// ServerManager.PostReportData's hand-over.
struct FinalRecords {
  // ServerManager.AllUsersDataList: the final records in arrival order,
  // names already cut at the first "_", negative scores already 0.
  std::vector<User> allUsersDataList;
  // ClientManager.Instance exists (without it the leaderboard stays empty).
  bool clientRelayPresent = true;
  // ServerManager.sendLinkReport; empty: the configured report link.
  std::string sendLinkReport;
};

class SessionReportSink {
 public:
  virtual ~SessionReportSink() = default;
  // One call per PostReportData: makes the scene object "PostReportData"
  // with a new PostDataCtrl, builds the report and posts it. Returns at
  // once; the response is handled in a later frame by a per-device service
  // that outlasts a scene reload, which stores the report on any failure.
  virtual void PostReportData(FinalRecords records) = 0;
};

// What the report reads of the content client (UpdateDataParser and the
// interface texts).
class ReportContentSource {
 public:
  virtual ~ReportContentSource() = default;
  // UpdateDataParser.campaignNames.
  virtual std::vector<std::string> CampaignNames() const = 0;
  // UpdateDataParser.GetCampaignIDByName: -1 for an unknown name.
  virtual std::int32_t GetCampaignIDByName(const std::string& name) = 0;
  // The text of the first UITextHolder.allText entry whose identifier
  // contains "gameName", taken from UIInterfaceText.textContent at that
  // entry's position; nullopt when there is no such entry, no text at that
  // position, or the text is empty.
  virtual std::optional<std::string> GameNameText() const = 0;
};

// The device's registrations; nullptr when none.
struct ReportWiring {
  SessionReportSink* sink = nullptr;
  ReportContentSource* content = nullptr;
};

inline SessionReportSink* ReportSinkOf(ps::Device& device) {
  auto* wiring = device.FindService<ReportWiring>();
  return wiring ? wiring->sink : nullptr;
}
inline void SetReportSink(ps::Device& device, SessionReportSink* sink) {
  device.Service<ReportWiring>().sink = sink;
}
inline ReportContentSource* ReportContentSourceOf(ps::Device& device) {
  auto* wiring = device.FindService<ReportWiring>();
  return wiring ? wiring->content : nullptr;
}
inline void SetReportContentSource(ps::Device& device, ReportContentSource* source) {
  device.Service<ReportWiring>().content = source;
}
// Clears only when `source` is the registered one.
inline void ClearReportContentSource(ps::Device& device, ReportContentSource* source) {
  auto* wiring = device.FindService<ReportWiring>();
  if (wiring && wiring->content == source) wiring->content = nullptr;
}

}  // namespace pawnstride
