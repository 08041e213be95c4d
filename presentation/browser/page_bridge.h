#pragma once
// PageBridge: the calls between the hosting web page and the game, per
// device. The page reaches the game only through Call, by
// "Component.Method" and one text argument, and only for the calls of the
// allow-list below; the game's own calls to the page go out through the
// bridge too. In this build there is no page: tests and the headless
// driver make the page's calls, and the outgoing calls are recorded and
// logged instead of being sent.
//
// Incoming (the allow-list):
//   WebGLInputCtrl.SetIsMobileDevice                          "true" / "false"
//   KeyboardScript.IsMobileDevice                             "true" / "false"
//   CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView    "Landscape" / "Portrait"
//   DeviceOrientation.IsWebGLOrientationLandscape             "Landscape" / "Portrait"
// Any other name, an argument longer than kMaxPageArgument bytes, or a call
// with no live receiver is refused with a log line and returns false. A
// call reaches every live receiver of its name, in registration order.
//
// Outgoing: SetDevicePixelRatio(scale), the page's device-pixel-ratio
// scaling.
// Thread: main thread only (the page's calls arrive there).

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/device.h"
#include "platform/ui/events.h"

namespace pawnstride {

inline constexpr std::size_t kMaxPageArgument = 256;

class PageBridge {
 public:
  using Receiver = std::function<void(const std::string&)>;

  static PageBridge& Of(ps::Device& device) { return device.Service<PageBridge>(device); }
  explicit PageBridge(ps::Device& device) : device_(device) {}

  static const std::vector<std::string_view>& AllowedCalls();

  bool Call(std::string_view method, std::string_view argument);
  // Registers `owner`'s receiver of `method` (one of the allowed calls) for
  // as long as `owner` lives; false (logged) for another name.
  bool Receive(std::string_view method, ps::Component& owner, Receiver receiver);

  void SetDevicePixelRatio(float scale);
  // Every outgoing pixel-ratio call so far, oldest first.
  const std::vector<float>& pixelRatioCalls() const { return pixelRatioCalls_; }

 private:
  ps::Device& device_;
  std::map<std::string, ps::ui::Listeners<const std::string&>, std::less<>> receivers_;
  std::vector<float> pixelRatioCalls_;
};

}  // namespace pawnstride
