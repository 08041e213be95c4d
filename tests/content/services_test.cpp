// Push start-up and the screenshot share on the desktop layers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "content/services/push.h"
#include "content/services/share.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/selectable.h"
#include "tests/support/world.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

// Each row is one start-up: the ids given to the component, the stored permission, and the outcome
// expected in the layer and in the log. The third row has two ids for the game and must use app-1,
// the fourth must step over the id of another game.
TEST(Push, StartsWithTheFirstAppIdOfItsGameAndLogsTheAnswer) {
  struct Case {
    std::vector<AppIDS> ids;
    // Empty leaves the PushPermission setting unset; the last row then expects "False" in the log.
    std::string permission;
    bool started;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {{}, "True", false, "Game Selectected for Notification is not in the List!!!"},
      {{{GameName::Pawnstride, "", "ios"}}, "True", false, "no app id is configured"},
      {{{GameName::Pawnstride, "app-1", ""}, {GameName::Pawnstride, "app-2", ""}},
       "True",
       true,
       "Push notifications started with app id app-1"},
      {{{GameName::None, "other", ""}, {GameName::Pawnstride, "app-3", ""}}, "", true, "False"},
  };
  for (const Case& c : cases) {
    // A world per row, so that a log line or started flag from one row can't satisfy the next.
    ps::test::World world;
    ps::Device& d = world.device();
    if (!c.permission.empty()) d.settings().SetString("PushPermission", c.permission);
    auto* push = d.CreateObject("Push")->AddComponent<OneSignalInit>();
    // The ids arrive after AddComponent has returned, so start-up has to read them no earlier than
    // the first step.
    push->appIdsList = c.ids;
    world.Step(0.02);
    world.Step(0.02);
    EXPECT_EQ(OneSignalInit::Layer(d).started, c.started) << c.logged;
    EXPECT_TRUE(world.logOf().Contains(c.logged)) << c.logged;
    if (c.started && c.permission == "True") {
      EXPECT_TRUE(world.logOf().Contains("True"));
    }
  }
}

TEST(Share, WritesTheScreenshotAndTheMessageToTheOutbox) {
  const fs::path dir =
      fs::temp_directory_path() / ("pawnstride_share_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ps::ManualClock clock;
  ps::Loop loop(clock);
  ps::DeviceOptions options;
  options.dataRoot = dir.string();
  ps::Device d(loop.time(), options);
  loop.Add(d);
  ps::Worker worker(d.mainThread());
  ShareLayer& layer = NativeShare::Layer(d);
  // A plain 64 by 40 picture replaces the screen, and its width is checked again once the file is
  // read back.
  layer.capture = [] { return ps::Image(64, 40, ps::Rgba8{20, 120, 200, 255}); };
  layer.worker = &worker;
  layer.opener = "true";  // started with the path, and ignoring it
  // The session-end board's share button.
  ps::GameObject* button = d.CreateObject("ShareButton");
  button->AddComponent<ps::ui::Button>();
  NativeShare* share = AttachShareButton(*button);
  ASSERT_NE(share, nullptr);
  ASSERT_TRUE(button->GetComponent<ps::ui::Button>()->Click());
  // The manual clock doesn't wait, so the short sleep gives the worker real time to write. The
  // limit of 200 frames comes to at least 0.1 s of sleeping.
  for (int i = 0; i < 200 && layer.shared == 0; ++i) {
    clock.Advance(1.0 / 60.0);
    loop.Frame();
    usleep(500);
  }
  ASSERT_EQ(layer.shared, 1);
  ps::ImageResult picture = ps::LoadImageFile(layer.lastPicture);
  ASSERT_TRUE(picture.ok()) << picture.error;
  EXPECT_EQ(picture.value->width(), 64);
  EXPECT_EQ(fs::path(layer.lastPicture).parent_path(), dir / "Outbox");
  std::ifstream text(dir / "Outbox" / "OneStepScreenshot_1.txt");
  std::string message((std::istreambuf_iterator<char>(text)), {});
  EXPECT_EQ(message, share->shareMessageAndroid);
  // rfind from position 0 can only match at the very start, so this tests a prefix.
  EXPECT_EQ(message.rfind("My result in Pawnstride\n", 0), 0u);

  share->shareMessageAndroid.clear();
  share->ShareScreenShotBtn();
  for (int i = 0; i < 30; ++i) {
    clock.Advance(1.0 / 60.0);
    loop.Frame();
  }
  EXPECT_EQ(layer.shared, 1) << "an empty message shares nothing";
  // Locals are destroyed in reverse order, d before loop, so the device is taken out of the loop
  // while both still exist.
  loop.Remove(d);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pawnstride
