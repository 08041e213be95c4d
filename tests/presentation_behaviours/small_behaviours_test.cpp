// The small behaviours on a manual clock.
#include <gtest/gtest.h>

#include <string>

#include "presentation/behaviours/small_behaviours.h"
#include "tests/ui/ui_world.h"

namespace pawnstride::test {
namespace {

// Gives each test a fresh world with one canvas and a clock that moves only when the test runs it.
class Behaviours : public testing::Test {
 protected:
  Behaviours() { canvas = w.MakeCanvas("Canvas"); }
  ps::GameObject* Box(const std::string& name) { return w.Box(name, canvas, 100, 100, 50, 50); }
  // Time advances in frames of 0.05 s, so values that change per frame can be off by about one
  // frame; the tolerances below allow for that.
  void Run(double seconds) { w.world.RunFor(seconds, 0.05); }

  // The screen size matters to the drag test, whose right edge is at 1080.
  ps::test::UiWorld w{1080, 1920};
  ps::GameObject* canvas = nullptr;
};

// "ab c" gives 2 + 2 + 1 + 2 = 7 underscores. The two Arabic letters give 4, not 8, so characters
// are counted and not the two UTF-8 bytes each of them takes.
TEST_F(Behaviours, UnderlineCountsBlanksOnceAndOtherUnitsTwice) {
  auto* o = Box("Underline");
  auto* underline = o->AddComponent<UnderlineTest>();
  EXPECT_EQ(underline->UpdateUnderline("ab c"), "_______");
  EXPECT_EQ(underline->UpdateUnderline(""), "");
  EXPECT_EQ(underline->UpdateUnderline("سل"), "____");

  // Following a source text: at once and after every change.
  auto* own = o->AddComponent<ps::ui::Text>();
  auto* source = Box("Source")->AddComponent<ps::ui::Text>();
  source->text = "hi";
  // The component writes into the Text on its own object. The source is changed later without any
  // call to the component, so it has to notice by itself: "hi you" makes 4 + 1 + 6 = 11.
  underline->sourceTxt = ps::Ref<ps::ui::Text>(source);
  Run(0.1);
  EXPECT_EQ(own->text, "____");
  source->text = "hi you";
  Run(0.1);
  EXPECT_EQ(own->text, "___________");
}

// isDown and isUp are used up by reading: the first call after the event gives true and the next
// false. isPressed is a lasting state and can be read any number of times, so a second reader of
// isDown would miss the press.
TEST_F(Behaviours, ButtonStateReportsEachPressAndReleaseOnce) {
  auto* state = Box("Button")->AddComponent<ButtonState>();
  state->OnPointerDown({});
  EXPECT_TRUE(state->isDown());
  EXPECT_FALSE(state->isDown());
  EXPECT_TRUE(state->isPressed());
  EXPECT_TRUE(state->isPressed());
  EXPECT_FALSE(state->isUp());
  state->OnPointerUp({});
  EXPECT_FALSE(state->isPressed());
  EXPECT_TRUE(state->isUp());
  EXPECT_FALSE(state->isUp());
}

TEST_F(Behaviours, DragMovesOnlyWhileThePointerIsStrictlyInsideTheScreen) {
  auto* o = Box("Drag");
  auto* drag = o->AddComponent<DragnMove>();
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  Run(0.05);
  const ps::ui::Vec2 start = rt->position();
  // Points exactly on an edge, x = 0, x = 1080 or y = 0, count as outside, just like x = -3. One
  // unit further in, the drag is accepted and the object jumps to the pointer.
  for (ps::ui::Vec2 outside : {ps::ui::Vec2{0, 500}, ps::ui::Vec2{1080, 500}, ps::ui::Vec2{500, 0},
                               ps::ui::Vec2{-3, 500}}) {
    drag->OnDragAt(outside);
    EXPECT_EQ(rt->position().x, start.x);
    EXPECT_EQ(rt->position().y, start.y);
  }
  drag->OnDragAt({1, 700});
  EXPECT_EQ(rt->position().x, 1.0f);
  EXPECT_EQ(rt->position().y, 700.0f);
}

// The second round starts with the scale left at 1 by the first, so it proves that enabling resets
// it.
TEST_F(Behaviours, PopupOpensFromItsSmallScaleOnEveryEnable) {
  auto* o = Box("Popup");
  o->SetActive(false);
  o->AddComponent<PopupManager>();
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  for (int time = 0; time < 2; ++time) {
    o->SetActive(true);
    // No frame has run yet, so the small scale must be set during the enable itself; otherwise the
    // popup could show at full size for a frame.
    EXPECT_FLOAT_EQ(rt->localScale.x, 0.35f);
    Run(0.2);
    EXPECT_GT(rt->localScale.x, 0.35f);
    EXPECT_LT(rt->localScale.x, 1.0f);
    Run(0.2);
    EXPECT_FLOAT_EQ(rt->localScale.y, 1.0f);
    o->SetActive(false);
  }
}

// On the first enable the fade repeats, but a disable clears canFade, and the next enable then
// runs a single cycle.
TEST_F(Behaviours, FaderAfterADisableFadesOnceMoreAndStaysOpaque) {
  auto* o = Box("Fader");
  o->SetActive(false);
  auto* text = o->AddComponent<ps::ui::Text>();
  auto* fader = o->AddComponent<Fader>();
  fader->textToFade = ps::Ref<ps::ui::Graphic>(text);
  o->SetActive(true);
  Run(1.55);
  EXPECT_NEAR(text->color.a, 0.2f, 1e-4f);
  // Still below 1 at 6.3 s, which tells a second cycle from a fade that has ended.
  Run(4.75);  // 6.3 s: the second cycle has begun
  EXPECT_LT(text->color.a, 1.0f);
  o->SetActive(false);
  EXPECT_FALSE(fader->canFade);
  // Resets the alpha by hand, since the disable came in the middle of a cycle.
  text->color.a = 1.0f;
  o->SetActive(true);
  Run(1.55);
  EXPECT_NEAR(text->color.a, 0.2f, 1e-4f);
  // 1.55 + 4.6 = 6.15 s is enough for the one cycle to finish; the three further seconds show that
  // no other follows.
  Run(4.6);
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);
  Run(3.0);
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);
}

TEST_F(Behaviours, ObjectMoverRocksAboutZAndReturnsWhenDisabled) {
  auto* holder = Box("Mover");
  auto* target = Box("Target");
  auto* mover = holder->AddComponent<ObjectMover>();
  mover->objectToMove = ps::Ref<ps::GameObject>(target);
  mover->startRotation = true;
  mover->moveXPos = true;
  mover->xPos = 300;
  // The mover was added to an active object before its fields were set. Switching it off and on
  // makes it start again with the fields in place.
  holder->SetActive(false);
  holder->SetActive(true);
  auto* rt = target->GetComponent<ps::ui::RectTransform>();
  Run(4.0);
  // The angle is kept in LocalAngles and has to reach the rectangle's own rotation as well.
  EXPECT_FLOAT_EQ(LocalAngles::Of(*target).angles.z, -90.0f);
  EXPECT_FLOAT_EQ(rt->localRotation, -90.0f);
  EXPECT_FLOAT_EQ(rt->localPosition().x, 300.0f);
  Run(2.0);  // half way back by +90
  // A swing of 90 degrees takes 4 s, so 2 s later the way back from -90 is at -45. A frame is
  // worth about 1.1 degrees, and the tolerance covers two of them.
  EXPECT_NEAR(LocalAngles::Of(*target).angles.z, -45.0f, 3.0f);
  // Disabling puts the angle back at once, without waiting for a frame.
  holder->SetActive(false);
  EXPECT_EQ(LocalAngles::Of(*target).angles.z, 0.0f);
  EXPECT_FALSE(mover->rotating());
}

// Several independent behaviours share one world and one second of running time, and are checked
// together afterwards.
TEST_F(Behaviours, RotationsTilingColoursMirrorAndSelfDestruction) {
  auto* spinner = Box("Spinner");
  spinner->AddComponent<Rotate>();
  auto* loader = Box("Loader");
  // The speed counts degrees per fixed step, not per second: 2 degrees times 50 steps gives 100
  // after a second.
  loader->AddComponent<LoaderRotation>()->speed = 2.0f;
  auto* tiles = Box("Tiles");
  auto* image = tiles->AddComponent<ps::ui::RawImage>();
  tiles->AddComponent<OffsetTilingMovement>();
  auto* doomed = Box("Doomed");
  doomed->AddComponent<GetDestroyed>()->lifetime = 0.5f;
  // Held as a Ref because the object destroys itself during the run; the reference then tests
  // false, while the raw pointer must not be used any more.
  ps::Ref<ps::GameObject> doomedRef(doomed);

  auto* parent = Box("Label");
  auto* plain = parent->AddComponent<ps::ui::Text>();
  plain->text = "Ready";
  auto* mirror = w.Box("Mirror", parent, 0, 0, 50, 50);
  auto* mesh = mirror->AddComponent<ps::ui::TextMeshText>();
  // Copies the text of the parent label into the mesh text beside it and turns the plain one off.
  // The plain text remains the source, so a later change to it must still arrive.
  mirror->AddComponent<UITextToTextPro>();

  auto* colours = Box("Colours")->AddComponent<TextColorsHolder>();
  // The null entry stands for an unassigned field and must be skipped. The same text is in the red
  // and the blue record, and records apply in list order, so blue remains.
  TextColorListDetail red{"red", {1, 0, 0, 1}, {ps::Ref<ps::ui::Text>(plain), nullptr}};
  TextColorListDetail blue{"blue", {0, 0, 1, 1}, {ps::Ref<ps::ui::Text>(plain)}};
  colours->textFieldsList = {red, blue};
  colours->TMPTextFieldsList = {{"green", {0, 1, 0, 1}, {ps::Ref<ps::ui::TextMeshText>(mesh)}}};

  Run(1.0);
  EXPECT_NEAR(LocalAngles::Of(*spinner).angles.y, 100.0f, 5.5f);    // 100 degrees a second
  EXPECT_NEAR(LocalAngles::Of(*loader).angles.z, 2.0f * 50, 4.0f);  // 50 fixed steps a second
  EXPECT_NEAR(image->uvRect.x, 0.05f * 1.0f, 0.01f);
  EXPECT_FALSE(doomedRef);
  EXPECT_EQ(mesh->text, "Ready");
  EXPECT_FALSE(plain->enabled());
  plain->text = "Go";
  Run(0.1);
  EXPECT_EQ(mesh->text, "Go");
  EXPECT_EQ(plain->color.b, 1.0f);  // the last record wins
  EXPECT_EQ(mesh->color.g, 1.0f);
}

}  // namespace
}  // namespace pawnstride::test
