#pragma once
// ReportLink: the master relay's report trigger (SessionReportLink) handed
// to the device's session report (ReportSinkOf). A scene component of the
// main scene; it registers itself as the device's SessionReportLink while
// it lives. Without an installed report service the trigger is logged and
// dropped. Apart from quiz_report so that the report itself does not
// depend on the relays.
// Thread: main thread only.

#include <vector>

#include "match/records/user.h"
#include "session/relay/relays.h"

namespace pawnstride {

class ReportLink : public SessionReportLink {
 public:
  void Awake() override;
  void OnDestroy() override;
  void StartReport(const std::vector<User>& records) override;
};

}  // namespace pawnstride
