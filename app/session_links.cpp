/*
 * Publishes two adapters on their device in Awake and withdraws them in OnDestroy; each call looks
 * its target up afresh, so a target may come and go, and a missing one costs a log line instead of
 * a crash.
 */
#include "app/session_links.h"

#include "quiz/report/session_report_sink.h"
#include "session/lobby/lobby_manager.h"

namespace pawnstride::app {

void LobbyFormOffer::Awake() {
  device().SetInstance<RegistrationFormOffer>(this);
}
void LobbyFormOffer::OnDestroy() {
  device().ClearInstance<RegistrationFormOffer>(this);
}
void LobbyFormOffer::CheckIfCanLoadUserRegData() {
  if (LobbyManager* lobby = LobbyManager::Instance(device())) {
    lobby->CheckIfCanLoadUserRegData();
  } else {
    log().Warning("No lobby on this device: the saved registration form is not offered");
  }
}

void RoomReport::Awake() {
  device().SetInstance<SessionReportLink>(this);
}
void RoomReport::OnDestroy() {
  device().ClearInstance<SessionReportLink>(this);
}
void RoomReport::StartReport(const std::vector<User>& records) {
  SessionReportSink* sink = ReportSinkOf(device());
  if (!sink) {
    log().Error("No session report service on this device: the room's report is not sent");
    return;
  }
  // The records are copied because the caller keeps its list. The flag tells whether this device
  // holds a ClientManager at this moment.
  FinalRecords finals;
  finals.allUsersDataList = records;
  finals.clientRelayPresent = ClientManager::Instance(device()) != nullptr;
  sink->PostReportData(std::move(finals));
}

}  // namespace pawnstride::app
