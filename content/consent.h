#pragma once
// GDRPScreenCtrl: the consent screen. It holds this run's consent flag
// (never stored), shows the terms of use and the privacy policy in the
// selected language from the content store (the scene's wording when no
// stored text fits), and, as a stage of every download, fetches both texts
// in five languages into the store root.
//
// One per device; a second copy removes its own component. Texts are shown
// as plain text.
// Thread: main thread only.

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/events.h"
#include "platform/ui/text.h"

namespace pawnstride {

class GDRPScreenCtrl : public ps::Component {
 public:
  GDRPScreenCtrl();

  ps::Ref<ps::GameObject> GDPRCanvas;
  ps::Ref<ps::GameObject> termsOfUseTextViewGO;
  ps::Ref<ps::GameObject> privacyPolicyTextViewGO;
  ps::Ref<ps::ui::Text> termsAndConditionsText;
  ps::Ref<ps::ui::Text> privacyPolicyText;
  std::string defaultTermsAndConditions;
  std::string defaultPrivacyPolicy;
  bool isGDRPSelected = false;

  static GDRPScreenCtrl* Instance(const ps::Device& device);
  static constexpr const char* kLanguages[] = {"ar", "bg", "en", "ro", "ru"};

  const std::string& TermsAndConditionsLocalFolder() const { return termsAndConditionsLocalFolder; }
  const std::string& PrivacyPolicyLocalFolder() const { return privacyPolicyLocalFolder; }

  // Folders under the store root, the scene texts kept as defaults, language
  // changes followed, the stored language shown.
  void init(const std::string& storeRoot);
  void ChangeGDPRLang(const std::string& lang);
  ps::Seq DownloadGdrpDataFromServer();
  std::string ReadTextFromFile(const std::string& path);

  void SelectGDRPCheckMark() { isGDRPSelected = !isGDRPSelected; }
  void OpenTermsOfUseScreen();
  void CloseTermsOfUseScreen();
  void OpenPrivacyPolicyScreen();
  void ClosePrivacyPolicyScreen();

  void Awake() override;
  void OnDestroy() override;

 private:
  bool ShowIn(ps::ui::Text* view, const std::string& folder, const std::string& lang,
              const std::string& fallback);
  void StopFollowing();

  std::string storeRoot_;
  std::string termsAndConditionsLocalFolder;
  std::string privacyPolicyLocalFolder;
  ps::ui::ListenerId langListener_ = 0;
  bool following_ = false;
};

// The consent line's two links, "Terms of use" and "Privacy policy", as
// tappable texts named "TermsOfUseLink" and "PrivacyPolicyLink" side by side
// in a row `below` reference pixels under the bottom edge of `parent` (the
// check mark's holder); each opens its view on `consent`.
void AddConsentLinks(GDRPScreenCtrl& consent, ps::GameObject* parent, float below);

}  // namespace pawnstride
