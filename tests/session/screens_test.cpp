// Headless pictures of the session's screens: the registration form with the
// invalid-address note, the players list with the master's start button, and
// the open chat with a transcript.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/software_renderer.h"
#include "tests/session/session_world.h"

namespace pawnstride::test {
namespace {

// Draws one frame of device i into a PNG, in the current folder when the variable is unset. The
// picture is not compared with anything; only a failed write fails the test.
void Picture(SessionWorld& w, int i, const std::string& name) {
  ps::SoftwareRenderer renderer;
  SessionDevice& d = w.at(i);
  d.ui->SetRenderer(&renderer);
  d.ui->clearColor = ps::Rgba8{20, 24, 40, 255};
  d.ui->Draw();
  const char* dir = std::getenv("PAWNSTRIDE_BINARY_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  std::string error;
  EXPECT_TRUE(renderer.WriteScreenshot(path, &error)) << error;
  std::cout << "screenshot: " << path << "\n";
  // The renderer is a local, so it must be detached before the function returns or the interface
  // would keep a dangling pointer. EXPECT_TRUE above does not return early, so this line is
  // reached even when writing fails.
  d.ui->SetRenderer(nullptr);
}

TEST(SessionScreens, FormPlayersListAndChat) {
  SessionWorld w(2, Wire::Loopback, 9);
  ASSERT_TRUE(w.ConnectAll());
  LobbyManager& lobby = *w.at(0).lobby;
  lobby.playerNameInput->SetText("Ann");
  // Refused because the label "x" has only one character. RegisterAll later overwrites the field
  // with an address that passes.
  lobby.emailInput->SetText("ann@x.org");
  lobby.divisionInput->SetText("North");
  w.RunFor(0.2);
  EXPECT_TRUE(lobby.invalidTxt->gameObject().activeSelf());
  EXPECT_FALSE(lobby.createRoomBtn->interactable);
  Picture(w, 0, "session_form_invalid_address");

  ASSERT_TRUE(w.RegisterAll());
  ps::ui::Button& start = *lobby.startGameBtn[0];
  ASSERT_TRUE(w.RunUntil(
      [&] { return start.gameObject().activeInHierarchy() && start.interactable; }, 5.0));
  EXPECT_FALSE(w.at(1).lobby->startGameBtn[0]->gameObject().activeInHierarchy());
  Picture(w, 0, "session_players_list");

  const std::string room = w.at(0).room().CurrentRoom()->name;
  // Device 1 must have joined the room's own channel before anyone writes, since its line is
  // expected in the other device's transcript.
  ASSERT_TRUE(w.RunUntil(
      [&] { return w.at(1).chat->channelName == room && w.at(1).chat->isConnectd; }, 5.0));
  const std::pair<int, const char*> lines[] = {{0, "Hi Bob, ready?"}, {1, "<b>yes</b> {0}"}};
  for (const auto& [who, text] : lines) {
    w.at(who).chat->msgInput->SetText(text);
    w.at(who).chat->SendMessage();
    w.RunFor(0.2);
  }
  w.RunFor(0.5);
  w.at(0).chat->OpenChatMenu();
  w.RunFor(0.2);
  // Device 1 wrote this line and device 0 is searched for it, so the text has crossed the chat
  // service with its tags and braces unchanged.
  EXPECT_NE(w.at(0).chat->transcript().find("<b>yes</b> {0}"), std::string::npos);
  Picture(w, 0, "session_chat_open");
}

}  // namespace
}  // namespace pawnstride::test
