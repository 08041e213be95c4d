#pragma once
// The start-up flow. The app has two scenes, registered in this build-index
// order: the small boot scene, whose only job is to load the main scene, and
// the main scene, which holds every canvas (splash, registration, lobby,
// board, quiz, settings). Leaving a match reloads the main scene by its
// build index, so the splash shows again before the registration form.
// Thread: main thread only.

#include <string_view>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"

namespace pawnstride {

inline constexpr std::string_view kBootSceneName = "Pawnstride_Boot";
inline constexpr int kBootSceneIndex = 0;
inline constexpr std::string_view kMainSceneName = "Pawnstride_MainGame";
inline constexpr int kMainSceneIndex = 1;

// The registration form's saved-form offer as the splash sees it; the
// session's lobby implements it and registers as the device's instance.
class RegistrationFormOffer : public ps::Component {
 public:
  // Offers the saved registration form when one was saved.
  virtual void CheckIfCanLoadUserRegData() = 0;
};

// In the boot scene: at its first physics step asks once for the main scene
// (further steps until the load completes ask nothing).
class ReloadMainScene : public ps::Behaviour<ReloadMainScene> {
 public:
  void FixedUpdate() override;

 private:
  bool isInited = false;
};

// In the main scene: shows the splash for splashActiveDelay seconds of
// logical time, then the registration canvas, and 0.5 s later asks the
// lobby to offer the saved form. Runs once per load of the main scene.
class SplashLoader : public ps::Behaviour<SplashLoader> {
 public:
  ps::Ref<ps::GameObject> splashCanvas;
  ps::Ref<ps::GameObject> registrationCanvas;
  float splashActiveDelay = 4.0f;

  SplashLoader();
  void Start() override;

 private:
  ps::Seq ShowSplash();
};

}  // namespace pawnstride
