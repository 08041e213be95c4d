#pragma once
// The app's single audio manager: background music, one-shot sounds of the
// quiz, the registration form and the board, the player's music choice in
// the stored settings, and the ducking of every other sound while the voice
// chat is open.
//
// The voice chat tells it when music may play by publishing
// BackgroundMusicState on the device's bus; the manager listens while it is
// enabled.

#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/ui/graphic.h"

namespace pawnstride {

// "May background music play?" from the voice chat: true when its voice is
// fully muted or off.
struct BackgroundMusicState {
  bool mayPlay = true;
};

class SFXManager : public ps::Component {
 public:
  enum class SoundTrack {
    QuizBG = 0,
    BonusGameBG = 1,
    RegistrationBtn = 2,
    ImageScan = 3,
    CorrectAns = 4,
    WrongAns = 5,
    Multiplier = 6,
    DefaultBtn = 7,
  };

  struct AudioSourcesToMuteOnVoiceChat {
    AudioSourcesToMuteOnVoiceChat(ps::SoundSource* source, float volume)
        : audioSource(source), initVolume(volume) {}
    ps::Ref<ps::SoundSource> audioSource;
    float initVolume = 1.0f;
  };

  // The single instance of the device whose frame runs.
  static SFXManager* Instance() { return ps::Instance<SFXManager>(); }

  // Clips (scene content).
  std::shared_ptr<const ps::AudioClip> quizbgSFX, bonusbgSFX;
  std::shared_ptr<const ps::AudioClip> scanSFX, wrongAnsSFX, multiplierSFX, correctAnsSFX,
      defaultBtnSFX, registerBtnSFX;
  // Sources (scene content).
  ps::Ref<ps::SoundSource> bgAudioSource, voicesAudioSource, btnsAudioSource;
  std::vector<AudioSourcesToMuteOnVoiceChat> audioSourcesToMuteOnVoiceChat;
  // The music buttons on the board and on the registration form.
  ps::Ref<ps::ui::Image> bgMusicChangeBtn_Ingame, bgMusicChangeBtn_Registratn;
  std::optional<ps::Sprite> musicOnSprite, musicOffSprite;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroy() override;

  void PlayBGSFX(SoundTrack track);
  void PlayOneShotSound(SoundTrack track, bool onBackground = false);
  void ChangeBGPlayStatus();
  void BgMusicAudioSourceActivationBtn();
  void EnableBgMusicAudioSource(bool on);
  void ActivateMusicBtn(bool show);
  void ChangeBackgroundMusicOnOff(bool mayPlay);
  void StopAudio();

  // Loads the clips made at build time (PAWNSTRIDE_SOUNDS_DIR) into the
  // clip fields; a missing file is logged and leaves its field empty.
  void LoadDefaultClips();
  static std::string DefaultSoundsDir();
  // One clip made at build time ("notify" is DefaultSoundsDir()/notify.wav),
  // or null with a log line when it cannot be read.
  static std::shared_ptr<const ps::AudioClip> LoadBuiltInClip(const std::string& name,
                                                              ps::Log& log);

 private:
  ps::SubscriptionId voiceSubscription_ = 0;
};

}  // namespace pawnstride
