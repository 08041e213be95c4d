// The spoken comments on one device: the streak drives the voices player,
// and the voices bundles come from the content host on 127.0.0.1.

#include "quiz/streak/voices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "devhost/devhost.h"
#include "platform/http/http_client.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "platform/system/worker.h"
#include "quiz/round/quiz_mngr.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, not as an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ps::http::Options HttpOptions() {
  // Both limits lie well below the 20 s bound of RunUntil, so a stalled transfer ends as an HTTP
  // error that the player can handle before the test gives up.
  ps::http::Options options;
  options.connectTimeoutSeconds = 2.0;
  options.timeoutSeconds = 5.0;
  return options;
}

// One device with a scratch data folder, its own HTTP client and worker, the
// content host on a free port of 127.0.0.1, and the streak, the voices player
// and its sound source in the scene. Frames of 0.05 s.
class VoicesTest : public testing::Test {
 protected:
  VoicesTest() {
    // GoogleTest builds the fixture while its test is current, so the name is already known here.
    // Leftovers of an earlier run are removed, since a cached bundle would change what the player
    // does.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    scratch = fs::temp_directory_path() / ("pawnstride_voices_" + name);
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    device = std::make_unique<ps::Device>(world.loop().time(),
                                          ps::DeviceOptions{"voices", scratch.string(), 3});
    // The sink is added before any component exists, so the tests can also check what the player
    // logs as it starts.
    device->log().AddSink(log);
    world.loop().Add(*device);
    // The client and the worker run beside the frames and hand their results to the device's main
    // thread. Attaching lets components find them, but the fixture still owns them.
    http = std::make_unique<ps::http::HttpClient>(device->mainThread(), HttpOptions());
    device->AttachService(http.get());
    worker = std::make_unique<ps::Worker>(device->mainThread());
    device->AttachService(worker.get());

    devhost::Options options;
    options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
    options.credential = "voices-test-credential";
    options.wallClockMs = [] { return std::int64_t{1'800'000'000'000}; };
    host = std::make_unique<devhost::Host>(options, hostLog);
    std::string error;
    // An ASSERT can't be used in a constructor because it returns from the function, so a failed
    // start is recorded and the test goes on.
    EXPECT_TRUE(host->Start(error)) << error;
  }
  ~VoicesTest() override {
    // The log is printed for failed tests alone, and before anything is torn down.
    if (HasFailure())
      for (const auto& line : log->lines()) std::cerr << "  log: " << line.text << "\n";
    host->Stop();
    // The worker and the HTTP client post to the device's queue: they go first.
    device->DetachService(worker.get());
    // The device has raw pointers to both services, so they are detached before they are
    // destroyed.
    device->DetachService(http.get());
    worker.reset();
    http.reset();
    // The loop was given a reference to the device and must let go of it before the device is
    // destroyed.
    world.loop().Remove(*device);
    device.reset();
    // Comes last, once the device that used this folder is gone.
    fs::remove_all(scratch);
  }

  // The player, started; downloads are off unless `withStore`.
  VoicesCtrl* Start(bool withStore) {
    // The device owns these objects. The pointers kept here and the one returned are borrowed and
    // are valid as long as the device lives.
    ps::GameObject* object = device->CreateObject("VoicesCtrl");
    source = object->AddComponent<ps::SoundSource>();
    streak = device->CreateObject("PlayerAnswersOngoingStatistics")
                 ->AddComponent<PlayerAnswersOngoingStatistics>();
    auto* voices = object->AddComponent<VoicesCtrl>();
    // The sound source and the URL are set before the first frame runs, so the player starts with
    // them in place.
    voices->audioSource = ps::Ref<ps::SoundSource>(source);
    // The player appends the language and the file name: for "ro" it asks for /voices/ro/voices.
    // The slash at the end is therefore needed.
    if (withStore) voices->voicesStorageURL = host->base() + "/voices/";
    Run(0.05);
    return voices;
  }
  void Run(double seconds) { world.RunFor(seconds, 0.05); }
  // Frames of 0.05 s until `done` holds. The HTTP client and the worker run
  // in real time beside the manual clock, so the bound is real time: a
  // broken transfer fails the test instead of hanging it.
  template <class F>
  bool RunUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before each frame, so nothing runs if it already holds.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Run(0.05);
    }
    return true;
  }
  // Puts a sample bundle where the player looks for a cached one. It doesn't touch the settings,
  // so a test that wants this language in use sets kCurVoicesBundleLang as well.
  void CacheBundle(const std::string& lang, const std::string& sampleLang) {
    fs::create_directories(scratch / "VoicesStorage" / lang);
    fs::copy_file(fs::path(PAWNSTRIDE_DEVHOST_SAMPLE_DIR) / "voices" / sampleLang / "voices",
                  scratch / "VoicesStorage" / lang / "voices",
                  fs::copy_options::overwrite_existing);
  }
  // The broker calls its listeners inside Publish, so the tests read the log and the counters
  // right after this, with no frame in between.
  void Answer(bool correct) { device->broker().Publish(QuizMngr::SetAnswerState{correct}); }
  ps::Settings& settings() { return device->settings(); }
  // Null until a bundle has been loaded. Loading takes some frames, so tests wait for it with
  // RunUntil.
  VoicesHolder* Holder() { return device->Instance<VoicesHolder>(); }

  // Declared first and so destroyed last, after the members that were built on it.
  ps::test::World world;
  fs::path scratch;
  std::unique_ptr<ps::Device> device;
  // Shared with the device's log and kept here so that its lines can still be read while tearing
  // down.
  std::shared_ptr<ps::CaptureSink> log = std::make_shared<ps::CaptureSink>();
  ps::Log hostLog;
  std::unique_ptr<ps::http::HttpClient> http;
  std::unique_ptr<ps::Worker> worker;
  std::unique_ptr<devhost::Host> host;
  // Both are null until Start has run.
  ps::SoundSource* source = nullptr;
  PlayerAnswersOngoingStatistics* streak = nullptr;
};

TEST_F(VoicesTest, EachJudgedAnswerSpeaksTheCommentOfItsStreak) {
  CacheBundle("en", "en");
  // With the bundle cached and its language recorded as current, the player can load it without
  // any download.
  settings().SetString(VoicesCtrl::kCurVoicesBundleLang, "en");
  Start(false);
  ASSERT_TRUE(RunUntil([&] { return Holder() != nullptr; }));
  ASSERT_FALSE(Holder()->lists[static_cast<int>(VoiceKind::Correct)].empty());

  // A negative start value makes the length check below fail if the event never comes.
  float started = -1;
  int finished = 0;
  StreakEvents::Of(*device).onPlayVoiceStarted.AddListener(
      [&started](float length) { started = length; });
  StreakEvents::Of(*device).onPlayVoiceFinished.AddListener([&finished] { ++finished; });

  Answer(true);
  EXPECT_TRUE(log->Contains("VOICE. Playvoice(): CORRECT"));
  // The event carries the length of the clip, which for built voices is above the 0.2 s that the
  // bundle test asks for too.
  EXPECT_GT(started, 0.2f);
  ASSERT_NE(source->source(), nullptr);
  EXPECT_EQ(source->source()->oneShots().size(), 1u);
  // Runs past the end of the clip by two frames, enough for the finished event, which must come
  // exactly once.
  Run(started + 0.1);
  EXPECT_EQ(finished, 1);

  // These bring the run to 2 and then 3. At 3 the perfect comment is fixed, so the test doesn't
  // depend on a draw.
  Answer(true);
  Answer(true);
  EXPECT_TRUE(log->Contains("VOICE. Playvoice(): SCORRED_OK"));
  EXPECT_TRUE(log->Contains("VOICE. Playvoice(): SCORRED_PERFECT ===== PERFECT"));
  EXPECT_EQ(streak->ongoingCorrectAnswers(), 3);
  Answer(false);
  EXPECT_TRUE(log->Contains("VOICE. Playvoice(): WRONG"));
  // The wrong answer ends the run of three and starts one of its own.
  EXPECT_EQ(streak->ongoingCorrectAnswers(), 0);
  EXPECT_EQ(streak->ongoingWrongAnswers(), 1);
}

TEST_F(VoicesTest, NoHolderMeansSilence) {
  Start(false);
  // Simulated time, 140 frames of it, so this takes far less than seven real seconds.
  Run(7.0);
  EXPECT_TRUE(log->Contains("VOICE START. VOICES Bundle file does not exist"));
  // The streak is still judged and its comment chosen and logged; the sound alone is left out.
  Answer(true);
  EXPECT_TRUE(log->Contains("VOICE. Playvoice(): CORRECT"));
  // The inner source may not have been created at all, which is silence as well.
  EXPECT_TRUE(source->source() == nullptr || source->source()->oneShots().empty());
}

TEST_F(VoicesTest, APendingDownloadFetchesTheSelectedLanguage) {
  // The selected language and the pending flag are stored before the player starts, as if left by
  // an earlier session.
  settings().SetString(VoicesCtrl::kSelectedLanguagePrefs, "ro");
  settings().SetInt(VoicesCtrl::kNeedToDownloadVoices, 1);
  Start(true);
  // The player removes the flag when a bundle has been stored, so its absence marks the end of the
  // download.
  ASSERT_TRUE(RunUntil([&] { return !settings().HasKey(VoicesCtrl::kNeedToDownloadVoices); }));
  EXPECT_TRUE(log->Contains("VOICE voicesBundleURL: " + host->base() + "/voices/ro/voices"));
  EXPECT_TRUE(log->Contains("VOICE DownloadVoicesBundle curLang: ro"));
  EXPECT_EQ(settings().GetString(VoicesCtrl::kCurVoicesBundleLang), "ro");
  // The cached file must match the host's sample byte for byte, so a transfer that was cut short
  // or altered fails here.
  EXPECT_EQ(ReadText(scratch / "VoicesStorage" / "ro" / "voices"),
            ReadText(fs::path(PAWNSTRIDE_DEVHOST_SAMPLE_DIR) / "voices" / "ro" / "voices"));
  // A second wait is needed because loading the stored bundle may take longer than clearing the
  // flag.
  ASSERT_TRUE(RunUntil([&] { return Holder() != nullptr; }));
}

TEST_F(VoicesTest, ALanguageWithoutABundleFallsBackToEnglishOnlyWhenNoneIsCached) {
  settings().SetString(VoicesCtrl::kSelectedLanguagePrefs, "bg");  // the host has no bg bundle
  settings().SetInt(VoicesCtrl::kNeedToDownloadVoices, 1);
  Start(true);
  // The flag goes away although Bulgarian failed: with no voices cached, fetching English in its
  // place completes the request.
  ASSERT_TRUE(RunUntil([&] { return !settings().HasKey(VoicesCtrl::kNeedToDownloadVoices); }));
  EXPECT_TRUE(log->Contains("VOICE Voices asset bundle download error: HTTP/1.1 404 Not Found"));
  // The language recorded is the one really stored, not the one selected.
  EXPECT_EQ(settings().GetString(VoicesCtrl::kCurVoicesBundleLang), "en");
  EXPECT_TRUE(fs::exists(scratch / "VoicesStorage" / "en" / "voices"));
  // The failed language leaves no folder behind that could pass for a cached bundle.
  EXPECT_FALSE(fs::exists(scratch / "VoicesStorage" / "bg"));
}

TEST_F(VoicesTest, WithEnglishCachedAFailedDownloadStaysPending) {
  CacheBundle("en", "en");
  settings().SetString(VoicesCtrl::kSelectedLanguagePrefs, "bg");
  settings().SetInt(VoicesCtrl::kNeedToDownloadVoices, 1);
  Start(true);
  ASSERT_TRUE(RunUntil([&] { return log->Contains("VOICE Voices asset bundle download error"); }));
  // Forty more frames give a fallback that should not happen the time to show itself.
  Run(2.0);
  // The request stays stored, so the selected language can be tried again later.
  EXPECT_TRUE(settings().HasKey(VoicesCtrl::kNeedToDownloadVoices));
  EXPECT_FALSE(settings().HasKey(VoicesCtrl::kCurVoicesBundleLang));
  ASSERT_TRUE(RunUntil([&] { return Holder() != nullptr; }));  // English from the cache
}

TEST_F(VoicesTest, ABodyThatIsNoBundleLeavesTheVoicesInUse) {
  CacheBundle("ro", "ro");
  settings().SetString(VoicesCtrl::kCurVoicesBundleLang, "ro");
  settings().SetString(VoicesCtrl::kSelectedLanguagePrefs, "ro");
  settings().SetInt(VoicesCtrl::kNeedToDownloadVoices, 1);
  devhost::Fault fault;
  // The fault covers the bundle route and is set before Start, so the player's first request
  // already meets it.
  fault.route = "/voices/";
  fault.mode = devhost::FaultMode::ErrorText;
  host->SetFault(fault);
  // Taken before the player runs, to show afterwards that the failed download never replaced the
  // cached file.
  const std::string before = ReadText(scratch / "VoicesStorage" / "ro" / "voices");
  Start(true);
  ASSERT_TRUE(RunUntil(
      [&] { return log->Contains("Can't download the Voices asset bundle. Exception: "); }));
  Run(2.0);
  EXPECT_EQ(ReadText(scratch / "VoicesStorage" / "ro" / "voices"), before);
  EXPECT_TRUE(settings().HasKey(VoicesCtrl::kNeedToDownloadVoices));
  ASSERT_TRUE(RunUntil([&] { return Holder() != nullptr; }));  // the cached one
  // New data goes to this side file and not over the cached bundle. After a failure it must be
  // gone as well.
  EXPECT_FALSE(fs::exists(scratch / "VoicesStorage" / "ro" / "voices.download"));
}

TEST_F(VoicesTest, ACachedBundleThatDoesNotReadKeepsTheHolder) {
  CacheBundle("en", "en");
  settings().SetString(VoicesCtrl::kCurVoicesBundleLang, "en");
  auto* voices = Start(false);
  ASSERT_TRUE(RunUntil([&] { return Holder() != nullptr; }));
  // The address is kept to show that the holder is the same object later, not one rebuilt from the
  // old bundle.
  VoicesHolder* holder = Holder();
  fs::create_directories(scratch / "VoicesStorage" / "ro");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // player reads it.
  std::ofstream(scratch / "VoicesStorage" / "ro" / "voices") << "not a bundle";
  voices->UpdateVoicesOnLangChanged("ro");
  ASSERT_TRUE(RunUntil([&] { return log->Contains("does not read"); }));
  // Ten more frames, in case the holder were dropped shortly after the error is logged.
  Run(0.5);
  EXPECT_EQ(Holder(), holder);
}

TEST_F(VoicesTest, LanguageChanges) {
  CacheBundle("en", "en");
  CacheBundle("ar", "ar");
  settings().SetString(VoicesCtrl::kCurVoicesBundleLang, "en");
  auto* voices = Start(true);
  ASSERT_TRUE(RunUntil([&] { return Holder() != nullptr; }));

  // Back to the current language: nothing happens.
  log->Clear();
  // The log was cleared just before, so a line from the start can't be mistaken for one from this
  // call.
  voices->UpdateVoicesOnLangChanged("en");
  EXPECT_FALSE(log->Contains("VOICE newLang != CurVoicesBundleLang"));

  // A cached language loads at once.
  const int created = log->Count("VOICE VoicesHolder has been created on the scene");
  voices->UpdateVoicesOnLangChanged("ar");
  // The choice between cache and download is made and logged inside the call; the loading itself
  // takes further frames.
  EXPECT_TRUE(log->Contains("VOICE UpdateVoicesOnLangChanged.  LoadAssedBundleFromLocalStorage: "));
  ASSERT_TRUE(RunUntil(
      [&] { return log->Count("VOICE VoicesHolder has been created on the scene") > created; }));

  // An uncached one is fetched by the download sequence, from the stored selection.
  settings().SetString(VoicesCtrl::kSelectedLanguagePrefs, "ro");
  voices->UpdateVoicesOnLangChanged("ro");
  EXPECT_TRUE(log->Contains(
      "VOICE UpdateVoicesOnLangChanged Bundle file does not exist. Try to download it"));
  ASSERT_TRUE(RunUntil([&] { return fs::exists(scratch / "VoicesStorage" / "ro" / "voices"); }));
  EXPECT_EQ(settings().GetString(VoicesCtrl::kCurVoicesBundleLang), "ro");
}

TEST_F(VoicesTest, ALanguageThatIsNoFolderNameIsNeverFetchedOrStored) {
  // Joined unchecked, VoicesStorage/../../etc would climb out of the scratch folder and end beside
  // it.
  settings().SetString(VoicesCtrl::kSelectedLanguagePrefs, "../../etc");
  settings().SetInt(VoicesCtrl::kNeedToDownloadVoices, 1);
  Start(true);
  // Nothing is expected to happen, so there is no condition to wait for and the test runs for a
  // fixed simulated time.
  Run(7.0);
  EXPECT_TRUE(log->Contains("is no folder name"));
  EXPECT_TRUE(settings().HasKey(VoicesCtrl::kNeedToDownloadVoices));
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    EXPECT_EQ(entry.path().string().rfind(scratch.string(), 0), 0u) << entry.path();
  }
  // The name is refused before any folder is made, and the request stays pending.
  EXPECT_FALSE(fs::exists(scratch / "VoicesStorage"));
}

TEST_F(VoicesTest, EveryContentDownloadAsksForTheBundleAgain) {
  CacheBundle("en", "en");
  settings().SetString(VoicesCtrl::kCurVoicesBundleLang, "en");
  auto* voices = Start(false);
  // The call both sets the pending flag and deletes the cached file, although English was current
  // and readable. With downloads off nothing fetches it again, so both effects can be checked at
  // once.
  voices->VoicesDownloadDemandAfterCampaignUpdate(false, "");
  EXPECT_TRUE(settings().HasKey(VoicesCtrl::kNeedToDownloadVoices));
  EXPECT_FALSE(fs::exists(scratch / "VoicesStorage" / "en" / "voices"));
}

}  // namespace
}  // namespace pawnstride
