#pragma once
// The notice that a chat gives on its chat button when a message arrives,
// shared by the room's text chat and the voice channel's text panel.
//
// Thread: main thread only.

#include <memory>

#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "platform/ui/geometry.h"

namespace pawnstride {

// Plays `sound` once on `source` (when both are there). Then, when `button`
// has a RectTransform and its device a tween system: its scale goes to
// `peak` over 0.2 s five times, each from the start, and is set to `rest`
// at the end; when it also has an image, the image's colour goes the same
// way to a pale red and returns to the colour it had before the pulse (white
// only on a white button). A pulse still running when the next one starts
// is ended first, at its resting scale and colour. A button destroyed
// meanwhile is left alone.
void ShowNewMessageNotice(ps::SoundSource* source,
                          const std::shared_ptr<const ps::AudioClip>& sound, ps::GameObject* button,
                          ps::ui::Vec3 peak, ps::ui::Vec3 rest);

}  // namespace pawnstride
