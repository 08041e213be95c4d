/*
 * The device screen's width-to-height ratio is turned into layout here. The adjusters reduce it to
 * a factor k and place or scale their elements from pairs of authored values, one kind on every
 * update and the other once. LeaderboardScreenAdj instead sizes a camera from its aspect and
 * derives the reference points from the result. Without a usable screen the adjusters change
 * nothing, while the camera's aspect falls back to 1.
 */
#include "presentation/adapters/screen_adjusters.h"

#include <charconv>
#include <cmath>

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/ui_system.h"

namespace pawnstride {

namespace {

// Shortest text that reads back as the same float, as the log lines show it.
std::string FloatText(float value) {
  // The shortest form of a float fits well within 32 characters, so the conversion result needs no
  // error check.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void SetScale(ps::ui::RectTransform& rt, float s) {
  rt.localScale = {s, s, 0.0f};
}

void SetAnchoredY(ps::ui::RectTransform* rt, float y) {
  if (rt) rt->anchoredPosition = {rt->anchoredPosition.x, y};
}

}  // namespace

float Camera::aspect() const {
  if (fixedAspect) return *fixedAspect;
  const ps::ui::UiSystem* ui = ps::ui::UiSystem::Of(device());
  if (!ui || ui->screen().height <= 0) return 1.0f;
  return static_cast<float>(ui->screen().width) / static_cast<float>(ui->screen().height);
}

float ScreenRatioFactor(float ratio, float smallestScreenRatio, float biggestScreenRatio) {
  // The two bounds must differ, since their distance is the divisor. With 0.6 and 0.4736842, a
  // ratio of 0.5 gives about 0.79.
  return std::fabs((biggestScreenRatio - ratio) / (biggestScreenRatio - smallestScreenRatio));
}

bool ScreenRatio(ps::Device& device, float* ratio) {
  const ps::ui::UiSystem* ui = ps::ui::UiSystem::Of(device);
  if (!ui || ui->screen().height <= 0) return false;
  *ratio = static_cast<float>(ui->screen().width) / static_cast<float>(ui->screen().height);
  return true;
}

void ScreenAdjuster::Update() {
  Adjust(true);
}

void ScreenAdjuster::Adjust(bool positions) {
  float ratio = 0.0f;
  if (!ScreenRatio(device(), &ratio)) return;
  const float k = ScreenRatioFactor(ratio, smallestScreenRatio, biggestScreenRatio);
  for (std::size_t i = 0; i < ObjToAdjustList.size(); ++i) {
    ps::ui::RectTransform* rt = ObjToAdjustList[i].get();
    if (!rt) continue;
    const bool hasScale = i < maxStatsScaleList.size() && i < minStatsScaleList.size();
    const bool hasPos = i < maxStatsPosYList.size() && i < minStatsPosYList.size();
    // Position lists matter only when positions are adjusted, so a scale-only caller may leave
    // them empty. The warning flag belongs to the whole component: only the first faulty element
    // is named.
    if (!hasScale || (positions && !hasPos)) {
      if (!warned_) {
        warned_ = true;
        log().Error(gameObject().path() + ": no adapter values for element " + std::to_string(i));
      }
      continue;
    }
    const float maxScale = maxStatsScaleList[i];
    // Computed from the lists and not from the current scale, so repeated frames do not add up.
    // The step is never negative: 0.8 and 1.0 at k = 0.5 give 0.9.
    SetScale(*rt, maxScale + k * std::fabs(maxScale - minStatsScaleList[i]));
    if (positions) {
      const float maxY = maxStatsPosYList[i];
      SetAnchoredY(rt, maxY + k * std::fabs(maxY - minStatsPosYList[i]));
    }
  }
}

void SelectCharacterScreenElmntsAdj::OnEnable() {
  if (isReposed) return;
  float ratio = 0.0f;
  // Leaving before isReposed is set lets a later enable try again once a screen exists.
  if (!ScreenRatio(device(), &ratio)) return;
  scrRatio = ratio;
  log().Info("scrRatio: " + FloatText(ratio));
  const float k = ScreenRatioFactor(ratio, smallestScreenRatio, biggestScreenRatio);
  log().Info("k: " + FloatText(k));

  // Each pair: the value at ratio 0.75 (k = 0), the value at 0.4736842
  // (k = 1); the span is their distance in single precision.
  const auto span = [](float a, float b) { return std::fabs(a - b); };
  // The span has no direction, so each line picks its own sign: here k = 1 gives -695 + 417 =
  // -278, while the fight button subtracts, 679 - 423 = 256.
  SetAnchoredY(numOfRoundsImgT.get(), -695.0f + k * span(-695.0f, -278.0f));
  SetAnchoredY(headerTxtT.get(), -865.0f + k * span(-865.0f, -660.0f));
  if (auto* header = headerTxtT.get()) SetScale(*header, 0.68f + k * span(0.68f, 1.0f));
  SetAnchoredY(fightButtonT.get(), 679.0f - k * span(679.0f, 256.0f));
  SetAnchoredY(selectedTypeT.get(), -531.0f - k * span(-531.0f, -733.0f));
  SetAnchoredY(gridT.get(), 250.0f - k * span(250.0f, 226.0f));
  const float pointsY = -204.0f - k * span(-204.0f, -396.0f);
  SetAnchoredY(pointsT.get(), pointsY);
  SetAnchoredY(pointsCalcExplanBtnT.get(), pointsY);
  SetAnchoredY(pointsCalcPopupT.get(), 194.0f - k * span(194.0f, 0.0f));
  isReposed = true;
}

LeaderboardScreenAdj* LeaderboardScreenAdj::Instance() {
  return ps::Instance<LeaderboardScreenAdj>();
}

void LeaderboardScreenAdj::Awake() {
  if (!camera) camera = ps::Ref<Camera>(GetComponent<Camera>());
  device().SetInstance(this);
  ComputeResolution();
}

void LeaderboardScreenAdj::ComputeResolution() {
  log().Info("kkk");
  Camera* cam = camera.get();
  if (!cam) return;
  const float aspect = cam->aspect();
  // Portrait fixes the visible height and Landscape the width. With UnitsSize 10 and aspect 0.5,
  // Portrait gives a view 5 wide and 10 high, Landscape one 10 wide and 20 high.
  cam->orthographicSize =
      constraint == Constraint::Portrait ? UnitsSize * 0.5f : 1.0f / aspect * UnitsSize * 0.5f;
  height_ = 2.0f * cam->orthographicSize;
  width_ = height_ * aspect;
  const float x = cam->position.x, y = cam->position.y;
  const float w = width_ / 2, h = height_ / 2;
  // The points are a snapshot around the camera's present position; moving the camera later does
  // not update them until this runs again.
  bottomLeft_ = {x - w, y - h, 0};
  bottomCenter_ = {x, y - h, 0};
  bottomRight_ = {x + w, y - h, 0};
  middleLeft_ = {x - w, y, 0};
  middleCenter_ = {x, y, 0};
  middleRight_ = {x + w, y, 0};
  topLeft_ = {x - w, y + h, 0};
  topCenter_ = {x, y + h, 0};
  topRight_ = {x + w, y + h, 0};
}

}  // namespace pawnstride
