#pragma once
// Which texts of the main scene show which interface-text slot: every
// worded text of the splash, the lobby, the board and its session end, the
// settings menu with its popups, the update screen and the consent views is
// given to the slot of its identifier, so that the table of the selected
// campaign and language words it (UITextHolder). Texts filled at run time
// (names, counters, questions, the turn line) are not slots. A bound text
// shrinks to fit its words (best fit, down to two thirds of its size), and
// one aligned middle-left reads from the right edge in Arabic.
// Thread: main thread only.

#include <span>

#include "platform/scene/device.h"

namespace pawnstride {
class UITextHolder;
}

namespace pawnstride::app {

struct TextSlotBinding {
  const char* identifier;  // a slot of the holder's list
  const char* path;        // the text's object, from a root of the main scene
};

// Every binding of the main scene.
std::span<const TextSlotBinding> MainSceneTextSlots();

// Gives each bound text to its slot of the device's holder (the kept one
// after a reload, else `texts`), dropping the texts of an earlier scene; the text of the slot
// "readPrivacyTxt" becomes the holder's privacyTextTMP when it is a text-mesh text. A path without
// a text or an identifier without a slot is logged and skipped.
void BindInterfaceTexts(ps::Device& device, UITextHolder& texts);

}  // namespace pawnstride::app
