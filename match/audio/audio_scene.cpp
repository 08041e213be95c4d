/*
 * Builds the audio part of the main scene: a root object with its sound sources, two pictures
 * drawn in code, and buttons that switch the music. BuildAudioManager has to run first, because
 * BuildMusicButton takes its device and its starting picture from the finished manager. After that
 * a button reaches the manager only through its tap listener, and storing the returned picture in
 * the manager is left to the caller.
 */
#include "match/audio/audio_scene.h"

#include <cstdlib>

#include "platform/image/image.h"
#include "platform/image/texture.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

namespace pawnstride {

namespace {

// A note on a round button; the off picture is greyed and struck through.
std::shared_ptr<ps::Texture> MusicPicture(bool on) {
  constexpr int kSize = 96;
  ps::Image image(kSize, kSize);
  const ps::Rgba8 disc = on ? ps::Rgba8{38, 160, 90, 255} : ps::Rgba8{120, 124, 134, 255};
  const ps::Rgba8 ink = ps::kWhite;
  const int half = kSize / 2;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int dx = x - half, dy = y - half;
      // Pixels from radius 46 outwards are skipped, so the corners keep what the fresh image
      // holds.
      if (dx * dx + dy * dy >= (half - 2) * (half - 2)) continue;
      image.Set(x, y, disc);
      // The note: a head at the lower left, a stem and a flag.
      const int hx = x - 40, hy = y - 64;
      const bool head = hx * hx * 2 + hy * hy * 3 < 220;
      const bool stem = x >= 48 && x <= 53 && y >= 22 && y <= 64;
      // The right edge retreats one pixel per row: x runs to 68 at y = 22 and to 60 at y = 30,
      // which gives the flag its slant.
      const bool flag = y >= 22 && y <= 30 && x >= 48 && x <= 68 - (y - 22);
      if (head || stem || flag) image.Set(x, y, ink);
      // Drawn after the ink so that the bar crosses the note; it follows the diagonal from upper
      // left to lower right and stops at radius 38, inside the disc.
      if (!on && std::abs(dx - dy) <= 3 && dx * dx + dy * dy < (half - 10) * (half - 10))
        image.Set(x, y, ps::Rgba8{200, 40, 40, 255});
    }
  return ps::Texture::Create(std::move(image), on ? "music_on" : "music_off");
}

ps::SoundSource* Source(ps::Device& d, ps::GameObject* parent, const char* name) {
  return d.CreateObject(name, parent)->AddComponent<ps::SoundSource>();
}

}  // namespace

SFXManager* BuildAudioManager(ps::Device& d, ps::SoundSource* voices) {
  ps::GameObject* o = d.CreateObject("SFXManager");
  auto* manager = o->AddComponent<SFXManager>();
  manager->LoadDefaultClips();
  ps::SoundSource* music = Source(d, o, "BgAudioSource");
  music->SetLoop(true);
  manager->bgAudioSource = ps::Ref<ps::SoundSource>(music);
  manager->btnsAudioSource = ps::Ref<ps::SoundSource>(Source(d, o, "BtnsAudioSource"));
  manager->voicesAudioSource =
      ps::Ref<ps::SoundSource>(voices ? voices : Source(d, o, "VoicesAudioSource"));
  manager->musicOnSprite = ps::Sprite(MusicPicture(true));
  manager->musicOffSprite = ps::Sprite(MusicPicture(false));
  return manager;
}

ps::ui::Image* BuildMusicButton(SFXManager& manager, ps::GameObject* parent, const char* name,
                                ps::ui::Vec2 anchor, ps::ui::Vec2 at, float size) {
  ps::GameObject* o = ps::ui::CreateUiObject(manager.device(), name, parent);
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor;
  rt->sizeDelta = {size, size};
  rt->anchoredPosition = at;
  auto* picture = o->AddComponent<ps::ui::Image>();
  picture->sprite = manager.musicOnSprite;
  picture->preserveAspect = true;
  auto* button = o->AddComponent<ps::ui::Button>();
  // The listener keeps a plain pointer, so the manager has to live as long as a tap can reach this
  // button.
  SFXManager* m = &manager;
  button->onClick.AddListener(m, [m] { m->BgMusicAudioSourceActivationBtn(); });
  return picture;
}

}  // namespace pawnstride
