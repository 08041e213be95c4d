#pragma once
// Small decorative components and text utilities, each acting on its own
// object from the frame loop's callbacks. Tweens use the default easing on
// logical time; step sequences stop when their component is disabled.
//
//   ObjectMover        on enable: moves objectToMove's flagged local axes to
//                      their values in 1 s (after startDelay when set), and
//                      while startRotation is set rocks it by pointA then
//                      pointB, 4 s each; on disable resets the rotation to
//                      initialRotationPoint
//   OffsetTilingMovement  scrolls the texture of its RawImage: offset
//                      (t * xSpeed, t * ySpeed), t the seconds since start
//   Fader              fades textToFade to 0.2 and back to 1, 1.5 s each
//                      with 1.5 s pauses, again while canFade; a disable
//                      clears canFade for good, so each later enable gives
//                      one fade down and up (6 s) and then stops
//   PopupManager       on enable: scale chatBoxMinimizeValue, tweened to
//                      chatBoxMaximizeValue in 0.35 s (timeDuration unread)
//   DragnMove          a drag moves the object to the pointer while the
//                      pointer is strictly inside the screen
//   Rotate             turns about Y at 100 degrees a second
//   LoaderRotation     turns about Z by `speed` degrees each fixed step
//   GetDestroyed       destroys its object `lifetime` seconds after start
//   ButtonState        pointer state; isDown and isUp clear when read
//   UITextToTextPro    mirrors the parent's plain text into its text-mesh
//                      text and hides the plain text
//   UnderlineTest      shows the underline of sourceTxt's text
//   TextColorsHolder   paints listed texts at start, records in order
//   Test, PlayerMovement  developer leftovers
//
// Angles: objects carry their three Euler angles in a LocalAngles
// component (degrees); the angle about Z is the RectTransform's rotation.
// Thread: main thread only.

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/tween/tween.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace pawnstride {

using ps::ui::Vec3;

class LocalAngles : public ps::Behaviour<LocalAngles> {
 public:
  Vec3 angles{0.0f, 0.0f, 0.0f};
  void Set(Vec3 value);
  // The object's angles component, added when missing.
  static LocalAngles& Of(ps::GameObject& object);
};

class ObjectMover : public ps::Behaviour<ObjectMover> {
 public:
  ps::Ref<ps::GameObject> objectToMove;
  bool moveXPos = false, moveYPos = false, moveZPos = false;
  float xPos = 0.0f, yPos = 0.0f, zPos = 0.0f;
  bool addStartDelay = false;
  float startDelay = 0.0f;
  bool startRotation = false;
  Vec3 pointA{0.0f, 0.0f, -90.0f};
  Vec3 pointB{0.0f, 0.0f, 90.0f};
  Vec3 initialRotationPoint{0.0f, 0.0f, 0.0f};

  // Adds `offset` to the current angles over `duration` seconds; nothing
  // while another rotation runs.
  ps::Seq RotateObjectNow(Vec3 offset, float duration);
  bool rotating() const { return rotating_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  ps::Seq Move();
  ps::Seq Rock();
  bool rotating_ = false;
};

class OffsetTilingMovement : public ps::Behaviour<OffsetTilingMovement> {
 public:
  float xSpeed = 0.05f;
  float ySpeed = 0.0f;
  ps::Ref<ps::ui::RawImage> mat;
  ps::ui::Vec2 tileVector;
  void Start() override;
  void Update() override;
};

class Fader : public ps::Behaviour<Fader> {
 public:
  ps::Ref<ps::ui::Graphic> textToFade;
  bool canFade = true;
  void OnEnable() override;
  void OnDisable() override;

 private:
  ps::Seq FadeLoop();
};

class PopupManager : public ps::Behaviour<PopupManager> {
 public:
  float chatBoxMinimizeValue = 0.35f;
  float chatBoxMaximizeValue = 1.0f;
  float timeDuration = 0.35f;  // not read
  void OpenPopup();
  void OnEnable() override { OpenPopup(); }
};

class DragnMove : public ps::Behaviour<DragnMove>, public ps::ui::PointerTarget {
 public:
  // A drag event with the pointer at `screen` (pixels from the screen's
  // bottom-left).
  void OnDragAt(ps::ui::Vec2 screen);

  void Start() override;
  bool AcceptsPointer() const override { return isActiveAndEnabled(); }
  void OnPointerDown(ps::ui::Vec2 point) override { pointer_ = point; }
  void OnDrag(ps::ui::Vec2 delta) override;

 private:
  ps::Ref<ps::ui::RectTransform> rectTransform_;
  ps::ui::Vec2 pointer_;
};

class Rotate : public ps::Behaviour<Rotate> {
 public:
  void Start() override;
  void Update() override;

 private:
  Vec3 angle_;
};

class LoaderRotation : public ps::Behaviour<LoaderRotation> {
 public:
  float speed = 1.0f;
  void Start() override;
  void FixedUpdate() override;
};

class GetDestroyed : public ps::Behaviour<GetDestroyed> {
 public:
  float lifetime = 1.0f;
  void Start() override;
};

class ButtonState : public ps::Behaviour<ButtonState>, public ps::ui::PointerTarget {
 public:
  bool isPressed() const { return isPressed_; }
  bool isDown();
  bool isUp();

  bool AcceptsPointer() const override { return isActiveAndEnabled(); }
  void OnPointerDown(ps::ui::Vec2) override;
  void OnPointerUp(ps::ui::Vec2) override;

 private:
  bool isPressed_ = false, isDown_ = false, isUp_ = false;
};

class UITextToTextPro : public ps::Behaviour<UITextToTextPro> {
 public:
  void Start() override;
  void Update() override;

 private:
  ps::Ref<ps::ui::Text> source_;
  ps::Ref<ps::ui::TextMeshText> curText_;
};

class UnderlineTest : public ps::Behaviour<UnderlineTest> {
 public:
  ps::Ref<ps::ui::Text> sourceTxt;
  // "_" for each blank, "__" for each other UTF-16 unit; logs "UpdateUnderline".
  std::string UpdateUnderline(const std::string& text);
  void Start() override;
  void Update() override;

 private:
  ps::Ref<ps::ui::Text> curTxt_;
  std::string followed_;
  bool following_ = false;
};

struct TextColorListDetail {
  std::string textType;
  ps::ui::Color textColor = ps::ui::Color::White();
  std::vector<ps::Ref<ps::ui::Text>> textFields;
};
struct TMPColorListDetail {
  std::string TMPTextType;
  ps::ui::Color TMPTextColor = ps::ui::Color::White();
  std::vector<ps::Ref<ps::ui::TextMeshText>> TMPTxtFields;
};

class TextColorsHolder : public ps::Behaviour<TextColorsHolder> {
 public:
  std::vector<TextColorListDetail> textFieldsList;
  std::vector<TMPColorListDetail> TMPTextFieldsList;
  void UpdateUITextColors();
  void Start() override { UpdateUITextColors(); }
};

// Logs "hello", then the list of skinned mesh renderers and their blend
// shapes on its object and children; this engine has none, so the list is
// empty.
class Test : public ps::Behaviour<Test> {
 public:
  void Start() override;
};

class PlayerMovement : public ps::Behaviour<PlayerMovement> {
 public:
  ps::Ref<ps::GameObject> playerUIControls;
  void Start() override;
};

}  // namespace pawnstride
