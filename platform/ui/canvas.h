#pragma once
// Canvas: the root of a tree of widgets drawn on the screen. Root canvases
// are drawn in ascending sortingOrder (equal orders: the order in which the
// canvases come in the scene, active scene before kept objects), each one's
// widgets in hierarchy order (parents before children, children in sibling
// order), so a later widget lies on top. A canvas that is switched off (its
// component disabled or its object inactive) draws nothing and takes no taps.
// A canvas inside another canvas is laid out and drawn as part of its parent.
//
// CanvasScaler (on the canvas object) sets the canvas scale factor:
// ConstantPixelSize uses scaleFactor; ScaleWithScreenSize scales the
// reference resolution to the screen, blending width and height matches
// logarithmically by matchWidthOrHeight (0: match width, 1: match height).
//
// CanvasGroup multiplies the alpha of every graphic below it and can make
// its subtree non-interactable or transparent to taps; ignoreParentGroups
// stops the walk up at this group.
//
// RectMask2D clips the drawing of its descendants to its own rectangle, and
// taps outside it do not reach them.
// Thread: main thread only.

#include "platform/scene/component.h"
#include "platform/ui/geometry.h"

namespace ps::ui {

class Canvas : public Behaviour<Canvas> {
 public:
  int sortingOrder = 0;

  // Scale from canvas units to screen pixels (1 without a CanvasScaler).
  float scaleFactor() const;
  // Screen pixels divided by scaleFactor.
  Vec2 canvasSize() const;
  bool isRootCanvas() const;
  Canvas* rootCanvas();

  // Lays out every canvas of the current device now (see UiSystem).
  static void ForceUpdateCanvases();
};

class CanvasScaler : public Behaviour<CanvasScaler> {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1.0f;
  Vec2 referenceResolution{800.0f, 600.0f};
  float matchWidthOrHeight = 0.0f;

  // The factor for a screen of `screen` pixels; 1 for a degenerate setting.
  float FactorFor(Vec2 screen) const;
};

class CanvasGroup : public Behaviour<CanvasGroup> {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

class RectMask2D : public Behaviour<RectMask2D> {};

// Walks the CanvasGroups of `object` and its ancestors (enabled ones, up to
// one with ignoreParentGroups).
struct GroupState {
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject& object);

}  // namespace ps::ui
