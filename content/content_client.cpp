/*
 * Loads the stored catalogue at start-up, replaces it by download on request, and answers the
 * state queries of other components. The catalogue in memory is campaignsUpdateData_; the
 * selection and the download status live in the settings, and the file paths in UpdateAPIManager.
 * Start-up runs from CheckCampaignFile through StartUpLoad to ReadDataFromDownloadedCampaignData.
 * A download first fetches, parses and filters the new catalogue, and only then stops the question
 * loader, wipes the store and writes it again part by part. Start-up and a successful download
 * both finish by checking for missing content.
 */
#include "content/content_client.h"

#include <filesystem>

#include "content/consent.h"
#include "content/content_environment.h"
#include "content/media.h"
#include "content/ui_text_holder.h"
#include "content/update_manager.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/storage/data_folder.h"
#include "quiz/set/quiz_loader.h"

namespace pawnstride {

namespace fs = std::filesystem;

namespace {

// Size limits handed to the file reads: 64u << 20 is 67,108,864 bytes (64 MiB), and the names file
// gets 1 MiB.
constexpr std::size_t kMaxStoredCatalogueBytes = 64u << 20;
constexpr std::size_t kMaxNamesFileBytes = 1u << 20;
constexpr int kDefaultCampaignId = 6;  // "Velkarion"
const ps::ui::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// An empty path, a folder and a file system error all answer false, without an exception.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

UpdateDataParser::UpdateDataParser() {
  RegisterSequence("StartUpLoad", &UpdateDataParser::StartUpLoad);
  // These two are started with a ready-made coroutine beside the name, so only their names are
  // registered.
  RegisterSequenceName("DownloadCampainUpdData");
  RegisterSequenceName("DeleteAllDownloadedData");
}

UpdateDataParser* UpdateDataParser::Instance(const ps::Device& device) {
  return device.Instance<UpdateDataParser>();
}

void UpdateDataParser::Awake() {
  if (UpdateDataParser* kept = device().Instance<UpdateDataParser>(); kept && kept != this) {
    // A later load of the scene: the kept client applies the stored content
    // to the new scene's components.
    kept->CheckCampaignFile();
    device().Destroy(this);
    return;
  }
  device().SetInstance<UpdateDataParser>(this);
  // Registered under the interface as well, so that code which knows only ContentState finds the
  // same object.
  device().SetInstance<ContentState>(this);
  SetReportContentSource(device(), this);
  // Climbs to the topmost ancestor, so the whole tree is kept across scene loads and not this
  // object alone.
  ps::GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  device().DontDestroyOnLoad(root);
  kept_ = true;
  CheckCampaignFile();
}

void UpdateDataParser::OnDestroy() {
  // A duplicate destroyed in Awake never set kept_, so its end leaves the registrations of the
  // kept client alone.
  if (!kept_) return;
  device().ClearInstance<UpdateDataParser>(this);
  device().ClearInstance<ContentState>(this);
  ClearReportContentSource(device(), this);
}

std::string UpdateDataParser::ApiDownloadLink() const {
  return ContentEnvironment::Of(device()).catalogueLink();
}

// ---- Names and selection ---------------------------------------------------------

std::vector<std::string> UpdateDataParser::GetCampaignNames(const CampaignsUpdateData& catalogue) {
  // The qualification is needed: a plain CampaignNames would find the member of that name, which
  // takes no arguments.
  return pawnstride::CampaignNames(catalogue);
}

void UpdateDataParser::UpdateCampaignNames() {
  campaignNames = pawnstride::CampaignNames(campaignsUpdateData_);
}

// Gives an empty list until UpdateCampaignNames has run.
std::vector<std::string> UpdateDataParser::CampaignNames() const {
  return campaignNames ? *campaignNames : std::vector<std::string>{};
}

// A missing text holder and an empty text both become nullopt, so callers have one "no name" case
// to handle.
std::optional<std::string> UpdateDataParser::GameNameText() const {
  UITextHolder* texts = UITextHolder::Instance(device());
  if (!texts) return std::nullopt;
  std::string text = texts->GetUITextContaining("gameName");
  if (text.empty()) return std::nullopt;
  return text;
}

// Returns 1 when the file was written and -1 otherwise: no campaigns, no path, or a failed write.
int UpdateDataParser::CreateCampaignNamesFile() {
  if (campaignsUpdateData_.campaigns.empty()) return -1;
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  if (!manager || manager->campaignNamesFilePath.empty()) {
    log().Error("No store paths to write the campaign names file");
    return -1;
  }
  std::error_code ec;
  // The folder may not exist yet on a first run; one that is already there is not an error.
  fs::create_directories(manager->campaingsFileFolderPath, ec);
  std::string error;
  if (!WriteFileReplacing(manager->campaignNamesFilePath, WriteNamesFile(campaignsUpdateData_),
                          &error)) {
    log().Error("Campaign names file not written: " + error);
    return -1;
  }
  return 1;
}

// Has two different fallbacks. Without a names file, and with no way to write one, the answer is
// kDefaultCampaignId (6); with a file that is unreadable, empty or lacks the name, it is -1.
int UpdateDataParser::GetCampaignIDByName(const std::string& name) {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  const std::string path = manager ? manager->campaignNamesFilePath : std::string();
  if (!IsFile(path)) {
    log().Error("Campaign Names File Not Found");
    // A missing manager or an empty path ends here too, since CreateCampaignNamesFile then returns
    // -1; past this branch the path is usable.
    if (CreateCampaignNamesFile() == -1) return kDefaultCampaignId;
    // The file just written answers at once (no -1 for the id just written).
  } else {
    log().Error("Campaign Names File Found");
  }
  std::string error;
  auto bytes = ps::ReadFileBytes(path, kMaxNamesFileBytes, &error);
  if (!bytes) {
    log().Error("Campaign names file unreadable: " + error);
    return -1;
  }
  const std::string text(bytes->begin(), bytes->end());
  if (text.empty()) return -1;
  std::optional<std::int32_t> id = IdInNamesFile(text, name);
  return id ? *id : -1;
}

bool UpdateDataParser::SaveDownloadedCampaignDataLocally(const std::string& text) {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  if (!manager) return false;
  log().Error("Saving Current Campaign Data in Json File!!!");
  std::string error;
  if (!WriteFileReplacing(manager->allApiFilePath, text, &error)) {
    log().Error("Stored catalogue not written: " + error);
    return false;
  }
  // The names file is a by-product: if it cannot be written, that is logged and the result stays
  // true, because the catalogue itself was stored.
  CreateCampaignNamesFile();
  return true;
}

// Selects the first campaign and its first language whatever was chosen before; CheckCampaignPrefs
// is the gentler variant that keeps a choice which still fits. With no translations the language
// key is removed, so a language from an earlier catalogue does not linger.
void UpdateDataParser::SaveDefaultSelectedCampaignAndLanguagePlayerPrefs(
    const CampaignsUpdateData& catalogue) {
  if (catalogue.campaigns.empty()) return;
  ps::Settings& settings = device().settings();
  const CampaignData& first = catalogue.campaigns.front();
  settings.SetString(kSelectedCampaignPrefs, TextOf(first.name));
  if (!first.translations.empty())
    settings.SetString(kSelectedLanguagePrefs, TextOf(first.translations.front().language));
  else
    settings.DeleteKey(kSelectedLanguagePrefs);
  settings.Save();
}

// Repairs the stored selection against the catalogue in memory and writes only what no longer
// fits. For example, a stored "ru" with a campaign offering "en" and "ro" becomes "en", while a
// stored "ro" stays.
void UpdateDataParser::CheckCampaignPrefs() {
  ps::Settings& settings = device().settings();
  const std::vector<CampaignData>& campaigns = campaignsUpdateData_.campaigns;
  const std::string selected = settings.GetString(kSelectedCampaignPrefs);
  const CampaignData* campaign = FindCampaign(campaignsUpdateData_, selected);
  // Covers both no selection and a campaign that has left the catalogue. With an empty catalogue
  // nothing is replaced and the return below leaves the settings as they are.
  if ((selected.empty() || !campaign) && !campaigns.empty()) {
    campaign = &campaigns.front();
    settings.SetString(kSelectedCampaignPrefs, TextOf(campaign->name));
    settings.Save();
  }
  if (!campaign || campaign->translations.empty()) return;
  // A stored language the selected campaign does not offer falls back to
  // the campaign's first language, as an empty one does.
  const std::string language = settings.GetString(kSelectedLanguagePrefs);
  bool offered = false;
  for (const CampaignTranslations& t : campaign->translations)
    offered = offered || TextOf(t.language) == language;
  if (language.empty() || !offered) {
    settings.SetString(kSelectedLanguagePrefs, TextOf(campaign->translations.front().language));
    settings.Save();
  }
}

// Removes the selection keys only. kDownloadStatus must stay, because the wipe calls this right
// after the status was set to "Downloading", and that mark has to outlive an interrupted download.
void UpdateDataParser::DeleteAllPlayerPrefs() {
  ps::Settings& settings = device().settings();
  for (const char* key : {kSelectedCampaignPrefs, kSelectedLanguagePrefs,
                          kLastSelectedCampaignPrefs, kLastSelectedLanguagePrefs})
    settings.DeleteKey(key);
  settings.Save();
}

// ---- Missing content -------------------------------------------------------------

bool UpdateDataParser::IsCampaingInfoMissing() const {
  return !CheckCampaignMissingData().empty();
}

// The returned text is both flag and message: empty means nothing is missing, otherwise it names
// the first problem found, in the order catalogue, questions, download status.
std::string UpdateDataParser::CheckCampaignMissingData() const {
  if (campaignsUpdateData_.campaigns.empty()) return "No Campaigns Available!!!";
  const CampaignData* selected =
      FindCampaign(campaignsUpdateData_, device().settings().GetString(kSelectedCampaignPrefs));
  if (!selected || selected->questions.empty())
    return "Error: No questions are linked to this campaign";
  // The status is set before the wipe, so a run that ended midway is still recognised here at the
  // next start.
  if (device().settings().GetString(kDownloadStatus) == "Downloading")
    return "Error: Campaign Data not downloaded properly last time. Download again!";
  return {};
}

void UpdateDataParser::CheckCampaignMissingData_And_ShowAlert() {
  const std::string missing = CheckCampaignMissingData();
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  if (manager) {
    // Called with an empty message too, so that an alert from an earlier check does not stay once
    // the content is complete.
    manager->ShowCampaignDownloadErrorMsg(missing);
    manager->SetActiveApiAlertText(!missing.empty());
  }
  needToCheckAPIData_ = !missing.empty();
}

// ---- Start-up load ---------------------------------------------------------------

void UpdateDataParser::CheckCampaignFile() {
  // Several requests before the load begins, such as two scene loads in quick succession, collapse
  // into one.
  if (loadRequested_) return;
  loadRequested_ = true;
  StartSequence("StartUpLoad");
}

ps::Seq UpdateDataParser::StartUpLoad() {
  // Components that wake in the same frame get the chance to register before they are looked up
  // below.
  co_await ps::EndOfFrame();
  // Cleared before the work starts, so a request that comes later gets a load of its own.
  loadRequested_ = false;
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  if (manager && manager->allApiFilePath.empty()) manager->SetAllFilesPath();
  // A missing manager takes the same path as a missing file: the interface texts and questions are
  // loaded without a stored catalogue.
  if (manager && IsFile(manager->allApiFilePath)) {
    ReadDataFromDownloadedCampaignData();
  } else {
    log().Error("No Campaign Found!!! So adding Campaign as default for campaign names");
    if (UITextHolder* texts = UITextHolder::Instance(device()))
      texts->StartSequence(texts->LoadUITextFromJson());
    StartQuestionLoader();
  }
  CheckCampaignMissingData_And_ShowAlert();
}

// The caller must have checked that the manager exists. The file is parsed into a local result
// first, so a failure returns false with campaignsUpdateData_ unchanged.
bool UpdateDataParser::ReadStoredCatalogue() {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  std::string error;
  auto bytes = ps::ReadFileBytes(manager->allApiFilePath, kMaxStoredCatalogueBytes, &error);
  if (!bytes) {
    log().Error("Stored catalogue unreadable, the catalogue in memory stays: " + error);
    return false;
  }
  // The view points into bytes without copying, so bytes has to live until the parse is over.
  ps::json::Result<CampaignsUpdateData> parsed =
      ParseCatalogue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed.ok()) {
    log().Error("Stored catalogue is not a catalogue, the catalogue in memory stays: " +
                parsed.error);
    return false;
  }
  campaignsUpdateData_ = std::move(parsed.value);
  return true;
}

void UpdateDataParser::ReadDataFromDownloadedCampaignData() {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  if (!manager) return;
  log().Error("Loading Current Campaign Data from Saved Json File");
  // A failed read does not end the method: the steps below go on with the catalogue already in
  // memory, and the stored selection is left unchecked.
  if (ReadStoredCatalogue()) CheckCampaignPrefs();
  manager->SetAllFilesPath();
  // While a download rewrites the store the loader stays off; the download starts it itself when
  // the files are complete.
  if (!manager->isDownloadingNow) StartQuestionLoader();
  manager->LoadUIInterfaceText();
  manager->UpdateLogoImages();
  manager->UpdateSplashImages();
  manager->UpdateBackgroundImages();
  manager->UpdateTutorialGameImage();
  UpdateCampaignNames();
}

// The paths are handed over before the start, so the loader begins with the current ones; without
// a manager it keeps those it had.
void UpdateDataParser::StartQuestionLoader() {
  QuizLoader* loader = device().Instance<QuizLoader>();
  if (!loader) {
    log().Error("No question loader to start");
    return;
  }
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device()))
    loader->storePaths = manager->StorePaths();
  loader->StartReadQuestionData();
}

// Stops the reader as well as the writers of question files, so neither works on files that the
// wipe is about to delete.
void UpdateDataParser::StopQuestionLoader() {
  if (QuizLoader* loader = device().Instance<QuizLoader>())
    loader->StopSequence(kReadQuestionDataSequence);
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device()))
    manager->StopQuestionWriters();
}

// ---- Downloads -------------------------------------------------------------------

bool UpdateDataParser::IsDownloadRunning() const {
  // pipeline_ keeps its id after the sequence ends, so the scheduler has to be asked; 0 means none
  // was started.
  return pipeline_ != 0 && device().scheduler().IsRunning(pipeline_);
}

// True means only that the download has started; its outcome comes later through onUpdateFinished.
// False means the network is unreachable, a download is already running, or the sequence did not
// start.
bool UpdateDataParser::DownloadCampainsUpdData() {
  if (!ContentEnvironment::Of(device()).IsReachable()) {
    log().Error("Check Your Internet Connection");
    if (ContentLobby* lobby = device().Instance<ContentLobby>())
      lobby->ShowHideInternetConnectionCanvas(true);
    return false;
  }
  return _DownloadCampainsUpdData();
}

bool UpdateDataParser::_DownloadCampainsUpdData() {
  if (IsDownloadRunning()) {
    log().Error("A download is running already; the new one is not started");
    return false;
  }
  pipeline_ = StartSequence("DownloadCampainUpdData", DownloadCampainUpdData(ApiDownloadLink()));
  return pipeline_ != 0;
}

void UpdateDataParser::UpdateCurrentDownloadingTextStatus(const std::string& identifier) {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  UITextHolder* texts = UITextHolder::Instance(device());
  if (!manager || !texts) return;
  manager->SetStatusText(texts->GetUITextByIndentifier(identifier));
}

// Each exit of DownloadCampainUpdData reports through here, with the response body on success and
// an empty one on failure.
void UpdateDataParser::FinishDownload(bool success, const std::string& body) {
  ContentEvents::Of(device()).onUpdateFinished.Invoke(success, body);
}

// The link is taken by value because the coroutine outlives the temporary string its caller
// passes. Up to the wipe every failure leaves the stored files untouched.
ps::Seq UpdateDataParser::DownloadCampainUpdData(std::string link) {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  if (!manager) {
    log().Error("No settings menu component: the download does not run");
    FinishDownload(false, "");
    co_return;
  }
  ContentEnvironment& env = ContentEnvironment::Of(device());
  const double started = time().time();
  manager->SetStatusTextInitColor();
  UpdateCurrentDownloadingTextStatus("downloadingUpdatesText");
  // Set before the first wait, so a scene load in the meantime does not start the question loader.
  manager->isDownloadingNow = true;
  std::shared_ptr<PendingGet> get = StartGet(env, link, true);
  // The condition holds a raw pointer; the shared pointer in this coroutine keeps the request
  // alive during the wait.
  co_await ps::WaitUntil([g = get.get()] { return g->done; });
  log().Error("Catalogue response after " + std::to_string(time().time() - started) + " s");

  std::string failure;
  std::string body;
  CampaignsUpdateData catalogue;
  if (!get->response.ok()) {
    failure = get->response.error();
  } else {
    // Moved out because the request is released below, while the body is still needed for the
    // final report.
    body = std::move(get->response.body);
    ps::json::Result<CampaignsUpdateData> parsed = ParseCatalogue(body);
    if (!parsed.ok())
      failure = "The catalogue could not be read: " + parsed.error;
    else
      catalogue = std::move(parsed.value);
  }
  get.reset();
  if (!failure.empty()) {
    log().Error(failure);
    if (failure.find("Error") != std::string::npos)
      log().Error("!!! Server Error in UpdateDataParser!!!");
    // Every failure shows as one; the stored content stays as it was.
    manager->ResetUIOnServerFailure(failure, ServerErrorOnScreen::ManualUpdate);
    // Cleared before the listeners are told, so that isDownloadingNow() already answers false when
    // they ask.
    manager->isDownloadingNow = false;
    FinishDownload(false, "");
    co_return;
  }

  std::string model = "B2B";
  std::string game = "QXV-Pawnstride";
  if (ContentLobby* lobby = device().Instance<ContentLobby>()) {
    model = std::string(DistributionModelName(lobby->distributionModel()));
    game = lobby->gameNameForAPIServer();
  } else {
    log().Error("No lobby link: the catalogue is filtered for B2B and the default game name");
  }
  // Filters in place and may leave no campaign at all, which the next branch handles as an
  // unsuccessful download.
  FilterCatalogue(catalogue, model, game, log());
  log().Error("Kept campaigns: " + std::to_string(catalogue.campaigns.size()) + " after " +
              std::to_string(time().time() - started) + " s");
  ps::Settings& settings = device().settings();
  if (catalogue.campaigns.empty()) {
    // Nothing for this app: the stored content of an earlier download stays.
    DeleteAllPlayerPrefs();
    manager->ShowProgressMsg("No Campaigns Available!!!", kRed, 4.0);
    manager->ShowCampaignDownloadErrorMsg("No Campaigns Available!!!");
    settings.SetString(kDownloadStatus, "Successful");
    settings.Save();
    // From here the catalogue in memory is empty although an earlier file may still be on disk;
    // HasStoredCatalogue can answer true until the next load reads it back.
    campaignsUpdateData_ = std::move(catalogue);
    CheckCampaignMissingData_And_ShowAlert();
    manager->SetActiveApiAlertText(true);
    manager->isDownloadingNow = false;
    FinishDownload(false, "");
    co_return;
  }

  // Has to come before the wipe, as the loader and the writers use the files being removed.
  StopQuestionLoader();
  campaignsUpdateData_ = std::move(catalogue);
  // The stages below stretch over many frames, and a scene load in between can replace
  // campaignsUpdateData_. The shared read-only copy gives them all the same catalogue.
  const auto snapshot = std::make_shared<const CampaignsUpdateData>(campaignsUpdateData_);
  // Marked before the wipe: a process killed from here on downloads again.
  settings.SetString(kDownloadStatus, "Downloading");
  settings.Save();
  co_await DeleteAllDownloadedData();

  manager->UpdateDownloadProgress(0.0f);
  // What is stored is the filtered catalogue and not the server's response, so a later start can
  // read it without filtering again.
  SaveDownloadedCampaignDataLocally(WriteCatalogue(campaignsUpdateData_));
  // Must follow the wipe, which deletes the selection keys.
  SaveDefaultSelectedCampaignAndLanguagePlayerPrefs(campaignsUpdateData_);
  manager->FillDropDownValues();
  // "DownloadStatus" is "Downloading" since before the wipe.
  manager->SetAllFilesPath();
  manager->ShowCampaignDownloadErrorMsg("");
  co_await manager->SaveUITextToJsonFile(snapshot);

  // The holder also supplies the status lines, so it is reloaded before the next one is looked up.
  if (UITextHolder* texts = UITextHolder::Instance(device())) co_await texts->LoadUITextFromJson();
  if (RightToLeftTexts* rtl = device().Instance<RightToLeftTexts>()) rtl->SetupAllTexts();
  manager->SetStatusTextInitColor();
  UpdateCurrentDownloadingTextStatus("downldUITxt");
  // The short waits between the stages let frames pass so that status and progress can be drawn;
  // all six together add 1.1 seconds.
  co_await ps::WaitSeconds(0.2);

  // Progress moves in fixed steps per stage (0.1, 0.3, 0.55, 0.75, 0.98, 0.99) and does not
  // measure bytes.
  manager->UpdateDownloadProgress(0.1f);
  UpdateCurrentDownloadingTextStatus("downldCharacterTxt");
  co_await manager->DownloadCharacterImages(snapshot);
  manager->UpdateDownloadProgress(0.3f);
  co_await ps::WaitSeconds(0.2);

  UpdateCurrentDownloadingTextStatus("downldTipsTxt");
  co_await manager->SaveTextTips(snapshot);
  manager->UpdateDownloadProgress(0.55f);
  co_await ps::WaitSeconds(0.2);

  UpdateCurrentDownloadingTextStatus("downldQuestionsTxt");
  co_await manager->SaveQuestionsToJsonFile(snapshot, true);
  manager->UpdateDownloadProgress(0.75f);
  co_await ps::WaitSeconds(0.2);

  UpdateCurrentDownloadingTextStatus("downldUIImagesTxt");
  co_await manager->DownloadUIImagesVideos(snapshot);
  manager->UpdateDownloadProgress(0.98f);
  co_await ps::WaitSeconds(0.1);

  // The consent texts are optional here: without the screen the download still completes.
  if (GDRPScreenCtrl* consent = GDRPScreenCtrl::Instance(device()))
    co_await consent->DownloadGdrpDataFromServer();
  else
    log().Error("No consent screen: the consent texts are not downloaded");
  manager->UpdateDownloadProgress(0.99f);
  co_await ps::WaitSeconds(0.2);

  manager->DownloadingCompleted(true);
  FinishDownload(true, body);
  log().Error("Download finished after " + std::to_string(time().time() - started) + " s");
  // The loader was stopped before the wipe and starts again only now that the stages have run.
  StartQuestionLoader();
  CheckCampaignMissingData_And_ShowAlert();
}

// Collects the paths on the calling thread, then gives the whole list to the worker. Without a
// manager only the selection keys are deleted.
ps::Seq UpdateDataParser::DeleteAllDownloadedData() {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  std::vector<std::pair<std::string, bool>> doomed;
  if (manager) {
    const std::string& root = manager->campaingsFileFolderPath;
    auto add = [&](const std::string& path, bool folder) {
      std::error_code ec;
      // symlink_status looks at the link itself, so a link whose target is gone still counts as
      // present and is removed.
      if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return;
      // Nothing at or above the root, nothing outside it.
      if (!InsideRoot(path, root)) {
        log().Error("Wipe refused: " + path + " is not strictly inside the store root");
        return;
      }
      doomed.emplace_back(path, folder);
    };
    add(manager->allApiFilePath, false);
    add(manager->campaignNamesFilePath, false);
    for (const std::string* folder :
         {&manager->textTipsPath, &manager->videoTipsPath, &manager->quizJsonFilePath,
          &manager->uiTextJsonFilePath, &manager->questionImagesPath, &manager->questionVideosPath,
          &manager->characterImagesPath, &manager->campaignsCommonMediaFolderPath})
      add(*folder, true);
    // Before init has run these folder paths are empty, and add skips them.
    if (GDRPScreenCtrl* consent = GDRPScreenCtrl::Instance(device())) {
      add(consent->PrivacyPolicyLocalFolder(), true);
      add(consent->TermsAndConditionsLocalFolder(), true);
    }
  }
  DeleteAllPlayerPrefs();
  // The deleting runs on the worker, before any file the download writes
  // after it, so that no frame waits on it.
  if (!doomed.empty()) co_await RemoveOnWorker(device(), std::move(doomed));
  // Runs even with nothing to delete, so the coroutine always gives up at least one frame.
  co_await ps::NextFrame();
}

// Only starts the wipe; the restart screen is requested without waiting for the deleting to end.
// The catalogue in memory is not cleared.
void UpdateDataParser::SetToDefault() {
  StartSequence("DeleteAllDownloadedData", DeleteAllDownloadedData());
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device()))
    manager->ShowRestartScreenToApplyUpdate(false);
}

void UpdateDataParser::ShowHideDownloadConfirmation(bool show) {
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
      manager && manager->downloadConfirmationScreenGO)
    manager->downloadConfirmationScreenGO->SetActive(show);
}

// The dialog closes on either answer, before a download can put up its own messages.
void UpdateDataParser::DownloadConfirmationInputResult(bool confirmed) {
  ShowHideDownloadConfirmation(false);
  if (confirmed) DownloadCampainsUpdData();
}

// ---- ContentState ----------------------------------------------------------------

int UpdateDataParser::CampaignID() const {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  return manager ? manager->campaignID : 0;
}

std::string UpdateDataParser::SelectedCampaign() const {
  return device().settings().GetString(kSelectedCampaignPrefs);
}

bool UpdateDataParser::isDownloadingNow() const {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  return manager && manager->isDownloadingNow;
}

// Tells only that the file exists, not that it can be parsed.
bool UpdateDataParser::HasStoredCatalogue() const {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  return manager && IsFile(manager->allApiFilePath);
}

bool UpdateDataParser::isGDRPSelected() const {
  GDRPScreenCtrl* consent = GDRPScreenCtrl::Instance(device());
  return consent && consent->isGDRPSelected;
}

// Looks the campaign up on each call, so a changed selection takes effect at once; with no
// matching campaign the answer is false.
bool UpdateDataParser::IsVoiceChatAvailable() const {
  const CampaignData* selected = FindCampaign(campaignsUpdateData_, SelectedCampaign());
  return selected && selected->isVoiceChatAvailable;
}

APIMenuState UpdateDataParser::currentApiMenuState() const {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  return manager ? manager->currentApiMenuState : APIMenuState::None;
}

bool UpdateDataParser::IsUpdateMenuShown() const {
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  return manager && manager->updateMenuGO && manager->updateMenuGO->activeSelf();
}

void UpdateDataParser::APISubMenuAnimateBtnClick() {
  if (UpdateAPIManager* manager = UpdateAPIManager::Instance(device()))
    manager->APISubMenuAnimateBtnClick();
}

}  // namespace pawnstride
