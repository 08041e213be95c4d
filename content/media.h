#pragma once
// Fetching media into the content store and the ad cache, and bringing
// stored pictures back, without a frame ever waiting on a picture: the
// download is an HTTP request, and decoding, PNG re-encoding and writing
// run on the device's worker (ContentEnvironment::worker), one job at a
// time in the order given; the step sequence resumes when its job is done.
//
// Every file is written only when its path lies strictly inside `root`
// (the store root or the ad cache); a path outside is logged and nothing
// is written. Files are written to a temporary name first and renamed, so a
// killed process never leaves half a picture under the final name.
// Thread: main thread (the jobs touch files only).

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/image/texture.h"
#include "platform/scene/sequence.h"

namespace ps {
class Device;
class Log;
}  // namespace ps

namespace pawnstride {

// True when the link contains ".png", ".jpg", ".jpeg" or ".tga" (exact case).
bool NamesPictureFormat(std::string_view link);

// How a fetch ended.
enum class FetchOutcome { Skipped, Failed, Stored };

// Fetches `link` and, when it names a picture format, stores it PNG-encoded
// as folder + "/" + fileName + ".png". A failed request, or a body that does
// not decode, is logged with `logPrefix` ("DownloadImage error: ") and stores
// nothing. `outcome` (optional) receives how it ended.
ps::Seq DownloadImage(ps::Device& device, std::string link, std::string fileName,
                      std::string folder, std::string root,
                      std::shared_ptr<FetchOutcome> outcome = nullptr);

// Fetches `link` and stores the bytes as received at `file`; a failure is
// logged as logPrefix + the error.
ps::Seq DownloadFile(ps::Device& device, std::string link, std::string file, std::string root,
                     std::string logPrefix, std::shared_ptr<FetchOutcome> outcome = nullptr);

// A stored picture as a sprite of its whole texture, at once: the texture
// has the picture's size (read from the PNG header) and is filled by the
// worker, handed back in the order asked. Null when the file is missing or
// is not a PNG (logged).
std::shared_ptr<ps::Sprite> LoadStoredPicture(ps::Device& device, const std::string& path);

// Deletes each (path, is a folder) on the worker, in order, with
// everything in a folder; a failure is logged and the rest go on. The
// caller has checked the paths.
ps::Seq RemoveOnWorker(ps::Device& device, std::vector<std::pair<std::string, bool>> paths);

// True when `path`, taken lexically, names something strictly inside `root`.
bool InsideRoot(const std::string& path, const std::string& root);

// Writes bytes to a temporary file beside `path` and renames it over
// `path`, creating missing folders; false with a reason on failure.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace pawnstride
