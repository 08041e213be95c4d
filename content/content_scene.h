#pragma once
// The content subsystem's part of the main scene, built in code: the
// content client (kept across scene loads), the interface-text holder with
// the built-in slot list, the settings menu (hidden opener, sub-menu,
// update menu with drop-downs, status line, progress bar, error text,
// alert sign, loaded notice, server-error, restart and confirmation popups,
// extra downloading screen), the update screen of the start-up check, the
// consent screen and the ad panel. Each screen is its own canvas.
// Thread: main thread only.

#include <string>

#include "platform/scene/handle.h"

namespace ps {
class Device;
class GameObject;
}  // namespace ps

namespace pawnstride {

class UpdateDataParser;
class UpdateAPIManager;
class UITextHolder;
class AutoUpdateFromApiCtrl;
class GDRPScreenCtrl;
class InternalAdsCtrl;
class APIMenuBtnHandler;

struct ContentScene {
  UpdateDataParser* parser = nullptr;
  UpdateAPIManager* manager = nullptr;
  UITextHolder* texts = nullptr;
  AutoUpdateFromApiCtrl* autoUpdate = nullptr;
  GDRPScreenCtrl* consent = nullptr;
  InternalAdsCtrl* ads = nullptr;
  APIMenuBtnHandler* opener = nullptr;
  ps::GameObject* settingsCanvas = nullptr;
  ps::GameObject* updateCanvas = nullptr;
  ps::GameObject* consentCanvas = nullptr;
  ps::GameObject* adCanvas = nullptr;
};

// Builds the content part of the scene as root objects of the active scene.
// `withVideo` adds the decoding video player of video ads (headless
// otherwise).
ContentScene BuildContentScene(ps::Device& device, bool withVideo = false);

// The name of a language, by its code, as the language drop-down shows it
// ("en" is "English"); an unknown code is shown as it is.
std::string LanguageName(const std::string& code);

}  // namespace pawnstride
