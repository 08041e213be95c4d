#pragma once
// Which video files may be opened: only regular files inside the device's
// persistent data folder or inside the built-in assets (every folder the
// built-in resources are looked up in). A relative path is taken relative to
// the data folder; an absolute one stays absolute. The rule is the shared
// one of platform/resources/local_files.h (links and ".." resolved first).
// URLs are never opened.
// Thread: any (reads the file system and the environment).

#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/local_files.h"

namespace ps {
class Device;
}

namespace pawnstride {

using VideoPathCheck = ps::LocalFileCheck;

// `roots`: the folders a video may come from; empty entries are skipped.
VideoPathCheck CheckVideoPath(std::string_view path, const std::string& dataRoot,
                              const std::vector<std::string>& roots);

// The data folder of `device` and the built-in asset folders.
std::vector<std::string> VideoRoots(const ps::Device& device);
VideoPathCheck CheckVideoPath(std::string_view path, const ps::Device& device);

}  // namespace pawnstride
