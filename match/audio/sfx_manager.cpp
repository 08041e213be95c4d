/*
 * Plays background music and one-shot sounds through scene-provided sources and clips, and applies
 * two separate stored choices: whether the music is muted and whether its source is enabled. Awake
 * keeps one manager per device, OnEnable subscribes to the voice chat's state, and Start applies
 * the settings, starts the quiz music and records the other sources' volumes. Those recorded
 * volumes are what voice chat messages later scale down and restore. A missing source or clip
 * makes the affected step do nothing.
 */
#include "match/audio/sfx_manager.h"

#include <cstdlib>

#include "platform/audio/audio_clip.h"

namespace pawnstride {

namespace {
constexpr const char* kPlayedFirstTime = "PlayedFirstTime";
// 1 lets the music be heard, 0 mutes it; the source keeps playing either way. The key below
// enables or disables the source itself, and counts as 1 when absent.
constexpr const char* kCanPlayBG = "CanPlayBG";
constexpr const char* kBgMusicAudioSourceActive = "BgMusicAudioSourceActive";
}  // namespace

void SFXManager::Awake() {
  // The first manager stays; a later one takes its whole object away.
  if (device().Instance<SFXManager>()) {
    device().Destroy(&gameObject());
    return;
  }
  device().SetInstance(this);
}

void SFXManager::OnDestroy() {
  device().ClearInstance(this);
}

void SFXManager::OnEnable() {
  // The callback captures this, so OnDisable has to drop the subscription. An id of 0 stands for
  // none.
  voiceSubscription_ = Subscribe<BackgroundMusicState>(
      [this](const BackgroundMusicState& s) { ChangeBackgroundMusicOnOff(s.mayPlay); });
}

void SFXManager::OnDisable() {
  if (voiceSubscription_) broker().Unsubscribe(voiceSubscription_);
  voiceSubscription_ = 0;
}

void SFXManager::Start() {
  auto& settings = device().settings();
  // On the first run CanPlayBG is not yet 1, so the toggle turns music on and also saves both
  // keys.
  if (settings.GetInt(kPlayedFirstTime) == 0) {
    settings.SetInt(kPlayedFirstTime, 1);
    ChangeBGPlayStatus();
  }
  if (auto* bg = bgAudioSource.get()) bg->SetMute(settings.GetInt(kCanPlayBG) != 1);
  PlayBGSFX(SoundTrack::QuizBG);
  // The music source switch is the player's choice: it holds across starts.
  EnableBgMusicAudioSource(settings.GetInt(kBgMusicAudioSourceActive, 1) == 1);

  // Cleared first, so another Start does not list a source twice. The volumes are taken as the
  // full ones to return to, and a source created later is not in the list. The background source
  // is left out because voice chat mutes it instead of lowering it.
  audioSourcesToMuteOnVoiceChat.clear();
  for (auto* source : device().FindObjectsOfType<ps::SoundSource>()) {
    if (source == bgAudioSource.get()) continue;
    audioSourcesToMuteOnVoiceChat.emplace_back(source, source->volume());
  }
}

void SFXManager::StopAudio() {
  auto* bg = bgAudioSource.get();
  if (!bg || !bg->clip()) return;
  if (bg->isPlaying()) bg->Stop();
  bg->SetClip(nullptr);
}

// Stops and unloads the old clip, then sets clip and volume before playing. Any track other than
// the two background ones falls back to the quiz music at whatever volume the source already has.
void SFXManager::PlayBGSFX(SoundTrack track) {
  StopAudio();
  auto* bg = bgAudioSource.get();
  if (!bg) return;
  switch (track) {
    case SoundTrack::QuizBG:
      bg->SetClip(quizbgSFX);
      bg->SetVolume(1.0f);
      break;
    case SoundTrack::BonusGameBG:
      bg->SetClip(bonusbgSFX);
      bg->SetVolume(0.08f);
      break;
    default:
      bg->SetClip(quizbgSFX);
      break;
  }
  bg->Play();
  // Mutes when the player has music off, but does not unmute otherwise, so a mute set by the voice
  // chat outlasts a change of track.
  if (device().settings().GetInt(kCanPlayBG) == 0) bg->SetMute(true);
}

void SFXManager::PlayOneShotSound(SoundTrack track, bool onBackground) {
  std::shared_ptr<const ps::AudioClip> clip;
  switch (track) {
    case SoundTrack::RegistrationBtn:
      clip = registerBtnSFX;
      break;
    case SoundTrack::ImageScan:
      clip = scanSFX;
      break;
    case SoundTrack::CorrectAns:
      clip = correctAnsSFX;
      break;
    case SoundTrack::WrongAns:
      clip = wrongAnsSFX;
      break;
    case SoundTrack::Multiplier:
      clip = multiplierSFX;
      break;
    case SoundTrack::DefaultBtn:
      clip = defaultBtnSFX;
      break;
    // Background tracks have no one-shot clip; they leave it null and the call ends silently, as
    // it does for a clip that failed to load.
    case SoundTrack::QuizBG:
    case SoundTrack::BonusGameBG:
      break;
  }
  if (!clip) return;
  auto* source = onBackground ? bgAudioSource.get() : btnsAudioSource.get();
  if (source) source->PlayOneShot(clip);
}

// Flips the stored choice, with anything but 1 counting as off. The setting changes even when
// there is no background source.
void SFXManager::ChangeBGPlayStatus() {
  auto& settings = device().settings();
  auto* bg = bgAudioSource.get();
  if (settings.GetInt(kCanPlayBG) == 1) {
    if (bg) bg->SetMute(true);
    settings.SetInt(kCanPlayBG, 0);
  } else {
    settings.SetInt(kCanPlayBG, 1);
    if (bg) bg->SetMute(false);
  }
  settings.Save();
}

void SFXManager::BgMusicAudioSourceActivationBtn() {
  auto& settings = device().settings();
  // Stores the implied "on" before reading it, so a first press goes from 1 to 0 and switches the
  // music off, matching the default used in Start.
  if (!settings.HasKey(kBgMusicAudioSourceActive)) settings.SetInt(kBgMusicAudioSourceActive, 1);
  const int active = settings.GetInt(kBgMusicAudioSourceActive);
  settings.SetInt(kBgMusicAudioSourceActive, active != 1 ? 1 : 0);
  EnableBgMusicAudioSource(active != 1);
}

// Applies the state to the source and both buttons but does not store it; the button handler
// writes the setting itself.
void SFXManager::EnableBgMusicAudioSource(bool on) {
  if (auto* bg = bgAudioSource.get()) bg->SetEnabled(on);
  const auto& sprite = on ? musicOnSprite : musicOffSprite;
  for (auto* button : {bgMusicChangeBtn_Ingame.get(), bgMusicChangeBtn_Registratn.get()})
    if (button) button->sprite = sprite;
}

void SFXManager::ActivateMusicBtn(bool show) {
  auto* button = bgMusicChangeBtn_Ingame.get();
  // Shows or hides the button's parent object, so whatever else sits under that parent goes with
  // it. A button without a parent is left as it is.
  if (button && button->gameObject().parent()) button->gameObject().parent()->SetActive(show);
}

void SFXManager::ChangeBackgroundMusicOnOff(bool mayPlay) {
  log().Error(std::string("ChangeBackgroundMusicOnOff ") + (mayPlay ? "True" : "False"));
  // Music comes back after the voice chat only when the player has not
  // switched it off.
  if (auto* bg = bgAudioSource.get())
    bg->SetMute(!mayPlay || device().settings().GetInt(kCanPlayBG) != 1);
  if (auto* voices = voicesAudioSource.get()) voices->SetMute(!mayPlay);
  // Computed from the recorded volume and not the current one, so repeated messages do not add up:
  // 0.5 drops to 0.1 and stays there until it returns to 0.5.
  for (auto& entry : audioSourcesToMuteOnVoiceChat)
    if (auto* source = entry.audioSource.get())
      source->SetVolume(mayPlay ? entry.initVolume : entry.initVolume * 0.2f);
}

std::string SFXManager::DefaultSoundsDir() {
  // A variable that is set but empty is ignored, and the folder fixed at build time is used.
  if (const char* env = std::getenv("PAWNSTRIDE_SOUNDS_DIR"); env && *env) return env;
  return PAWNSTRIDE_SOUNDS_DIR;
}

std::shared_ptr<const ps::AudioClip> SFXManager::LoadBuiltInClip(const std::string& name,
                                                                 ps::Log& log) {
  auto result = ps::LoadAudioFile(DefaultSoundsDir() + "/" + name + ".wav");
  if (!result.ok()) {
    log.Error("Sound " + name + " not loaded: " + result.error);
    return nullptr;
  }
  return std::make_shared<const ps::AudioClip>(std::move(*result.value));
}

// Replaces all eight clips. Each loads on its own, so one failure leaves that field null and the
// rest still load.
void SFXManager::LoadDefaultClips() {
  auto load = [this](const char* name) { return LoadBuiltInClip(name, log()); };
  quizbgSFX = load("quizbg");
  bonusbgSFX = load("bonusbg");
  scanSFX = load("scan");
  wrongAnsSFX = load("wrongans");
  correctAnsSFX = load("correctans");
  multiplierSFX = load("multiplier");
  defaultBtnSFX = load("defaultbtn");
  registerBtnSFX = load("registerbtn");
}

}  // namespace pawnstride
