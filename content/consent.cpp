/*
 * Shows the two consent texts in the selected language and fetches them during a download. init
 * sets the folders, keeps the scene's wording as fallback and subscribes to language changes; each
 * change then runs through ChangeGDPRLang, ShowIn and ReadTextFromFile. The download writes files
 * named after the language code into the same folders, so init has to run before either side can
 * find them.
 */
#include "content/consent.h"

#include <filesystem>

#include "content/content_environment.h"
#include "content/links/content_links.h"
#include "content/media.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "quiz/set/quiz_loader.h"

namespace pawnstride {

namespace {
constexpr std::size_t kMaxConsentBytes = 1u << 20;

// The language becomes part of a file path, so only an exact, case-sensitive match passes: "en"
// does, "EN" and an empty string do not.
bool IsConsentLanguage(const std::string& lang) {
  for (const char* known : GDRPScreenCtrl::kLanguages)
    if (lang == known) return true;
  return false;
}
}  // namespace

GDRPScreenCtrl::GDRPScreenCtrl() {
  RegisterSequence("DownloadGdrpDataFromServer", &GDRPScreenCtrl::DownloadGdrpDataFromServer);
}

GDRPScreenCtrl* GDRPScreenCtrl::Instance(const ps::Device& device) {
  return device.Instance<GDRPScreenCtrl>();
}

void GDRPScreenCtrl::Awake() {
  // The early return keeps a second copy from replacing the registered instance.
  if (GDRPScreenCtrl* other = device().Instance<GDRPScreenCtrl>(); other && other != this) {
    device().Destroy(this);
    return;
  }
  device().SetInstance<GDRPScreenCtrl>(this);
}

void GDRPScreenCtrl::OnDestroy() {
  // The listener captures this object, so it has to be gone before the object is.
  StopFollowing();
  device().ClearInstance<GDRPScreenCtrl>(this);
}

// langListener_ means something only while following_ is true; the flag makes a second call
// harmless.
void GDRPScreenCtrl::StopFollowing() {
  if (following_) ContentEvents::Of(device()).onLangChanged.RemoveListener(langListener_);
  following_ = false;
}

void GDRPScreenCtrl::init(const std::string& storeRoot) {
  storeRoot_ = storeRoot;
  // The trailing slash matters, as file names are appended directly: a root of "/data" gives
  // "/data/TermsAndConditions/en.txt".
  termsAndConditionsLocalFolder = storeRoot + "/TermsAndConditions/";
  privacyPolicyLocalFolder = storeRoot + "/PrivacyPolicy/";
  if (termsAndConditionsText) {
    termsAndConditionsText->supportRichText = false;
    // The wording is captured before ChangeGDPRLang below overwrites the view.
    defaultTermsAndConditions = termsAndConditionsText->text;
  }
  if (privacyPolicyText) {
    privacyPolicyText->supportRichText = false;
    defaultPrivacyPolicy = privacyPolicyText->text;
  }
  // A repeated init must not add a second listener, because only one id is kept for removal.
  if (!following_) {
    langListener_ = ContentEvents::Of(device()).onLangChanged.AddListener(
        this, [this](const std::string& lang) { ChangeGDPRLang(lang); });
    following_ = true;
  }
  ps::Settings& settings = device().settings();
  if (settings.HasKey(kSelectedLanguagePrefs))
    ChangeGDPRLang(settings.GetString(kSelectedLanguagePrefs));
  log().Error("GDPR : " + settings.GetString(kSelectedLanguagePrefs));
}

// False means only that the view is missing; a missing text still counts as shown, through the
// fallback.
bool GDRPScreenCtrl::ShowIn(ps::ui::Text* view, const std::string& folder, const std::string& lang,
                            const std::string& fallback) {
  if (!view) return false;
  std::string text = IsConsentLanguage(lang) ? ReadTextFromFile(folder + lang + ".txt") : fallback;
  view->supportRichText = false;
  // An empty string covers a missing, unreadable or empty file alike.
  view->text = text.empty() ? fallback : std::move(text);
  return true;
}

void GDRPScreenCtrl::ChangeGDPRLang(const std::string& lang) {
  // Both views are updated before either result is checked, so one missing view does not cost the
  // other this change.
  const bool terms = ShowIn(termsAndConditionsText.get(), termsAndConditionsLocalFolder, lang,
                            defaultTermsAndConditions);
  const bool privacy =
      ShowIn(privacyPolicyText.get(), privacyPolicyLocalFolder, lang, defaultPrivacyPolicy);
  if (!terms || !privacy) {
    log().Error("A consent view is missing: the consent screen stops following language changes");
    StopFollowing();
  }
}

std::string GDRPScreenCtrl::ReadTextFromFile(const std::string& path) {
  log().Error("ReadTextFromFile path: " + path);
  std::error_code ec;
  // The error_code overload turns a file system error into false instead of an exception.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    log().Error("ReadTextFromFile readed file is not exist");
    return {};
  }
  std::string error;
  auto bytes = ps::ReadFileBytes(path, kMaxConsentBytes, &error);
  if (!bytes) {
    log().Error("ReadTextFromFile exception in " + name() + "\n" + error);
    return {};
  }
  std::string text(bytes->begin(), bytes->end());
  // Drops a UTF-8 byte order mark; rfind from position 0 tests the start of the text only.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

ps::Seq GDRPScreenCtrl::DownloadGdrpDataFromServer() {
  std::error_code ec;
  // The wipe earlier in a download removes both folders, so they are made again before the first
  // file arrives.
  std::filesystem::create_directories(termsAndConditionsLocalFolder, ec);
  std::filesystem::create_directories(privacyPolicyLocalFolder, ec);
  ContentEnvironment& env = ContentEnvironment::Of(device());
  for (const char* lang : kLanguages) {
    const std::string x = std::string(lang) + ".txt";
    for (const auto& [link, folder] : {std::pair{env.termsLink(), termsAndConditionsLocalFolder},
                                       std::pair{env.privacyLink(), privacyPolicyLocalFolder}}) {
      const std::string file = folder + x;
      // Files are fetched one after another: five languages times two texts make ten downloads.
      co_await DownloadFile(device(), link + x, file, storeRoot_, "Downloading GDPR Text error: ");
    }
  }
}

void GDRPScreenCtrl::OpenTermsOfUseScreen() {
  if (termsOfUseTextViewGO) termsOfUseTextViewGO->SetActive(true);
  if (GDPRCanvas) GDPRCanvas->SetActive(true);
}
// Both views share GDPRCanvas, so closing either one hides the canvas for both.
void GDRPScreenCtrl::CloseTermsOfUseScreen() {
  if (termsOfUseTextViewGO) termsOfUseTextViewGO->SetActive(false);
  if (GDPRCanvas) GDPRCanvas->SetActive(false);
}
void GDRPScreenCtrl::OpenPrivacyPolicyScreen() {
  if (privacyPolicyTextViewGO) privacyPolicyTextViewGO->SetActive(true);
  if (GDPRCanvas) GDPRCanvas->SetActive(true);
}
void GDRPScreenCtrl::ClosePrivacyPolicyScreen() {
  if (privacyPolicyTextViewGO) privacyPolicyTextViewGO->SetActive(false);
  if (GDPRCanvas) GDPRCanvas->SetActive(false);
}

void AddConsentLinks(GDRPScreenCtrl& consent, ps::GameObject* parent, float below) {
  constexpr ps::ui::Color kLinkColour{0.55f, 0.75f, 1.0f, 1.0f};
  ps::Device& d = consent.device();
  const struct {
    const char* name;
    const char* text;
    float anchor;
    ps::TextAnchor alignment;
    void (GDRPScreenCtrl::*open)();
  } links[] = {
      {"TermsOfUseLink", "Terms of use", 0.0f, ps::TextAnchor::MiddleLeft,
       &GDRPScreenCtrl::OpenTermsOfUseScreen},
      {"PrivacyPolicyLink", "Privacy policy", 1.0f, ps::TextAnchor::MiddleRight,
       &GDRPScreenCtrl::OpenPrivacyPolicyScreen},
  };
  for (const auto& link : links) {
    ps::GameObject* o = ps::ui::CreateUiObject(d, link.name, parent);
    auto* rt = o->GetComponent<ps::ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {link.anchor, 0.0f};
    // Half the row each, from the check mark's text column to the edge.
    rt->sizeDelta = {360, 56};
    // The pivot is the row's bottom edge, so its height of 56 is subtracted too: with below = 10
    // the row spans -10 to -66.
    rt->anchoredPosition = {link.anchor == 0.0f ? 110.0f : 0.0f, -below - 56.0f};
    auto* text = o->AddComponent<ps::ui::Text>();
    text->text = link.text;
    text->fontSize = 30;
    text->fontStyle = ps::FontStyle::Bold;
    text->color = kLinkColour;
    text->alignment = link.alignment;
    auto* button = o->AddComponent<ps::ui::Button>();
    button->targetGraphic = ps::Ref<ps::ui::Graphic>(text);
    GDRPScreenCtrl* c = &consent;
    // The member pointer is copied into the lambda because the links table ends with this
    // function.
    button->onClick.AddListener(c, [c, open = link.open] { (c->*open)(); });
  }
}

}  // namespace pawnstride
