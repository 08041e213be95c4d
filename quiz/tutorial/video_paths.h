#pragma once
// Which video files may be opened: only regular files inside the device's
// persistent data folder or inside the built-in assets (the assets folder
// and the assets made by the build). A relative path is taken relative to
// the data folder; an absolute one stays absolute. Symbolic links and ".."
// are resolved before the check, so neither leads outside those folders.
// URLs are never opened.
// Thread: any (reads the file system and the environment).

#include <string>
#include <string_view>
#include <vector>

namespace ps {
class Device;
}

namespace pawnstride {

struct VideoPathCheck {
  std::string path;   // the resolved file, valid when error is empty
  std::string error;  // why the path is refused
  bool ok() const { return error.empty(); }
};

// `roots`: the folders a video may come from; empty entries are skipped.
VideoPathCheck CheckVideoPath(std::string_view path, const std::string& dataRoot,
                              const std::vector<std::string>& roots);

// The data folder of `device` and the built-in asset folders.
std::vector<std::string> VideoRoots(const ps::Device& device);
VideoPathCheck CheckVideoPath(std::string_view path, const ps::Device& device);

}  // namespace pawnstride
