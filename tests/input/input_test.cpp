/*
 * Feeds events into the input system and checks what components and callers see. Events queue
 * until the next world step, which makes them that frame's events and updates the key and pointer
 * state. Invalid events are left out and logged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/input.h"
#include "tests/support/world.h"

namespace ps {
namespace {

// Records what a component sees during Update. It uses the device's InputSystem without a null
// check, so one must exist before the world steps.
class KeyWatcher : public Component {
 public:
  std::vector<std::string> seen;
  void Update() override {
    auto* in = InputSystem::Of(device());
    if (in->GetKeyDown(Key::Tab)) seen.push_back("tab down");
    if (in->GetKey(Key::A)) seen.push_back("a held");
    if (in->GetKeyUp(Key::A)) seen.push_back("a up");
  }
};

TEST(Input, EventsArriveAtTheNextFrameStartAndKeysReadPerFrame) {
  test::World world;
  InputSystem input(world.device());
  auto* watcher = world.device().CreateObject("W")->AddComponent<KeyWatcher>();
  EXPECT_EQ(InputSystem::Of(world.device()), &input);
  input.PressKey(Key::Tab);
  input.KeyDown(Key::A);
  EXPECT_FALSE(input.GetKeyDown(Key::Tab));  // not before the frame
  world.Step(0.02);
  EXPECT_EQ(watcher->seen, (std::vector<std::string>{"tab down", "a held"}));
  // No new events here, so only the held key is noted again.
  world.Step(0.02);
  input.KeyUp(Key::A);
  world.Step(0.02);
  // In the frame of its release, A reads as up and no longer as held.
  EXPECT_EQ(watcher->seen, (std::vector<std::string>{"tab down", "a held", "a held", "a up"}));
  EXPECT_FALSE(input.GetKey(Key::Tab));
  input.Tap(10, 20);
  input.TypeText("hé");
  world.Step(0.02);
  // The tap gives a press and a release, and the text makes three, so the text is at index 2.
  ASSERT_EQ(input.frameEvents().size(), 3u);
  EXPECT_EQ(input.frameEvents()[2].text, "hé");
  EXPECT_EQ(input.pointerX(), 10.0f);
  EXPECT_FALSE(input.pointerPressed());
}

TEST(Input, MalformedEventsAreDroppedWithALogLine) {
  test::World world;
  InputSystem input(world.device());
  input.PointerDown(std::nanf(""), 3);
  input.PointerDown(1, 1, 99);
  input.TypeText(std::string("\xff\xfe", 2));
  input.TypeText(std::string(5000, 'a'));
  InputEvent bad;
  bad.type = InputEvent::Type::KeyDown;
  bad.key = static_cast<Key>(9999);
  input.Push(bad);
  world.Step(0.02);
  EXPECT_TRUE(input.frameEvents().empty());
  // One line for each of the five rejected events: a NaN coordinate, an out-of-range 99, invalid
  // UTF-8, 5000 characters of text and an unknown key.
  EXPECT_EQ(world.logOf().Count("Input:"), 5);
}

}  // namespace
}  // namespace ps
