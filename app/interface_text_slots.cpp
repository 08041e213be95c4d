/*
 * Walks a fixed table of slot identifiers and object paths and hangs the main scene's texts on the
 * slots of the text holder. Each row is resolved by two separate lookups, one for the slot and one
 * for the object, and a row that fails is logged while the rest go on. Only references are
 * collected and the way texts fit is set; no words are written here. The scene's objects and the
 * holder's slot list must exist before the call, or the rows find nothing to join.
 */
#include "app/interface_text_slots.h"

#include <algorithm>

#include "app/script.h"
#include "content/ui_text_holder.h"
#include "platform/scene/object.h"
#include "platform/ui/text.h"
#include "presentation/rtl/arabic_translator_ctrl.h"

namespace pawnstride::app {

namespace {

// One row stands for one text object, so an identifier repeats wherever the same words are shown:
// closeBtnTxt has four rows, and its slot ends up with four texts. Rows are taken from top to
// bottom, which is also the order in which texts join a slot. A path follows the names of the
// scene's objects, so renaming or moving an object there needs the same change here; otherwise its
// row is skipped with an error.
constexpr TextSlotBinding kBindings[] = {
    {"gameName", "SplashCanvas/Title"},
    {"gameName", "LobbyCanvas/Title"},
    {"gameName", "AutoUpdateCanvas/Background/Title"},
    {"splashTaglineTxt", "SplashCanvas/Tagline"},
    {"connectingTxt", "LobbyCanvas/WaitingForConnection/Text"},
    {"nameCaptionTxt", "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/NameInputLabel"},
    {"emailCaptionTxt", "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/EmailInputLabel"},
    {"divisionCaptionTxt",
     "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/DivisionInputLabel"},
    {"invalidEmailTxt", "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/InvalidTxt"},
    {"playBtnTxt", "LobbyCanvas/CreateJoinRoomScreen/CreateRoomBtn/Text"},
    {"playersInRoomTxt", "LobbyCanvas/PlayersListScreen/Title"},
    {"startMatchBtnTxt", "LobbyCanvas/PlayersListScreen/StartGameBtn/Text"},
    {"leaveRoomBtnTxt", "LobbyCanvas/PlayersListScreen/LeaveBtn/Text"},
    {"waitBtnTxt", "LobbyCanvas/AskStartGame/Box/WaitBtn/Text"},
    {"startBtnTxt", "LobbyCanvas/AskStartGame/Box/StartBtn/Text"},
    {"noInternetTxt", "LobbyCanvas/NoInternetPanel/Box/Text"},
    {"dataMissingTxt", "LobbyCanvas/DataMissingAlert/Box/Text"},
    {"roomJoinFailedTxt", "LobbyCanvas/ErrorRoomJoiningMsg/Box/Text"},
    {"connectionLostTxt", "LobbyCanvas/DisconnectedPopup/Box/Text"},
    {"useSavedDetailsTxt", "LobbyCanvas/RegistrationDataFillPopup/Box/Text"},
    {"yesBtnTxt", "LobbyCanvas/RegistrationDataFillPopup/Box/YesBtn/Text"},
    {"yesBtnTxt", "SettingsCanvas/DownloadConfirmation/Box/YesButton/Text"},
    {"noBtnTxt", "LobbyCanvas/RegistrationDataFillPopup/Box/NoBtn/Text"},
    {"noBtnTxt", "SettingsCanvas/DownloadConfirmation/Box/NoButton/Text"},
    {"rulesTxt", "MyLudoCanvas/RulesPanel/RulesText"},
    {"rulesOkBtnTxt", "MyLudoCanvas/RulesPanel/CloseRulesButton/Label"},
    {"rulesBtnTxt", "MyLudoCanvas/RulesButton/Label"},
    {"playerLeftTxt", "MyLudoCanvas/Board_Holder/BoardImg/LeftMarker_1"},
    {"playerLeftTxt", "MyLudoCanvas/Board_Holder/BoardImg/LeftMarker_2"},
    {"playerLeftTxt", "MyLudoCanvas/Board_Holder/BoardImg/LeftMarker_3"},
    {"playerLeftTxt", "MyLudoCanvas/Board_Holder/BoardImg/LeftMarker_4"},
    {"playAgainBtnTxt", "MyLudoCanvas/EndSessionPanel/LeaveButton/Label"},
    {"quitBtnTxt", "MyLudoCanvas/EndSessionPanel/QuitButton/Label"},
    {"quitBtnTxt", "SettingsCanvas/RestartPopup/Box/QuitButton/Text"},
    {"shareBtnTxt", "MyLudoCanvas/EndSessionPanel/ShareButton/Label"},
    {"updateContentBtnTxt", "SettingsCanvas/UpdateContentButton/Text"},
    {"changeContentBtnTxt", "SettingsCanvas/ChangeContentButton/Text"},
    {"contentSettingsTxt", "SettingsCanvas/UpdateMenu/Panel/Title"},
    {"campaignCaptionTxt", "SettingsCanvas/UpdateMenu/Panel/CampaignCaption"},
    {"languageCaptionTxt", "SettingsCanvas/UpdateMenu/Panel/LanguageCaption"},
    {"downloadBtnTxt", "SettingsCanvas/UpdateMenu/Panel/DownloadButton/Text"},
    {"closeBtnTxt", "SettingsCanvas/UpdateMenu/Panel/CloseButton/Text"},
    {"closeBtnTxt", "SettingsCanvas/ServerErrorPopup/Box/CloseButton/Text"},
    {"closeBtnTxt", "GDPRCanvas/TermsOfUseView/CloseButton/Text"},
    {"closeBtnTxt", "GDPRCanvas/PrivacyPolicyView/CloseButton/Text"},
    {"retryBtnTxt", "SettingsCanvas/ServerErrorPopup/Box/RetryButton/Text"},
    {"restartBtnTxt", "SettingsCanvas/ServerErrorPopup/Box/RestartButton/Text"},
    {"restartBtnTxt", "SettingsCanvas/RestartPopup/Box/RestartButton/Text"},
    {"downloadQuestionTxt", "SettingsCanvas/DownloadConfirmation/Box/Text"},
    {"preparingQuestionsTxt", "SettingsCanvas/ExtraDownloadScreen/Box/Text"},
    {"connectingToServerTxt", "AutoUpdateCanvas/Background/ConnectingMessage"},
    {"updatingContentTxt", "AutoUpdateCanvas/Background/UpdatePopup/Title"},
    {"termsOfUseTitleTxt", "GDPRCanvas/TermsOfUseView/Title"},
    {"termsOfUseTitleTxt", "LobbyCanvas/CreateJoinRoomScreen/GdprHolder/TermsOfUseLink"},
    {"privacyPolicyTitleTxt", "GDPRCanvas/PrivacyPolicyView/Title"},
    {"privacyPolicyTitleTxt", "LobbyCanvas/CreateJoinRoomScreen/GdprHolder/PrivacyPolicyLink"},
    {"resetContentBtnTxt", "SettingsCanvas/UpdateMenu/Panel/ResetContentButton/Text"},
    {"updateNowBtnTxt", "SettingsCanvas/UpdateMenu/Panel/UpdateNowButton/Text"},
    {"voiceBtnTxt", "VoiceCanvas/ChatMenu/VoiceChatBtn/Text"},
    {"textChatBtnTxt", "VoiceCanvas/ChatMenu/TextChatBtn/Text"},
    {"micOnTxt", "VoiceCanvas/ChatMenu/MicBtn/On/Caption"},
    {"micOffTxt", "VoiceCanvas/ChatMenu/MicBtn/Off/Caption"},
    {"soundOnTxt", "VoiceCanvas/ChatMenu/SpeakerBtn/On/Caption"},
    {"soundOffTxt", "VoiceCanvas/ChatMenu/SpeakerBtn/Off/Caption"},
    {"voiceChannelTitleTxt", "VoiceCanvas/VoiceChatScreen/Title"},
    {"saySomethingTxt", "VoiceCanvas/TextChatScreen/Input/Placeholder"},
    {"sendBtnTxt", "VoiceCanvas/TextChatScreen/EnterBtn/Text"},
    {"sendBtnTxt", "ChatCanvas/MsgPanel/SendBtn/Text"},
    {"hostMatchBtnTxt", "VoiceCanvas/HostingPanel/HostBtn/Text"},
    {"headsetNoteTxt", "VoiceCanvas/HeadsetNote/Text"},
    {"chatBtnTxt", "ChatCanvas/OpenChatBtn/Text"},
    {"roomChatTitleTxt", "ChatCanvas/MsgPanel/Title"},
    {"typeMessageTxt", "ChatCanvas/MsgPanel/Input/Placeholder"},
    {"nameCaptionTxt",
     "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/NameInput/Placeholder"},
    {"emailCaptionTxt",
     "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/EmailInput/Placeholder"},
    {"divisionCaptionTxt",
     "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/DivisionInput/Placeholder"},
    {"leaveRoomBtnTxt", "VoiceCanvas/ChatMenu/LogoutBtn/Text"},
    {"readPrivacyTxt", "LobbyCanvas/CreateJoinRoomScreen/GdprHolder/Text"},
    // The older registration screen (kept across loads).
    {"gameName", "RegistrationMngr/OldRegistrationCanvas/Title"},
    {"nameCaptionTxt", "RegistrationMngr/OldRegistrationCanvas/RegistrationView/NameInputLabel"},
    {"emailCaptionTxt", "RegistrationMngr/OldRegistrationCanvas/RegistrationView/EmailInputLabel"},
    {"nameCaptionTxt",
     "RegistrationMngr/OldRegistrationCanvas/RegistrationView/NameInput/Placeholder"},
    {"emailCaptionTxt",
     "RegistrationMngr/OldRegistrationCanvas/RegistrationView/EmailInput/Placeholder"},
    {"invalidEmailTxt", "RegistrationMngr/OldRegistrationCanvas/RegistrationView/InvalidTxt"},
    {"startBtnTxt", "RegistrationMngr/OldRegistrationCanvas/RegistrationView/SubmitBtn/Text"},
    {"ageCaptionTxt", "RegistrationMngr/OldRegistrationCanvas/RegistrationView/AgeInputLabel"},
    {"ageCaptionTxt",
     "RegistrationMngr/OldRegistrationCanvas/RegistrationView/AgeInput/Placeholder"},
    {"registeredWaitingTxt", "RegistrationMngr/OldRegistrationCanvas/WaitingApprovalView"},
    {"waitingForServerResponse", "RegistrationMngr/ServerWaitingCanvas/Text"},
};

}  // namespace

// The span views the constant table itself, so nothing is copied and it stays good for the whole
// run.
std::span<const TextSlotBinding> MainSceneTextSlots() {
  return kBindings;
}

// Works in two passes: first the dead references leave the slots, then each row of the table is
// joined to its slot. Calling it again is harmless to texts already bound, since they are found in
// their slot and not added twice.
void BindInterfaceTexts(ps::Device& device, UITextHolder& built) {
  // The holder lives on the content client, which is kept across scene
  // loads: after a reload the kept one holds the slots, and the texts of
  // the scene before are gone.
  UITextHolder* kept = UITextHolder::Instance(device);
  // From here on only the chosen holder is changed; when another one was kept, the slots of
  // `built` stay as they are.
  UITextHolder& texts = kept ? *kept : built;
  // Covers all slots, also those that have no row in the table. A slot with two texts of the old
  // scene and one kept across loads comes out with the one. Without this pass the lists would
  // gather dead references at every reload.
  for (UITextField& slot : texts.allText)
    std::erase_if(slot.textComponent, [](const ps::Ref<ps::ui::Text>& t) { return !t; });
  for (const TextSlotBinding& binding : kBindings) {
    // Points at an element of allText. That is sound because the loop adds only to a slot's own
    // textComponent and never to allText, so the elements do not move.
    UITextField* slot = nullptr;
    // A linear search in which the first match wins: if the holder listed an identifier twice, the
    // later slot would get no text from the table.
    for (UITextField& candidate : texts.allText)
      if (candidate.uiTextIdentifiers == binding.identifier) {
        slot = &candidate;
        break;
      }
    // Looked up even when the slot was not found, so that a single test below handles both
    // failures.
    ps::GameObject* object = FindByPath(device, binding.path);
    if (!slot || !object) {
      // When both are missing the message names only the slot, so a wrong path in the same row
      // shows up once the identifier is right.
      device.log().Error(std::string("Interface text ") + binding.identifier + " at " +
                         binding.path + ": " + (slot ? "no such object" : "no such slot"));
      // One bad row costs only its own text; the rows after it are still bound.
      continue;
    }
    // The plain text is tried first, so an object that carried both kinds would be bound as a
    // plain text and its text-mesh text left alone.
    if (auto* text = object->GetComponent<ps::ui::Text>()) {
      // A text kept across loads is bound once.
      if (std::find_if(slot->textComponent.begin(), slot->textComponent.end(),
                       [text](const ps::Ref<ps::ui::Text>& t) { return t.get() == text; }) ==
          slot->textComponent.end())
        slot->textComponent.emplace_back(text);
      // A caption beside a field or a box starts from the right edge in
      // Arabic.
      if (text->alignment == ps::TextAnchor::MiddleLeft) object->SetTag(kFlipAlignmentTag);
      // Another language's words may be longer: they shrink to fit, down
      // to two thirds of the size, rather than lose their end.
      if (!text->resizeTextForBestFit) {
        // The flag also guards this block. A text that came with best fit keeps its own limits,
        // and one kept across loads is not given new limits the next time round.
        text->resizeTextForBestFit = true;
        // The size the text was built with becomes the upper limit, so fitting can shrink the
        // words but not enlarge them.
        text->resizeTextMaxSize = text->fontSize;
        // Integer arithmetic that multiplies before it divides, since 2 / 3 alone would be 0. Size
        // 30 gives a minimum of 20 and size 20 gives 13 (40 / 3 rounded down); size 1 would give 0
        // and is raised to 1.
        text->resizeTextMinSize = std::max(1, text->fontSize * 2 / 3);
      }
    } else if (auto* mesh = object->GetComponent<ps::ui::TextMeshText>();
               mesh && slot->uiTextIdentifiers == "readPrivacyTxt") {
      // The holder has a single place for this text, so it is replaced and not added to a list:
      // after a reload the new scene's text takes over. The right-edge tag and the best-fit limits
      // of the other branch are not applied here.
      texts.privacyTextTMP = ps::Ref<ps::ui::TextMeshText>(mesh);
    } else {
      // Reached by an object with neither kind of text, and also by a text-mesh text in a row
      // other than readPrivacyTxt, since a slot's list takes only plain texts.
      device.log().Error(std::string("Interface text ") + binding.identifier + " at " +
                         binding.path + ": the object shows no text");
    }
  }
}

}  // namespace pawnstride::app
