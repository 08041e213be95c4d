/*
 * Builds the object tree of the tutorial panel, wires its components together and hands back the
 * manager. Objects are created from the parent down, then the two sound buttons are connected, and
 * last the manager gets its references and hides the panel. The manager sits on the root, outside
 * the holder it hides, so hiding the panel leaves the manager itself active.
 */
#include "quiz/tutorial/tutorial_panel.h"

#include "platform/scene/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/video/generated_assets.h"
#include "quiz/tutorial/check_update_video.h"
#include "quiz/tutorial/media_player.h"
#include "quiz/tutorial/tutorial_mngr.h"

namespace pawnstride {
namespace {

using ps::ui::Color;
using ps::ui::Vec2;

// An object filling the part of its parent between two anchor corners.
ps::GameObject* Area(ps::Device& device, const char* name, ps::GameObject* parent, Vec2 min,
                     Vec2 max) {
  ps::GameObject* o = ps::ui::CreateUiObject(device, name, parent);
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = min;
  rt->anchorMax = max;
  // With no extra size and no offset, the rectangle is exactly the one between the anchors,
  // whatever the size of the parent.
  rt->sizeDelta = {0.0f, 0.0f};
  rt->anchoredPosition = {0.0f, 0.0f};
  return o;
}

// Makes a 48 by 48 button at the middle of the parent's right edge. The pivot is on the button's
// own right edge, so the offset of -16 makes it span from 64 to 16 units left of that edge. Both
// sound buttons get this same place, which works because the manager shows one at a time.
ps::GameObject* SoundButton(ps::Device& device, const char* name, ps::GameObject* parent,
                            Color color) {
  ps::GameObject* o = ps::ui::CreateUiObject(device, name, parent);
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {1.0f, 0.5f};
  rt->anchoredPosition = {-16.0f, 0.0f};
  rt->sizeDelta = {48.0f, 48.0f};
  o->AddComponent<ps::ui::Image>()->color = color;
  o->AddComponent<ps::ui::Button>();
  return o;
}

}  // namespace

TutorialMngr* BuildTutorialPanel(ps::Device& device, ps::GameObject* parent,
                                 const TutorialPanelOptions& options) {
  ps::GameObject* root = Area(device, "TutorialMngr", parent, {0.0f, 0.0f}, {1.0f, 1.0f});
  auto* mngr = root->AddComponent<TutorialMngr>();

  ps::GameObject* holder = Area(device, "tutorialVideoHolder", root, {0.0f, 0.0f}, {1.0f, 1.0f});
  holder->AddComponent<ps::ui::Image>()->color = {0.0f, 0.0f, 0.0f, 0.85f};

  // The picture takes 84% of the width and 78% of the height. It begins at 0.16, just above the
  // controls, which end at 0.14.
  ps::GameObject* surface =
      Area(device, "gameTutorialVideo", holder, {0.08f, 0.16f}, {0.92f, 0.94f});
  auto* picture = surface->AddComponent<ps::ui::RawImage>();
  auto* player = surface->AddComponent<MediaPlayer>(options.backend);
  player->videoPath =
      options.videoPath.empty() ? ps::GeneratedTutorialClipPath() : options.videoPath;
  player->surface = ps::Ref<ps::ui::RawImage>(picture);
  auto* check = surface->AddComponent<CheckUpdateVideo>();
  check->isTutorialVideo = true;
  check->thisMediaPlayer = ps::Ref<MediaPlayer>(player);

  ps::GameObject* controls = Area(device, "mediaGUIObj", holder, {0.0f, 0.0f}, {1.0f, 0.14f});
  controls->AddComponent<ps::ui::Image>()->color = {0.1f, 0.1f, 0.12f, 0.9f};
  ps::GameObject* mute = SoundButton(device, "volumeMuteBtn", controls, {0.55f, 0.55f, 0.6f, 1.0f});
  ps::GameObject* unmute =
      SoundButton(device, "volumeUnmuteBtn", controls, {0.2f, 0.7f, 0.35f, 1.0f});
  // Each button does the opposite of the state it shows: the mute button is visible while muted,
  // so its tap passes true and turns the sound on.
  mute->GetComponent<ps::ui::Button>()->onClick.AddListener(
      mngr, [mngr] { mngr->TutorialSoundBtnClick(true); });
  unmute->GetComponent<ps::ui::Button>()->onClick.AddListener(
      mngr, [mngr] { mngr->TutorialSoundBtnClick(false); });

  mngr->tutorialMediaPlayer = ps::Ref<MediaPlayer>(player);
  mngr->tutorialVideoHolder = ps::Ref<ps::GameObject>(holder);
  mngr->gameTutorialVideo = ps::Ref<ps::GameObject>(surface);
  mngr->mediaGUIObj = ps::Ref<ps::GameObject>(controls);
  mngr->volumeMuteBtn = ps::Ref<ps::GameObject>(mute);
  mngr->volumeUnmuteBtn = ps::Ref<ps::GameObject>(unmute);
  // Has to come after the references are set, since it reaches the objects through them and skips
  // empty ones.
  mngr->CloseAllTutorials();
  // Leaves only the mute button on, matching the muted start of the tutorial.
  unmute->SetActive(false);
  return mngr;
}

}  // namespace pawnstride
