/*
 * Requests the main scene from a physics step, then runs a timed sequence that swaps the splash
 * for the registration canvas and calls the offer.
 */
#include "match/shell/start_up.h"

#include <string>

#include "platform/scene/device.h"

namespace pawnstride {

void ReloadMainScene::FixedUpdate() {
  if (isInited) return;
  if (!device().LoadScene(kMainSceneName))
    log().Error("Main scene " + std::string(kMainSceneName) + " is not registered");
  // Set even when the load was refused, so the error is logged once and not at every step.
  isInited = true;
}

SplashLoader::SplashLoader() {
  RegisterSequence("ShowSplash", &SplashLoader::ShowSplash);
}

void SplashLoader::Start() {
  StartSequence("ShowSplash");
}

ps::Seq SplashLoader::ShowSplash() {
  if (auto* splash = splashCanvas.get()) splash->SetActive(true);
  co_await ps::WaitSeconds(splashActiveDelay);
  // The handle is read again after the wait, so the null check reflects its state now.
  if (auto* splash = splashCanvas.get()) splash->SetActive(false);
  if (auto* registration = registrationCanvas.get()) registration->SetActive(true);
  co_await ps::WaitSeconds(0.5);
  if (auto* offer = device().Instance<RegistrationFormOffer>()) {
    offer->CheckIfCanLoadUserRegData();
  } else {
    log().Warning("No registration form to offer the saved form");
  }
}

}  // namespace pawnstride
