#pragma once
// The tutorial panel as scene content, built in code:
//
//   TutorialMngr                  the manager; stays active
//     tutorialVideoHolder         a dimmed backdrop over the whole parent (hidden)
//       gameTutorialVideo         the video surface, with the tutorial player
//                                 and its CheckUpdateVideo (hidden)
//       mediaGUIObj               the media controls along the bottom (hidden)
//         volumeMuteBtn           shown while muted; a tap turns the sound on
//         volumeUnmuteBtn         shown while the sound is on; a tap mutes
//
// There is no round tutorial surface. The parent should be (or lie under) a
// canvas; the panel's objects are laid out in its rectangle.
// Thread: main thread only.

#include <string>

#include "platform/scene/device.h"
#include "platform/video/video_player.h"

namespace pawnstride {

class TutorialMngr;

struct TutorialPanelOptions {
  std::string videoPath;  // empty: the built-in tutorial clip
  ps::VideoBackendKind backend = ps::VideoBackendKind::Decoding;
};

TutorialMngr* BuildTutorialPanel(ps::Device& device, ps::GameObject* parent,
                                 const TutorialPanelOptions& options = {});

}  // namespace pawnstride
