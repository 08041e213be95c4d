#pragma once
// One device's game as the executable runs it: fonts, input, the interface
// and tweens, drawn in a window or headless by the software renderer; the
// device's services from the configuration (HTTP client, reachability, wall
// clock, the credential registered with the log's masking); the boot and
// the main scene registered and the boot scene loaded.
// Made by main (or a test) on its device before the loop runs; destroyed
// before the device.
// Thread: main thread only.

#include <memory>
#include <string>

#include <optional>

#include "app/main_scene.h"
#include "platform/config/config.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/system/wall_clock.h"

namespace ps {
class InputSystem;
namespace ui {
class UiSystem;
}
}  // namespace ps

namespace pawnstride::app {

struct GameClientOptions {
  bool headless = true;
  int width = 540;  // window or frame, pixels (portrait)
  int height = 960;
  std::string title = "Pawnstride";
  // With a window: place windowSlot (from 0) of windowSlots side by side.
  int windowSlot = 0;
  int windowSlots = 1;
  GameSceneOptions scenes;
  // Read once at start; each device gets its HTTP client, reachability and
  // credential masking from it.
  ps::config::Config config;
  // The anchored wall clock (main anchors it); none: one standing at the
  // loop's start.
  std::optional<ps::WallClock> wallClock;
};

class GameClient {
 public:
  // Null (logged) when the fonts or the window cannot be set up.
  static std::unique_ptr<GameClient> Start(ps::Device& device, const GameClientOptions& options);
  virtual ~GameClient() = default;

  virtual ps::ui::UiSystem& ui() = 0;
  virtual ps::InputSystem& input() = 0;
  // The window was closed (or the platform asked to quit).
  virtual bool closeRequested() const = 0;
};

}  // namespace pawnstride::app
