#pragma once
// The game's two scenes, assembled from the subsystems' screen builders.
//
//   boot scene (index 0)  "Boot" with ReloadMainScene, and the splash picture
//                         so that the frames before the load show the splash
//   main scene (index 1)  "SplashCanvas" (shown first), the content's
//                         canvases (settings menu, update screen, consent,
//                         ads), the question loader, the quiz round
//                         "QuizMngr" with its screen and the adapters to the
//                         board, the session's links, "ServerManager",
//                         "ClientManager" (with the countdowns), the board
//                         "MyLudoCanvas", the chat, "LobbyManager" with
//                         "LobbyCanvas" (the registration canvas: hidden until
//                         the splash ends), the tutorial panel and
//                         "SplashLoader"
//
// Every narrow interface that one subsystem declares and another implements
// is joined here. The per-device systems (fonts, input, interface, tweens)
// are made by the caller before the scenes load.
// Thread: main thread only.

#include <chrono>
#include <functional>
#include <string>

#include "content/links/content_links.h"
#include "platform/scene/device.h"
#include "platform/video/video_player.h"

namespace pawnstride::app {

// The lobby's and the chat's settings from the configuration.
struct SessionSceneOptions {
  std::string gameNameForRoom = "Pawnstride";
  std::string gameVersion = "1";
  std::string chatAppId = "pawnstride-chat";
  DistributionModel distributionModel = DistributionModel::B2B;
  std::function<bool()> reachable = [] { return true; };
  // The voices store of the spoken comments; empty: no downloads.
  std::string voicesStorageURL;
};

struct GameSceneOptions {
  float splashActiveDelay = 4.0f;
  ps::VideoBackendKind videoBackend = ps::VideoBackendKind::Decoding;
  SessionSceneOptions session;
  std::string pushAppId;  // the push service's app id of this build; empty: no push start
};

// Registers the boot and the main scene in build-index order. The caller
// loads the boot scene (LoadSceneNow) to start.
void RegisterGameScenes(ps::Device& device, const GameSceneOptions& options);

// The boot scene's content: the splash picture and ReloadMainScene.
void BuildBootScene(ps::Device& device);

// Builds the main scene's content into the active scene (the registered
// builder of the main scene).
void BuildMainScene(ps::Device& device, const GameSceneOptions& options);

}  // namespace pawnstride::app
