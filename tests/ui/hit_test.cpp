/*
 * Lays out overlapping buttons, sends taps at points of the canvas and counts the clicks, to pin
 * which target gets a tap. A tap only queues input; the step after it delivers the click, so each
 * tap is followed by w.Step before the counters are read. Click, by contrast, calls the listeners
 * directly. Sibling order decides within a canvas and sorting order between canvases, and a
 * covering target can block a tap without being clicked itself.
 */
#include <gtest/gtest.h>

#include "platform/ui/selectable.h"
#include "tests/ui/ui_world.h"

namespace ps::ui {
namespace {

class HitTest : public testing::Test {
 protected:
  // Two overlapping buttons on one canvas: Back at (50..150), Front at (100..200).
  void SetUp() override {
    canvas = w.MakeCanvas("Canvas");
    back = MakeButton("Back", canvas, 50, &backClicks);
    front = MakeButton("Front", canvas, 100, &frontClicks);
  }
  Button* MakeButton(const std::string& name, GameObject* parent, float x, int* clicks) {
    GameObject* o = w.Box(name, parent, x, 50, 100, 100);
    // The Image is what a tap hits: with its raycastTarget off, taps go through the button.
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    // Keeps the pointer, not the number, so the counter must live as long as the button can be
    // clicked.
    b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  void TapAndStep(float x, float y) {
    w.TapUi(x, y);
    w.Step();
  }

  test::UiWorld w;
  GameObject* canvas = nullptr;
  Button* back = nullptr;
  Button* front = nullptr;
  int backClicks = 0;
  int frontClicks = 0;
};

TEST_F(HitTest, ATapWhereTwoTargetsOverlapHitsTheTopOne) {
  // x = 125 lies in both 50..150 and 100..200; Front was added later and so lies on top.
  TapAndStep(125, 100);
  EXPECT_EQ(frontClicks, 1);
  EXPECT_EQ(backClicks, 0);
  EXPECT_EQ(w.ui.eventSystem().selectedObject(), &front->gameObject());

  // Only Back lies under x = 75.
  TapAndStep(75, 100);
  EXPECT_EQ(backClicks, 1);
  EXPECT_EQ(w.ui.eventSystem().selectedObject(), &back->gameObject());

  // Moving Back after Front puts it on top.
  back->gameObject().SetAsLastSibling();
  TapAndStep(125, 100);
  EXPECT_EQ(backClicks, 2);
  EXPECT_EQ(frontClicks, 1);
}

TEST_F(HitTest, AHigherSortingOrderCanvasLiesOnTopWhateverTheSceneOrder) {
  GameObject* overlay = w.MakeCanvas("Overlay", 5);
  // First in the scene would put it below the other canvas, so only its sorting order of 5 can
  // bring it to the top.
  overlay->SetAsFirstSibling();
  int overlayClicks = 0;
  MakeButton("Cover", overlay, 100, &overlayClicks);
  TapAndStep(125, 100);
  EXPECT_EQ(overlayClicks, 1);
  EXPECT_EQ(frontClicks, 0);

  // Disabling the Canvas component alone takes its buttons out of the hit test, although their
  // objects stay active.
  overlay->GetComponent<Canvas>()->SetEnabled(false);
  TapAndStep(125, 100);
  EXPECT_EQ(overlayClicks, 1);
  EXPECT_EQ(frontClicks, 1);
}

TEST_F(HitTest, InactiveOrNonInteractableButtonsAreNotClicked) {
  struct Case {
    const char* name;
    std::function<void()> change;
    int backClicks;  // after a tap on the overlap
    std::function<void()> undo;
  };
  const Case cases[] = {
      // An inactive Front is not there: the tap reaches Back.
      {"inactive", [&] { front->gameObject().SetActive(false); }, 1,
       [&] { front->gameObject().SetActive(true); }},
      {"inactive parent", [&] { canvas->SetActive(false); }, 0, [&] { canvas->SetActive(true); }},
      // A non-interactable Front still covers Back.
      {"not interactable", [&] { front->interactable = false; }, 0,
       [&] { front->interactable = true; }},
      {"component disabled", [&] { front->SetEnabled(false); }, 0,
       [&] { front->SetEnabled(true); }},
      {"group not interactable",
       [&] { front->gameObject().AddComponent<CanvasGroup>()->interactable = false; }, 0,
       [&] { w.device().Destroy(front->gameObject().GetComponent<CanvasGroup>()); }},
      // Not a raycast target: taps pass through to Back.
      {"no raycast target", [&] { front->GetComponent<Image>()->raycastTarget = false; }, 1,
       [&] { front->GetComponent<Image>()->raycastTarget = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the counts below are those of a single tap.
    backClicks = frontClicks = 0;
    c.change();
    TapAndStep(125, 100);
    EXPECT_EQ(frontClicks, 0);
    EXPECT_EQ(backClicks, c.backClicks);
    c.undo();
    // Lets a frame pass after the undo, so that the next case starts from the restored state, with
    // the added CanvasGroup gone.
    w.Step();
  }
  // Front is clicked again, which shows that the undo steps really restored it; otherwise the
  // zeros above could come from an earlier case.
  TapAndStep(125, 100);
  EXPECT_EQ(frontClicks, 1);
}

TEST_F(HitTest, ATapNeedsDownAndUpOnTheSameTargetAndTapObjectFindsItByPath) {
  // Pointer input counts y from the top of the 300 high screen and the canvas from the bottom,
  // hence 300 - 100.
  w.input.PointerDown(125, 300 - 100);
  w.Step();
  w.input.PointerUp(75, 300 - 100);  // released over Back
  w.Step();
  EXPECT_EQ(frontClicks + backClicks, 0);

  EXPECT_TRUE(w.ui.TapObject("Canvas/Front"));
  w.Step();
  EXPECT_EQ(frontClicks, 1);
  // An unknown path returns false and is logged by name, so a mistyped path in a test shows up.
  EXPECT_FALSE(w.ui.TapObject("Canvas/Nothing"));
  EXPECT_TRUE(w.world.logOf().Contains("Canvas/Nothing"));
}

TEST_F(HitTest, ListenersAreRemovedByIdAllAtOnceOrWithTheirOwner) {
  int extra = 0;
  const ListenerId id = front->onClick.AddListener([&] { ++extra; });
  auto* owner = w.Box("Owner", canvas, 0, 0, 1, 1)->AddComponent<CanvasGroup>();
  int owned = 0;
  front->onClick.AddListener(owner, [&] { ++owned; });
  // A listener that removes itself while the list runs.
  ListenerId once = 0;
  int onceCalls = 0;
  // Captures once by reference, because the id is assigned only after AddListener has returned.
  // The list must survive losing the entry it is just calling.
  once = front->onClick.AddListener([&] {
    ++onceCalls;
    front->onClick.RemoveListener(once);
  });
  EXPECT_TRUE(front->Click());
  EXPECT_EQ(onceCalls, 1);
  EXPECT_TRUE(front->onClick.RemoveListener(id));
  EXPECT_FALSE(front->onClick.RemoveListener(id));
  // Takes the listener tied to this owner with it, so owned stays at 1 in the second click.
  w.device().Destroy(&owner->gameObject());
  w.Step();
  front->Click();
  EXPECT_EQ(frontClicks, 2);
  EXPECT_EQ(extra, 1);
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(onceCalls, 1);
  // Also removes the counter added in MakeButton, so frontClicks stays at 2.
  front->onClick.RemoveAllListeners();
  front->Click();
  EXPECT_EQ(frontClicks, 2);
  EXPECT_EQ(front->onClick.count(), 0u);
}

}  // namespace
}  // namespace ps::ui
