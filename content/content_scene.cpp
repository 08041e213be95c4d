/*
 * Builds in code the objects of the settings menu, the consent views, the update screen and the ad
 * panel, on four canvases with sorting orders 40, 50, 60 and 70. BuildContentScene creates the
 * text holder and the menu manager, then runs one builder per screen, and each builder hands
 * references to its objects to the component that drives them. The builders share a ContentScene,
 * a local returned by value, so no button callback captures it. The content client is added after
 * all of them, and the buttons that need it look it up when tapped.
 */
#include "content/content_scene.h"

#include "content/auto_update.h"
#include "content/consent.h"
#include "content/content_client.h"
#include "content/internal_ads.h"
#include "content/ui_text_holder.h"
#include "content/update_manager.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/transitions/sub_menu_button_mover.h"
#include "quiz/tutorial/media_player.h"

namespace pawnstride {

using ps::ui::Color;
using ps::ui::Vec2;

namespace {

// CanvasRoot gives this portrait size to the scaler, and the sizes and positions below are in its
// units. On a screen of this shape x runs from -360 to 360 and y from -640 to 640 around the
// centre; a 1440 by 2560 screen draws everything twice as large.
constexpr Vec2 kReference{720.0f, 1280.0f};
constexpr Color kInk{0.13f, 0.14f, 0.18f, 1.0f};
constexpr Color kPanel{0.97f, 0.97f, 0.99f, 1.0f};
// The alpha of 0.72 lets 28 percent of what lies behind a shade show through.
constexpr Color kShade{0.05f, 0.06f, 0.10f, 0.72f};
constexpr Color kAccent{0.20f, 0.45f, 0.85f, 1.0f};
constexpr Color kTrack{0.84f, 0.86f, 0.90f, 1.0f};

// Both anchors are the same point, so sizeDelta is the object's real size and `at` is the offset
// from that point. By default that is the parent's centre; {1, 1} makes it the top-right corner,
// where offsets into the screen are negative.
ps::GameObject* Ui(ps::Device& d, const std::string& name, ps::GameObject* parent, Vec2 size,
                   Vec2 at, Vec2 anchor = {0.5f, 0.5f}) {
  ps::GameObject* o = ps::ui::CreateUiObject(d, name, parent);
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor;
  rt->sizeDelta = size;
  rt->anchoredPosition = at;
  return o;
}

// Ties the object's edges to its parent's. With the anchors at opposite corners sizeDelta is added
// to the parent's size, so zero means exactly as large. The size and position Ui set before are
// overwritten, which is why callers pass zeros there.
void Stretch(ps::GameObject* o) {
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->sizeDelta = {0, 0};
  rt->anchoredPosition = {0, 0};
}

// Made without a parent, so each screen is a root of its own and can be switched off alone. A
// higher order is drawn over a lower one.
ps::GameObject* CanvasRoot(ps::Device& d, const std::string& name, int order) {
  ps::GameObject* canvas = ps::ui::CreateUiObject(d, name);
  canvas->AddComponent<ps::ui::Canvas>()->sortingOrder = order;
  auto* scaler = canvas->AddComponent<ps::ui::CanvasScaler>();
  scaler->scaleMode = ps::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = kReference;
  // Weighs width and height equally, so a screen of another shape is scaled by a compromise
  // between the two ratios.
  scaler->matchWidthOrHeight = 0.5f;
  return canvas;
}

ps::ui::Image* Fill(ps::GameObject* o, Color colour) {
  auto* image = o->AddComponent<ps::ui::Image>();
  image->color = colour;
  return image;
}

// Rich text is off, so tags in a downloaded text appear as plain characters. The label takes no
// taps either: in ButtonAt it covers the whole button and must leave them to the Image beneath it.
ps::ui::Text* Label(ps::GameObject* o, std::string text, int size, Color colour,
                    ps::TextAnchor align = ps::TextAnchor::MiddleCenter) {
  auto* t = o->AddComponent<ps::ui::Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->alignment = align;
  t->color = colour;
  t->supportRichText = false;
  t->raycastTarget = false;
  return t;
}

// The Image added by Fill is the area that can be tapped, and the label is a child of the same
// size. The caller attaches the action to the returned button's onClick.
ps::ui::Button* ButtonAt(ps::Device& d, const std::string& name, ps::GameObject* parent,
                         const std::string& text, Vec2 size, Vec2 at, Color colour = kAccent) {
  ps::GameObject* o = Ui(d, name, parent, size, at);
  Fill(o, colour);
  auto* button = o->AddComponent<ps::ui::Button>();
  ps::GameObject* label = Ui(d, "Text", o, size, {0, 0});
  Label(label, text, 24, Color::White());
  return button;
}

ps::ui::Dropdown* DropdownAt(ps::Device& d, const std::string& name, ps::GameObject* parent,
                             Vec2 at) {
  ps::GameObject* o = Ui(d, name, parent, {520, 64}, at);
  Fill(o, Color::White());
  auto* dropdown = o->AddComponent<ps::ui::Dropdown>();
  ps::GameObject* caption = Ui(d, "Label", o, {480, 60}, {0, 0});
  dropdown->captionText =
      ps::Ref<ps::ui::Text>(Label(caption, "", 26, kInk, ps::TextAnchor::MiddleLeft));
  // This text serves the list entries, not the closed box, so its object is switched off.
  // itemHeight matches the height of its rectangle, 60; change the two together.
  ps::GameObject* item = Ui(d, "ItemText", o, {480, 60}, {0, 0});
  dropdown->itemText = ps::Ref<ps::ui::Text>(Label(item, "", 26, kInk, ps::TextAnchor::MiddleLeft));
  item->SetActive(false);
  dropdown->itemHeight = 60.0f;
  return dropdown;
}

}  // namespace

// Gives the words shown for a language code. A code not listed comes back unchanged, so "fr" is
// shown as "fr" and not as an empty entry. The shaped Arabic name is made on the first call and
// reused.
std::string LanguageName(const std::string& code) {
  // Each language in its own words; Arabic already shaped, because a
  // drop-down's caption and list are drawn as given in every language.
  static const std::string arabic = ShapeArabic("العربية", false, false);
  if (code == "en") return "English";
  if (code == "ro") return "Română";
  if (code == "ar") return arabic;
  return code;
}

namespace {

// The fill image of a progress bar on `bar`.
ps::GameObject* ProgressBar(ps::Device& d, const std::string& name, ps::GameObject* parent,
                            Vec2 at) {
  // The fill is as large as its track, and fillAmount decides how much of it is drawn: 0 draws
  // nothing, 0.5 draws 280 of the 560 units. The fill is returned, not the track, because its
  // Image is the one updated later.
  ps::GameObject* track = Ui(d, name + "Track", parent, {560, 28}, at);
  Fill(track, kTrack);
  ps::GameObject* fill = Ui(d, name, track, {560, 28}, {0, 0});
  auto* image = Fill(fill, kAccent);
  image->type = ps::ui::Image::Type::Filled;
  image->fillMethod = ps::ui::Image::FillMethod::Horizontal;
  image->fillAmount = 0.0f;
  return fill;
}

// Shows the menu's status line and progress on the update screen's popup.
class UpdateProgressMirror : public ps::Component {
 public:
  ps::Ref<ps::ui::Text> status;
  ps::Ref<ps::GameObject> fill;
  // Polls on every call, so the manager writes to its own status text only and need not know of
  // this popup. While there is no manager, the values last shown stay.
  void LateUpdate() override {
    UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
    if (!manager) return;
    if (status && manager->downloadStatusTxt) status->text = manager->downloadStatusTxt->text;
    if (fill)
      if (auto* image = fill->GetComponent<ps::ui::Image>())
        image->fillAmount = manager->downloadProgress();
  }
};

// Keeps each first object shown exactly while its second one is.
class ShownWith : public ps::Component {
 public:
  std::vector<std::pair<ps::Ref<ps::GameObject>, ps::Ref<ps::GameObject>>> pairs;
  void LateUpdate() override {
    // activeSelf is the object's own switch, so closing the whole menu does not count as hiding a
    // drop-down. SetActive is called only when the two differ, and a pair with an empty reference
    // is skipped.
    for (auto& [shown, with] : pairs)
      if (shown && with && shown->activeSelf() != with->activeSelf())
        shown->SetActive(with->activeSelf());
  }
};

// s.manager must be set before the call, as it is dereferenced at once. The callbacks hold the
// manager and the device by reference, so both must live as long as a button can be tapped.
void BuildSettingsMenu(ps::Device& d, ContentScene& s) {
  UpdateAPIManager& m = *s.manager;
  ps::GameObject* canvas = CanvasRoot(d, "SettingsCanvas", 40);
  s.settingsCanvas = canvas;

  // The hidden opener in the top-right corner, and the sub-menu it opens.
  ps::GameObject* opener = Ui(d, "APIMenuButton", canvas, {90, 90}, {-60, -60}, {1, 1});
  // Nearly clear, so the corner looks empty while the object still has an Image to receive taps.
  Fill(opener, Color{1, 1, 1, 0.01f});
  opener->AddComponent<ps::ui::Button>();
  s.opener = opener->AddComponent<APIMenuBtnHandler>();
  s.opener->onTapClick.AddListener(s.manager, [&m] { m.APISubMenuAnimateBtnClick(); });
  ps::GameObject* alert = Ui(d, "ApiAlertSign", canvas, {26, 26}, {-30, -30}, {1, 1});
  Fill(alert, Color{0.9f, 0.15f, 0.15f, 1.0f});
  alert->SetActive(false);
  m.apiAlertSignGO = ps::Ref<ps::GameObject>(alert);
  // The sub-menu slides in from the right edge, its two buttons side by
  // side in the band between the lobby's title and the form's first field.
  const char* subNames[] = {"UpdateContentButton", "ChangeContentButton"};
  const char* subTexts[] = {"Update content", "Change content"};
  constexpr Vec2 kSubButton{300, 60};
  constexpr float kSubButtonY = -193.0f, kSubButtonGap = 20.0f;
  for (int i = 0; i < 2; ++i) {
    // Counts inwards from the right edge: the last button's centre is 20 + 150 = 170 units in, and
    // the one before it another 300 + 20. Button 0 rests at -490 and button 1 at -170, so they
    // span -640 to -340 and -320 to -20, which fits the reference width of 720.
    const float viewX = -(kSubButtonGap + kSubButton.x * 0.5f) -
                        static_cast<float>(1 - i) * (kSubButton.x + kSubButtonGap);
    auto* b = ButtonAt(d, subNames[i], canvas, subTexts[i], kSubButton, {480.0f, kSubButtonY});
    auto* rt = b->GetComponent<ps::ui::RectTransform>();
    // ButtonAt anchors to the centre, so the anchors are moved to the top-right corner here. Only
    // then does an x of 480 put the button out of sight, its left side 330 units beyond the right
    // edge. The mover's hidden position repeats the starting position, so the two must stay equal.
    rt->anchorMin = rt->anchorMax = {1, 1};
    auto* mover = b->gameObject().AddComponent<SubMenuButtonMover>();
    mover->SubMenuHideUIPos = {480.0f, kSubButtonY};
    mover->SubMenuViewUIPos = {viewX, kSubButtonY};
    m.apiSettingSubMenuBtnsToMove.emplace_back(&b->gameObject());
    if (i == 0)
      b->onClick.AddListener(s.manager, [&m] { m.ClickOpenUpdateMenu(); });
    else
      b->onClick.AddListener(s.manager, [&m] { m.ClickOpenContentChangeMenu(); });
  }

  // The update menu.
  ps::GameObject* menu = Ui(d, "UpdateMenu", canvas, {0, 0}, {0, 0});
  Stretch(menu);
  Fill(menu, kShade);
  m.updateMenuGO = ps::Ref<ps::GameObject>(menu);
  ps::GameObject* panel = Ui(d, "Panel", menu, {640, 760}, {0, 40});
  Fill(panel, kPanel);
  Label(Ui(d, "Title", panel, {600, 70}, {0, 320}), "Content settings", 36, kInk);
  m.campaignDropDown =
      ps::Ref<ps::ui::Dropdown>(DropdownAt(d, "CampaignDropdown", panel, {0, 210}));
  m.languageDropDown = ps::Ref<ps::ui::Dropdown>(DropdownAt(d, "LanguageDropdown", panel, {0, 70}));
  // Options pass through LanguageName for display, so "ro" appears as "Română".
  m.languageDropDown->optionLabel = LanguageName;
  // Each drop-down's caption above it, shown while the drop-down is.
  auto* captions = panel->AddComponent<ShownWith>();
  // The caption rests on top of its drop-down: the box is centred at 210 and 64 tall, so its top
  // is at 242, where the 40-tall caption centred at 262 begins. The language pair meets at 102 in
  // the same way.
  captions->pairs.push_back(
      {ps::Ref<ps::GameObject>(Ui(d, "CampaignCaption", panel, {520, 40}, {0, 262})),
       ps::Ref<ps::GameObject>(&m.campaignDropDown->gameObject())});
  captions->pairs.push_back(
      {ps::Ref<ps::GameObject>(Ui(d, "LanguageCaption", panel, {520, 40}, {0, 122})),
       ps::Ref<ps::GameObject>(&m.languageDropDown->gameObject())});
  Label(captions->pairs[0].first.get(), "Campaign", 24, kInk, ps::TextAnchor::MiddleLeft);
  Label(captions->pairs[1].first.get(), "Language", 24, kInk, ps::TextAnchor::MiddleLeft);
  // Hidden to agree with the drop-downs, which are switched off further down; ShownWith keeps them
  // in step from then on.
  for (auto& pair : captions->pairs) pair.first->SetActive(false);
  m.APIUpdateBtn = ps::Ref<ps::ui::Button>(
      ButtonAt(d, "DownloadButton", panel, "Download", {300, 74}, {0, -30}));
  // Asks for confirmation first; the answer goes on through the Yes and No buttons below. The
  // content client does not exist yet when this menu is built, so it is looked up at each tap, and
  // a tap that finds none does nothing.
  m.APIUpdateBtn->onClick.AddListener(s.manager, [&d] {
    if (UpdateDataParser* p = UpdateDataParser::Instance(d)) p->ShowHideDownloadConfirmation(true);
  });
  m.downloadStatusTxt =
      ps::Ref<ps::ui::Text>(Label(Ui(d, "StatusText", panel, {600, 60}, {0, -100}), "", 26, kInk));
  m.downProgressImgObj = ps::Ref<ps::GameObject>(ProgressBar(d, "ProgressFill", panel, {0, -150}));
  m.campaignErrorMsgTxt = ps::Ref<ps::ui::Text>(
      Label(Ui(d, "ErrorText", panel, {600, 60}, {0, -200}), "", 22, Color{0.8f, 0.1f, 0.1f, 1}));
  m.campaignSelectionMsgTxt = ps::Ref<ps::ui::Text>(
      Label(Ui(d, "LoadedNotice", panel, {600, 60}, {0, -250}), "", 22, kAccent));
  m.campaignSelectionMsgTxt->gameObject().SetActive(false);
  m.closeApiMenuBtn = ps::Ref<ps::ui::Button>(
      ButtonAt(d, "CloseButton", panel, "Close", {220, 64}, {0, -320}, kInk));
  m.closeApiMenuBtn->onClick.AddListener(s.manager, [&m, menu] { m.CloseBtnClick(menu); });
  // Beside Close: put the built-in content back, or fetch the catalogue now.
  ButtonAt(d, "ResetContentButton", panel, "Reset", {180, 64}, {-215, -320}, kInk)
      ->onClick.AddListener(s.manager, [&d] {
        if (UpdateDataParser* p = UpdateDataParser::Instance(d)) p->SetToDefault();
      });
  // Calls the update controller directly, without the Yes/No question. BuildUpdateScreen adds that
  // controller later, hence the lookup at tap time. The row fits the 640-wide panel with gaps of
  // 15: Reset ends at -125, Close spans -110 to 110 and this button starts at 125.
  ButtonAt(d, "UpdateNowButton", panel, "Update now", {180, 64}, {215, -320})
      ->onClick.AddListener(s.manager, [&d] {
        if (auto* check = d.Instance<AutoUpdateFromApiCtrl>()) check->StartUpdate();
      });
  // The menu starts without its download button and drop-downs; they appear when they are switched
  // on through the manager's references.
  for (auto* o : {&m.APIUpdateBtn->gameObject(), &m.campaignDropDown->gameObject(),
                  &m.languageDropDown->gameObject()})
    o->SetActive(false);
  menu->SetActive(false);

  // Popups over the menu.
  auto popup = [&](const std::string& name) {
    // Popups are created after the menu on the same canvas, so they are drawn over it. The caller
    // gets both objects: the shade is the one to show and hide, the box is the parent for the
    // contents.
    ps::GameObject* shade = Ui(d, name, canvas, {0, 0}, {0, 0});
    Stretch(shade);
    Fill(shade, kShade);
    ps::GameObject* box = Ui(d, "Box", shade, {600, 420}, {0, 0});
    Fill(box, kPanel);
    shade->SetActive(false);
    return std::pair{shade, box};
  };
  auto [server, serverBox] = popup("ServerErrorPopup");
  m.serverErrorMsgPopup = ps::Ref<ps::GameObject>(server);
  m.serverErrorMsgTxt =
      ps::Ref<ps::ui::Text>(Label(Ui(d, "Text", serverBox, {540, 240}, {0, 60}), "", 26, kInk));
  // Close shares its row with Retry and Restart: it spans -100 to 100, while Retry spans -220 to
  // -20 and Restart 20 to 220. They are alternatives, not a set of three, and the manager holds a
  // separate reference to each so that they can be switched one by one.
  auto* close = ButtonAt(d, "CloseButton", serverBox, "Close", {200, 64}, {0, -150}, kInk);
  close->onClick.AddListener(s.manager, [&m] { m.HideServerErrorPopup(); });
  m.closeServerErrorPopupBtn = ps::Ref<ps::GameObject>(&close->gameObject());
  auto* retry = ButtonAt(d, "RetryButton", serverBox, "Retry", {200, 64}, {-120, -150});
  retry->onClick.AddListener(s.manager, [&d] {
    if (auto* check = d.Instance<AutoUpdateFromApiCtrl>()) check->RecallAutoUpdate();
  });
  m.retryFromServerErrorPopupBtn = ps::Ref<ps::GameObject>(&retry->gameObject());
  auto* restartFromError =
      ButtonAt(d, "RestartButton", serverBox, "Restart", {200, 64}, {120, -150}, kInk);
  restartFromError->onClick.AddListener(s.manager, [&m] { m.RestartApplication(); });
  m.restartFromServerErrorPopupBtn = ps::Ref<ps::GameObject>(&restartFromError->gameObject());

  auto [restart, restartBox] = popup("RestartPopup");
  m.restartScreen = ps::Ref<ps::GameObject>(restart);
  m.downldCompleteRestartTxtGO =
      ps::Ref<ps::ui::Text>(Label(Ui(d, "Text", restartBox, {540, 220}, {0, 60}), "", 26, kInk));
  ButtonAt(d, "RestartButton", restartBox, "Restart", {200, 64}, {-120, -150})
      ->onClick.AddListener(s.manager, [&m] { m.RestartApplication(); });
  ButtonAt(d, "QuitButton", restartBox, "Quit", {200, 64}, {120, -150}, kInk)
      ->onClick.AddListener(s.manager, [&m] { m.QuitApplication(); });

  auto [confirm, confirmBox] = popup("DownloadConfirmation");
  m.downloadConfirmationScreenGO = ps::Ref<ps::GameObject>(confirm);
  Label(Ui(d, "Text", confirmBox, {540, 200}, {0, 60}), "Download the latest content now?", 28,
        kInk);
  // Yes and No call the same method with a different flag. Neither callback hides the popup
  // itself; that is left to the method.
  ButtonAt(d, "YesButton", confirmBox, "Yes", {200, 64}, {-120, -150})
      ->onClick.AddListener(s.manager, [&d] {
        if (UpdateDataParser* p = UpdateDataParser::Instance(d))
          p->DownloadConfirmationInputResult(true);
      });
  ButtonAt(d, "NoButton", confirmBox, "No", {200, 64}, {120, -150}, kInk)
      ->onClick.AddListener(s.manager, [&d] {
        if (UpdateDataParser* p = UpdateDataParser::Instance(d))
          p->DownloadConfirmationInputResult(false);
      });

  // This popup has no button, so the user cannot dismiss it: code has to hide it through the
  // manager's reference.
  auto [extra, extraBox] = popup("ExtraDownloadScreen");
  m.extraDownloadScreenGO = ps::Ref<ps::GameObject>(extra);
  Label(Ui(d, "Text", extraBox, {540, 200}, {0, 0}), "Preparing the questions...", 28, kInk);
}

void BuildUpdateScreen(ps::Device& d, ContentScene& s, ps::GameObject* host) {
  ps::GameObject* canvas = CanvasRoot(d, "AutoUpdateCanvas", 60);
  s.updateCanvas = canvas;
  ps::GameObject* back = Ui(d, "Background", canvas, {0, 0}, {0, 0});
  Stretch(back);
  // Opaque, unlike the shades, so nothing of the screens below shows during an update.
  Fill(back, Color{0.11f, 0.16f, 0.27f, 1.0f});
  Label(Ui(d, "Title", back, {640, 100}, {0, 260}), "Pawnstride", 64, Color::White());
  ps::GameObject* connecting = Ui(d, "ConnectingMessage", back, {640, 80}, {0, 0});
  Label(connecting, "Connecting to the server...", 30, Color::White());
  ps::GameObject* popup = Ui(d, "UpdatePopup", back, {620, 300}, {0, -40});
  Fill(popup, kPanel);
  Label(Ui(d, "Title", popup, {580, 60}, {0, 90}), "Updating content", 32, kInk);
  // The manager's own status line and bar are on the settings canvas, which is drawn below this
  // one, so the popup needs copies of them.
  auto* mirror = popup->AddComponent<UpdateProgressMirror>();
  mirror->status =
      ps::Ref<ps::ui::Text>(Label(Ui(d, "StatusText", popup, {580, 60}, {0, 10}), "", 26, kInk));
  mirror->fill = ps::Ref<ps::GameObject>(ProgressBar(d, "ProgressFill", popup, {0, -70}));
  // The popup overlaps the connecting message and starts hidden, while the message stays on. The
  // canvas therefore opens with the message alone.
  popup->SetActive(false);
  canvas->SetActive(false);
  s.autoUpdate = host->AddComponent<AutoUpdateFromApiCtrl>();
  s.autoUpdate->autoUpdateCanvasGO = ps::Ref<ps::GameObject>(canvas);
  s.autoUpdate->connectingToServerMsgGO = ps::Ref<ps::GameObject>(connecting);
  s.autoUpdate->autoUpdatePopupGO = ps::Ref<ps::GameObject>(popup);
}

void BuildConsentScreen(ps::Device& d, ContentScene& s, ps::GameObject* host) {
  ps::GameObject* canvas = CanvasRoot(d, "GDPRCanvas", 50);
  s.consentCanvas = canvas;
  s.consent = host->AddComponent<GDRPScreenCtrl>();
  s.consent->GDPRCanvas = ps::Ref<ps::GameObject>(canvas);
  // Makes one full-screen text view and returns it with its text. The flag `terms` picks the
  // controller method that the Close button calls, so one lambda serves both views.
  auto view = [&](const std::string& name, const std::string& title, const std::string& wording,
                  bool terms) {
    ps::GameObject* o = Ui(d, name, canvas, {0, 0}, {0, 0});
    Stretch(o);
    Fill(o, kPanel);
    Label(Ui(d, "Title", o, {640, 80}, {0, 560}), title, 38, kInk);
    auto* text =
        Label(Ui(d, "Text", o, {640, 960}, {0, 20}), wording, 24, kInk, ps::TextAnchor::UpperLeft);
    auto* close = ButtonAt(d, "CloseButton", o, "Close", {220, 70}, {0, -560}, kInk);
    // The callback gets a copy of this pointer. Capturing s instead would leave it with a
    // reference to a local of BuildContentScene after that function has returned.
    GDRPScreenCtrl* consent = s.consent;
    close->onClick.AddListener(consent, [consent, terms] {
      terms ? consent->CloseTermsOfUseScreen() : consent->ClosePrivacyPolicyScreen();
    });
    o->SetActive(false);
    return std::pair{o, text};
  };
  // The wording given here stays until it is replaced through the text reference, so a view opened
  // before any download still has something to read.
  auto [terms, termsText] =
      view("TermsOfUseView", "Terms of use",
           "The terms of use are shown here once they have been downloaded.", true);
  auto [privacy, privacyText] =
      view("PrivacyPolicyView", "Privacy policy",
           "The privacy policy is shown here once it has been downloaded.", false);
  s.consent->termsOfUseTextViewGO = ps::Ref<ps::GameObject>(terms);
  s.consent->privacyPolicyTextViewGO = ps::Ref<ps::GameObject>(privacy);
  s.consent->termsAndConditionsText = ps::Ref<ps::ui::Text>(termsText);
  s.consent->privacyPolicyText = ps::Ref<ps::ui::Text>(privacyText);
  // The canvas and its views are switched separately: a text can be seen only while both its view
  // and the canvas are on.
  canvas->SetActive(false);
}

// Picture, text and video are centred on the same spot in the frame, so only one kind should be on
// at a time. The canvas has the highest order of the four, which puts an ad above the menu,
// consent and update screens.
void BuildAdPanel(ps::Device& d, ContentScene& s, ps::GameObject* host, bool withVideo) {
  ps::GameObject* canvas = CanvasRoot(d, "AdCanvas", 70);
  s.adCanvas = canvas;
  ps::GameObject* shade = Ui(d, "Shade", canvas, {0, 0}, {0, 0});
  Stretch(shade);
  Fill(shade, kShade);
  ps::GameObject* frame = Ui(d, "AdFrame", canvas, {640, 900}, {0, 0});
  Fill(frame, kPanel);
  ps::GameObject* image = Ui(d, "AdImage", frame, {600, 860}, {0, 0});
  auto* adImage = Fill(image, Color::White());
  // Keeps pictures undistorted: one of 1200 by 860 is drawn 600 by 430 inside the 600 by 860 area.
  adImage->preserveAspect = true;
  ps::GameObject* text = Ui(d, "AdText", frame, {580, 820}, {0, 0});
  auto* adText = Label(text, "", 34, kInk);
  ps::GameObject* video = Ui(d, "AdVideo", frame, {600, 860}, {0, 0});
  auto* surface = video->AddComponent<ps::ui::RawImage>();
  // withVideo chooses only the backend. The player and its surface are made either way, so the ad
  // controller's references are set in both cases.
  auto* player = video->AddComponent<MediaPlayer>(withVideo ? ps::VideoBackendKind::Decoding
                                                            : ps::VideoBackendKind::Headless);
  player->surface = ps::Ref<ps::ui::RawImage>(surface);
  s.ads = host->AddComponent<InternalAdsCtrl>();
  s.ads->adCanvasGO = ps::Ref<ps::GameObject>(canvas);
  s.ads->adImg = ps::Ref<ps::ui::Image>(adImage);
  s.ads->adText = ps::Ref<ps::ui::Text>(adText);
  s.ads->videoAdTextureGO = ps::Ref<ps::GameObject>(video);
  s.ads->adMediaPlayer = ps::Ref<MediaPlayer>(player);
  // Comes last, once the references are in place. This builder has no SetActive(false) of its own,
  // so the panel's starting state is left to this call.
  s.ads->DeactivateAdElenemts();
}

}  // namespace

ContentScene BuildContentScene(ps::Device& device, bool withVideo) {
  ContentScene s;
  ps::GameObject* client = device.CreateObject("ContentClient");
  s.texts = client->AddComponent<UITextHolder>();
  ps::ResourceText slots = s.texts->resources.LoadText("Quiz/UITextSlots");
  if (slots.ok()) {
    struct SlotList {
      std::vector<std::string> uiTextIdentifiers;
    };
    ps::json::Result<ps::json::Json> parsed = ps::json::Parse(slots.text);
    if (parsed.ok() && parsed.value.is_object() && parsed.value.contains("uiTextIdentifiers")) {
      // Each string becomes a slot with that identifier and an empty second part, and other values
      // are passed over: ["a", 5, "b"] gives two slots. A text that does not parse or lacks the
      // key adds none.
      for (const auto& id : parsed.value["uiTextIdentifiers"])
        if (id.is_string()) s.texts->allText.push_back({id.get<std::string>(), {}});
    }
  } else {
    // A failed load does not stop the build: it is logged, and the scene is made without slots.
    device.log().Error("Interface-text slots not loaded: " + slots.error);
  }
  // One object carries the manager and the consent, update and ad controllers, apart from the
  // canvases, so switching a canvas off does not switch off its controller. The manager must be
  // added before BuildSettingsMenu runs.
  ps::GameObject* menuHost = device.CreateObject("SettingsMenu");
  s.manager = menuHost->AddComponent<UpdateAPIManager>();
  BuildSettingsMenu(device, s);
  BuildConsentScreen(device, s, menuHost);
  BuildUpdateScreen(device, s, menuHost);
  BuildAdPanel(device, s, menuHost, withVideo);
  // Last: its start-up load runs at the end of the first frame and finds
  // every component it applies texts and pictures to.
  s.parser = client->AddComponent<UpdateDataParser>();
  return s;
}

}  // namespace pawnstride
