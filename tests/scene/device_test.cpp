/*
 * Runs devices inside a simulated world and checks what belongs to each one: single instances,
 * settings, sequences, scenes and the queue for main-thread work. Time moves only when a test
 * steps the world, so the expected counts are exact. Loading a scene and destroying an object are
 * requests that take effect during the next step, which is why the tests look at the state before
 * and after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world.h"

namespace ps {
namespace {

// A single-instance manager: the first copy wins, a second removes itself.
class Manager : public Component {
 public:
  Manager() { RegisterSequence("Count", &Manager::Count); }
  void Awake() override {
    // Without the early return the second copy would register itself over the first, since
    // destruction does not happen at once.
    if (device().Instance<Manager>()) {
      device().Destroy(this);
      return;
    }
    device().SetInstance(this);
  }
  // Frees the place, so that a manager built later, as after a scene reload, can register.
  void OnDestroy() override { device().ClearInstance(this); }
  Seq Count() {
    for (;;) {
      co_await WaitSeconds(0.5);
      ++count;
    }
  }
  int count = 0;
};

TEST(Devices, TwoDevicesKeepTheirOwnInstancesSettingsAndSequences) {
  test::World world(2);
  Device& a = world.device(0);
  Device& b = world.device(1);
  auto* ma = a.CreateObject("M")->AddComponent<Manager>();
  auto* mb = b.CreateObject("M")->AddComponent<Manager>();
  // Held by a handle, because a plain pointer could not tell that the component has gone.
  Ref<Manager> extra(a.CreateObject("M2")->AddComponent<Manager>());
  EXPECT_EQ(a.Instance<Manager>(), ma);
  EXPECT_EQ(b.Instance<Manager>(), mb);

  a.settings().SetString("SelectedCampaignPrefs", "alpha");
  b.settings().SetInt("CanPlayBG", 0);
  EXPECT_FALSE(b.settings().HasKey("SelectedCampaignPrefs"));
  EXPECT_FALSE(a.settings().HasKey("CanPlayBG"));

  ma->StartSequence("Count");
  // Ten frames of 0.1 s reach the half-second waits at 0.5 and 1.0, so the count is 2.
  world.RunFor(1.0, 0.1);
  EXPECT_EQ(ma->count, 2);
  EXPECT_EQ(mb->count, 0);
  EXPECT_TRUE(b.scheduler().sequenceCount() == 0);
  EXPECT_FALSE(extra);  // the second copy removed itself

  // Inside a device's frame, the free look-up answers for that device.
  {
    // The free function takes no device, so the answer depends on which one this scope has made
    // current.
    Device::CurrentScope scope(b);
    EXPECT_EQ(Instance<Manager>(), mb);
  }
  EXPECT_NE(a.random().seed(), b.random().seed());
}

TEST(Devices, SceneLoadsAreDeferredAndKeptObjectsSurvive) {
  test::World world;
  Device& d = world.device();
  int builds = 0;
  // Scenes are numbered from 0 in the order they are registered, which gives the main game index 1
  // below.
  d.RegisterScene("Boot", [](Device& dev) { dev.CreateObject("BootObject"); });
  d.RegisterScene("Pawnstride_MainGame", [&](Device& dev) {
    ++builds;
    dev.CreateObject("Canvas")->AddComponent<Manager>();
  });
  ASSERT_TRUE(d.LoadSceneNow("Boot"));
  GameObject* kept = d.CreateObject("Kept");
  d.DontDestroyOnLoad(kept);
  Ref<GameObject> boot(d.Find("BootObject"));

  EXPECT_TRUE(d.LoadScene("Pawnstride_MainGame"));
  EXPECT_TRUE(boot);  // not before the end of the frame
  world.Step(0.01);
  EXPECT_FALSE(boot);
  EXPECT_EQ(d.activeScene()->name(), "Pawnstride_MainGame");
  EXPECT_EQ(d.activeScene()->buildIndex(), 1);
  EXPECT_EQ(d.Find("Kept"), kept);
  Manager* first = d.Instance<Manager>();
  ASSERT_NE(first, nullptr);

  d.ReloadActiveScene();
  world.Step(0.01);
  EXPECT_EQ(builds, 2);
  // The rebuild is proved by the build count; the manager's address proves nothing, since the
  // memory may be used again.
  EXPECT_NE(d.Instance<Manager>(), nullptr);
  EXPECT_EQ(d.Find("Kept"), kept);

  // An unknown name is refused at once and logged as an error.
  EXPECT_FALSE(d.LoadScene("Nope"));
  EXPECT_TRUE(world.logOf().Contains(LogLevel::Error, "no scene named Nope"));
  EXPECT_FALSE(world.loop().quitRequested());
  // Quitting only raises a request on the loop, and the call returns normally.
  d.Quit();
  EXPECT_TRUE(world.loop().quitRequested());
}

TEST(Devices, DestroyedObjectEndsSubscriptionsSequencesAndDelayedCalls) {
  struct Busy : Component {
    Busy() {
      RegisterSequence("Count", &Busy::Count);
      RegisterMethod("Tick", &Busy::Tick);
    }
    void Start() override {
      Subscribe<int>([this](const int&) { ++heard; });
      StartSequence("Count");
      InvokeRepeating("Tick", 0.1, 0.1);
    }
    Seq Count() {
      for (;;) {
        co_await NextFrame();
        ++(*frames);
      }
    }
    void Tick() { ++(*ticks); }
    int heard = 0;
    // The counters live in the test, so they can still be read after the component is gone. They
    // must be set before the first frame, when the sequence that writes through them starts.
    int* frames = nullptr;
    int* ticks = nullptr;
  };
  test::World world;
  Device& d = world.device();
  int frames = 0, ticks = 0;
  auto* obj = d.CreateObject("Busy");
  auto* busy = obj->AddComponent<Busy>();
  busy->frames = &frames;
  busy->ticks = &ticks;
  world.RunFor(0.5, 0.1);
  d.broker().Publish(7);
  EXPECT_EQ(busy->heard, 1);
  EXPECT_GT(frames, 0);
  EXPECT_GT(ticks, 0);

  d.Destroy(obj);
  world.Step(0.1);
  // Taken after the step, because the object may still run during the frame that destroys it.
  const int framesAtDestroy = frames, ticksAtDestroy = ticks;
  world.RunFor(1.0, 0.1);
  // The member counter cannot be checked any more; the subscriber count below shows that nobody
  // was left to hear this.
  d.broker().Publish(7);
  EXPECT_EQ(frames, framesAtDestroy);
  EXPECT_EQ(ticks, ticksAtDestroy);
  EXPECT_EQ(d.broker().subscriberCount(), 0u);
  EXPECT_EQ(d.scheduler().sequenceCount(), 0u);
  EXPECT_FALSE(Ref<GameObject>(nullptr));
}

TEST(Devices, MainThreadQueueDrainsAtTheStartOfAFrame) {
  test::World world;
  Device& d = world.device();
  int ran = 0;
  d.mainThread().Post([&] { ++ran; });
  // Posting only queues the work, even when it is done from the main thread.
  EXPECT_EQ(ran, 0);
  world.Step(0.01);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace ps
