// The saved-report scan and the pending player records, on real files.
#include "quiz/report/offline_stores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/json/json.h"
#include "platform/system/wall_clock.h"
#include "quiz/report/report_files.h"
#include "quiz/round/quiz_mngr.h"
#include "tests/report/report_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

class OfflineStoresTest : public ::testing::Test {
 protected:
  OfflineStoresTest() { Boot(); }

  // A (re)start of the app on the same data folder.
  void Boot() {
    // The old world is destroyed before the new one is built; assignment alone would build the new
    // one first, with both alive on the same folder.
    world_.reset();
    world_ = std::make_unique<ps::test::World>(1, 1, data_.path());
    // The fixed clock goes in before the scene loads, so the times in the expected log lines are
    // known exactly.
    device().Service<ps::WallClock>(ps::WallClock::Fixed({2026, 3, 5, 9, 7, 4}));
    device().RegisterScene("Main", [](ps::Device& d) {
      auto* root = d.CreateObject("Offline");
      root->AddComponent<PostOfflineDataCtrl>();
      root->AddComponent<SaveStatsOffline>();
      auto* quiz = d.CreateObject("Quiz")->AddComponent<QuizMngr>();
      // Ana is the player in the game after every boot; the tests of stored records compare
      // against her.
      quiz->userInGameDetails = std::make_shared<User>(test::TwoPlayers()[0]);
    });
    device().LoadSceneNow("Main");
    world_->Step(1.0 / 60.0);  // Start
  }
  ps::Device& device() { return world_->device(); }
  ps::CaptureSink& log() { return world_->logOf(0); }
  std::string Root() const { return data_.path() + "/device1"; }
  std::string Reports() const { return Root() + "/TempDataLocalSave/"; }
  std::string Pending() const { return Root() + "/PendingUserData/"; }
  PostOfflineDataCtrl& scan() {
    return *device().Find("Offline")->GetComponent<PostOfflineDataCtrl>();
  }
  SaveStatsOffline& store() { return *device().Find("Offline")->GetComponent<SaveStatsOffline>(); }

  // Past the 10 s delay, then frames until the worker's hand-over ran
  // (bounded in real time).
  bool RunUntilScanned() {
    world_->RunFor(10.0);
    // The worker runs in real time, which simulated frames cannot wait for. Each try therefore
    // sleeps 1 ms and then steps one frame so that the result can be handed over; 2000 tries allow
    // at least two seconds.
    for (int i = 0; i < 2000 && !scan().scanFinished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      world_->Step(1.0 / 60.0);
    }
    return scan().scanFinished();
  }

  // Declared before world_, so the folder outlives the world that uses it, and it stays the same
  // across each Boot.
  ps::test::TempDir data_{"pawnstride_offline"};
  std::unique_ptr<ps::test::World> world_;
};

TEST_F(OfflineStoresTest, ScanWithoutFolderThenEmptyFolderOnlyLogs) {
  ASSERT_TRUE(RunUntilScanned());
  EXPECT_TRUE(log().Contains(
      "CheckOfflineDataStatus(): dataLocalSaveDir isn't exists 2026-03-05 09:07:04"));

  ASSERT_TRUE(EnsureFolder(Reports()));
  // A new start is needed because the first scan has already finished.
  Boot();
  ASSERT_TRUE(RunUntilScanned());
  EXPECT_TRUE(log().Contains("Offline data folder is empty 2026-03-05 09:07:04"));
}

TEST_F(OfflineStoresTest, ScanFindsStoredReportsAfterTenSecondsOnTheWorkerAndTouchesNothing) {
  ASSERT_TRUE(EnsureFolder(Reports()));
  // Listed out of the expected order: the report of 4 March must come first, and the plain name
  // before the one ending in _1.
  const std::vector<std::string> names = {"Report_5_3_2026_9_7_4", "Report_5_3_2026_9_7_4_1",
                                          "Report_4_3_2026_23_0_0"};
  for (const auto& n : names) ASSERT_TRUE(WriteOwnerOnly(Reports() + n, "{\"n\":\"" + n + "\"}"));
  std::ofstream(Reports() + "notes.txt") << "not a report";
  Boot();

  // Together with the single frame stepped in Boot this makes about 9.92 s, still short of the
  // delay.
  world_->RunFor(9.9);
  EXPECT_FALSE(scan().scanFinished());
  ASSERT_TRUE(RunUntilScanned());
  EXPECT_EQ(
      scan().offlineReports,
      (std::vector<std::string>{Reports() + names[2], Reports() + names[0], Reports() + names[1]}));
  EXPECT_TRUE(
      log().Contains("CheckOfflineDataStatus finished in MultiThreading with result: SUCCESS "
                     "2026-03-05 09:07:04"));
  // The contents are read back, so a scan that rewrote a report would fail here as well as one
  // that deleted it.
  for (const auto& n : names) EXPECT_EQ(Read(Reports() + n), "{\"n\":\"" + n + "\"}");
  EXPECT_TRUE(fs::exists(Reports() + "notes.txt"));
}

TEST_F(OfflineStoresTest, PendingFilesAreNumberedAcrossRestartsOwnerOnly) {
  store().DummyDataSaving();
  EXPECT_TRUE(
      log().Contains("Offline User File Created" + Pending() + "PendingUserDataFile_1.txt"));
  Boot();
  // The message carries an empty User, yet file 2 is expected to hold Ana's record: what gets
  // stored is the player held by QuizMngr, not the one in the message.
  RXMsg::Publish(device(), RXMsg::Create(MSG_ID::SAVE_STATS_OFFLINE, User()));
  // A message without a record leaves an empty file.
  RXMsg::Publish(device(), RXMsg::Create(MSG_ID::SAVE_STATS_OFFLINE, "not a record"));

  const std::string json = ps::json::Write(test::TwoPlayers()[0], ps::json::Indent::Pretty);
  EXPECT_EQ(Read(Pending() + "PendingUserDataFile_1.txt"), json);
  EXPECT_EQ(Read(Pending() + "PendingUserDataFile_2.txt"), json);
  EXPECT_EQ(Read(Pending() + "PendingUserDataFile_3.txt"), "");
  // The empty file used up a number too. The count continues after the restart, so a new record
  // does not overwrite an older file.
  EXPECT_EQ(device().settings().GetInt("LastUserNum"), 3);
  struct stat st {};
  ::stat((Pending() + "PendingUserDataFile_2.txt").c_str(), &st);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OfflineStoresTest, ReplayPublishesInNameOrderOneASecondAndDeletesOnlyWhatItHandled) {
  User first = test::TwoPlayers()[0];
  User second = test::TwoPlayers()[1];
  // File 7 is written before file 2, so order of creation cannot pass for name order.
  ASSERT_TRUE(WriteOwnerOnly(Pending() + "PendingUserDataFile_7.txt", ps::json::Write(second)));
  ASSERT_TRUE(WriteOwnerOnly(Pending() + "PendingUserDataFile_2.txt", ps::json::Write(first)));
  ASSERT_TRUE(WriteOwnerOnly(Pending() + "PendingUserDataFile_3.txt", ""));
  ASSERT_TRUE(WriteOwnerOnly(Pending() + "PendingUserDataFile_4.txt", "{ not json"));
  // All three hold a valid record, so only their names can keep them out: an extra ending, a
  // letter in place of the number, and another prefix.
  for (const char* ignored :
       {"PendingUserDataFile_7.txt.bak", "PendingUserDataFile_x.txt", "Other_1.txt"})
    ASSERT_TRUE(WriteOwnerOnly(Pending() + ignored, ps::json::Write(first)));

  std::vector<std::pair<std::string, double>> published;
  auto* listener = device().CreateObject("Listener")->AddComponent<ps::Component>();
  listener->Subscribe<RXMsg>([&](const RXMsg& m) {
    if (m.msgID() != MSG_ID::ADD_NEW_USER) return;
    const User* u = m.data().As<User>();
    // When Bo's record arrives, file 7 is the one being handled, so the check below also requires
    // that a file is deleted only after its record was published.
    published.emplace_back(u ? u->username.value_or("?") : "not a record", world_->time().time());
    // Nothing of the next file is touched before it is handled.
    EXPECT_TRUE(fs::exists(Pending() + "PendingUserDataFile_7.txt"));
  });

  store().CheckForPendingUserFiles();
  const double start = world_->time().time();
  store().CheckForPendingUserFiles();  // a second check during the replay adds nothing twice
  // Four files take a second each: 2 at 0 s, 3 at 1 s, 4 at 2 s and 7 at 3 s, so 5 s covers the
  // replay. The tolerance of 0.03 s below is one and a half steps of 0.02 s.
  world_->RunFor(5.0, 0.02);

  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].first, "Ana");  // _2 before _7
  EXPECT_EQ(published[1].first, "Bo");
  EXPECT_NEAR(published[0].second - start, 0.0, 0.03);
  EXPECT_NEAR(published[1].second - published[0].second, 3.0, 0.03);  // _3 and _4 in between
  EXPECT_FALSE(fs::exists(Pending() + "PendingUserDataFile_2.txt"));
  // An empty file is removed without publishing anything, unlike file 4, whose text cannot be
  // parsed.
  EXPECT_FALSE(fs::exists(Pending() + "PendingUserDataFile_3.txt"));
  EXPECT_FALSE(fs::exists(Pending() + "PendingUserDataFile_7.txt"));
  EXPECT_TRUE(fs::exists(Pending() + "PendingUserDataFile_4.txt"));  // unreadable record: kept
  EXPECT_TRUE(log().Contains(ps::LogLevel::Error, "PendingUserDataFile_4.txt"));
  for (const char* ignored :
       {"PendingUserDataFile_7.txt.bak", "PendingUserDataFile_x.txt", "Other_1.txt"})
    EXPECT_TRUE(fs::exists(Pending() + ignored)) << ignored;
  // The queue drains completely even though file 4 stays on disk.
  EXPECT_TRUE(store().pendingFilesName.empty());
}

}  // namespace
}  // namespace pawnstride
