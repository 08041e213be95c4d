#pragma once
// Screen-ratio adapters. From the screen's width-to-height ratio r (pixels,
// single precision) they compute
//
//   k = |(biggest - r) / (biggest - smallest)|
//
// which is 0 on a screen of the biggest ratio and 1 on one of the smallest.
// k is not clamped, and because of the absolute value a screen wider than
// the biggest ratio also gives a positive k that grows with the distance;
// elements then scale and move past both of their values. This is the
// behaviour the scenes were laid out against.
//
//   ScreenAdjuster          every frame, element i of ObjToAdjustList:
//                           scale (s, s, 0) with s = maxScale + k * |maxScale - minScale|,
//                           anchored y = maxPosY + k * |maxPosY - minPosY| (x kept)
//   ScreenAdjusterQuizView  every frame, the scale only
//   SelectCharacterScreenElmntsAdj  once per object life, on its first
//                           enable: eight elements of the character-selection
//                           screen from built-in pairs, ratios 0.75 and 0.4736842
//   LeaderboardScreenAdj    at creation: fits its orthographic camera to
//                           UnitsSize world units and keeps the nine
//                           reference points of the view
//
// The value lists are parallel to ObjToAdjustList; an element without a
// value in every list is a scene fault: it is skipped and logged once.
// The screen is the device's UiSystem screen; without one nothing adapts.
// Thread: main thread only.

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/geometry.h"
#include "platform/ui/rect_transform.h"
#include "presentation/adapters/camera.h"

namespace pawnstride {

// The ratio factor above.
float ScreenRatioFactor(float ratio, float smallestScreenRatio, float biggestScreenRatio);
// Width / height of the device's screen; false without a UiSystem.
bool ScreenRatio(ps::Device& device, float* ratio);

class ScreenAdjuster : public ps::Behaviour<ScreenAdjuster> {
 public:
  float smallestScreenRatio = 0.4736842f;
  float biggestScreenRatio = 0.6f;
  std::vector<ps::Ref<ps::ui::RectTransform>> ObjToAdjustList;
  std::vector<float> maxStatsPosYList;
  std::vector<float> minStatsPosYList;
  std::vector<float> maxStatsScaleList;
  std::vector<float> minStatsScaleList;
  // Not used.
  ps::Ref<ps::ui::RectTransform> ObjToAdjust;
  float maxStatsPosY = 0.1f, minStatsPosY = 0.1f, maxStatsScale = 0.1f, minStatsScale = 0.1f;
  float screenWidth = 0.0f, screenHeight = 0.0f;

  void Update() override;

 protected:
  void Adjust(bool positions);

 private:
  bool warned_ = false;
};

class ScreenAdjusterQuizView : public ps::Behaviour<ScreenAdjusterQuizView, ScreenAdjuster> {
 public:
  void Update() override { Adjust(false); }
};

class SelectCharacterScreenElmntsAdj : public ps::Behaviour<SelectCharacterScreenElmntsAdj> {
 public:
  ps::Ref<ps::ui::RectTransform> numOfRoundsImgT, headerTxtT, fightButtonT, selectedTypeT, gridT,
      pointsT, pointsCalcExplanBtnT, pointsCalcPopupT;

  float scrRatio = 0.0f;
  bool isReposed = false;

  void OnEnable() override;

  static constexpr float smallestScreenRatio = 0.4736842f;
  static constexpr float biggestScreenRatio = 0.75f;
};

class LeaderboardScreenAdj : public ps::Behaviour<LeaderboardScreenAdj> {
 public:
  enum class Constraint : int { Landscape = 0, Portrait = 1 };

  float UnitsSize = 1.0f;
  Constraint constraint = Constraint::Portrait;
  ps::ui::Color wireColor = ps::ui::Color::White();
  ps::Ref<Camera> camera;

  // The last one created on the current device.
  static LeaderboardScreenAdj* Instance();

  float Width() const { return width_; }
  float Height() const { return height_; }
  ps::ui::Vec3 BottomLeft() const { return bottomLeft_; }
  ps::ui::Vec3 BottomCenter() const { return bottomCenter_; }
  ps::ui::Vec3 BottomRight() const { return bottomRight_; }
  ps::ui::Vec3 MiddleLeft() const { return middleLeft_; }
  ps::ui::Vec3 MiddleCenter() const { return middleCenter_; }
  ps::ui::Vec3 MiddleRight() const { return middleRight_; }
  ps::ui::Vec3 TopLeft() const { return topLeft_; }
  ps::ui::Vec3 TopCenter() const { return topCenter_; }
  ps::ui::Vec3 TopRight() const { return topRight_; }

  void Awake() override;
  // Fits the camera and works out the points (done once, at creation).
  void ComputeResolution();

 private:
  float width_ = 0.0f, height_ = 0.0f;
  ps::ui::Vec3 bottomLeft_, bottomCenter_, bottomRight_, middleLeft_, middleCenter_, middleRight_,
      topLeft_, topCenter_, topRight_;
};

}  // namespace pawnstride
