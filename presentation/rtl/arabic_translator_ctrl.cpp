/*
 * Finds the interface texts under a set of root objects, gives them right-to-left helpers and
 * turns those helpers on or off as the language changes. Language and campaign events, the delayed
 * start and outside callers all end in SetupAllTexts, which records the language and then either
 * switches at once or starts the single gathering pass. That pass fills textsArr and textsTMPArr
 * and builds the helpers, and SetTranslatorsActive later walks textsArr to swap sources and
 * display copies. The steps run as sequences with waits between them, so lastApplied_ and
 * pendingSwitch_ carry the latest decision across those waits.
 */
#include "presentation/rtl/arabic_translator_ctrl.h"

#include <algorithm>

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "presentation/rtl/arabic_texts.h"
#include "presentation/rtl/rect_transform_extensions.h"
#include "presentation/rtl/selection_events.h"

namespace pawnstride {

namespace {

constexpr double kStartDelay = 5.0;
constexpr double kAttachDelay = 1.0;
// Counted from the same call as kAttachDelay, so the attach at 1 s comes before the switch at 2 s.
// Were it the shorter one, the switch would walk a still empty textsArr and the last step of the
// attach would do the switching instead.
constexpr float kSwitchOnDelay = 2.0f;
constexpr const char* kFlipTag = kFlipAlignmentTag;
constexpr const char* kMeasuringTextName = "TranslatorTMP";

// Compares by object identity. Callers pass the address of a live object, so an entry whose object
// is gone (a null get()) does not match.
template <class T>
bool Contains(const std::vector<ps::Ref<T>>& list, const T* item) {
  return std::any_of(list.begin(), list.end(),
                     [&](const ps::Ref<T>& r) { return r.get() == item; });
}

// Components of type T on `object` and its ancestors, inactive ones included.
template <class T>
std::vector<T*> OnSelfAndAncestors(ps::GameObject& object) {
  // Nearest first: the object's own components, then its parent's, up to the root.
  std::vector<T*> out;
  for (ps::GameObject* o = &object; o; o = o->parent()) {
    for (T* t : o->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

void SetAlpha(ps::ui::Graphic& graphic, float alpha) {
  graphic.color = graphic.color.WithAlpha(alpha);
}

}  // namespace

ArabicTranslatorCtrl::ArabicTranslatorCtrl() = default;

// Copies the configuration only. The gathered lists, the added flag, the pending switch and the
// subscription start empty, so a copy does not take over texts or sequences that belong to the
// original.
ArabicTranslatorCtrl::ArabicTranslatorCtrl(const ArabicTranslatorCtrl& other)
    : Behaviour(other),
      UIRoots(other.UIRoots),
      exceptionCanvasesTArr(other.exceptionCanvasesTArr),
      exceptionTextsArr(other.exceptionTextsArr),
      font(other.font) {}

ArabicTranslatorCtrl* ArabicTranslatorCtrl::Instance() {
  return ps::Instance<ArabicTranslatorCtrl>();
}

// The first instance wins: a later one asks for its own destruction and returns before it
// registers, so neither registration is overwritten.
void ArabicTranslatorCtrl::Awake() {
  ArabicTranslatorCtrl* current = device().Instance<ArabicTranslatorCtrl>();
  if (current && current != this) {
    device().Destroy(this);
    return;
  }
  device().SetInstance(this);
  device().SetInstance<RightToLeftTexts>(this);
}

void ArabicTranslatorCtrl::Start() {
  StartSequence(StartUp());
}

ps::Seq ArabicTranslatorCtrl::StartUp() {
  // Joined before the wait, so a language chosen during the start delay is applied at once. The
  // call after the wait then applies the stored language again.
  events_.Join(
      *this, [this](const std::string& language) { SetupAllTexts(language); },
      [this](const std::string& campaign) { OnCampaignChanged(campaign); });
  co_await ps::WaitSeconds(kStartDelay);
  SetupAllTexts();
}

void ArabicTranslatorCtrl::OnDestroy() {
  device().ClearInstance(this);
  device().ClearInstance<RightToLeftTexts>(this);
  // The callbacks joined in StartUp capture this, so the subscription has to end with the object.
  events_.Leave(device());
}

void ArabicTranslatorCtrl::SetupAllTexts() {
  SetupAllTexts(device().settings().GetString(kSelectedLanguageKey));
}

// The campaign name is not used: a campaign change just applies the stored language again.
void ArabicTranslatorCtrl::OnCampaignChanged(const std::string&) {
  SetupAllTexts();
}

void ArabicTranslatorCtrl::SetupAllTexts(const std::string& curLanguage) {
  // Recorded before anything else because the attach sequence reads it after its wait. Example:
  // "ar" at 0 s, "en" at 0.5 s. The second call stops the pending switch, and the attach finishing
  // at 1 s sees "en" and switches off.
  lastApplied_ = curLanguage;
  if (curLanguage != kArabicLanguage) {
    // A switch-on still waiting from an earlier "ar" would turn the
    // translators on under this language.
    if (pendingSwitch_ != 0) StopSequence(pendingSwitch_);
    pendingSwitch_ = 0;
    SetTranslatorsActive(false);
  } else if (areArabicTranslatorsAdded) {
    SetTranslatorsActive(true);
  } else {
    AttachTranslatorsToUITexts(curLanguage);
    pendingSwitch_ = StartSequence(SetTranslatorsActive(true, kSwitchOnDelay));
  }
}

ps::Seq ArabicTranslatorCtrl::SetTranslatorsActive(bool isActive, float delay) {
  co_await ps::WaitSeconds(delay);
  // Zero means that no switch is waiting. It is cleared before the switch so that later calls do
  // not try to stop a sequence that has already done its work.
  pendingSwitch_ = 0;
  SetTranslatorsActive(isActive);
}

void ArabicTranslatorCtrl::AttachTranslatorsToUITexts(const std::string& curLanguage) {
  StartSequence(_AttachTranslatorsToUITexts(curLanguage));
}

bool ArabicTranslatorCtrl::Excepted(const ps::GameObject& object) const {
  return Contains(exceptionTextsArr, &object);
}

// The language is taken by value because the sequence outlives the caller's string across its
// wait.
ps::Seq ArabicTranslatorCtrl::_AttachTranslatorsToUITexts(std::string curLanguage) {
  // Set before the wait, so a second "ar" arriving meanwhile takes the immediate switch in
  // SetupAllTexts and does not start another attach.
  if (curLanguage == kArabicLanguage) areArabicTranslatorsAdded = true;
  co_await ps::WaitSeconds(kAttachDelay);

  for (const auto& root : UIRoots) {
    if (!root) continue;
    std::vector<ps::ui::Canvas*> found;
    root->GetComponentsInChildren<ps::ui::Canvas>(found, true);
    for (auto* canvas : found) canvasesArr.emplace_back(canvas);
  }
  for (const auto& canvas : canvasesArr) {
    if (!canvas || Contains(exceptionCanvasesTArr, &canvas->gameObject())) continue;
    std::vector<ps::ui::Text*> texts;
    canvas->gameObject().GetComponentsInChildren<ps::ui::Text>(texts, true);
    for (auto* t : texts) textsArr.emplace_back(t);
    std::vector<ps::ui::TextMeshText*> meshes;
    canvas->gameObject().GetComponentsInChildren<ps::ui::TextMeshText>(meshes, true);
    for (auto* t : meshes) textsTMPArr.emplace_back(t);
  }
  // Excepted texts leave the member list itself, not just this pass, so SetTranslatorsActive does
  // not change their colour, alignment or enabled state later.
  std::erase_if(textsArr,
                [&](const ps::Ref<ps::ui::Text>& t) { return !t || Excepted(t->gameObject()); });

  // Copied first: attaching creates clones, which carry texts of their own.
  const std::vector<ps::Ref<ps::ui::Text>> texts = textsArr;
  for (const auto& ref : texts) {
    ps::ui::Text* t = ref.get();
    if (!t || Excepted(t->gameObject())) continue;
    const auto fields = OnSelfAndAncestors<ps::ui::InputField>(t->gameObject());
    const auto dropdowns = OnSelfAndAncestors<ps::ui::Dropdown>(t->gameObject());
    if (fields.empty() && dropdowns.empty()) {
      AttachAutoUpd(*t, false);
      continue;
    }
    // Inside an input field only two roles get a helper: the typed text gets a display copy, and
    // the placeholder is fixed in place. The field's textComponent stays the source, so typing
    // goes on reaching the logical text.
    for (ps::ui::InputField* f : fields) {
      if (f->textComponent.get() == t) {
        ps::ui::Text* clone = AttachAutoUpd(*t, true);
        f->textComponent = ps::Ref<ps::ui::Text>(t);
        if (clone) t->text = clone->text;
      }
      if (f->placeholder.get() == t) {
        AttachManualUpd(*t, true, lastApplied_);
        if (!Contains(inputFieldsPlaceholders, &t->gameObject())) {
          inputFieldsPlaceholders.emplace_back(&t->gameObject());
        }
      }
    }
    for (ps::ui::Dropdown* d : dropdowns) {
      // The caption is only recorded here. It gets no display copy in this role, and the list
      // tells SetTranslatorsActive not to make it transparent.
      if (ps::ui::Text* caption = d->captionText.get();
          caption && !Contains(dropDownTexts, &caption->gameObject())) {
        dropDownTexts.emplace_back(&caption->gameObject());
      }
      if (d->itemText.get() == t) AttachAutoUpd(*t, false);
    }
  }
  const std::vector<ps::Ref<ps::ui::TextMeshText>> meshes = textsTMPArr;
  for (const auto& ref : meshes) {
    if (ps::ui::TextMeshText* mesh = ref.get()) AttachManualUpd(*mesh, false, lastApplied_);
  }

  // The language may have changed during the wait: the in-place fixes above
  // were made for the one applied last, and the translators follow it
  // unless the delayed switch-on is still to come.
  if (lastApplied_ != kArabicLanguage) {
    SetTranslatorsActive(false);
  } else if (pendingSwitch_ == 0) {
    SetTranslatorsActive(true);
  }
}

ps::ui::Text* ArabicTranslatorCtrl::AttachAutoUpd(ps::ui::Text& sourceText, bool isInputField) {
  ps::GameObject& source = sourceText.gameObject();
  const auto isTranslator = [](const ps::GameObject& o) {
    const auto* text = o.GetComponent<ps::ui::Text>();
    return text && o.name().find(kTranslatorSuffix) != std::string::npos;
  };
  // Display copies are recognised by the suffix in their name together with a Text component. A
  // copy gets no copy of its own, and a source with an active one is left as it is; callers must
  // expect null in both cases.
  if (isTranslator(source)) return nullptr;
  for (const auto& child : source.children()) {
    if (child->activeInHierarchy() && isTranslator(*child)) return nullptr;
  }

  // Cloned before the translator is added and before the source is disabled, so the clone inherits
  // neither. It is created beside the source and moved under it afterwards.
  ps::GameObject* clone = device().Instantiate(source, source.parent());
  clone->SetName(source.name() + kTranslatorSuffix);
  auto* cloneRect = clone->GetComponent<ps::ui::RectTransform>();
  if (auto* sourceRect = source.GetComponent<ps::ui::RectTransform>(); cloneRect && sourceRect) {
    cloneRect->anchoredPosition = sourceRect->anchoredPosition;
  }
  clone->SetParent(&source);
  // The source's scale now reaches the clone through its parent. With a source scaled by 2, a
  // clone still at 2 would be drawn at 4 times the size.
  if (cloneRect) cloneRect->localScale = ps::ui::Vec3::One();
  auto* cloneText = clone->GetComponent<ps::ui::Text>();
  // The clone only shows the text: taps go through it to the source and
  // whatever button the source is (a copied button would take them and do
  // nothing).
  if (cloneText) cloneText->raycastTarget = false;

  auto* translator = source.AddComponent<ArabicAutoUpdateText>();
  if (cloneText && (isInputField || source.CompareTag(kFlipTag))) {
    cloneText->alignment = ps::TextAnchor::MiddleRight;
  }
  translator->visibleText = ps::Ref<ps::ui::Text>(cloneText);
  translator->Text = sourceText.text;
  translator->isInputField = isInputField;
  // From here the clone alone draws the text, until SetTranslatorsActive enables the source again
  // with alpha 0 or 1.
  sourceText.SetEnabled(false);
  // The position copied above was relative to the source's parent. Under the source itself a
  // centred clone needs offset 0, 0; a leftover (40, -10) would shift it away from the source by
  // that much.
  if (cloneRect &&
      RectTransformExtensions::GetAnchorType(*cloneRect) == AnchorPresets::MiddleCenter) {
    RectTransformExtensions::SetAnchor(*cloneRect, AnchorPresets::MiddleCenter, 0, 0);
    translator->setPosToZero = true;
  }
  return cloneText;
}

// Adds no display copy: the component rewrites this very text. Text takes the logical string
// before the fix runs, because the fix overwrites what sourceText holds.
void ArabicTranslatorCtrl::AttachManualUpd(ps::ui::Text& sourceText, bool isInputField,
                                           const std::string& curLang) {
  auto* manual = sourceText.gameObject().AddComponent<ArabicTextManualUpdate>();
  manual->Text = sourceText.text;
  manual->SetTxt(&sourceText);
  manual->isInputField = isInputField;
  if (curLang == kArabicLanguage) manual->FixTextForUI();
}

void ArabicTranslatorCtrl::AttachManualUpd(ps::ui::TextMeshText& sourceText, bool isInputField,
                                           const std::string& curLang) {
  ps::GameObject& owner = sourceText.gameObject();
  for (const auto& child : owner.children()) {
    if (child->name() == kMeasuringTextName) device().Destroy(child.get());
  }
  // Destroying is deferred: the old one is renamed so that it is neither
  // found nor mistaken for the new one before the frame ends.
  for (const auto& child : owner.children()) {
    if (child->name() == kMeasuringTextName) child->SetName(std::string(kMeasuringTextName) + "~");
  }
  ps::GameObject* measuring = device().CreateObject(kMeasuringTextName);
  auto* rect = measuring->AddComponent<ps::ui::RectTransform>();
  ps::ui::RectTransform::SetParentKeepingLocal(*measuring, &owner);
  // With anchors from 0 to 1 and a sizeDelta of 0, the measuring rectangle is exactly the owner's,
  // so lines wrap at the owner's width.
  if (auto* ownerRect = owner.GetComponent<ps::ui::RectTransform>()) {
    rect->anchorMin = ownerRect->anchorMin;
    rect->anchorMax = ownerRect->anchorMax;
  }
  rect->anchoredPosition = {0.0f, 0.0f};
  rect->sizeDelta = {0.0f, 0.0f};
  auto* text = measuring->AddComponent<ps::ui::Text>();
  text->font = font;
  // Invisible, but still laid out: its wrapped lines are what the fix reads, while the mesh text
  // shows the result.
  SetAlpha(*text, 0.0f);

  auto* manual = measuring->AddComponent<ArabicTextManualUpdate>();
  // The target is set before the fix below, which copies its result into it.
  manual->SetTargetText(&sourceText);
  manual->SetTxt(text);
  manual->Text = sourceText.text;
  manual->isInputField = isInputField;
  if (curLang == kArabicLanguage) manual->FixTextForUI();
}

// Walks textsArr only. The measuring texts of text-mesh texts are not touched here; their
// components follow the selection events themselves.
void ArabicTranslatorCtrl::SetTranslatorsActive(bool isActive) {
  log().Error(std::string("SetTranslatorsActive: ") + (isActive ? "True" : "False"));
  const float alpha = isActive ? 0.0f : 1.0f;
  for (const auto& ref : textsArr) {
    ps::ui::Text* text = ref.get();
    if (!text) continue;
    ps::GameObject& object = text->gameObject();
    if (auto* manual = object.GetComponent<ArabicTextManualUpdate>()) manual->SetEnabled(isActive);
    if (auto* automatic = object.GetComponent<ArabicAutoUpdateText>();
        automatic && automatic->isInputField) {
      text->alignment = isActive ? ps::TextAnchor::MiddleRight : ps::TextAnchor::MiddleLeft;
    }
    // The copy is found by the source's present name plus the suffix, so renaming either object
    // after the attach breaks the link and the copy is no longer switched.
    const std::string cloneName = object.name() + kTranslatorSuffix;
    for (const auto& child : object.children()) {
      if (child->name() != cloneName) continue;
      child->SetActive(isActive);
      SetAlpha(*text, alpha);
      auto* cloneText = child->GetComponent<ps::ui::Text>();
      for (ps::ui::InputField* field : OnSelfAndAncestors<ps::ui::InputField>(object)) {
        if (isActive) {
          if (cloneText) field->textComponent = ps::Ref<ps::ui::Text>(text);
        } else {
          field->textComponent = ps::Ref<ps::ui::Text>(text);
          if (cloneText) text->text = cloneText->text;
        }
      }
      for (ps::ui::Dropdown* dropdown : OnSelfAndAncestors<ps::ui::Dropdown>(object)) {
        ps::ui::Text* item = dropdown->itemText.get();
        // After a switch-on the dropdown's item text is the clone, so both must be accepted, or
        // switching off would not find it. The null test keeps a dropdown without an item text
        // from matching a missing clone.
        if (item != text && (!cloneText || item != cloneText)) continue;
        if (isActive) {
          if (cloneText) dropdown->itemText = ps::Ref<ps::ui::Text>(cloneText);
        } else {
          dropdown->itemText = ps::Ref<ps::ui::Text>(text);
          if (cloneText) text->text = cloneText->text;
        }
        text->SetEnabled(!isActive);
      }
    }
    // Placeholders and captions have no display copy to show in their place, so alpha 0 would make
    // them vanish.
    if (!Contains(inputFieldsPlaceholders, &object) && !Contains(dropDownTexts, &object)) {
      SetAlpha(*text, alpha);
      text->SetEnabled(true);
    }
    // The earlier alignment is not stored: switching off sets middle-left whatever the text had
    // before.
    if (object.CompareTag(kFlipTag)) {
      text->alignment = isActive ? ps::TextAnchor::MiddleRight : ps::TextAnchor::MiddleLeft;
    }
  }
}

}  // namespace pawnstride
