/*
 * Counts runs of right and wrong answers, speaks a matching comment, and keeps the voice clips for
 * the current language on disk and in memory. An answer reported by QuizMngr goes through
 * PlayerAnswersOngoingStatistics into StreakEvents; VoicesCtrl listens there, chooses a clip kind
 * and plays a clip from the current VoicesHolder. Clips arrive in two stages: a download stores a
 * bundle file, then a load parses that file and replaces the holder object. The settings
 * kNeedToDownloadVoices and kCurVoicesBundleLang link the stages, so a download that failed stays
 * pending for a later run.
 */
#include "quiz/streak/voices.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "match/bus/content_events.h"
#include "platform/http/http_client.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/storage/data_folder.h"
#include "platform/system/worker.h"
#include "platform/uri/uri.h"
#include "quiz/round/quiz_mngr.h"

namespace pawnstride {

namespace fs = std::filesystem;

namespace {

constexpr double kDownloadDelay = 5.0;    // seconds before a download looks at the pending flag
constexpr double kDownloadTail = 1.0;     // seconds after it
constexpr double kHolderSwapDelay = 0.1;  // seconds without a holder while one replaces another
constexpr const char* kStorageFolder = "VoicesStorage";
constexpr const char* kEnglish = "en";

// A file that cannot be opened yields an empty vector, not an error; judging the bytes is left to
// ReadVoicesBundle.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` next to `path` and renames it over `path`, so a reader
// never sees half a bundle. Empty on success, else why.
std::string WriteReplacing(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return "cannot create " + fs::path(path).parent_path().string() + ": " + ec.message();
  // The temporary file sits in the same folder as the target, so the rename stays within one file
  // system.
  const std::string tmp = path + ".download";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return "cannot write " + tmp;
  }
  // The stream's block has ended, so the file is closed before it is renamed. Until this line
  // succeeds, a bundle already stored at `path` is untouched.
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return "cannot store " + path;
  }
  return {};
}

}  // namespace

StreakEvents& StreakEvents::Of(ps::Device& device) {
  return device.Service<StreakEvents>();
}

// ---- PlayerAnswersOngoingStatistics -------------------------------------------

void PlayerAnswersOngoingStatistics::Awake() {
  device().SetInstance(this);
}

void PlayerAnswersOngoingStatistics::Start() {
  QuizMngr::OnSetAnswerState(*this, [this](bool isCorrect) { OnAddAnswerState(isCorrect); });
}

void PlayerAnswersOngoingStatistics::OnDestroy() {
  device().ClearInstance(this);
}

void PlayerAnswersOngoingStatistics::OnAddAnswerState(bool isCorrect) {
  if (isCorrect) {
    AddCorrectAnswer();
  } else {
    AddWrongAnswer();
  }
}

void PlayerAnswersOngoingStatistics::AddCorrectAnswer() {
  // The namespace prefix is needed: inside the class the plain name finds this member, which hides
  // the free function.
  Raise(pawnstride::AddCorrectAnswer(runs_, device().random()));
}

void PlayerAnswersOngoingStatistics::AddWrongAnswer() {
  Raise(pawnstride::AddWrongAnswer(runs_));
}

// The runs were already updated while the argument was computed, so the streak keeps counting even
// when nobody listens and no event is raised.
void PlayerAnswersOngoingStatistics::Raise(StreakChange change) {
  auto& event = StreakEvents::Of(device()).onAnswerStateChanged;
  if (event.count() == 0) return;
  event.Invoke(change.newState, change.numAnswersInRow);
}

// ---- VoicesHolder ---------------------------------------------------------------

void VoicesHolder::Awake() {
  device().SetInstance(this);
}

void VoicesHolder::OnDestroy() {
  device().ClearInstance(this);
}

// ---- VoicesCtrl -------------------------------------------------------------------

VoicesCtrl::VoicesCtrl() {
  // Registered by name because UpdateVoicesOnLangChanged starts the sequence by that name, while
  // StartUp awaits the method directly.
  RegisterSequence("DownloadVoicesBundle", &VoicesCtrl::DownloadVoicesBundle);
}

void VoicesCtrl::Awake() {
  device().SetInstance(this);
  // The trailing slash matters: BundlePathOf and GetDefaultVoicesBundleFolderPath append the
  // language straight after it.
  voicesBundlesStorageFolderPath = device().dataFolder().root() + "/" + kStorageFolder + "/";
}

void VoicesCtrl::Start() {
  StreakEvents::Of(device()).onAnswerStateChanged.AddListener(
      this, [this](AnswersStatOngoingStates state, int run) { OnAnswerStateChanged(state, run); });
  auto& content = ContentEvents::Of(device());
  content.onUpdateFinished.AddListener(this, [this](bool ok, const std::string& body) {
    VoicesDownloadDemandAfterCampaignUpdate(ok, body);
  });
  content.onLangChanged.AddListener(
      this, [this](const std::string& lang) { UpdateVoicesOnLangChanged(lang); });
  log().Info("VOICE voicesBundlesStorageFolderPath: " + voicesBundlesStorageFolderPath);
  log().Info("VOICE GetDefaultVoicesBundleFolderPath(): " + GetDefaultVoicesBundleFolderPath());
  StartSequence(StartUp());
}

void VoicesCtrl::OnDestroy() {
  device().ClearInstance(this);
}

// Does not check `lang`, so callers must have passed it through CheckPathSegment or use kEnglish.
// For "en" the result is the storage folder, then "en/", then voicesBundleFileName.
std::string VoicesCtrl::BundlePathOf(const std::string& lang) const {
  return voicesBundlesStorageFolderPath + lang + "/" + voicesBundleFileName;
}

std::string VoicesCtrl::GetDefaultVoicesBundleFolderPath() const {
  return voicesBundlesStorageFolderPath + kEnglish;
}

// The load runs whether or not something was fetched. With no download pending it begins 5 + 1 = 6
// seconds after the start.
ps::Seq VoicesCtrl::StartUp() {
  co_await DownloadVoicesBundle();
  LoadAssedBundleFromLocalStorage();
}

// Returns an empty link when there is no base address, the language is no folder name, or the
// result would leave the store. Fetch treats an empty link as nothing to do. The language check
// also covers the file path, since Fetch writes to BundlePathOf(lang) only after getting a link.
std::string VoicesCtrl::BundleLinkOf(const std::string& lang) {
  if (voicesStorageURL.empty()) return {};
  if (const std::string why = ps::CheckPathSegment(lang); !why.empty()) {
    log().Error("VOICE the language \"" + lang + "\" is no folder name (" + why +
                "); no voices are fetched");
    return {};
  }
  const std::string link = ps::uri::Resolve(voicesStorageURL, lang + "/" + voicesBundleFileName);
  if (ps::uri::SchemeOf(link) != ps::uri::SchemeOf(voicesStorageURL) ||
      ps::uri::AuthorityOf(link) != ps::uri::AuthorityOf(voicesStorageURL)) {
    log().Error("VOICE the voices link leaves the voices store; nothing is fetched");
    return {};
  }
  return link;
}

// Reports through two pointers that must outlive the sequence; DownloadVoicesBundle keeps them in
// its own frame while it awaits. `stored` turns true only once the file is in place. `error` is
// set only when the request itself fails; a refused body or a failed write is logged here and
// leaves it empty, so it does not trigger the English fallback.
ps::Seq VoicesCtrl::Fetch(std::string lang, std::string link, std::string failurePrefix,
                          bool* stored, std::string* error) {
  *stored = false;
  if (link.empty()) co_return;
  auto* http = device().FindService<ps::http::HttpClient>();
  if (!http) {
    log().Error("VOICE no HTTP client on this device; no voices are fetched");
    co_return;
  }
  // Shared with the callback: a stopped sequence leaves it nothing to write into.
  // The request is this fetch's own: a fetch started meanwhile (a language
  // change during the start-up download) leaves it running, and stopping
  // the sequence cancels it with the frame.
  auto result = std::make_shared<std::optional<ps::http::Response>>();
  ps::Pending request =
      http->Get(link, {}, [result](ps::http::Response r) { *result = std::move(r); });
  // The predicate holds a plain pointer: g++ 12 destroys a co_await
  // temporary's captures twice, so they must be trivially destructible.
  const auto* arrived = result.get();
  co_await ps::WaitUntil([arrived] { return arrived->has_value(); });
  const ps::http::Response response = std::move(**result);
  if (!response.ok()) {
    *error = response.error();
    co_return;
  }
  // A body that is no bundle is refused before it can replace a good one.
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size());
  std::string why = ReadVoicesBundle(bytes).error;
  if (why.empty()) why = WriteReplacing(BundlePathOf(lang), response.body);
  if (!why.empty()) {
    log().Error(failurePrefix + why);
    co_return;
  }
  *stored = true;
}

// Call only after the bundle of `lang` is stored. The language must be set before the load, which
// reads it back from the settings to find the file.
void VoicesCtrl::Adopt(const std::string& lang) {
  auto& settings = device().settings();
  settings.SetString(kCurVoicesBundleLang, lang);
  settings.DeleteKey(kNeedToDownloadVoices);
  settings.Save();
  LoadAssedBundleFromLocalStorage();
}

// The flag and the language are read after the delay, so a change made during those 5 seconds
// still counts. The flag is cleared only by Adopt; after a failed fetch it stays set and the next
// run tries again.
ps::Seq VoicesCtrl::DownloadVoicesBundle() {
  co_await ps::WaitSeconds(kDownloadDelay);
  auto& settings = device().settings();
  if (settings.HasKey(kNeedToDownloadVoices)) {
    const std::string lang = settings.GetString(kSelectedLanguagePrefs);
    bool stored = false;
    std::string error;
    const std::string link = BundleLinkOf(lang);
    log().Info("VOICE voicesBundleURL: " + link);
    co_await Fetch(lang, link, "Can't download the Voices asset bundle. Exception: ", &stored,
                   &error);
    if (stored) {
      log().Info("VOICE DownloadVoicesBundle curLang: " + lang);
      Adopt(lang);
    } else if (!error.empty()) {
      log().Error("VOICE Voices asset bundle download error: " + error);
      // A stored English bundle needs no new fetch, because LoadAssedBundleFromLocalStorage falls
      // back to it by itself.
      if (!fs::exists(BundlePathOf(kEnglish))) {
        std::string englishError;
        co_await Fetch(kEnglish, BundleLinkOf(kEnglish),
                       "Can't download the Default Voices asset bundle. Exception: ", &stored,
                       &englishError);
        if (stored) {
          Adopt(kEnglish);
        } else if (!englishError.empty()) {
          log().Error("VOICE Default voices asset bundle download error: " + englishError);
        }
      }
    }
  }
  co_await ps::WaitSeconds(kDownloadTail);
}

// Prefers the current language, then English, and otherwise leaves the voices as they are. The
// segment check comes first because the setting becomes part of a path.
void VoicesCtrl::LoadAssedBundleFromLocalStorage() {
  const std::string lang = device().settings().GetString(kCurVoicesBundleLang);
  std::string path;
  if (ps::CheckPathSegment(lang).empty() && fs::exists(BundlePathOf(lang))) {
    path = BundlePathOf(lang);
  } else if (fs::exists(BundlePathOf(kEnglish))) {
    path = BundlePathOf(kEnglish);
  } else {
    log().Info("VOICE START. VOICES Bundle file does not exist");
    return;
  }
  StartSequence(LoadBundleFile(path));
}

ps::Seq VoicesCtrl::LoadBundleFile(std::string path) {
  if (!fs::exists(path)) co_return;
  log().Info("VOICE START TO LOAD VOICES BUNDLE");
  using Read = ps::Decoded<VoiceClipLists>;
  // The job keeps its own copy of the path, so it does not depend on this sequence's frame while a
  // worker runs it. Without a worker the same job runs inline.
  auto work = [path] { return ReadVoicesBundle(ReadFileBytes(path)); };
  Read read;
  if (auto* worker = device().FindService<ps::Worker>()) {
    auto result = std::make_shared<std::optional<Read>>();
    // This load's own job, as with the fetches.
    ps::Pending load = worker->Run<Read>(work, [result](Read r) { *result = std::move(r); });
    const auto* arrived = result.get();
    co_await ps::WaitUntil([arrived] { return arrived->has_value(); });
    read = std::move(**result);
  } else {
    read = work();
  }
  if (!read.ok()) {
    log().Error("VOICE the voices bundle " + path + " does not read (" + read.error +
                "); the voices in use stay");
    co_return;
  }
  // The swap starts only after the new bundle has parsed. Clearing the instance at once makes
  // PlayKind find no holder during the gap and return 0, instead of using an object that is being
  // destroyed.
  if (VoicesHolder* current = device().Instance<VoicesHolder>()) {
    device().ClearInstance(current);
    device().Destroy(&current->gameObject());
  }
  co_await ps::WaitSeconds(kHolderSwapDelay);
  ps::GameObject* object = device().CreateObject("VoicesHolder");
  // No wait lies between creating the holder and filling it, so no other step of the loop meets it
  // with empty lists.
  object->AddComponent<VoicesHolder>()->lists = std::move(*read.value);
  log().Info("VOICE VoicesHolder has been created on the scene");
}

void VoicesCtrl::OnAnswerStateChanged(AnswersStatOngoingStates newState, int numAnswersInRow) {
  const CommentChoice choice = ChooseComment(newState, numAnswersInRow, device().random());
  if (!choice.kind) return;
  log().Info(choice.log);
  const float length = PlayKind(*choice.kind);
  auto& events = StreakEvents::Of(device());
  // Raised even when nothing could be played: the length is then 0 and the finished event still
  // follows, so listeners get the pair.
  events.onPlayVoiceStarted.Invoke(length);
  // The lambda captures nothing and takes its values as parameters, which are kept in the
  // coroutine frame. Captures would live in the temporary lambda, which is gone once this
  // statement ends, while the sequence is still waiting.
  StartSequence([](StreakEvents& e, double seconds) -> ps::Seq {
    co_await ps::WaitSeconds(seconds);
    e.onPlayVoiceFinished.Invoke();
  }(events, length));
}

// Ignores the length and raises no started or finished event, unlike an answer comment.
void VoicesCtrl::PlayStartGameVoice() {
  PlayKind(VoiceKind::StartGame);
}

// Returns the clip's length in seconds, or 0 when there is no holder, no clip in the list or its
// fallback, or a null clip. The enum value is the list index, so Badly reads lists[4]. If that
// list is empty, FallbackOf names another; StartGame has none and gives 0. Without a sound source
// the length is still returned.
float VoicesCtrl::PlayKind(VoiceKind kind) {
  VoicesHolder* holder = device().Instance<VoicesHolder>();
  if (!holder) return 0.0f;
  const auto* list = &holder->lists[static_cast<std::size_t>(kind)];
  if (list->empty()) {
    if (auto fallback = FallbackOf(kind))
      list = &holder->lists[static_cast<std::size_t>(*fallback)];
  }
  if (list->empty()) return 0.0f;
  const auto& clip =
      (*list)[static_cast<std::size_t>(device().random().Range(0, static_cast<int>(list->size())))];
  if (!clip) return 0.0f;
  if (ps::SoundSource* source = audioSource.get()) {
    source->SetClip(clip);
    source->PlayOneShot(clip);
  }
  return static_cast<float>(clip->lengthSeconds());
}

void VoicesCtrl::VoicesDownloadDemandAfterCampaignUpdate(bool, const std::string&) {
  // Whether or not the selected campaign names a voices bundle, the current
  // language's bundle is fetched again by the next download sequence; the
  // bundle loaded now stays in use until then.
  auto& settings = device().settings();
  const std::string lang = settings.GetString(kCurVoicesBundleLang);
  if (ps::CheckPathSegment(lang).empty()) {
    std::error_code ec;
    // With the file gone, a load that runs before the new fetch falls back to English. The error
    // code is ignored, as a file that was already absent needs no removal.
    fs::remove(BundlePathOf(lang), ec);
  }
  settings.SetInt(kNeedToDownloadVoices, 1);
  settings.Save();
}

void VoicesCtrl::UpdateVoicesOnLangChanged(const std::string& newLang) {
  auto& settings = device().settings();
  log().Info("VOICE======================UpdateVoicesOnLangChanged========================");
  log().Info("VOICE newLang: " + newLang);
  log().Info("VOICE CurVoicesBundleLang: " + settings.GetString(kCurVoicesBundleLang));
  // Choosing the language already in use must not load or download again. With no language stored
  // yet, the change goes through.
  if (settings.HasKey(kCurVoicesBundleLang) && settings.GetString(kCurVoicesBundleLang) == newLang)
    return;
  // Recorded before its bundle is known to exist; if the file never arrives, later loads fall back
  // to English.
  settings.SetString(kCurVoicesBundleLang, newLang);
  log().Info("VOICE newLang != CurVoicesBundleLang");
  if (ps::CheckPathSegment(newLang).empty() && fs::exists(BundlePathOf(newLang))) {
    log().Info("VOICE UpdateVoicesOnLangChanged.  LoadAssedBundleFromLocalStorage: " +
               BundlePathOf(newLang));
    StartSequence(LoadBundleFile(BundlePathOf(newLang)));
  } else {
    log().Info("VOICE UpdateVoicesOnLangChanged Bundle file does not exist. Try to download it");
    // The flag has to be set for the sequence to fetch at all, since DownloadVoicesBundle does
    // nothing but wait without it. The current holder keeps speaking meanwhile.
    settings.SetInt(kNeedToDownloadVoices, 1);
    StartSequence("DownloadVoicesBundle");
  }
  settings.Save();
}

}  // namespace pawnstride
