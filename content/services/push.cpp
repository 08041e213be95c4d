/*
 * Picks the app id of the current game from a configured list, marks the device's push layer as
 * started with it and logs the permission answer. Start does the lookup and, once it has an id,
 * schedules AnswerPermission by name, which relies on the constructor having registered that name.
 */
#include "content/services/push.h"

#include "platform/scene/device.h"

namespace pawnstride {

namespace {
const char* GameNameText(GameName game) {
  return game == GameName::Pawnstride ? "Pawnstride" : "None";
}
}  // namespace

OneSignalInit::OneSignalInit() {
  RegisterMethod("AnswerPermission", &OneSignalInit::AnswerPermission);
}

PushLayer& OneSignalInit::Layer(ps::Device& device) {
  return device.Service<PushLayer>();
}

void OneSignalInit::Start() {
  // The first entry for the game wins; without a match the index stays -1 and currentAppID keeps
  // what it held.
  gameIndexID = -1;
  for (std::size_t i = 0; i < appIdsList.size(); ++i) {
    if (appIdsList[i].game == _currentGameScene) {
      gameIndexID = static_cast<int>(i);
      break;
    }
  }
  if (gameIndexID < 0) {
    log().Error("Game Selectected for Notification is not in the List!!!");
  } else {
    currentAppID = appIdsList[static_cast<std::size_t>(gameIndexID)].androidAppId;
    log().Info(GameNameText(_currentGameScene));
  }
  PushLayer& layer = Layer(device());
  // Also catches a matching entry whose Android id is empty; the layer then stays untouched and no
  // answer is scheduled.
  if (currentAppID.empty()) {
    log().Error("Push notifications not started: no app id is configured");
    return;
  }
  layer.started = true;
  layer.appId = currentAppID;
  log().Info("Push notifications started with app id " + currentAppID);
  // The prompt's answer comes back later, as a platform prompt's would.
  Invoke("AnswerPermission", 0.0);
}

void OneSignalInit::AnswerPermission() {
  OneSignal_promptForPushNotificationsReponse(device().settings().GetString("PushPermission") ==
                                              "True");
}

void OneSignalInit::OneSignal_promptForPushNotificationsReponse(bool accepted) {
  log().Info(accepted ? "True" : "False");
}

}  // namespace pawnstride
