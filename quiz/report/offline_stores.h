#pragma once
// The two offline stores of the persistent data folder.
//
// PostOfflineDataCtrl looks, 10 s after it starts, for the reports that the
// report service stored under "/TempDataLocalSave/" and lists them in
// offlineReports (name order); it sends, moves and deletes nothing. Its
// scan is kicked off on the device's worker thread, which only hands the
// scan to the main thread. POST sends one stored report (nothing calls it)
// and deletes it only when the answer contains "SUCCESS".
//
// SaveStatsOffline keeps player records as numbered pending files
// "/PendingUserData/PendingUserDataFile_<n>.txt" (n from the stored
// "LastUserNum", which only grows) and replays them on the bus as
// ADD_NEW_USER, one a second, in name order. A file is deleted only after
// its record was handled (published, or empty); an unreadable file or one
// that is not a record is logged and kept. Files are owner-only.
//
// Both read the device's wall clock (a ps::WallClock device service) for
// the dates in their log lines, and PostOfflineDataCtrl the device's HTTP
// client (a ps::http::HttpClient device service) for POST.
// Thread: main thread only, but for the scan's kick-off.

#include <string>
#include <vector>

#include "match/bus/rx_msg.h"
#include "platform/scene/component.h"
#include "platform/system/pending.h"

namespace pawnstride {

class PostOfflineDataCtrl : public ps::Component {
 public:
  PostOfflineDataCtrl();

  std::string dataLocalSavePath;
  std::string progr;
  // The stored reports found by the last scan, full paths in name order.
  std::vector<std::string> offlineReports;

  void Start() override;
  void OnDisable() override;

  void CheckOfflineDataStatus();
  void POST(const std::string& sendLinkReport, const std::string& filePath);

  bool scanFinished() const { return scanFinished_; }

 private:
  ps::Seq StartCheckAfterDelay();
  ps::Seq Scan();
  std::string Now() const;

  std::vector<ps::Pending> disposables_;
  ps::Pending request_;
  bool scanFinished_ = false;
};

class SaveStatsOffline : public ps::Component {
 public:
  static constexpr const char* kLastUserNum = "LastUserNum";

  SaveStatsOffline();

  std::string pendingDirectoryPath;
  std::int32_t offlineUserFileNum = 0;
  std::string userOfflineFileName;
  std::string userOfflineFilePath;
  std::vector<std::string> pendingFilesName;

  void Start() override;

  // Writes the next pending file; its content is the local player's record
  // (QuizMngr.userInGameDetails) when `payload` holds a User record.
  void SaveUserOffline(const Payload& payload);
  void DummyDataSaving();
  void CheckForPendingUserFiles();
  // True when the file cannot be opened for reading and writing.
  static bool IsFileLocked(const std::string& path);

  bool replaying() const { return IsSequenceRunning("SendandDeletePendingFiles"); }

 private:
  ps::Seq SendandDeletePendingFiles();
};

}  // namespace pawnstride
