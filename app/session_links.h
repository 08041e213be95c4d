#pragma once
// Adapters from the narrow interfaces that the start-up flow and the
// session declare to their owners, so that neither side names the other:
// - LobbyFormOffer: the splash's saved-form offer, answered by the lobby;
// - RoomReport: the master relay's report start, handed to the device's
//   session-report sink (the report service the app installs).
// Each registers as the device's instance of its interface while it lives.
// Thread: main thread only.

#include <vector>

#include "match/shell/start_up.h"
#include "session/relay/relays.h"

namespace pawnstride::app {

class LobbyFormOffer : public RegistrationFormOffer {
 public:
  void Awake() override;
  void OnDestroy() override;
  void CheckIfCanLoadUserRegData() override;
};

class RoomReport : public SessionReportLink {
 public:
  void Awake() override;
  void OnDestroy() override;
  void StartReport(const std::vector<User>& records) override;
};

}  // namespace pawnstride::app
