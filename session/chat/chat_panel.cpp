/*
 * Builds the room chat's screen from ui_kit pieces and hands its parts to the given ChatManager.
 * Every object hangs from the one canvas, and the buttons call back into the manager by reference,
 * with the manager as owner of the clicks. The manager's references are filled in last, once all
 * the objects exist.
 */
#include "session/chat/chat_panel.h"

#include "platform/ui/selectable.h"
#include "session/chat/ui_kit.h"

namespace pawnstride {

using namespace ui_kit;

ps::GameObject* BuildChatCanvas(ChatManager& chat) {
  ps::Device& device = chat.device();
  ps::GameObject* canvas = Canvas(device, "ChatCanvas", 30);

  auto* open = Ui(canvas, "OpenChatBtn");
  At(open, {1, 0}, {170, 170}, {-110, 110});
  Button(open, "Chat", kGreen, &chat, [&chat] { chat.OpenChatMenu(); });
  open->SetActive(false);

  auto* panel = Ui(canvas, "MsgPanel");
  At(panel, {0.5f, 0.5f}, {960, 1300}, {0, 40});
  Image(panel, kPanel);
  auto* window = Ui(panel, "Window");
  // The insets leave a window of 900 x 1010 in the 960 x 1300 panel: the title takes 5 to 85 units
  // below the top edge, the input row 40 to 160 above the bottom.
  Stretch(window, 30, 30, 90, 200);
  Image(window, Color{0.90f, 0.92f, 0.96f, 1.0f});
  auto* title = Ui(panel, "Title");
  At(title, {0.5f, 1}, {900, 80}, {0, -45});
  Label(title, "Room chat", 48, kInk, ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold);
  auto* transcript = Ui(window, "Transcript");
  Stretch(transcript, 20, 20, 16, 16);
  auto* lines = Label(transcript, "", 36, kInk, ps::TextAnchor::LowerLeft);
  lines->supportRichText = false;  // names and messages are plain text
  auto* input = Ui(panel, "Input");
  // At places the centre, so x is the 30 margin plus half of the width 640. The field then spans
  // 30 to 670 and the send button 690 to 930.
  At(input, {0, 0}, {640, 120}, {30 + 320, 100});
  auto* field = Field(input, "Type a message");
  field->characterLimit = 500;
  auto* send = Ui(panel, "SendBtn");
  At(send, {1, 0}, {240, 120}, {-30 - 120, 100});
  Button(send, "Send", kGreen, &chat, [&chat] { chat.SendMessage(); });
  panel->SetActive(false);

  // The close button hangs from the canvas, not the panel, so hiding the panel does not hide it.
  auto* close = Ui(canvas, "CloseChatBtn");
  At(close, {0.5f, 0.5f}, {110, 110}, {430, 690});
  Button(close, "X", kRed, &chat, [&chat] { chat.closeChatBtn(); });
  close->SetActive(false);

  auto* popup = Ui(canvas, "MiniChatPopup");
  // The centre lies 80 above the top edge and half the height is 45, so the template rests 35
  // units outside the screen.
  At(popup, {0.5f, 1}, {420, 90}, {-150, 80});
  Image(popup, kGold);
  auto* popupText = Ui(popup, "miniChatPopupTxt");
  Stretch(popupText, 12, 12, 6, 6);
  Label(popupText, "", 32, kInk)->supportRichText = false;
  popup->SetActive(false);

  chat.chatCanvas = ps::Ref<ps::GameObject>(canvas);
  chat.openChatBtn = ps::Ref<ps::GameObject>(open);
  chat.msgPanel = ps::Ref<ps::GameObject>(panel);
  chat.closeBtn = ps::Ref<ps::GameObject>(close);
  chat.allMsgTxtArea = ps::Ref<ps::ui::Text>(lines);
  chat.msgInput = ps::Ref<ps::ui::InputField>(field);
  chat.miniChatPopupPrefab = ps::Ref<ps::GameObject>(popup);
  return canvas;
}

}  // namespace pawnstride
