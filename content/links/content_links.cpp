/*
 * Turns a distribution model into text; every value but B2C gives "B2B".
 */
#include "content/links/content_links.h"

namespace pawnstride {

std::string_view DistributionModelName(DistributionModel model) {
  return model == DistributionModel::B2C ? "B2C" : "B2B";
}

}  // namespace pawnstride
