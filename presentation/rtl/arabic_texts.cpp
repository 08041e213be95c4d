#include "presentation/rtl/arabic_texts.h"

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui_system.h"
#include "presentation/rtl/line_fix.h"
#include "presentation/rtl/selection_events.h"

namespace pawnstride {

namespace {

bool NamedAsTranslator(const ps::ui::Text& text) {
  return text.gameObject().name().find(kTranslatorSuffix) != std::string::npos;
}

}  // namespace

// The bitmaps are requested for their effect on the face's cache, and the results are dropped. A
// glyph whose face index is outside the layout's list, such as -1, is skipped.
void ResetText(ps::ui::Text* text, bool /*deleteFontCharacterInfo*/) {
  if (!text) return;
  const ps::ui::UiSystem* ui = ps::ui::UiSystem::Of(text->device());
  ps::FontProvider* fonts = ui ? ui->fonts() : nullptr;
  if (!fonts) return;
  const ps::TextLayout& layout = text->layout();
  for (const ps::PlacedGlyph& glyph : layout.glyphs) {
    if (glyph.face >= 0 && static_cast<std::size_t>(glyph.face) < layout.faces.size()) {
      layout.faces[static_cast<std::size_t>(glyph.face)]->Bitmap(glyph.codepoint);
    }
  }
}

// ---- auto members -----------------------------------------------------------

ArabicAutoUpdateBase::ArabicAutoUpdateBase(Variant variant) : variant_(variant) {}

// The copied references still point at the original's texts until RebindCopy runs. visibleRect_,
// observed_ and fixes_ keep their defaults, so the copy looks up its own rectangle and counts its
// own fixes.
ArabicAutoUpdateBase::ArabicAutoUpdateBase(const ArabicAutoUpdateBase& other)
    : Component(other),
      Text(other.Text),
      ShowTashkeel(other.ShowTashkeel),
      UseHinduNumbers(other.UseHinduNumbers),
      txt(other.txt),
      visibleText(other.visibleText),
      initAlignment(other.initAlignment),
      isInputField(other.isInputField),
      setPosToZero(other.setPosToZero),
      oldText(other.oldText),
      variant_(other.variant_),
      copied_(true),
      memory_(other.memory_) {}

void ArabicAutoUpdateBase::RebindCopy() {
  if (!copied_) return;
  copied_ = false;
  txt = ps::Ref<ps::ui::Text>(GetComponent<ps::ui::Text>());
  visibleText = nullptr;
  visibleRect_ = nullptr;
  // The copy's display text is known by its name among the direct children, and the first match
  // wins. With no match visibleText stays null, and FixTextForUI then does nothing.
  for (const auto& child : gameObject().children()) {
    auto* text = child->GetComponent<ps::ui::Text>();
    if (text && child->name().find(kTranslatorSuffix) != std::string::npos) {
      visibleText = ps::Ref<ps::ui::Text>(text);
      break;
    }
  }
}

ps::ui::Text* ArabicAutoUpdateBase::Source() {
  if (!txt) txt = ps::Ref<ps::ui::Text>(GetComponent<ps::ui::Text>());
  return txt.get();
}

ps::ui::RectTransform* ArabicAutoUpdateBase::VisibleTextRectT() {
  if (!visibleRect_ && visibleText) {
    visibleRect_ =
        ps::Ref<ps::ui::RectTransform>(visibleText->GetComponent<ps::ui::RectTransform>());
  }
  return visibleRect_.get();
}

void ArabicAutoUpdateBase::FixTextForUI() {
  ps::ui::Text* visible = visibleText.get();
  if (Text.empty() || !visible) {
    if (visible) visible->text.clear();
    return;
  }
  ++fixes_;
  // Copied by value, since Logical may return a reference into memory_, which the next lines
  // overwrite. If the last fix turned A into B and Text is now B, this yields A; for another text
  // C it yields C.
  const std::string logical = memory_.Logical(Text);
  memory_.logical = logical;
  memory_.shown = FixTextInto(*visible, logical, {ShowTashkeel, UseHinduNumbers});
  memory_.valid = true;

  if (!isInputField) return;
  ps::ui::Text* source = txt.get();
  if (StoredLanguageIsArabic(device())) {
    visible->alignment = ps::TextAnchor::MiddleRight;
    if (source) source->alignment = ps::TextAnchor::MiddleRight;
  } else if (!NamedAsTranslator(*visible)) {
    // Outside Arabic the Auto variant goes to middle left, the others to the alignment saved by
    // Start. If the display copy is named as a translator, it and its source keep the alignment
    // they have.
    const ps::TextAnchor outside =
        variant_ == Variant::Auto ? ps::TextAnchor::MiddleLeft : initAlignment;
    visible->alignment = outside;
    if (source) source->alignment = outside;
  }
}

// A request from an inactive object is dropped, except in the multiline variant; OnEnable asks
// again when the language is Arabic.
void ArabicAutoUpdateBase::PutTextToTranslator() {
  if (variant_ != Variant::Multiline && !gameObject().activeInHierarchy()) return;
  StartSequence(_PutTextToTranslator());
}

ps::Seq ArabicAutoUpdateBase::_PutTextToTranslator() {
  co_await ps::NextFixedStep();
  ps::ui::Text* source = Source();
  if (!source) co_return;
  // With three requests before one step, three sequences resume: the first fixes and stores
  // oldText, the other two find it equal and end. oldText holds the source's text, not the fixed
  // result.
  if (oldText && source->text == *oldText) co_return;
  Text = source->text;
  FixTextForUI();
  oldText = source->text;
}

void ArabicAutoUpdateBase::ReSeat() {
  ps::ui::Text* source = Source();
  ps::ui::Text* visible = visibleText.get();
  if (!source || !visible) return;
  ps::GameObject& sourceObject = source->gameObject();
  ps::GameObject& visibleObject = visible->gameObject();
  // The display object first becomes a sibling of its source, so that both anchored positions are
  // measured against the same parent, and then moves under the source. The scale is reset last
  // because a change of parent may alter it.
  visibleObject.SetParent(sourceObject.parent());
  auto* visibleRect = VisibleTextRectT();
  auto* sourceRect = source->GetComponent<ps::ui::RectTransform>();
  if (visibleRect) {
    visibleRect->anchoredPosition =
        setPosToZero || !sourceRect ? ps::ui::Vec2{0.0f, 0.0f} : sourceRect->anchoredPosition;
  }
  visibleObject.SetParent(&sourceObject);
  if (visibleRect) visibleRect->localScale = ps::ui::Vec3::One();
}

void ArabicAutoUpdateBase::OnEnable() {
  // Comes before ReSeat, which would otherwise move the original's display object.
  RebindCopy();
  ReSeat();
  if (!StoredLanguageIsArabic(device())) return;
  PutTextToTranslator();
  if (variant_ == Variant::Auto) ResetText(visibleText.get(), true);
}

void ArabicAutoUpdateBase::Start() {
  RebindCopy();
  ps::ui::Text* source = Source();
  if (source) {
    initAlignment = source->alignment;
    // Recorded so that the first Update does not queue this same text again. Unlike the request in
    // OnEnable, this one does not depend on the language.
    observed_ = source->text;
    PutTextToTranslator();
  }
  if (variant_ != Variant::Auto) StartSequence(MakeSourceTransparent());
}

void ArabicAutoUpdateBase::Update() {
  ps::ui::Text* source = txt.get();
  if (!source || (observed_ && *observed_ == source->text)) return;
  observed_ = source->text;
  PutTextToTranslator();
}

void ArabicAutoUpdateBase::FixedUpdate() {
  if (!setPosToZero) return;
  if (auto* rect = VisibleTextRectT()) rect->anchoredPosition = {0.0f, 0.0f};
}

ps::Seq ArabicAutoUpdateBase::MakeSourceTransparent() {
  co_await ps::NextFrame();
  if (ps::ui::Text* source = txt.get(); source && source->enabled()) {
    source->color = ps::ui::Color{1.0f, 1.0f, 1.0f, 0.0f};
  }
}

// ---- ArabicTextManualUpdate ---------------------------------------------------

ArabicTextManualUpdate::ArabicTextManualUpdate(const ArabicTextManualUpdate& other)
    : Behaviour(other),
      Text(other.Text),
      ShowTashkeel(other.ShowTashkeel),
      UseHinduNumbers(other.UseHinduNumbers),
      _txt(other._txt),
      initAlignment(other.initAlignment),
      isInputField(other.isInputField),
      targetText_(other.targetText_),
      copied_(true),
      events_(other.events_),
      memory_(other.memory_) {}

void ArabicTextManualUpdate::RebindCopy() {
  if (!copied_) return;
  copied_ = false;
  _txt = ps::Ref<ps::ui::Text>(GetComponent<ps::ui::Text>());
  ps::GameObject* parent = gameObject().parent();
  auto* mesh = parent ? parent->GetComponent<ps::ui::TextMeshText>() : nullptr;
  // The old reference serves just as a sign that the original had a target. The copy's target is
  // the mesh text on its own parent, or null if there is none.
  targetText_ = targetText_ ? ps::Ref<ps::ui::TextMeshText>(mesh) : nullptr;
}

ps::ui::Text* ArabicTextManualUpdate::txt() {
  if (!_txt) _txt = ps::Ref<ps::ui::Text>(GetComponent<ps::ui::Text>());
  return _txt.get();
}

void ArabicTextManualUpdate::SetTargetText(ps::ui::TextMeshText* target) {
  targetText_ = ps::Ref<ps::ui::TextMeshText>(target);
}

void ArabicTextManualUpdate::FixTextForUI() {
  ps::ui::Text* own = txt();
  if (!own) return;
  if (!Text.empty()) {
    ++fixes_;
    const std::string logical = memory_.Logical(Text);
    memory_.logical = logical;
    memory_.shown = FixTextInto(*own, logical, {ShowTashkeel, UseHinduNumbers});
    memory_.valid = true;
  }
  // Also runs when Text is empty, so the mesh text then receives whatever the own text holds.
  if (ps::ui::TextMeshText* target = targetText_.get()) {
    target->text = own->text;
    target->richText = own->supportRichText;
  }
}

void ArabicTextManualUpdate::ChangeTextAndFix(const std::string&) {
  StartSequence(_ChangeTextAndFix());
}

void ArabicTextManualUpdate::OnCampaignChanged(const std::string&) {
  StartSequence(_ChangeTextAndFix());
}

ps::Seq ArabicTextManualUpdate::_ChangeTextAndFix() {
  // Waiting gives other listeners of the same event time to write their texts. The language is
  // read from the settings afterwards, so the event's argument is not needed.
  co_await ps::EndOfFrame();
  ps::ui::Text* own = txt();
  if (StoredLanguageIsArabic(device())) {
    if (ps::ui::TextMeshText* target = targetText_.get()) {
      Text = target->text;
    } else if (own) {
      Text = own->text;
    }
    FixTextForUI();
    if (isInputField && own) own->alignment = ps::TextAnchor::MiddleRight;
  } else if (own && !NamedAsTranslator(*own)) {
    own->alignment = ps::TextAnchor::MiddleLeft;
  }
}

void ArabicTextManualUpdate::Awake() {
  RebindCopy();
  if (ps::ui::Text* own = txt()) initAlignment = own->alignment;
  events_.Join(
      *this, [this](const std::string& language) { ChangeTextAndFix(language); },
      [this](const std::string& campaign) { OnCampaignChanged(campaign); });
}

void ArabicTextManualUpdate::OnEnable() {
  if (!StoredLanguageIsArabic(device())) return;
  FixTextForUI();
  ResetText(txt(), true);
}

void ArabicTextManualUpdate::Start() {
  ps::ui::Text* own = txt();
  if (isInputField) {
    if (own) {
      own->alignment =
          StoredLanguageIsArabic(device()) ? ps::TextAnchor::MiddleRight : initAlignment;
    }
  } else {
    StartSequence(SwitchOffOwnText());
  }
}

ps::Seq ArabicTextManualUpdate::SwitchOffOwnText() {
  co_await ps::NextFrame();
  log().Info("xs.enabled = false");
  if (ps::ui::Text* own = txt(); own && own->enabled()) own->SetEnabled(false);
}

void ArabicTextManualUpdate::OnDestroy() {
  // The joined callbacks capture this, so they must be gone before the component is.
  events_.Leave(device());
}

// ---- ArabicTextManualUpdateTMP --------------------------------------------------

void ArabicTextManualUpdateTMP::Awake() {
  if (!txt) txt = ps::Ref<ps::ui::TextMeshText>(GetComponent<ps::ui::TextMeshText>());
  if (txt) initAlignment = txt->alignment;
  events_.Join(
      *this, [this](const std::string& language) { ChangeTextAndFix(language); },
      [this](const std::string& campaign) { OnCampaignChanged(campaign); });
}

void ArabicTextManualUpdateTMP::Start() {
  if (!isInputField) {
    StartSequence(SwitchOffOwnText());
  } else if (!StoredLanguageIsArabic(device()) && txt) {
    txt->alignment = initAlignment;
  }
}

ps::Seq ArabicTextManualUpdateTMP::SwitchOffOwnText() {
  co_await ps::NextFrame();
  log().Info("xs.enabled = false");
  if (txt && txt->enabled()) txt->SetEnabled(false);
}

// In Arabic the text is just recorded in Text. Otherwise the alignment saved by Awake is restored,
// unless the object is named as a translator.
void ArabicTextManualUpdateTMP::ChangeTextAndFix(const std::string&) {
  ps::ui::TextMeshText* text = txt.get();
  if (!text) return;
  if (StoredLanguageIsArabic(device())) {
    Text = text->text;
  } else if (text->gameObject().name().find(kTranslatorSuffix) == std::string::npos) {
    text->alignment = initAlignment;
  }
}

void ArabicTextManualUpdateTMP::OnCampaignChanged(const std::string& newSelectedCampaign) {
  ChangeTextAndFix(newSelectedCampaign);
}

void ArabicTextManualUpdateTMP::OnDestroy() {
  events_.Leave(device());
}

// ---- TextResolver ------------------------------------------------------------------

void TextResolver::OnEnable() {
  if (StoredLanguageIsArabic(device())) ResetText(textboxToResolove.get(), true);
}

}  // namespace pawnstride
