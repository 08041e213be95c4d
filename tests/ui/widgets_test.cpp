/*
 * Drives input fields, a dropdown, a toggle and an animator as a user or game code would, and
 * checks their state, their events and what they show. Synthetic taps and keys are given to the
 * input system first and have their effect in the next Step, as do focus requests. Direct calls
 * such as Type or SetValue are checked at once, without a step. Listeners collect events into
 * local vectors, so both the order and the number of notifications can be compared.
 */
#include <gtest/gtest.h>

#include "platform/ui/animator.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "tests/ui/ui_world.h"

namespace ps::ui {
namespace {

class Widgets : public testing::Test {
 protected:
  // The field covers x 10 to 210 and y to y + 40, so a tap at (50, y + 20) hits it. The fields are
  // placed 100 apart and don't overlap.
  InputField* MakeField(const std::string& name, float y) {
    GameObject* o = w.Box(name, canvas, 10, y, 200, 40);
    o->AddComponent<Image>();
    auto* field = o->AddComponent<InputField>();
    auto* shown = CreateUiObject(w.device(), "Text", o)->AddComponent<Text>();
    // The child texts lie over the field, so neither takes raycasts; otherwise a tap could hit the
    // text in place of the field's own image.
    shown->raycastTarget = false;
    auto* hint = CreateUiObject(w.device(), "Placeholder", o)->AddComponent<Text>();
    hint->text = "Enter...";
    hint->raycastTarget = false;
    field->textComponent = Ref<Text>(shown);
    field->placeholder = Ref<Graphic>(hint);
    return field;
  }
  test::UiWorld w;
  GameObject* canvas = w.MakeCanvas("Canvas");
};

TEST_F(Widgets, ATapFocusesAFieldAndTypedTextGoesToIt) {
  InputField* name = MakeField("Name", 200);
  InputField* mail = MakeField("Mail", 100);
  std::vector<std::string> changes, ends;
  name->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
  name->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
  w.input.TypeText("lost");  // nothing focused yet
  // This tap and the text before it reach the same step, yet "lost" shows up in no change: text
  // typed before the focus arrives isn't saved for the field.
  w.TapUi(50, 220);
  w.Step();
  EXPECT_TRUE(name->isFocused());
  EXPECT_EQ(w.ui.eventSystem().selectedObject(), &name->gameObject());
  w.input.TypeText("Ada");
  w.input.TypeText("m");
  w.input.PressKey(Key::Backspace);
  w.input.PressKey(Key::Tab);
  w.Step();
  EXPECT_EQ(name->text(), "Ada");
  // One TypeText call gives one change however many letters it holds, and the backspace gives
  // another.
  EXPECT_EQ(changes, (std::vector<std::string>{"Ada", "Adam", "Ada"}));
  EXPECT_EQ(name->textComponent->text, "Ada");
  // The hint is switched off once the field holds text.
  EXPECT_FALSE(name->placeholder->enabled());
  EXPECT_TRUE(w.input.GetKeyDown(Key::Tab));  // Tab is left to game code

  w.TapUi(50, 120);  // focus moves: the name field ends editing
  w.Step();
  EXPECT_TRUE(mail->isFocused());
  // A single entry shows that the earlier Tab press did not end the editing; losing the focus did.
  EXPECT_EQ(ends, std::vector<std::string>{"Ada"});
  w.input.TypeText("x");
  w.input.PressKey(Key::Return);
  w.Step();
  EXPECT_FALSE(mail->isFocused());
  EXPECT_EQ(mail->text(), "x");
}

TEST_F(Widgets, ContentTypesFilterTypedTextAndTheLimitCutsIt) {
  struct Case {
    InputField::ContentType type;
    int limit;
    const char* typed;
    const char* expected;
  };
  using CT = InputField::ContentType;
  const Case cases[] = {
      {CT::Standard, 0, "Any text, 1 2 3!", "Any text, 1 2 3!"},
      {CT::Standard, 5, "abcdefgh", "abcde"},
      {CT::IntegerNumber, 0, "-12-3a4", "-1234"},
      {CT::DecimalNumber, 0, "3.1.4x", "3.14"},
      {CT::Alphanumeric, 0, "a b_c9!", "abc9"},
      {CT::Name, 0, "ada  lovelace2", "Ada Lovelace"},
      {CT::EmailAddress, 0, "a..b@c@d.e f", "a.b@cd.ef"},
      {CT::Password, 4, "secret", "secr"},
  };
  InputField* field = MakeField("Field", 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->contentType = c.type;
    field->characterLimit = c.limit;
    // Type adds to the text already there, so each case has to start from an empty field.
    field->SetTextWithoutNotify("");
    field->Type(c.typed);
    EXPECT_EQ(field->text(), c.expected);
  }
  // The field still has the last case's Password type: text() gives the real "secr" while the text
  // component shows one asterisk for each character.
  EXPECT_EQ(field->textComponent->text, "****");
  field->characterLimit = 3;
  field->SetText("longer");  // code may set anything, but not past the limit
  EXPECT_EQ(field->text(), "lon");
}

// Moves the focus on Tab the way a registration form does.
class TabMover : public Component {
 public:
  std::vector<InputField*> fields;
  // Holds, for each move, whether the requested field reported focus right after the request.
  std::vector<bool> focusSeen;
  void Update() override {
    if (!InputSystem::Of(device())->GetKeyDown(Key::Tab)) return;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i]->isFocused()) {
        // The remainder wraps the order round: from the last of three fields, (2 + 1) % 3 = 0
        // leads back to the first.
        fields[(i + 1) % fields.size()]->ActivateInputField();
        focusSeen.push_back(fields[(i + 1) % fields.size()]->isFocused());
        // Leaves at the first focused field, so one mover makes at most one request for a press.
        return;
      }
  }
};

TEST_F(Widgets, AFocusRequestTakesEffectAfterTheFrameUpdates) {
  InputField* a = MakeField("A", 200);
  InputField* b = MakeField("B", 100);
  InputField* c = MakeField("C", 0);
  auto* mover = w.Box("Form", canvas, 0, 0, 1, 1)->AddComponent<TabMover>();
  auto* second = w.Box("Form2", canvas, 0, 0, 1, 1)->AddComponent<TabMover>();
  // Both movers get the same fields in the same order, so they make the same request if they see
  // the same focus.
  mover->fields = second->fields = {a, b, c};
  a->ActivateInputField();
  EXPECT_FALSE(a->isFocused());
  w.Step();
  EXPECT_TRUE(a->isFocused());
  w.input.PressKey(Key::Tab);
  w.Step();
  // Both movers saw A focused in Update: one press moves the focus one field.
  EXPECT_TRUE(b->isFocused());
  // B was not yet focused when the first mover asked. If a request took effect at once, the second
  // mover would find B focused and send the focus on to C.
  EXPECT_EQ(mover->focusSeen, std::vector<bool>{false});
}

TEST_F(Widgets, DropdownSetsValuesWithOrWithoutNotifyingAndOpensAList) {
  GameObject* o = w.Box("Language", canvas, 100, 200, 200, 40);
  o->AddComponent<Image>();
  auto* dropdown = o->AddComponent<Dropdown>();
  auto* caption = CreateUiObject(w.device(), "Label", o)->AddComponent<Text>();
  caption->raycastTarget = false;
  dropdown->captionText = Ref<Text>(caption);
  std::vector<int> changes;
  dropdown->onValueChanged.AddListener([&](int v) { changes.push_back(v); });
  dropdown->AddOptions({"en", "ar", "ro"});
  // Adding options to an empty dropdown shows the first one straight away, and the list of changes
  // below proves that this isn't notified.
  EXPECT_EQ(caption->text, "en");
  dropdown->SetValueWithoutNotify(2);
  EXPECT_EQ(caption->text, "ro");
  dropdown->SetValue(2);
  dropdown->SetValue(9);  // clamped to the last: unchanged
  dropdown->SetValue(1);
  // Of all the calls so far only the last one notifies. 2 is already the value, and 9 is clamped
  // to 2, so neither is a change.
  EXPECT_EQ(changes, std::vector<int>{1});

  w.ui.TapObject(*o);
  w.Step();
  ASSERT_TRUE(dropdown->isExpanded());
  // The open list is an object under the canvas, and its items can be found by index and option
  // text.
  EXPECT_TRUE(w.ui.TapObject("Canvas/Dropdown List/Item 0: en"));
  w.Step();
  w.Step();
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(changes, (std::vector<int>{1, 0}));
  EXPECT_FALSE(dropdown->isExpanded());
  // Closing removes the list object from the scene and doesn't just hide it; two steps are allowed
  // for this.
  EXPECT_EQ(w.device().Find("Canvas/Dropdown List"), nullptr);
}

TEST_F(Widgets, ToggleFlipsOnATapAndShowsItsCheckMark) {
  GameObject* o = w.Box("Consent", canvas, 0, 0, 40, 40);
  o->AddComponent<Image>();
  auto* toggle = o->AddComponent<Toggle>();
  auto* mark = CreateUiObject(w.device(), "Check", o)->AddComponent<Image>();
  toggle->graphic = Ref<Graphic>(mark);
  // Gives a known starting state, so that the tap must turn the toggle on.
  toggle->SetIsOnWithoutNotify(false);
  std::vector<bool> seen;
  toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
  w.TapUi(20, 20);
  w.Step();
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(mark->enabled());
  toggle->SetIsOn(false);
  // The mark follows a change made by code within the call, with no step. SetIsOn also notifies,
  // which gives the second entry in seen.
  EXPECT_FALSE(mark->enabled());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Widgets, AnimatorKeepsALogAndFollowsTriggeredTransitions) {
  auto* dice = w.Box("Dice", canvas, 0, 0, 10, 10)->AddComponent<Animator>();
  dice->AddTransition("Idle", "DiceFaceTrigger", "Rolling");
  dice->AddTransition("Rolling", "Stop", "Idle");
  dice->SetTrigger("DiceFaceTrigger");
  EXPECT_EQ(dice->currentState(), "Rolling");
  // An enabled animator takes the transition inside SetTrigger and uses the trigger up, so no step
  // is needed before these checks.
  EXPECT_FALSE(dice->IsTriggerSet("DiceFaceTrigger"));
  dice->SetBool("Spin", true);
  dice->SetInteger("Face", 5);
  dice->SetEnabled(false);
  dice->SetTrigger("Stop");
  w.Step();
  EXPECT_EQ(dice->currentState(), "Rolling");  // disabled: kept, not fired
  dice->SetEnabled(true);
  // The Stop trigger set while the animator was disabled is still waiting, and after enabling a
  // step carries it out.
  w.Step();
  EXPECT_EQ(dice->currentState(), "Idle");
  EXPECT_TRUE(dice->GetBool("Spin"));
  EXPECT_EQ(dice->GetInteger("Face"), 5);
  EXPECT_EQ(dice->TriggerCount("DiceFaceTrigger"), 1);
  // Two triggers, one bool and one integer make four entries. Enabling, adding transitions and
  // changing state are not logged, so index 2 is the SetInteger call.
  ASSERT_EQ(dice->log().size(), 4u);
  EXPECT_EQ(dice->log()[2].kind, Animator::Kind::Int);
}

}  // namespace
}  // namespace ps::ui
