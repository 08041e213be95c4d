#include "presentation/transitions/page_transitions.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "tests/transitions/transitions_world.h"

namespace pawnstride {
namespace {

using ps::ui::Button;
using ps::ui::Image;
using ps::ui::RawImage;
using ps::ui::Text;

// Page (image) > Title (text), Panel (image, button) > Photo (raw image),
// and Hidden (image, button), which is inactive.
class PageTransitionsTest : public testing::Test {
 protected:
  PageTransitionsTest() {
    page = w.Object("Page");
    pageImage = page->AddComponent<Image>();
    title = w.Object("Title", page)->AddComponent<Text>();
    ps::GameObject* panelObject = w.Object("Panel", page);
    panel = panelObject->AddComponent<Image>();
    panelButton = panelObject->AddComponent<Button>();
    panelButton->interactable = false;
    photo = w.Object("Photo", panelObject)->AddComponent<RawImage>();
    ps::GameObject* hiddenObject = w.Object("Hidden", page);
    hidden = hiddenObject->AddComponent<Image>();
    hiddenButton = hiddenObject->AddComponent<Button>();
    hiddenButton->interactable = false;
    hiddenObject->SetActive(false);
  }

  // The graphics of the active elements.
  std::vector<const ps::ui::Graphic*> Shown() const { return {pageImage, title, panel, photo}; }

  test::TransitionsWorld w;
  ps::GameObject* page = nullptr;
  Image* pageImage = nullptr;
  Text* title = nullptr;
  Image* panel = nullptr;
  Button* panelButton = nullptr;
  RawImage* photo = nullptr;
  Image* hidden = nullptr;
  Button* hiddenButton = nullptr;
};

// Frames of 0.05 s: Start runs in the first frame at 0.05, the element
// fade-in begins in the next one, one element per frame after that.
TEST_F(PageTransitionsTest, DefaultsFadeInOneByOneEnableButtonsAndFadeOutOnlyImages) {
  PageTransitions* t = page->AddComponent<PageTransitions>();
  t->autoFadeOut = true;

  w.Run(0.05);
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 0.0f);
  w.Run(0.05);  // 0.10: the page's own image starts
  EXPECT_FLOAT_EQ(pageImage->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(photo->renderedAlpha(), 0.0f);
  w.Run(0.05);
  EXPECT_GT(pageImage->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(photo->renderedAlpha(), 0.0f);

  w.Run(0.90);  // 1.05
  EXPECT_FALSE(panelButton->interactable);
  w.Run(0.05);  // 1.10: one second after the fade-in started
  EXPECT_TRUE(panelButton->interactable);
  EXPECT_FALSE(hiddenButton->interactable);
  EXPECT_FLOAT_EQ(pageImage->renderedAlpha(), 1.0f);
  EXPECT_LT(photo->renderedAlpha(), 1.0f);
  w.Run(0.15);  // 1.25: the fourth element, three frames later
  for (const ps::ui::Graphic* g : Shown())
    EXPECT_FLOAT_EQ(g->renderedAlpha(), 1.0f) << g->gameObject().name();

  w.Run(0.75);  // 2.00
  EXPECT_FLOAT_EQ(panel->renderedAlpha(), 1.0f);
  w.Run(0.10);  // 2.10: two seconds after start the images go
  EXPECT_LT(panel->renderedAlpha(), 1.0f);
  w.Run(0.95);  // 3.05
  EXPECT_FLOAT_EQ(pageImage->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(panel->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(photo->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(hidden->renderedAlpha(), 1.0f);  // never touched while inactive
  EXPECT_TRUE(page->activeSelf());
}

TEST_F(PageTransitionsTest, ChildDelaySpacesTheElementFadeIns) {
  PageTransitions* t = page->AddComponent<PageTransitions>();
  t->childDelay = 0.5f;
  w.Run(0.1);  // the page's own image starts
  w.Run(0.5);  // 0.60: the title starts, 0.5 s later
  EXPECT_GT(pageImage->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 0.0f);
  w.Run(0.05);
  EXPECT_GT(title->renderedAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(panel->renderedAlpha(), 0.0f);
  w.Run(2.0);
  EXPECT_FLOAT_EQ(photo->renderedAlpha(), 1.0f);
}

TEST_F(PageTransitionsTest, DeactivatingFadeOutEndsWithThePageInactive) {
  PageTransitions* t = page->AddComponent<PageTransitions>();
  t->autoFadeIn = false;
  t->fadeOutDelay = 0.5f;
  t->fadeOutDuration = 0.4f;
  w.Run(0.1);
  t->OnDisableFadeOut();
  w.Run(0.5);  // 0.6: the fade begins
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 1.0f);
  w.Run(0.4);  // 1.0
  for (const ps::ui::Graphic* g : Shown())
    EXPECT_FLOAT_EQ(g->renderedAlpha(), 0.0f) << g->gameObject().name();
  w.Run(0.05);
  EXPECT_TRUE(page->activeSelf());
  w.Run(0.05);  // 1.1: 0.1 s after the fade ran its duration
  EXPECT_FALSE(page->activeSelf());
  EXPECT_FLOAT_EQ(hidden->renderedAlpha(), 1.0f);
}

TEST_F(PageTransitionsTest, AutomaticFadeOutDeactivatesOnlyWhenAsked) {
  for (bool disable : {false, true}) {
    SCOPED_TRACE(disable);
    page->SetActive(true);
    PageTransitions* t = page->AddComponent<PageTransitions>();
    t->autoFadeIn = false;
    t->autoFadeOut = true;
    t->disableObjectAfterFadeOut = disable;
    w.Run(3.1);
    EXPECT_FLOAT_EQ(panel->renderedAlpha(), 0.0f);
    EXPECT_EQ(page->activeSelf(), !disable);
    w.device().Destroy(t);
    w.Run(0.05);
  }
}

TEST_F(PageTransitionsTest, AShortFadeOutIsNotUndoneByALongerFadeInStillRunning) {
  PageTransitions* t = page->AddComponent<PageTransitions>();
  t->fadeOutDuration = 0.2f;
  w.Run(0.3);  // the fade-in runs until about 1.1 s
  t->OnDisableFadeOut();
  w.Run(0.25);
  EXPECT_FLOAT_EQ(pageImage->renderedAlpha(), 0.0f);
  w.Run(1.0);
  EXPECT_FLOAT_EQ(pageImage->renderedAlpha(), 0.0f);
  EXPECT_FALSE(page->activeSelf());
}

TEST_F(PageTransitionsTest, AnimateOnEnableFadesInAgainOnEveryEnable) {
  PageTransitions* t = page->AddComponent<PageTransitions>();
  t->animateOnEnable = true;
  page->SetActive(false);
  page->SetActive(true);
  w.Run(1.5);
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 1.0f);
  page->SetActive(false);
  page->SetActive(true);
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 0.0f);
  w.Run(1.5);
  EXPECT_FLOAT_EQ(title->renderedAlpha(), 1.0f);
}

}  // namespace
}  // namespace pawnstride
