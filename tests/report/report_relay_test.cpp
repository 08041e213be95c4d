// The room's report as the master's relay starts it: two devices of one
// room on the loopback with the real relays, the master's report link and
// report service as the app composes them, posting to the statistics host
// on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/session_links.h"
#include "devhost/devhost.h"
#include "match/bus/rx_msg.h"
#include "platform/json/json.h"
#include "quiz/report/offline_stores.h"
#include "quiz/report/report_files.h"
#include "quiz/report/report_service.h"
#include "quiz/report/stat_report.h"
#include "tests/report/report_fixture.h"
#include "tests/session/session_world.h"
#include "tests/support/temp_dir.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "X-Access-Credential";
constexpr const char* kCredential = "report-relay-credential-40d1";

std::vector<fs::path> SavedReports(const std::string& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root + "/TempDataLocalSave", ec))
    files.push_back(e.path());
  return files;
}

TEST(RoomReportInFlight,
     TheMastersReportIsStoredBeforeItsSendAndOutlivesAGameThatEndsBeforeTheAnswer) {
  ps::Log hostLog;
  devhost::Options options;
  options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
  options.credentialHeader = kHeader;
  options.credential = kCredential;
  options.wallClockMs = [] { return std::int64_t{1'800'000'000'000}; };
  devhost::Host host(options, hostLog);
  std::string error;
  ASSERT_TRUE(host.Start(error)) << error;
  devhost::Fault silent;
  silent.route = "/api/v1/session_result";
  silent.mode = devhost::FaultMode::Never;
  host.SetFault(silent);

  ps::config::Config config;
  config.Set("statistics.base", host.base());
  config.Set("credential.header", kHeader);
  config.SetCredentialForTest(kCredential);
  const ps::WallClock clock = ps::WallClock::Fixed({2026, 3, 5, 15, 10, 0});
  FakeContent content;

  ps::test::TempDir data("pawnstride_report_relay");
  auto world = std::make_unique<SessionWorld>(2, Wire::Loopback, 5, data.path());
  SessionWorld& w = *world;
  ps::Device& master = *w.at(0).device;
  const std::string root = master.dataFolder().root();
  config.RegisterSecrets(master.log());
  auto& http = master.Service<ps::http::HttpClient>(master.mainThread(), config.HttpOptions());
  ReportService& service = InstallReportService(master, http, config, clock);
  SetReportContentSource(master, &content);
  master.settings().SetString("SelectedCampaignPrefs", "Velkarion");

  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  ASSERT_TRUE(w.StartMatch());
  master.CreateObject("RoomReport")->AddComponent<app::RoomReport>();
  // Both games are over: each device's final record goes to the master.
  for (int i = 0; i < w.size(); ++i) {
    ps::Device& d = *w.at(i).device;
    RXMsg::Publish(d, RXMsg::Create(MSG_ID::SEND_ADDED_USER_FINAL_DATA,
                                    User(*w.at(i).quiz->userInGameDetails)));
  }
  ASSERT_TRUE(w.RunUntil([&] { return service.pending() == 1; }, 5.0));
  EXPECT_TRUE(w.at(0).report->started.empty()) << "the app's link, not the stand-in";
  // The master stays on the session-end board for 5 s; the host never
  // answers. Whenever the game ends now, the report is kept.
  w.RunFor(5.0);
  EXPECT_EQ(service.pending(), 1u);
  const std::vector<fs::path> saved = SavedReports(root);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].filename(), "Report_5_3_2026_15_10_0");
  std::string text;
  ASSERT_TRUE(ReadWholeFile(saved[0].string(), text));
  auto report = ps::json::Read<GeneralStatReport>(text);
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(report.value.numOfUsers, 2);
  EXPECT_EQ(report.value.campaignID, 6);
  EXPECT_EQ(fs::status(saved[0]).permissions() & fs::perms::group_read, fs::perms::none);
  EXPECT_TRUE(host.reports().empty());
  SetReportContentSource(master, nullptr);

  // The game ends with the send open; the report stays. At the next start
  // the offline store finds it and sends nothing, with the host answering.
  world.reset();
  host.ClearFaults();
  ASSERT_EQ(SavedReports(root), saved);
  ps::test::World next(1, 1, data.path());
  ps::Device& again = next.device();
  ASSERT_EQ(again.dataFolder().root(), root);
  again.Service<ps::WallClock>(ps::WallClock::Fixed({2026, 3, 5, 16, 0, 0}));
  auto* offline = again.CreateObject("Offline")->AddComponent<PostOfflineDataCtrl>();
  next.RunFor(10.5);
  for (int i = 0; i < 2000 && !offline->scanFinished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    next.Step(1.0 / 60.0);
  }
  ASSERT_TRUE(offline->scanFinished());
  EXPECT_EQ(offline->offlineReports, (std::vector<std::string>{saved[0].string()}));
  next.RunFor(2.0);
  EXPECT_TRUE(host.reports().empty());
  std::string still;
  ASSERT_TRUE(ReadWholeFile(saved[0].string(), still));
  EXPECT_EQ(still, text);
}

}  // namespace
}  // namespace pawnstride::test
