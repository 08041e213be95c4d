#pragma once
// The interface demo screen (--demo-ui): an image and a countdown ring, a
// wrapped and a best-fit text, a button that plays a sound and punches, and
// an input field. In a window it takes mouse and keyboard input until the
// window is closed; headless it types a name and taps the button itself
// (synthetic input) so that the screenshot shows a used screen.
//
// Made by main on its device before the loop runs; Finish writes the
// --screenshot PNG, if one was asked for, from the last state of the screen.
// Thread: main thread only.

#include <memory>

#include "app/options.h"
#include "platform/scene/device.h"

namespace ps::app {

class DemoUi {
 public:
  // Null (logged) when the window or the fonts cannot be set up.
  static std::unique_ptr<DemoUi> Start(Device& device, const Options& options);
  virtual ~DemoUi() = default;
  // False when the screenshot could not be written.
  virtual bool Finish() = 0;
};

}  // namespace ps::app
