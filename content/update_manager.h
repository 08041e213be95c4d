#pragma once
// UpdateAPIManager: the settings menu's component. It owns the content
// store's names and paths, the writers that turn the catalogue into files
// (question sets, text tips, interface texts), the media downloads, the
// menu with its sub-menu, drop-downs, status line, progress bar, error
// text, alert sign, server-error and restart popups and the loaded notice.
// It is the question loader's content service (QuizContentService).
//
// One per device (device().Instance<UpdateAPIManager>()); a second copy
// removes its own component. Lives with the scene.
//
// The store: R = data folder + "/" + rootFolderName, and below it the
// fixed folders; campaign names and language codes become folder names
// only after the catalogue filter has checked each as one safe path
// segment (and every writer checks its paths again: nothing is written
// outside R).
// Time: logical time of the device. Thread: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/links/content_links.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "quiz/set/quiz_loader.h"

namespace pawnstride {

inline constexpr const char* kLastSelectedCampaignPrefs = "LastSelectedCampaignPrefs";
inline constexpr const char* kLastSelectedLanguagePrefs = "LastSelectedLanguagePrefs";
inline constexpr const char* kDownloadStatus = "DownloadStatus";
inline constexpr const char* kCurApiJsonHashSum = "CurApiJsonHashSum";

enum class ServerErrorOnScreen : int { AutoUpdate = 0, ManualUpdate = 1 };

class UpdateAPIManager : public QuizContentService {
 public:
  UpdateAPIManager();

  // Folder and file names.
  std::string rootFolderName = "PawnstrideUpdateData";
  std::string allApiJsonFileName = "api_json";
  std::string campaignsFileName = "CampaingsNamesAndIds.json";
  std::string questionFolderName = "Questions";
  std::string questionImgsFolderName = "QuestionsImgs";
  std::string questionVideosFolderName = "QuestionsVideos";
  std::string characterImgsFolderName = "CharactersImgs";
  std::string commonCampaignMediaFolderName = "CampaignsCommonMedia";
  std::string uiInterfaceTextFolderName = "UIText";
  std::string textTipsFolderName = "TextTips";
  std::string videoTipsFolderName = "VideoTips";
  std::string questionFileName = "Question.json";
  std::string textTipsFileName = "TextTips.json";
  std::string uiInteraceTextFileName = "UIText.json";
  // The four pictures and the video of a campaign language.
  std::string logoSpriteName = "logo.png";
  std::string bgSpriteName = "background.png";
  std::string splashSpriteName = "splash.png";
  std::string tutorialSpriteName = "tutorial.png";
  std::string bgVideoBonusGame = "bgVideo.mp4";

  // Paths, built by SetAllFilesPath.
  std::string campaingsFileFolderPath;
  std::string allApiFilePath;
  std::string campaignNamesFilePath;
  std::string quizJsonFilePath;
  std::string questionImagesPath;
  std::string questionVideosPath;
  std::string characterImagesPath;
  std::string campaignsCommonMediaFolderPath;
  std::string uiTextJsonFilePath;
  std::string textTipsPath;
  std::string videoTipsPath;

  // Menu state.
  int campaignID = 0;
  bool isDownloadingNow = false;
  APIMenuState currentApiMenuState = APIMenuState::None;
  bool needToShowContentUpdMsg = false;
  bool flipflop = false;
  ps::ui::Color statusTextInitColor = ps::ui::Color::Black();

  // Scene elements (set by the scene; any may be missing).
  ps::Ref<ps::GameObject> updateMenuGO;
  ps::Ref<ps::ui::Button> APIUpdateBtn;
  ps::Ref<ps::ui::Button> closeApiMenuBtn;
  ps::Ref<ps::ui::Dropdown> campaignDropDown;
  ps::Ref<ps::ui::Dropdown> languageDropDown;
  ps::Ref<ps::ui::Text> downloadStatusTxt;
  ps::Ref<ps::GameObject> downProgressImgObj;  // carries the fill image
  ps::Ref<ps::ui::Text> campaignErrorMsgTxt;
  ps::Ref<ps::GameObject> apiAlertSignGO;
  ps::Ref<ps::ui::Text> campaignSelectionMsgTxt;
  ps::Ref<ps::GameObject> restartScreen;
  ps::Ref<ps::ui::Text> downldCompleteRestartTxtGO;
  ps::Ref<ps::GameObject> serverErrorMsgPopup;
  ps::Ref<ps::ui::Text> serverErrorMsgTxt;
  ps::Ref<ps::GameObject> closeServerErrorPopupBtn;
  ps::Ref<ps::GameObject> retryFromServerErrorPopupBtn;
  ps::Ref<ps::GameObject> restartFromServerErrorPopupBtn;
  ps::Ref<ps::GameObject> downloadConfirmationScreenGO;
  ps::Ref<ps::GameObject> extraDownloadScreenGO;
  ps::Ref<ps::GameObject> memoryScreenGO;
  std::vector<ps::Ref<ps::GameObject>> apiSettingSubMenuBtnsToMove;
  // Interface images of the campaign pictures.
  std::vector<ps::Ref<ps::ui::Image>> APILogoImgList;
  std::vector<ps::Ref<ps::ui::Image>> APIBackgroundImgList;
  ps::Ref<ps::ui::Image> splashScreenBackground;
  ps::Ref<ps::ui::Image> tutorGameImageBackground;

  static UpdateAPIManager* Instance(const ps::Device& device);

  // ---- Paths and writers ----
  std::string GetExternalStoragePath();
  void SetAllFilesPath();
  // The question loader's paths.
  QuizStorePaths StorePaths() const;
  // The writers and downloads work on the catalogue they are given (a
  // shared copy, so that a reload of the catalogue meanwhile changes
  // nothing under them); null: wait one frame and end. A question-set run
  // started before a later one (a download) ends at its next wait.
  using Catalogue = std::shared_ptr<const CampaignsUpdateData>;
  ps::Seq SaveQuestionsToJsonFile(Catalogue campaignData, bool hardUpdate);
  ps::Seq SaveTextTips(Catalogue campaignData);
  ps::Seq SaveUITextToJsonFile(Catalogue campaignData);
  ps::Seq DownloadCharacterImages(Catalogue campaignData);
  ps::Seq DownloadUIImagesVideos(Catalogue campaignData);
  // Ends every question-set run started so far at its next wait.
  void StopQuestionWriters() { ++writerGeneration_; }
  void UpdateLogoImages();
  void UpdateBackgroundImages();
  void UpdateTutorialGameImage();
  void UpdateSplashImages();
  void LoadUIInterfaceText();
  // A copy of the content client's current catalogue; null without a
  // content client.
  Catalogue CurrentCatalogue() const;
  float progressBarValue = 0.0f;

  // ---- QuizContentService ----
  bool HasParsedCatalogue() const override;
  int CountQuestionImageLinks() const override;
  ps::Seq SaveQuestionsToJsonFile(bool hardUpdate) override;
  void ShowExtraDownloadingScreen() override;
  void CloseExtraDownloadingScreen() override;
  ps::Seq DownloadCharacterImages() override;
  bool LoadCharacterImages() override;

  // ---- Menu ----
  void APISubMenuAnimateBtnClick();
  void ClickOpenUpdateMenu();
  void ClickOpenContentChangeMenu();
  void CloseBtnClick(ps::GameObject* screen);
  void RestartApplication();
  void QuitApplication();
  void FillDropDownValues();
  void CampaignSelectionChange(int option);
  void LanguageSelectionChange(int option);

  // ---- Status ----
  void UpdateDownloadProgress(float value);
  void ResetDownloadProgress() { UpdateDownloadProgress(0.0f); }
  float downloadProgress() const;
  void SetStatusTextColor(ps::ui::Color colour);
  void SetStatusTextInitColor() { SetStatusTextColor(statusTextInitColor); }
  void ShowProgressMsg(const std::string& text, ps::ui::Color colour, double seconds);
  void SetActiveApiAlertText(bool show);
  void ShowCampaignDownloadErrorMsg(const std::string& text);
  void ShowServerErrorPopup();
  void HideServerErrorPopup();
  void ResetUIOnServerFailure(const std::string& errorText, ServerErrorOnScreen layout);
  void DownloadingCompleted(bool success);
  void ShowRestartScreenToApplyUpdate(bool downloadFinished);
  void ShowHideCampaignContentLoadedMessage(const std::string& campaignName);
  void SetStatusText(const std::string& text);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  ps::Seq AnimateSubMenu(bool show);
  ps::Seq HideStatusAfter(double seconds);
  ps::Seq ServerFailureSequence(std::string errorText, ServerErrorOnScreen layout);
  ps::Seq LoadedNotice(std::string campaignName);
  void ShowLanguageDropDownWithDelay();
  void HideExtraDownloadUpdateView();
  void HideAPIScreenButton();
  void ArmNotice(const char* lastKey, const char* key);
  std::string CommonMediaFile(const std::string& name) const;
  bool WriteStoreFile(const std::string& path, const std::string& text);

  CategoriesByCampaign categoriesByCampaigns;
  int totalNumOfQuestion = 0;
  int questionDownloadCounter = 0;
  int totalCharacter = 0;
  int characterDownloadedCounter = 0;
  int totalNumOfUIImgVideos = 0;
  int imgVideoDownloadCounter = 0;
  bool canDownloadQuestImages = false;
  bool canDownloadQuestVideos = false;
  int writerGeneration_ = 0;
  ps::SequenceId statusHide_ = 0;
  ps::SequenceId notice_ = 0;
  ps::SequenceId failure_ = 0;
};

}  // namespace pawnstride
