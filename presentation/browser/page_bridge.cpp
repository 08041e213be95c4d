/*
 * Routes named calls from the web page to the components that registered for them, and records the
 * pixel ratios sent the other way. Receive fills receivers_ and Call looks names up there, both
 * checking the same allow-list first. A component must therefore register before the page calls
 * it, as calls are not queued.
 */
#include "presentation/browser/page_bridge.h"

#include <algorithm>
#include <charconv>

namespace pawnstride {

const std::vector<std::string_view>& PageBridge::AllowedCalls() {
  static const std::vector<std::string_view> calls = {
      "WebGLInputCtrl.SetIsMobileDevice",
      "KeyboardScript.IsMobileDevice",
      "CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView",
      "DeviceOrientation.IsWebGLOrientationLandscape",
  };
  return calls;
}

namespace {

bool Allowed(std::string_view method) {
  const auto& calls = PageBridge::AllowedCalls();
  return std::find(calls.begin(), calls.end(), method) != calls.end();
}

// A page text made printable for a log line.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

}  // namespace

bool PageBridge::Call(std::string_view method, std::string_view argument) {
  if (!Allowed(method)) {
    device_.log().Error("Page call refused: " + Printable(method) + " is not a page call");
    return false;
  }
  if (argument.size() > kMaxPageArgument) {
    device_.log().Error("Page call refused: " + std::string(method) + " with an argument of " +
                        std::to_string(argument.size()) + " bytes");
    return false;
  }
  auto found = receivers_.find(method);
  // An entry may exist with no listeners left, so finding the name is not enough.
  if (found == receivers_.end() || found->second.count() == 0) {
    device_.log().Warning("Page call " + std::string(method) + ": nothing receives it");
    return false;
  }
  found->second.Invoke(std::string(argument));
  return true;
}

bool PageBridge::Receive(std::string_view method, ps::Component& owner, Receiver receiver) {
  if (!Allowed(method)) {
    device_.log().Error("Page receiver refused: " + std::string(method) + " is not a page call");
    return false;
  }
  auto found = receivers_.find(method);
  if (found == receivers_.end())
    found = receivers_.emplace(std::string(method), ps::ui::Listeners<const std::string&>{}).first;
  found->second.AddListener(&owner, std::move(receiver));
  return true;
}

void PageBridge::SetDevicePixelRatio(float scale) {
  pixelRatioCalls_.push_back(scale);
  char buffer[32];
  // to_chars writes no terminating zero, so the string is built from the range up to result.ptr;
  // 0.5f gives "0.5".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, scale);
  device_.log().Info("Page call SetDevicePixelRatio(" + std::string(buffer, result.ptr) +
                     "): no page in this build");
}

}  // namespace pawnstride
