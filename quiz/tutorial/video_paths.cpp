/*
 * Decides whether a video path may be opened, by refusing URLs and then passing the path to the
 * shared local file check with the folders allowed for videos.
 */
#include "quiz/tutorial/video_paths.h"

#include "platform/resources/resources.h"
#include "platform/scene/device.h"
#include "platform/video/video_player.h"

namespace pawnstride {

VideoPathCheck CheckVideoPath(std::string_view path, const std::string& dataRoot,
                              const std::vector<std::string>& roots) {
  // Tested first, so that a URL is not taken for a relative file name.
  if (ps::LooksLikeUrl(path))
    return {{}, "a URL; only local files are played", VideoPathCheck::Refusal::Malformed};
  ps::LocalFileCheck check = ps::CheckLocalFile(path, dataRoot, roots);
  // Only this refusal gets a text of its own; others keep the shared check's wording.
  if (check.refusal == VideoPathCheck::Refusal::Outside)
    check.error = "outside the data folder and the built-in assets";
  return check;
}

std::vector<std::string> VideoRoots(const ps::Device& device) {
  std::vector<std::string> roots{device.dataFolder().root()};
  for (const std::string& root : ps::Resources::DefaultRoots()) roots.push_back(root);
  return roots;
}

VideoPathCheck CheckVideoPath(std::string_view path, const ps::Device& device) {
  return CheckVideoPath(path, device.dataFolder().root(), VideoRoots(device));
}

}  // namespace pawnstride
