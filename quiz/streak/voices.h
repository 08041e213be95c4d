#pragma once
// The answer streak and its spoken comments.
//
// PlayerAnswersOngoingStatistics turns the judged results of the quiz round
// into streak states (streak_rules.h) and raises them on the device's
// StreakEvents. VoicesCtrl plays a random clip of the state's kind from the
// current VoicesHolder, and keeps the voices bundles: one per language,
// fetched from the voices store (`voicesStorageURL` resolved with
// "<lang>/voices"), cached as <data>/VoicesStorage/<lang>/voices, English
// standing in when the selected language's bundle cannot be fetched.
//
// Outside input: the stored language becomes a path segment and a link
// segment only when it passes the data folder's segment check; the resolved
// link must keep the store's scheme and host; a downloaded body is written
// to a temporary file and renamed over the bundle only once it reads as a
// bundle; a cached bundle that does not read is logged and the holder in use
// stays.
// Thread: main thread; bundles are read on the device's worker when it has
// one (ps::Worker service), else within the frame.

#include <memory>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/sound/sound.h"
#include "platform/system/pending.h"
#include "platform/ui/events.h"
#include "quiz/streak/streak_rules.h"
#include "quiz/streak/voices_bundle.h"

namespace ps {
class Device;
}

namespace pawnstride {

// The streak's and the voices player's events, one set per device.
struct StreakEvents {
  ps::ui::Listeners<AnswersStatOngoingStates, int> onAnswerStateChanged;
  ps::ui::Listeners<float> onPlayVoiceStarted;  // clip length, seconds
  ps::ui::Listeners<> onPlayVoiceFinished;

  static StreakEvents& Of(ps::Device& device);
};

class PlayerAnswersOngoingStatistics : public ps::Behaviour<PlayerAnswersOngoingStatistics> {
 public:
  static PlayerAnswersOngoingStatistics* Instance() {
    return ps::Instance<PlayerAnswersOngoingStatistics>();
  }

  int ongoingCorrectAnswers() const { return runs_.ongoingCorrectAnswers; }
  int ongoingWrongAnswers() const { return runs_.ongoingWrongAnswers; }

  void OnAddAnswerState(bool isCorrect);
  void AddCorrectAnswer();
  void AddWrongAnswer();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Raise(StreakChange change);
  StreakRuns runs_;
};

// The clips of the bundle loaded last, on a scene object named "VoicesHolder".
class VoicesHolder : public ps::Behaviour<VoicesHolder> {
 public:
  static VoicesHolder* Instance() { return ps::Instance<VoicesHolder>(); }
  VoiceClipLists lists;

  void Awake() override;
  void OnDestroy() override;
};

class VoicesCtrl : public ps::Behaviour<VoicesCtrl> {
 public:
  VoicesCtrl();
  static VoicesCtrl* Instance() { return ps::Instance<VoicesCtrl>(); }

  ps::Ref<ps::SoundSource> audioSource;
  std::string voicesBundlesStorageFolderPath;  // <data>/VoicesStorage/ (set in Awake)
  std::string voicesBundleFileName = "voices";
  // The voices store's base address; empty turns downloads off.
  std::string voicesStorageURL;

  static constexpr const char* kCurVoicesBundleLang = "CurVoicesBundleLang";
  static constexpr const char* kNeedToDownloadVoices = "NeedToDownloadVoices";
  static constexpr const char* kSelectedLanguagePrefs = "SelectedLanguagePrefs";

  void OnAnswerStateChanged(AnswersStatOngoingStates newState, int numAnswersInRow);
  void VoicesDownloadDemandAfterCampaignUpdate(bool updateSuccesful,
                                               const std::string& resultCampaignJson);
  void UpdateVoicesOnLangChanged(const std::string& newLang);
  void LoadAssedBundleFromLocalStorage();
  void PlayStartGameVoice();

  // The cached bundle file of `lang` (no check: callers pass checked codes).
  std::string BundlePathOf(const std::string& lang) const;
  std::string GetDefaultVoicesBundleFolderPath() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  ps::Seq StartUp();
  ps::Seq DownloadVoicesBundle();
  ps::Seq LoadBundleFile(std::string path);
  // Fetches `lang`'s bundle from `link` into the cache: `stored` once it is
  // there, else `error` holds the transfer's failure (empty when the body
  // was refused or could not be written; that is logged here).
  // `failurePrefix` starts the log line of a refused body.
  ps::Seq Fetch(std::string lang, std::string link, std::string failurePrefix, bool* stored,
                std::string* error);
  // `lang`'s freshly stored bundle becomes current and is loaded.
  void Adopt(const std::string& lang);
  float PlayKind(VoiceKind kind);
  // The store link of `lang`'s bundle; empty (with a log line) when it may
  // not be fetched.
  std::string BundleLinkOf(const std::string& lang);
};

}  // namespace pawnstride
