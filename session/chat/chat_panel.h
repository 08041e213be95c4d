#pragma once
// The chat screen, built in code: a canvas "ChatCanvas" with the open-chat
// button "OpenChatBtn" (bottom right), the message panel "MsgPanel"
// (transcript "MsgPanel/Window/Transcript", input field "MsgPanel/Input",
// send button "MsgPanel/SendBtn"), the close button "CloseChatBtn" and the
// mini popup template "MiniChatPopup" (inactive, with "miniChatPopupTxt").
// Wires every reference of `chat`; the panel and close button start hidden,
// the open button too until the device is in a room.
// Thread: main thread only.

#include "platform/scene/object.h"
#include "session/chat/chat_manager.h"

namespace pawnstride {

ps::GameObject* BuildChatCanvas(ChatManager& chat);

}  // namespace pawnstride
