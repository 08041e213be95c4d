#pragma once
// The audio manager's part of the main scene: the "SFXManager" object with
// its three sources (the looping background music, the spoken feedback's
// place and the one-shots), the built-in clips and the music buttons'
// two pictures; and the music button that the board and the registration
// form carry.
// Thread: main thread only.

#include "match/audio/sfx_manager.h"

namespace ps {
class Device;
class GameObject;
}  // namespace ps

namespace pawnstride {

// Builds the manager as a root object of the active scene. `voices` is the
// source of the spoken feedback (the voices controller's), or null for one
// of the manager's own.
SFXManager* BuildAudioManager(ps::Device& device, ps::SoundSource* voices = nullptr);

// A square music button named `name` below `parent` (anchored at `anchor`,
// offset `at`, `size` reference pixels a side) showing the music-on picture;
// a tap switches the music source (BgMusicAudioSourceActivationBtn). Returns
// its picture, the manager's bgMusicChangeBtn_* field.
ps::ui::Image* BuildMusicButton(SFXManager& manager, ps::GameObject* parent, const char* name,
                                ps::ui::Vec2 anchor, ps::ui::Vec2 at, float size = 96.0f);

}  // namespace pawnstride
