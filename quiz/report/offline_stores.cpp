/*
 * Lists stored reports by path, and writes player records to numbered files that are later
 * published on the bus again. The first component waits, passes a job through the worker and does
 * the directory scan as a main-thread sequence. The second takes a number from the settings,
 * creates the file and fills it from the quiz manager's record. A later check collects matching
 * files in pendingFilesName, which the replay sequence walks by index and clears at its end. Start
 * has to run first in both, because it sets the folder path that scanning and saving test for
 * empty.
 */
#include "quiz/report/offline_stores.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "platform/scene/device.h"
#include "platform/system/wall_clock.h"
#include "platform/system/worker.h"
#include "quiz/report/post_data_ctrl.h"
#include "quiz/report/report_files.h"
#include "quiz/round/quiz_mngr.h"

namespace pawnstride {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPendingFolder = "/PendingUserData/";
constexpr const char* kPendingPrefix = "PendingUserDataFile_";

// Regular files of `folder` in name order; false when it is not a folder.
bool ListFiles(const std::string& folder, std::vector<fs::path>& out) {
  // The error_code overloads report failures without throwing. An error while advancing ends the
  // loop, and the paths gathered so far are still returned with true.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) out.push_back(it->path());
  }
  // Directory iteration has no defined order, so the sort supplies one. Names compare as text, not
  // as numbers: PendingUserDataFile_10.txt comes before PendingUserDataFile_2.txt.
  std::sort(out.begin(), out.end());
  return true;
}

}  // namespace

// ---- PostOfflineDataCtrl ----

PostOfflineDataCtrl::PostOfflineDataCtrl() {
  // StartSequence is given these names as text, so each string must match its registration here.
  RegisterSequence("StartCheckAfterDelay", &PostOfflineDataCtrl::StartCheckAfterDelay);
  RegisterSequence("Scan", &PostOfflineDataCtrl::Scan);
}

// Empty when the device has no wall clock; the log lines then simply end without a time.
std::string PostOfflineDataCtrl::Now() const {
  const auto* clock = device().FindService<ps::WallClock>();
  return clock ? clock->LocalNow().Text() : std::string();
}

void PostOfflineDataCtrl::Start() {
  const std::string& root = device().dataFolder().root();
  // Without a data folder the path stays empty, which Scan treats like a missing folder.
  dataLocalSavePath =
      root.empty() ? std::string() : root + PostDataCtrl::tempDataLocalSaveFolderName;
  StartSequence("StartCheckAfterDelay");
}

void PostOfflineDataCtrl::OnDisable() {
  // The handles of the worker runs are let go here together, not one by one as runs finish.
  disposables_.clear();
}

ps::Seq PostOfflineDataCtrl::StartCheckAfterDelay() {
  co_await ps::WaitSeconds(10.0);
  CheckOfflineDataStatus();
}

void PostOfflineDataCtrl::CheckOfflineDataStatus() {
  ps::Worker& worker = device().Service<ps::Worker>(device().mainThread());
  // The queue pointer and the reference are taken on the main thread; the job on the worker uses
  // only these and does not touch the component itself.
  ps::MainThreadQueue* queue = &device().mainThread();
  ps::Ref<PostOfflineDataCtrl> self(this);
  // The worker only hands the scan to the main thread's queue.
  disposables_.push_back(worker.Run<std::string>(
      [queue, self]() -> std::string {
        // An exception becomes a result text, because the callback below judges the run by that
        // text alone.
        try {
          queue->Post([self] {
            // The reference is resolved when the posted call runs, so a component that is gone by
            // then starts no scan.
            if (auto* ctrl = self.get()) ctrl->StartSequence("Scan");
          });
          return "SUCCESS";
        } catch (...) {
          return "ERROR";
        }
      },
      [self](std::string result) {
        auto* ctrl = self.get();
        if (!ctrl) return;
        // "SUCCESS" means that the scan was posted, not that it has ended; scanFinished() tells
        // that. The Info line follows in both cases.
        if (result != "SUCCESS")
          ctrl->log().Error("CheckOfflineDataStatus error in MultiThreading");
        ctrl->log().Info("CheckOfflineDataStatus finished in MultiThreading with result: " +
                         result + " " + ctrl->Now());
      }));
}

ps::Seq PostOfflineDataCtrl::Scan() {
  co_await ps::NextFrame();
  // Cleared before the folder is looked at, so the early exits below leave an empty list and not
  // the result of an earlier scan.
  offlineReports.clear();
  std::vector<fs::path> files;
  if (dataLocalSavePath.empty() || !ListFiles(dataLocalSavePath, files)) {
    log().Info("CheckOfflineDataStatus(): dataLocalSaveDir isn't exists " + Now());
    // Set on each way out, so a missing or empty folder counts as a finished scan with no reports.
    scanFinished_ = true;
    co_return;
  }
  if (files.empty()) {
    log().Info("Offline data folder is empty " + Now());
    scanFinished_ = true;
    co_return;
  }
  std::vector<std::string> found;
  for (const auto& f : files) {
    if (f.string().find("Report") != std::string::npos) found.push_back(f.string());
  }
  // The paths wait in a local list during this frame, so readers of offlineReports see it empty or
  // complete, never half filled.
  co_await ps::NextFrame();
  // Found and left where they are: nothing is sent, moved or deleted.
  offlineReports = std::move(found);
  scanFinished_ = true;
}

void PostOfflineDataCtrl::POST(const std::string& sendLinkReport, const std::string& filePath) {
  std::string text;
  std::string error;
  if (!ReadWholeFile(filePath, text, &error)) {
    log().Error("The stored report could not be read: " + error);
    return;
  }
  // An empty file is not sent and stays on disk.
  if (text.empty()) return;
  auto* http = device().FindService<ps::http::HttpClient>();
  if (!http) {
    log().Error("POST OFFLINE DATA REPORT: no HTTP client on this device");
    return;
  }
  log().Info("POST OFFLINE DATA REPORT");
  // The answer callback takes a copy of filePath, since the caller's string may no longer exist
  // when the answer arrives.
  ps::Ref<PostOfflineDataCtrl> self(this);
  request_ = http->Post(
      sendLinkReport, {{"Content-Type", "application/json"}}, std::move(text),
      [self, filePath](ps::http::Response r) {
        auto* ctrl = self.get();
        if (!ctrl) return;
        if (!r.ok()) {
          ctrl->log().Error("error: " + r.error());
          return;
        }
        ctrl->log().Info("1Status: " + r.body);
        // Any other answer keeps the file, so the report can be sent again. The match is
        // case-sensitive.
        if (r.body.find("SUCCESS") == std::string::npos) return;
        std::error_code ec;
        fs::remove(filePath, ec);
        if (ec) ctrl->log().Error("The sent report could not be deleted: " + ec.message());
      },
      [self](float value) {
        if (auto* ctrl = self.get()) ctrl->progr = ps::json::FormatFloat(value);
      });
}

// ---- SaveStatsOffline ----

SaveStatsOffline::SaveStatsOffline() {
  RegisterSequence("SendandDeletePendingFiles", &SaveStatsOffline::SendandDeletePendingFiles);
}

void SaveStatsOffline::Start() {
  // Subscribed before the folder test, so a save request is still answered with a logged error
  // when there is no data folder.
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() == MSG_ID::SAVE_STATS_OFFLINE) SaveUserOffline(msg.data());
  });
  const std::string& root = device().dataFolder().root();
  if (root.empty()) return;
  pendingDirectoryPath = root + kPendingFolder;
  std::error_code ec;
  if (!fs::is_directory(pendingDirectoryPath, ec)) {
    log().Info("Directory Created : " + pendingDirectoryPath);
    std::string error;
    if (!EnsureFolder(pendingDirectoryPath, &error)) log().Error(error);
  }
}

bool SaveStatsOffline::IsFileLocked(const std::string& path) {
  // There is no O_CREAT here, so a missing file also counts as locked; SaveUserOffline creates its
  // file before asking.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

void SaveStatsOffline::SaveUserOffline(const Payload& payload) {
  if (pendingDirectoryPath.empty()) {
    log().Error("SaveUserOffline: there is no persistent data folder");
    return;
  }
  ps::Settings& settings = device().settings();
  // With "LastUserNum" at 4, n is 5 and the file is PendingUserDataFile_5.txt. The number is
  // stored before the file is made, so a stop in between skips a number and does not use one
  // twice.
  const int n = settings.GetInt(kLastUserNum, 0) + 1;
  settings.SetInt(kLastUserNum, n);
  settings.Save();
  offlineUserFileNum = n;
  userOfflineFileName = kPendingPrefix + std::to_string(n) + ".txt";
  userOfflineFilePath = pendingDirectoryPath + userOfflineFileName;
  std::error_code ec;
  std::string error;
  if (!fs::exists(userOfflineFilePath, ec)) {
    log().Info("Offline User File Created" + userOfflineFilePath);
    if (!WriteOwnerOnly(userOfflineFilePath, "", &error)) log().Error(error);
  }
  // A User by value or a non-null shared pointer to one counts. The payload only decides whether
  // to write; the null test keeps an empty pointer from passing.
  const bool isUser = payload.As<User>() ||
                      (payload.As<std::shared_ptr<User>>() && *payload.As<std::shared_ptr<User>>());
  // The empty file made above stays behind in this case; the replay deletes it without publishing
  // anything.
  if (!isUser) return;
  auto* quiz = device().Instance<QuizMngr>();
  if (!quiz || !quiz->userInGameDetails) {
    log().Error("SaveUserOffline: there is no local player record");
    return;
  }
  const std::string json = ps::json::Write(*quiz->userInGameDetails, ps::json::Indent::Pretty);
  if (IsFileLocked(userOfflineFilePath)) return;
  log().Info("Data Saved Locally");
  if (!WriteOwnerOnly(userOfflineFilePath, json, &error)) log().Error(error);
}

void SaveStatsOffline::DummyDataSaving() {
  auto* quiz = device().Instance<QuizMngr>();
  // Without a quiz manager the payload is empty, so a number is still used up and an empty file
  // made.
  SaveUserOffline(quiz ? Payload(quiz->userInGameDetails) : Payload());
}

void SaveStatsOffline::CheckForPendingUserFiles() {
  std::vector<fs::path> files;
  if (pendingDirectoryPath.empty() || !ListFiles(pendingDirectoryPath, files) || files.empty())
    return;
  for (const auto& f : files) {
    // The size test protects the index size - 5, the character just before ".txt". In
    // PendingUserDataFile_12.txt, 26 characters long, that is index 21, the '2'.
    const std::string name = f.filename().string();
    const std::string path = f.string();
    // "PendingUserDataFile_<...digit>.txt"; anything else is not ours.
    const bool ours = path.find(kPendingPrefix) != std::string::npos && name.size() >= 5 &&
                      name.ends_with(".txt") &&
                      std::isdigit(static_cast<unsigned char>(name[name.size() - 5]));
    // A check during a replay adds only what the replay does not hold yet.
    if (ours && std::find(pendingFilesName.begin(), pendingFilesName.end(), path) ==
                    pendingFilesName.end()) {
      pendingFilesName.push_back(path);
    }
  }
  // One replay runs at a time; paths added while it runs are reached by its own loop.
  if (!pendingFilesName.empty() && !replaying()) StartSequence("SendandDeletePendingFiles");
}

ps::Seq SaveStatsOffline::SendandDeletePendingFiles() {
  // The size is read anew on each turn and the path is copied, because a check during the wait
  // below may append to the list and move its elements.
  for (std::size_t i = 0; i < pendingFilesName.size(); ++i) {
    const std::string path = pendingFilesName[i];
    std::string text;
    std::string error;
    bool handled = false;
    if (!ReadWholeFile(path, text, &error)) {
      log().Error("Pending file skipped: " + error);
    } else if (text.empty()) {
      // There is no record to publish, so the file can be deleted.
      handled = true;
    } else {
      auto record = ps::json::Read<User>(text);
      if (!record.ok()) {
        log().Error("Pending file skipped: " + path + ": " + record.error);
      } else {
        // Published before the file is removed: a stop between the two replays the record again
        // and does not lose it.
        RXMsg::Publish(device(),
                       RXMsg::Create(this, MSG_ID::ADD_NEW_USER, std::move(record.value)));
        handled = true;
      }
    }
    if (handled) {
      std::error_code ec;
      fs::remove(path, ec);
      if (ec) log().Error("Pending file could not be deleted: " + path + ": " + ec.message());
    }
    // The wait follows skipped files and the last one too, so replaying() stays true for about a
    // second after the last file.
    co_await ps::WaitSeconds(1.0);
  }
  // Files that were kept leave the list as well, so the next check can collect them for another
  // try.
  pendingFilesName.clear();
}

}  // namespace pawnstride
