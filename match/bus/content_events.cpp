/*
 * Turns ad kinds into fixed texts and reaches the content events through the device's service
 * lookup.
 */
#include "match/bus/content_events.h"

#include "platform/scene/device.h"

namespace pawnstride {

std::string_view AdTypeName(AdType type) {
  switch (type) {
    case AdType::VIDEO_AD:
      return "VIDEO_AD";
    case AdType::IMAGE_AD:
      return "IMAGE_AD";
    case AdType::TEXT_AD:
      return "TEXT_AD";
  }
  // Only a value outside the enumerators, such as a cast 3, gets here.
  return "TEXT_AD";
}

ContentEvents& ContentEvents::Of(ps::Device& device) {
  return device.Service<ContentEvents>();
}

}  // namespace pawnstride
