/*
 * Registers itself as the device's report link from Awake until OnDestroy, and hands the final
 * records to whichever sink the device has when the report is started.
 */
#include "quiz/report/report_link.h"

#include "quiz/report/session_report_sink.h"

namespace pawnstride {

void ReportLink::Awake() {
  device().SetInstance<SessionReportLink>(this);
}

void ReportLink::OnDestroy() {
  device().ClearInstance<SessionReportLink>(this);
}

void ReportLink::StartReport(const std::vector<User>& records) {
  SessionReportSink* sink = ReportSinkOf(device());
  if (!sink) {
    log().Error("No report service on this device: the session report is not built");
    return;
  }
  sink->PostReportData({records, device().Instance<ClientManager>() != nullptr, ""});
}

}  // namespace pawnstride
