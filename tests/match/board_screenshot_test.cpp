// A headless picture of the board in the middle of a match of four: pins on
// the path and at home, the dice, the countdown fill and the names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/software_renderer.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"
#include "tests/match/stand_in.h"

namespace pawnstride::test {
namespace {

TEST(BoardScreenshot, MidMatchOfFour) {
  ps::test::World world(4, 2024);
  auto net = OpenMatch(world, 4, 30);
  MatchDevice& m = net->devices[0];
  AutoPlayers players(2024, 0.0);
  Game& g = *m.board.game;
  auto onPath = [&] {
    int n = 0;
    for (int seat = 1; seat <= 4; ++seat)
      for (int p : g.pp(seat)) n += p > 0 ? 1 : 0;
    return n;
  };
  // Play until several pins are out, then let the current player wait, and
  // take the picture once the countdown is part-way down and nothing moves.
  for (int frame = 0; frame < 20000; ++frame) {
    if (onPath() < 5) players.Act(*net);
    world.Step(1.0 / 30.0);
    const bool counting =
        m.turnTimer->IsSequenceRunning("TurnCountDown") && m.turnTimer->remainingTime < 19.0f;
    if (onPath() >= 5 && counting && !g.IsSequenceRunning("delaijump") &&
        !g.IsSequenceRunning("MyDelayJumpMove") && net->inFlight == 0)
      break;
  }
  ASSERT_GE(onPath(), 5);
  // The interface is made for the picture only, so the match plays fast.
  ps::TtfFontCache fonts(m.device->log());
  ASSERT_TRUE(fonts.RegisterSystemFonts());
  ps::SoftwareRenderer renderer;
  ps::ui::UiSystem ui(*m.device, {&fonts, &renderer, nullptr});
  ui.screen().SetSize(720, 1000);
  ui.clearColor = ps::Rgba8{228, 232, 238, 255};
  ui.Draw();
  const char* dir = std::getenv("PAWNSTRIDE_BINARY_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/board_mid_match.png";
  std::string error;
  ASSERT_TRUE(renderer.WriteScreenshot(path, &error)) << error;
  std::cout << "screenshot: " << path << "\n";

  // The pin of each seat that stands on the path is drawn in its colour.
  const ps::Image& frame = renderer.frame();
  for (int seat = 1; seat <= 4; ++seat) {
    for (int k = 0; k < 4; ++k) {
      if (g.pp(seat)[static_cast<std::size_t>(k)] == 0) continue;
      auto* rt = g.pins(seat)[static_cast<std::size_t>(k)]->GetComponent<ps::ui::RectTransform>();
      const ps::ui::Vec2 at = ui.ToFrame(rt->position());
      const ps::Rgba8 c = frame.At(static_cast<int>(at.x), static_cast<int>(at.y));
      EXPECT_NE(c, (ps::Rgba8{255, 255, 255, 255})) << "pin " << seat << "," << k;
    }
  }
}

}  // namespace
}  // namespace pawnstride::test
