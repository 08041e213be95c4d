#pragma once
// Feeds SDL's events (mouse, touch, keys, text, window close) into an
// InputSystem when polled at the start of a frame. Mouse coordinates come in
// the renderer's logical (frame) pixels; touch coordinates, which SDL gives
// in 0..1 of the window, are scaled by the frame size given here. Text input
// is started when the source is made.
//
// Needs SDL's video subsystem started (the SDL window backend does that);
// without it Poll sees no events. Thread: main thread only (SDL's rule).

#include "platform/input/input.h"

namespace ps {

class SdlInputSource : public InputSource {
 public:
  SdlInputSource(int frameWidth, int frameHeight);
  ~SdlInputSource() override;
  void SetFrameSize(int width, int height);
  void Poll(InputSystem& input) override;

 private:
  int width_;
  int height_;
};

}  // namespace ps
