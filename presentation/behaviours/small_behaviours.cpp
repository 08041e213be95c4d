/*
 * Small scene components driven by lifecycle callbacks, pointer events and step sequences. Those
 * that turn an object share its LocalAngles component, which holds all three angles and passes the
 * one about Z to the RectTransform. Timed effects run as sequences or tweens, while the others
 * recompute or poll on each update. References to other objects are handles that can become empty,
 * so they are generally looked up and tested again before use.
 */
#include "presentation/behaviours/small_behaviours.h"

#include <algorithm>
#include <utility>

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_system.h"

namespace pawnstride {

namespace {

constexpr double kMoveSeconds = 1.0;
constexpr float kRockSeconds = 4.0f;
constexpr float kFadeLow = 0.2f;
constexpr double kFadeSeconds = 1.5;
constexpr double kPopupSeconds = 0.35;
constexpr float kRotateDegreesPerSecond = 100.0f;

}  // namespace

// ---- LocalAngles ----------------------------------------------------------------

void LocalAngles::Set(Vec3 value) {
  angles = value;
  // Only Z reaches the RectTransform; X and Y are just remembered in this component.
  if (auto* rt = GetComponent<ps::ui::RectTransform>()) rt->localRotation = value.z;
}

LocalAngles& LocalAngles::Of(ps::GameObject& object) {
  if (auto* existing = object.GetComponent<LocalAngles>()) return *existing;
  auto* made = object.AddComponent<LocalAngles>();
  // Starting from the rotation already on the RectTransform keeps a first relative turn from
  // snapping the object back to zero.
  if (auto* rt = object.GetComponent<ps::ui::RectTransform>()) made->angles.z = rt->localRotation;
  return *made;
}

// ---- ObjectMover ------------------------------------------------------------------

void ObjectMover::OnEnable() {
  StartSequence(Move());
  StartSequence(Rock());
}

void ObjectMover::OnDisable() {
  // A sequence stopped halfway never reaches the line that clears rotating_, so the flag is
  // cleared below; otherwise the next rotation would return at once.
  StopAllSequences();
  if (startRotation && objectToMove) {
    LocalAngles::Of(*objectToMove).Set(initialRotationPoint);
    rotating_ = false;
  }
}

ps::Seq ObjectMover::Move() {
  if (addStartDelay) co_await ps::WaitSeconds(startDelay);
  ps::GameObject* target = objectToMove.get();
  auto* rt = target ? target->GetComponent<ps::ui::RectTransform>() : nullptr;
  if (!rt) co_return;
  // Each flagged axis gets its own tween, and they run together. The setter rereads the position
  // and replaces one coordinate, so the tweens do not undo each other. The inner lambdas copy rt
  // and axis because the tweens outlive this sequence's locals.
  const auto axisTween = [&](int axis, float to) {
    ps::tween::FloatTo(
        *rt,
        [rt, axis] {
          return axis == 0   ? rt->localPosition().x
                 : axis == 1 ? rt->localPosition().y
                             : rt->localPosition().z;
        },
        [rt, axis](float v) {
          Vec3 p = rt->localPosition();
          (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
          rt->SetLocalPosition(p);
        },
        to, kMoveSeconds);
  };
  if (moveXPos) axisTween(0, xPos);
  if (moveYPos) axisTween(1, yPos);
  if (moveZPos) axisTween(2, zPos);
}

ps::Seq ObjectMover::Rock() {
  // The flag is tested only between full pairs, so clearing it lets pointB finish. Offsets are
  // relative: the default -90 and 90 return to the start, while a pair that does not cancel drifts
  // further each round.
  while (startRotation) {
    co_await RotateObjectNow(pointA, kRockSeconds);
    co_await RotateObjectNow(pointB, kRockSeconds);
  }
}

ps::Seq ObjectMover::RotateObjectNow(Vec3 offset, float duration) {
  if (rotating_ || !objectToMove) co_return;
  rotating_ = true;
  LocalAngles& angles = LocalAngles::Of(*objectToMove);
  const Vec3 from = angles.angles;
  // The target is fixed at the start, so frame-time errors do not build up in the angle.
  const Vec3 to = from + offset;
  double elapsed = 0.0;
  while (true) {
    // The clamp makes the last step land exactly on the target even when a frame overshoots the
    // duration. A duration of zero gives t = 1 and finishes without waiting.
    const float t = duration > 0 ? std::min(1.0f, static_cast<float>(elapsed / duration)) : 1.0f;
    angles.Set(ps::ui::Lerp(from, to, t));
    if (elapsed >= duration) break;
    co_await ps::NextFrame();
    elapsed += time().deltaTime();
  }
  rotating_ = false;
}

// ---- OffsetTilingMovement -------------------------------------------------------------

void OffsetTilingMovement::Start() {
  mat = ps::Ref<ps::ui::RawImage>(GetComponent<ps::ui::RawImage>());
}

void OffsetTilingMovement::Update() {
  const auto t = static_cast<float>(time().time());
  // The offset comes from the absolute time, not from adding steps, so uneven frames cause no
  // drift: at 10 s a speed of 0.05 gives 0.5.
  tileVector = {t * xSpeed, t * ySpeed};
  if (ps::ui::RawImage* image = mat.get()) {
    image->uvRect.x = tileVector.x;
    image->uvRect.y = tileVector.y;
  }
}

// ---- Fader ------------------------------------------------------------------------------

void Fader::OnEnable() {
  StartSequence(FadeLoop());
}

void Fader::OnDisable() {
  canFade = false;
  StopAllSequences();
}

ps::Seq Fader::FadeLoop() {
  // The condition is tested at the end, so one full round runs even when canFade is already false.
  do {
    ps::ui::Graphic* graphic = textToFade.get();
    if (!graphic) co_return;
    co_await ps::tween::Fade(*graphic, kFadeLow, kFadeSeconds).WaitForCompletion();
    co_await ps::WaitSeconds(kFadeSeconds);
    // The text may have gone away during the waits, so the handle is read again before the second
    // fade.
    graphic = textToFade.get();
    if (!graphic) co_return;
    co_await ps::tween::Fade(*graphic, 1.0f, kFadeSeconds).WaitForCompletion();
    co_await ps::WaitSeconds(kFadeSeconds);
  } while (canFade);
}

// ---- PopupManager ----------------------------------------------------------------------------

void PopupManager::OpenPopup() {
  auto* rt = GetComponent<ps::ui::RectTransform>();
  if (!rt) return;
  // Setting the small scale first makes each opening play the whole growth, even if the last one
  // ended at full size.
  rt->localScale = Vec3{1, 1, 1} * chatBoxMinimizeValue;
  ps::tween::Scale(*rt, chatBoxMaximizeValue, kPopupSeconds);
}

// ---- DragnMove -------------------------------------------------------------------------------

void DragnMove::Start() {
  rectTransform_ = ps::Ref<ps::ui::RectTransform>(GetComponent<ps::ui::RectTransform>());
}

void DragnMove::OnDragAt(ps::ui::Vec2 screen) {
  const ps::ui::UiSystem* ui = ps::ui::UiSystem::Of(device());
  ps::ui::RectTransform* rt = rectTransform_.get();
  if (!ui || !rt) return;
  const auto w = static_cast<float>(ui->screen().width);
  const auto h = static_cast<float>(ui->screen().height);
  // Outside the screen, or exactly on its edge, the object stays where it was last put.
  if (!(screen.x > 0 && screen.x < w && screen.y > 0 && screen.y < h)) return;
  // Screen pixels to interface units of the root canvas.
  ps::ui::Canvas* canvas = nullptr;
  // The search starts at this object and climbs to the nearest canvas, whose root supplies the
  // scale. At a scale of 2, pixel (400, 300) becomes (200, 150).
  for (ps::GameObject* o = &gameObject(); o && !canvas; o = o->parent()) {
    canvas = o->GetComponent<ps::ui::Canvas>();
  }
  const float scale = canvas ? canvas->rootCanvas()->scaleFactor() : 1.0f;
  rt->SetPosition({screen.x / scale, screen.y / scale});
}

void DragnMove::OnDrag(ps::ui::Vec2 delta) {
  // The press sets the starting point and the deltas are summed in interface units, even while the
  // pointer is off screen, so the object rejoins it on return. The sum is scaled to pixels below
  // because OnDragAt checks the bounds in pixels and divides again.
  pointer_ = {pointer_.x + delta.x, pointer_.y + delta.y};
  ps::ui::Canvas* canvas = nullptr;
  for (ps::GameObject* o = &gameObject(); o && !canvas; o = o->parent()) {
    canvas = o->GetComponent<ps::ui::Canvas>();
  }
  const float scale = canvas ? canvas->rootCanvas()->scaleFactor() : 1.0f;
  OnDragAt({pointer_.x * scale, pointer_.y * scale});
}

// ---- Rotate, LoaderRotation, GetDestroyed ------------------------------------------------------

void Rotate::Start() {
  angle_ = LocalAngles::Of(gameObject()).angles;
}

void Rotate::Update() {
  // Scaled by frame time, so the speed does not depend on the frame rate: a 0.02 s frame adds 2
  // degrees. The running angle is a private copy, and writing it back replaces changes made to
  // LocalAngles elsewhere.
  angle_.y += kRotateDegreesPerSecond * static_cast<float>(time().deltaTime());
  LocalAngles::Of(gameObject()).Set(angle_);
}

void LoaderRotation::Start() {
  LocalAngles::Of(gameObject());
}

void LoaderRotation::FixedUpdate() {
  LocalAngles& angles = LocalAngles::Of(gameObject());
  // The current angles are reread each step, so changes made by others are kept and built upon.
  angles.Set({angles.angles.x, angles.angles.y, angles.angles.z + speed});
}

void GetDestroyed::Start() {
  // The values are passed as parameters because a coroutine copies those into its own frame,
  // whereas captures would vanish with the temporary lambda. It also means that changing lifetime
  // after the start has no effect.
  StartSequence([](GetDestroyed* me, double seconds) -> ps::Seq {
    co_await ps::WaitSeconds(seconds);
    me->device().Destroy(&me->gameObject());
  }(this, lifetime));
}

// ---- ButtonState
// ---------------------------------------------------------------------------------

bool ButtonState::isDown() {
  // Reading consumes the event: the first caller gets true and a second gets false until the next
  // press. An unread event waits across frames.
  return std::exchange(isDown_, false);
}

bool ButtonState::isUp() {
  return std::exchange(isUp_, false);
}

void ButtonState::OnPointerDown(ps::ui::Vec2) {
  isPressed_ = true;
  isDown_ = true;
  // Press and release cancel each other's unread event, so a press and release between two reads
  // leave only isUp set.
  isUp_ = false;
}

void ButtonState::OnPointerUp(ps::ui::Vec2) {
  isPressed_ = false;
  isDown_ = false;
  isUp_ = true;
}

// ---- text utilities
// ---------------------------------------------------------------------------------

void UITextToTextPro::Start() {
  ps::GameObject* parent = gameObject().parent();
  auto* source = parent ? parent->GetComponent<ps::ui::Text>() : nullptr;
  auto* own = GetComponent<ps::ui::TextMeshText>();
  // Leaving here keeps both handles empty, which turns Update into a no-op.
  if (!source || !own) return;
  source_ = ps::Ref<ps::ui::Text>(source);
  curText_ = ps::Ref<ps::ui::TextMeshText>(own);
  own->text = source->text;
  // Disabling hides the plain text, but its string can still be read, and Update keeps following
  // it.
  source->SetEnabled(false);
}

void UITextToTextPro::Update() {
  ps::ui::Text* source = source_.get();
  ps::ui::TextMeshText* own = curText_.get();
  if (source && own && own->text != source->text) own->text = source->text;
}

std::string UnderlineTest::UpdateUnderline(const std::string& text) {
  log().Info("UpdateUnderline");
  std::string out;
  for (char32_t c : ps::DecodeUtf8(text)) {
    if (c == U' ') {
      out += '_';
    } else {
      // Characters beyond the basic plane take two UTF-16 units.
      out += c > 0xFFFF ? "____" : "__";
    }
  }
  return out;
}

void UnderlineTest::Start() {
  curTxt_ = ps::Ref<ps::ui::Text>(GetComponent<ps::ui::Text>());
  ps::ui::Text* own = curTxt_.get();
  if (!own || !sourceTxt) return;
  own->text = UpdateUnderline(own->text);
  followed_ = sourceTxt->text;
  following_ = true;
  own->text = UpdateUnderline(followed_);
}

void UnderlineTest::Update() {
  ps::ui::Text* own = curTxt_.get();
  ps::ui::Text* source = sourceTxt.get();
  // Comparing with the last text seen avoids rebuilding, and logging, on every frame.
  if (!following_ || !own || !source || source->text == followed_) return;
  followed_ = source->text;
  own->text = UpdateUnderline(followed_);
}

void TextColorsHolder::UpdateUITextColors() {
  // Later records win: a text listed twice ends with the colour of its last record.
  for (const TextColorListDetail& record : textFieldsList) {
    for (const auto& text : record.textFields)
      if (text) text->color = record.textColor;
  }
  for (const TMPColorListDetail& record : TMPTextFieldsList) {
    for (const auto& text : record.TMPTxtFields)
      if (text) text->color = record.TMPTextColor;
  }
}

void Test::Start() {
  log().Warning("hello");
  // No skinned mesh renderers exist here, so the listing has no lines.
  log().Warning("");
}

void PlayerMovement::Start() {
  if (playerUIControls) playerUIControls->SetActive(true);
}

}  // namespace pawnstride
