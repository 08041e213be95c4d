/*
 * Translates SDL's event queue into InputSystem events. Poll empties the queue, leaves out events
 * that are not wanted or would count twice, and hands the rest to the InputSystem, whose Push
 * applies its usual checks. The frame size affects touch positions only. Text input is switched on
 * and off with the lifetime of the source.
 */
#include "platform/input/sdl/sdl_input_source.h"

#include <SDL.h>

namespace ps {
namespace {

Key MapKey(SDL_Keycode code) {
  // The three range mappings need Key to list A to Z, Alpha0 to Alpha9 and F1 to F12 without gaps
  // and in SDL's order. SDLK_c is 2 past SDLK_a, so it gives Key::A + 2, which is Key::C.
  if (code >= SDLK_a && code <= SDLK_z)
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
  if (code >= SDLK_0 && code <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code - SDLK_0));
  if (code >= SDLK_F1 && code <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
  switch (code) {
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_RETURN:
      return Key::Return;
    case SDLK_KP_ENTER:
      return Key::KeypadEnter;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_LSHIFT:
      return Key::LeftShift;
    case SDLK_RSHIFT:
      return Key::RightShift;
    case SDLK_LCTRL:
      return Key::LeftControl;
    case SDLK_RCTRL:
      return Key::RightControl;
    // An unmapped key is still pushed, as Key::Unknown, and so counts for anyKeyDown.
    default:
      return Key::Unknown;
  }
}

}  // namespace

SdlInputSource::SdlInputSource(int frameWidth, int frameHeight)
    : width_(frameWidth), height_(frameHeight) {
  // Poll does not start text input later, so the video subsystem must be up before the source is
  // made for text events to be switched on here.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

SdlInputSource::~SdlInputSource() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

void SdlInputSource::SetFrameSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void SdlInputSource::Poll(InputSystem& input) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        input.Push({InputEvent::Type::Quit, 0, 0, 0, Key::Unknown, {}});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // SDL can also report a touch as mouse events marked SDL_TOUCH_MOUSEID. The finger cases
        // below handle touches, so these are dropped to keep one touch from acting as two
        // pointers.
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.type == SDL_MOUSEBUTTONDOWN)
          input.PointerDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        else
          input.PointerUp(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        input.PointerMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        // Finger ids are arbitrary; pointers 1.. keep them apart from the mouse.
        const int pointer = 1 + static_cast<int>(e.tfinger.fingerId % 9);
        // For non-negative ids the remainder keeps pointers in 1..9, under the InputSystem's limit
        // of 10: finger id 20 gives 1 + 2 = 3. Positions scale by the frame: x = 0.25 in a frame
        // 800 wide is 200.
        const float x = e.tfinger.x * static_cast<float>(width_);
        const float y = e.tfinger.y * static_cast<float>(height_);
        if (e.type == SDL_FINGERDOWN)
          input.PointerDown(x, y, pointer);
        else if (e.type == SDL_FINGERUP)
          input.PointerUp(x, y, pointer);
        else
          input.PointerMove(x, y, pointer);
        break;
      }
      case SDL_KEYDOWN:
        // Auto-repeat is dropped, so a key held down puts a single KeyDown into frameEvents.
        if (!e.key.repeat) input.KeyDown(MapKey(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        input.KeyUp(MapKey(e.key.keysym.sym));
        break;
      case SDL_TEXTINPUT:
        // The text is copied into a string, as the next SDL_PollEvent overwrites e.
        input.TypeText(e.text.text);
        break;
      default:
        break;
    }
  }
}

}  // namespace ps
