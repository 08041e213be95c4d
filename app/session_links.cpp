#include "app/session_links.h"

#include "content/content_client.h"
#include "content/ui_text_holder.h"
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
  FinalRecords finals;
  finals.allUsersDataList = records;
  finals.clientRelayPresent = ClientManager::Instance(device()) != nullptr;
  sink->PostReportData(std::move(finals));
}

void ContentReportSource::Awake() {
  SetReportContentSource(device(), this);
}
void ContentReportSource::OnDestroy() {
  ClearReportContentSource(device(), this);
}
std::vector<std::string> ContentReportSource::CampaignNames() const {
  const UpdateDataParser* parser = UpdateDataParser::Instance(device());
  return parser && parser->campaignNames ? *parser->campaignNames : std::vector<std::string>{};
}
std::int32_t ContentReportSource::GetCampaignIDByName(const std::string& name) {
  UpdateDataParser* parser = UpdateDataParser::Instance(device());
  return parser ? parser->GetCampaignIDByName(name) : -1;
}
std::optional<std::string> ContentReportSource::GameNameText() const {
  const UITextHolder* texts = UITextHolder::Instance(device());
  std::string text = texts ? texts->GetUITextContaining("gameName") : std::string();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace pawnstride::app
