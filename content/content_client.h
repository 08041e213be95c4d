#pragma once
// UpdateDataParser: the content client. It fetches the campaign catalogue,
// keeps the current (filtered) catalogue in memory, stores it with the
// names file, resolves campaign ids by name, keeps the stored selection
// valid, decides whether the selected campaign's content is missing, runs
// the start-up load of the stored content and the download pipeline, and
// wipes the store. It is the lobby's ContentState and the session
// report's ReportContentSource.
//
// One per device, kept across scene loads: the first instance is kept
// (DontDestroyOnLoad on its root object); a copy made by a later load of
// the scene asks the kept one to run the start-up load again at the end of
// that frame, and removes itself.
//
// A catalogue that does not parse (from the service or from the store)
// never replaces the one in memory, and a download that gets one ends as
// failed before anything is wiped. "DownloadStatus" is "Downloading" before
// the wipe, so a process killed anywhere in a download downloads again at
// the next start. While the pipeline writes, the question loader does not
// run (a running load is stopped first, and the pipeline starts a fresh one
// when it ends).
// Time: logical time. Thread: main thread only.

#include <optional>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/links/content_links.h"
#include "platform/scene/component.h"
#include "quiz/report/session_report_sink.h"

namespace pawnstride {

class UpdateDataParser : public ContentState, public ReportContentSource {
 public:
  UpdateDataParser();

  std::optional<std::vector<std::string>> campaignNames;

  static UpdateDataParser* Instance(const ps::Device& device);

  // The catalogue link (from the environment's content base).
  std::string ApiDownloadLink() const;
  const CampaignsUpdateData& campaignsUpdateDataObj() const { return campaignsUpdateData_; }

  // ---- Names and selection ----
  int GetCampaignIDByName(const std::string& name) override;
  static std::vector<std::string> GetCampaignNames(const CampaignsUpdateData& catalogue);
  void UpdateCampaignNames();
  int CreateCampaignNamesFile();
  bool SaveDownloadedCampaignDataLocally(const std::string& text);
  void SaveDefaultSelectedCampaignAndLanguagePlayerPrefs(const CampaignsUpdateData& catalogue);
  void CheckCampaignPrefs();
  void DeleteAllPlayerPrefs();

  // ---- Missing content ----
  bool IsCampaingInfoMissing() const;
  std::string CheckCampaignMissingData() const;
  void CheckCampaignMissingData_And_ShowAlert();

  // ---- Start-up load ----
  // Runs the load at the end of the current frame (a second request in the
  // same frame changes nothing).
  void CheckCampaignFile();
  void ReadDataFromDownloadedCampaignData();

  // ---- Downloads ----
  // Starts a download unless the device is unreachable (then the lobby's
  // no-internet panel shows and false is returned) or one is running.
  bool DownloadCampainsUpdData();
  bool _DownloadCampainsUpdData();
  ps::Seq DownloadCampainUpdData(std::string link);
  bool IsDownloadRunning() const;
  void UpdateCurrentDownloadingTextStatus(const std::string& identifier);
  ps::Seq DeleteAllDownloadedData();
  void SetToDefault();
  void ShowHideDownloadConfirmation(bool show);
  void DownloadConfirmationInputResult(bool confirmed);
  ps::Ref<ps::GameObject> downloadConfirmationScreenGO;

  // ---- ContentState ----
  int CampaignID() const override;
  std::string SelectedCampaign() const override;
  bool isDownloadingNow() const override;
  // True while the selected campaign's content is missing.
  bool needToCheckAPIData() const override { return needToCheckAPIData_; }
  bool HasStoredCatalogue() const override;
  bool isGDRPSelected() const override;
  bool IsVoiceChatAvailable() const override;
  APIMenuState currentApiMenuState() const override;
  bool IsUpdateMenuShown() const override;
  void APISubMenuAnimateBtnClick() override;

  // ---- ReportContentSource ----
  std::vector<std::string> CampaignNames() const override;
  std::optional<std::string> GameNameText() const override;

  void Awake() override;
  void OnDestroy() override;

 private:
  ps::Seq StartUpLoad();
  void StartQuestionLoader();
  void StopQuestionLoader();
  void FinishDownload(bool success, const std::string& body);
  bool ReadStoredCatalogue();

  CampaignsUpdateData campaignsUpdateData_;
  bool needToCheckAPIData_ = false;
  ps::SequenceId pipeline_ = 0;
  bool loadRequested_ = false;
  bool kept_ = false;
};

}  // namespace pawnstride
