/*
 * Records the lifecycle calls a component receives and compares them, in order, with the expected
 * list. Tracers write to a global list that the fixture points at its own trace for the length of
 * a test. Each check takes the list and empties it, so it sees just the calls since the check
 * before. The expected lists depend on the running total of stepped time, because a fixed step
 * falls due every 20 ms; changing one step length can move a fixed step into a later check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world.h"

namespace ps {
namespace {

// Null outside a running test, which makes tracers silent.
std::vector<std::string>* g_trace = nullptr;

// Writes every lifecycle call as "<tag>.<call>".
class Tracer : public Behaviour<Tracer> {
 public:
  explicit Tracer(std::string tag = "t") : tag_(std::move(tag)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  std::string tag_;

 private:
  void Note(const char* call) {
    if (g_trace) g_trace->push_back(tag_ + "." + call);
  }
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { g_trace = &trace; }
  // The world is destroyed after this, and any call its tracers make then is dropped.
  void TearDown() override { g_trace = nullptr; }
  // Hands over the calls so far and leaves an empty list behind.
  std::vector<std::string> Take() { return std::exchange(trace, {}); }
  std::vector<std::string> trace;
  test::World world;
  Device& d = world.device();
};

using Trace = std::vector<std::string>;

TEST_F(Lifecycle, CallsComeInFrameOrderAndStartRunsOnce) {
  auto* obj = d.CreateObject("A");
  obj->AddComponent<Tracer>();
  // Both calls happen inside AddComponent, while Start waits for the first frame.
  EXPECT_EQ(Take(), (Trace{"t.Awake", "t.OnEnable"}));

  world.Step(0.02);  // exactly one fixed step
  EXPECT_EQ(Take(), (Trace{"t.Start", "t.FixedUpdate", "t.Update", "t.LateUpdate"}));
  world.Step(0.01);  // no fixed step in this frame
  EXPECT_EQ(Take(), (Trace{"t.Update", "t.LateUpdate"}));

  obj->SetActive(false);
  EXPECT_EQ(Take(), (Trace{"t.OnDisable"}));
  // Time goes on for the world while the object is inactive. The total is now 80 ms, so the next
  // fixed step is due at 100 ms, and the later frames ending at 90 and 95 ms have none.
  world.Step(0.05);
  EXPECT_EQ(Take(), Trace{});
  obj->SetActive(true);
  world.Step(0.01);
  // Switching the object on again repeats neither Awake nor Start.
  EXPECT_EQ(Take(), (Trace{"t.OnEnable", "t.Update", "t.LateUpdate"}));

  d.Destroy(obj);
  EXPECT_EQ(Take(), Trace{});  // deferred to the end of the frame
  world.Step(0.005);
  // The object still takes part in the frame that destroys it, and it is disabled before it is
  // destroyed.
  EXPECT_EQ(Take(), (Trace{"t.Update", "t.LateUpdate", "t.OnDisable", "t.OnDestroy"}));
}

// A long set-up before the first frame (a window, a sound device) is no
// logical time: the first frame has no fixed steps to catch up, while the
// unscaled time still counts from the loop's making.
TEST_F(Lifecycle, SetUpBeforeTheFirstFrameIsNoLogicalTime) {
  d.CreateObject("A")->AddComponent<Tracer>();
  Take();
  world.clock().Advance(0.3);
  // Without this the 300 ms of set-up would count as game time, enough for fifteen fixed steps.
  world.loop().StartFramesNow();
  world.Step(0.005);
  EXPECT_EQ(Take(), (Trace{"t.Start", "t.Update", "t.LateUpdate"}));
  // Times are whole microseconds: 5 ms of frames, against 305 ms with the set-up included.
  EXPECT_EQ(world.time().now, 5'000);
  EXPECT_EQ(world.time().unscaledNow, 305'000);
  // Brings logical time to exactly 20 ms, where the first fixed step is due.
  world.Step(0.015);
  EXPECT_EQ(Take(), (Trace{"t.FixedUpdate", "t.Update", "t.LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectWaitsForFirstActivation) {
  auto* parent = d.CreateObject("P");
  parent->SetActive(false);
  auto* child = d.CreateObject("C", parent);
  auto* tracer = child->AddComponent<Tracer>();
  world.Step(0.01);
  EXPECT_EQ(Take(), Trace{});
  // The child's own switch is on; it is inactive only through its parent.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());

  parent->SetActive(true);
  EXPECT_EQ(Take(), (Trace{"t.Awake", "t.OnEnable"}));
  // Disabled before its first frame, the component has not started yet, and Start stays owed until
  // it is enabled again.
  tracer->SetEnabled(false);
  world.Step(0.01);
  EXPECT_EQ(Take(), (Trace{"t.OnDisable"}));
  tracer->SetEnabled(true);
  world.Step(0.01);
  // The fixed step at 20 ms passed while the component was disabled and is not made up for.
  EXPECT_EQ(Take(), (Trace{"t.OnEnable", "t.Start", "t.Update", "t.LateUpdate"}));
}

TEST_F(Lifecycle, HierarchyFindCopyAndHandles) {
  auto* canvas = d.CreateObject("Canvas");
  auto* panel = d.CreateObject("Panel", canvas);
  auto* button = d.CreateObject("Button", panel);
  button->AddComponent<Tracer>("b");
  d.CreateObject("Second", canvas);
  Take();

  EXPECT_EQ(d.Find("Button"), button);
  EXPECT_EQ(d.Find("Canvas/Panel/Button"), button);
  EXPECT_EQ(d.Find("/Canvas/Panel/Button"), button);
  EXPECT_EQ(canvas->Find("Panel/Button"), button);
  EXPECT_EQ(d.Find("Canvas/Nope"), nullptr);
  EXPECT_EQ(button->path(), "Canvas/Panel/Button");
  EXPECT_EQ(panel->siblingIndex(), 0);
  // Moves the panel behind Second, so their indexes swap.
  panel->SetAsLastSibling();
  EXPECT_EQ(panel->siblingIndex(), 1);
  EXPECT_EQ(canvas->GetChild(0)->name(), "Second");

  panel->SetActive(false);
  EXPECT_EQ(d.Find("Button"), nullptr);  // only active objects are found by name
  // A search from a parent also finds inactive children, unlike the device-wide one.
  EXPECT_EQ(canvas->Find("Panel/Button"), button);
  panel->SetActive(true);
  Take();

  GameObject* copy = d.Instantiate(*panel, canvas);
  // Only the top of the copy gets the suffix; the children keep their names.
  EXPECT_EQ(copy->name(), "Panel(Clone)");
  ASSERT_EQ(copy->childCount(), 1u);
  EXPECT_EQ(copy->GetChild(0)->name(), "Button");
  auto* copiedTracer = copy->GetChild(0)->GetComponent<Tracer>();
  ASSERT_NE(copiedTracer, nullptr);
  // The copied component carries its field values along, not the default tag.
  EXPECT_EQ(copiedTracer->tag_, "b");
  EXPECT_EQ(Take(), (Trace{"b.Awake", "b.OnEnable"}));

  Ref<GameObject> handle(button);
  Ref<Tracer> tracerHandle(button->GetComponent<Tracer>());
  EXPECT_TRUE(handle);
  // Destroying the panel takes its child and the child's component with it, but the handles stay
  // valid until the frame ends.
  d.Destroy(panel);
  EXPECT_TRUE(handle);
  world.Step(0.01);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(tracerHandle);
  EXPECT_EQ(handle.get(), nullptr);
  // Second and the copied panel remain.
  EXPECT_EQ(canvas->childCount(), 2u);
}

TEST_F(Lifecycle, ReparentingMovesActivation) {
  auto* off = d.CreateObject("Off");
  off->SetActive(false);
  auto* on = d.CreateObject("On");
  auto* item = d.CreateObject("Item", on);
  item->AddComponent<Tracer>();
  Take();
  item->SetParent(off);
  // Moving under an inactive parent disables the item at once, with no frame needed.
  EXPECT_EQ(Take(), (Trace{"t.OnDisable"}));
  // A null parent makes the item a root object, which is active again because its own switch was
  // never turned off.
  item->SetParent(nullptr);
  EXPECT_EQ(Take(), (Trace{"t.OnEnable"}));
  EXPECT_EQ(item->parent(), nullptr);
  item->SetParent(on);
  // The refused call leaves the hierarchy as it was and reports an error.
  on->SetParent(item);  // a cycle is refused
  EXPECT_EQ(on->parent(), nullptr);
  EXPECT_TRUE(world.logOf().Contains(LogLevel::Error, "own descendant"));
}

}  // namespace
}  // namespace ps
