#pragma once
// Browser quiz layout and pixel ratio.
//
// CheckWebGLQuizUI keeps one layout record per orientation and applies it
// to the quiz screen when the page reports an orientation
// ("CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView" with exactly
// "Landscape" or "Portrait"; other texts are ignored): the progress grid
// (padding, cells, spacing, axis, middle-centre alignment, a fixed row
// count; per cell the picture's scale and the counter's size and font size,
// and in Arabic also those of the counter's right-to-left copies), the
// question picture's scale, the question box's size and the answers grid
// (upper-centre, a fixed column count). The first report always applies; a
// repeated one changes nothing. A missing record or a cell without its two
// children stops the relayout with an error log; what was applied stays and
// the new orientation is kept.
// Both grids also take the record's start corner and start axis.
//
// DeviceOrientation: the second receiver of the page's orientation; outside
// browser builds it only logs that it does not apply.
// WebGLScreenFix: 0.25 s after start, a screen 3000 pixels or more in
// either direction sets screenScale to 0.5; then the page's pixel-ratio call
// is made with screenScale.
// Thread: main thread only.

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride {

enum class webGLScreenOrientationTypes : int { None = 0, Portrait = 1, Landscape = 2 };
std::string OrientationName(webGLScreenOrientationTypes orientation);

using GridCorner = ps::ui::GridLayoutGroup::Corner;

struct PaddingDetails {
  int left = 0, right = 0, top = 0, bottom = 0;
};

struct GridDetails {
  PaddingDetails padding;
  ps::ui::Vec2 cellSize;
  ps::ui::Vec2 cellSpacing;
  GridCorner startCorner = GridCorner::UpperLeft;
  ps::ui::GridLayoutGroup::Axis startAxis = ps::ui::GridLayoutGroup::Axis::Horizontal;
  int gridConstraintCount = 1;
};

struct CharacterProgressData {
  int charVisitCountTxtFontSize = 14;
  ps::ui::Vec3 characterImgLocalScale = ps::ui::Vec3::One();
  ps::ui::Vec2 charVisitTxtboxWidthHeight;
  GridDetails gridDetails;
};

struct WebGLQuizScreenUIData {
  webGLScreenOrientationTypes orientationType = webGLScreenOrientationTypes::None;
  ps::ui::Vec2 questionTxtboxWidthHeight;
  ps::ui::Vec3 questionImageHolderScale = ps::ui::Vec3::One();
  GridDetails answersGridDetails;
  CharacterProgressData characterProgressGridDetails;
};

class CheckWebGLQuizUI : public ps::Behaviour<CheckWebGLQuizUI> {
 public:
  CheckWebGLQuizUI();

  ps::Ref<ps::ui::RectTransform> questionTextBoxHolder;
  ps::Ref<ps::ui::RectTransform> questionImgBoxHolder;
  ps::Ref<ps::ui::GridLayoutGroup> answersGridHolder;
  ps::Ref<ps::ui::GridLayoutGroup> characterProgressGridHolder;
  webGLScreenOrientationTypes currentWebGLQuizOrientation = webGLScreenOrientationTypes::None;
  std::vector<WebGLQuizScreenUIData> quizScreenSetting;

  // Page call.
  void AutoCheckDeviceOrientationForQuizView(const std::string& orientation);
  void SetQuizWebGLUI(webGLScreenOrientationTypes recvdScreenOrientation);
  // Started by name 2 s after start; nothing to check outside browser builds.
  void CheckForWebGLDesktop() {}

  void Awake() override;
  void Start() override;

 private:
  // False with `failure` set when the relayout must stop.
  bool Apply(webGLScreenOrientationTypes orientation, std::string* failure);
};

class DeviceOrientation : public ps::Behaviour<DeviceOrientation> {
 public:
  ps::Ref<CheckWebGLQuizUI> quizWebGLUIRef;
  // Page call.
  void IsWebGLOrientationLandscape(const std::string& orientation);
  void Awake() override;
};

class WebGLScreenFix : public ps::Behaviour<WebGLScreenFix> {
 public:
  float screenScale = 1.0f;
  void Start() override;

 private:
  ps::Seq FixPixelRatio();
};

}  // namespace pawnstride
