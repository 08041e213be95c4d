#pragma once
// Push start-up. OneSignalInit finds the app id of this build's game in its
// list when it starts, starts the device's push layer with it and asks for
// the notification permission; the answer only goes to the log.
//
// The push layer here is the desktop one: starting logs the app id it was
// given (an empty or missing id skips the start with a log line, since a
// push client without an id cannot register), and the permission answer is
// the device's stored setting "PushPermission" ("True" allows; anything
// else, or no setting, refuses). The answer arrives in a later frame.
// Thread: main thread only.

#include <string>
#include <vector>

#include "platform/scene/component.h"

namespace pawnstride {

enum class GameName : int { None = 0, Pawnstride = 1 };

struct AppIDS {
  GameName game = GameName::None;
  std::string androidAppId;
  std::string iOSAppId;
};

// The desktop push layer of one device.
struct PushLayer {
  bool started = false;
  std::string appId;
};

class OneSignalInit : public ps::Component {
 public:
  OneSignalInit();

  GameName _currentGameScene = GameName::Pawnstride;
  std::vector<AppIDS> appIdsList;
  int gameIndexID = -1;
  std::string currentAppID;

  void Start() override;
  void OneSignal_promptForPushNotificationsReponse(bool accepted);

  static PushLayer& Layer(ps::Device& device);

 private:
  void AnswerPermission();
};

}  // namespace pawnstride
