#pragma once
// Assets made by the build (not committed): absolute paths inside the build
// tree. They exist once the default build target has run.

#include <string>

namespace ps {

inline std::string GeneratedAssetsDir() {
  return PAWNSTRIDE_GENERATED_ASSETS_DIR;
}

// The 3 s, 320x180 tutorial clip.
inline std::string GeneratedTutorialClipPath() {
  return GeneratedAssetsDir() + "/Videos/tutorial.mp4";
}

}  // namespace ps
