/*
 * Fetches pictures and files, stores them on disk and loads stored pictures back as sprites.
 * DownloadImage and DownloadFile take the same path: StartGet, the InsideRoot check, then a job
 * that writes through WriteFileReplacing, with pictures decoded and encoded again on the way.
 * RunJob gives that work to the device's worker, or does it at once without one, and the sequence
 * waits on the shared state. LoadStoredPicture reads just the header first, returns a placeholder
 * sprite and fills its texture when the decoding is done.
 */
#include "content/media.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "content/content_environment.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"

namespace pawnstride {

namespace fs = std::filesystem;

bool NamesPictureFormat(std::string_view link) {
  // The ending may stand anywhere in the link, so "a.png?v=2" passes; the match is case-sensitive,
  // so "a.PNG" does not.
  for (std::string_view ending : {".png", ".jpg", ".jpeg", ".tga"})
    if (link.find(ending) != std::string_view::npos) return true;
  return false;
}

bool InsideRoot(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  // Links and ".." of the parts that exist are resolved on both sides, so
  // neither a link inside the root nor a ".." walk leads out of it.
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, as is usual for a file about
  // to be written.
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  const fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator of the root
    // Whole path parts are compared, not characters: "/data/Ads2/x" is not inside "/data/Ads",
    // although the text begins the same.
    if (pi == p.end() || *pi != *ri) return false;
  }
  // At least one more part must follow, so the root itself does not count as inside.
  for (; pi != p.end(); ++pi)
    if (!pi->empty()) return true;
  return false;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  const fs::path target(path);
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    if (error) *error = "cannot create " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // The bytes go to a neighbour of the target first, so a failed write leaves an existing target
  // as it was. Being in the same folder, it can take the target's place by a plain rename.
  const fs::path temporary = target.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test, so that an error in writing out buffered bytes is seen here and not
    // lost when the stream closes.
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + temporary.string();
      fs::remove(temporary, ec);
      return false;
    }
  }
  // The block above has closed the stream, so what is renamed is a finished file.
  fs::rename(temporary, target, ec);
  if (ec) {
    if (error) *error = "cannot replace " + path + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

namespace {

struct JobResult {
  bool ok = false;
  std::string error;
};

struct JobState {
  bool done = false;
  JobResult result;
  ps::Pending pending;
};

// Runs `work` on the device's worker (inline when there is none) and gives
// the state a step sequence waits on.
std::shared_ptr<JobState> RunJob(ps::Device& device, std::function<JobResult()> work) {
  auto state = std::make_shared<JobState>();
  ps::Worker* worker = ContentEnvironment::Of(device).worker;
  if (!worker) {
    // Without a worker the job is finished before this returns, so the caller's wait finds done
    // already set.
    state->result = work();
    state->done = true;
    return state;
  }
  JobState* raw = state.get();
  // The callback holds a raw pointer because the state owns pending; a shared pointer here could
  // make the state keep itself alive.
  state->pending = worker->Run<JobResult>(std::move(work), [raw](JobResult r) {
    raw->result = std::move(r);
    raw->done = true;
  });
  return state;
}

void SetOutcome(const std::shared_ptr<FetchOutcome>& outcome, FetchOutcome value) {
  // A null outcome means that the caller does not want the result.
  if (outcome) *outcome = value;
}

}  // namespace

ps::Seq DownloadImage(ps::Device& device, std::string link, std::string fileName,
                      std::string folder, std::string root, std::shared_ptr<FetchOutcome> outcome) {
  // The answer for each exit that sets nothing else: an empty link, or a link that names no
  // picture format.
  SetOutcome(outcome, FetchOutcome::Skipped);
  if (link.empty()) co_return;
  ContentEnvironment& env = ContentEnvironment::Of(device);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::string file = folder + "/" + fileName + ".png";
  auto describe = [&](const std::string& error) {
    return "DownloadImage error: " + error + "\tfilename : " + fileName + "\tPath : " + folder +
           "/\tLink : " + link;
  };
  std::shared_ptr<PendingGet> get = StartGet(env, link, false);
  // The captured raw pointer stays valid because get lives in the sequence until after the wait.
  co_await ps::WaitUntil([g = get.get()] { return g->done; });
  if (!get->response.ok()) {
    device.log().Error(describe(get->response.error()));
    SetOutcome(outcome, FetchOutcome::Failed);
    co_return;
  }
  std::string body = std::move(get->response.body);
  get.reset();
  // Reached only after a successful request: a link without a known ending stores nothing and
  // stays Skipped, not Failed.
  if (!NamesPictureFormat(link)) co_return;
  if (!InsideRoot(file, root)) {
    device.log().Error(describe("the file " + file + " would lie outside " + root));
    SetOutcome(outcome, FetchOutcome::Failed);
    co_return;
  }
  std::error_code ec;
  // Only logged, because WriteFileReplacing creates the missing folder.
  if (!fs::is_directory(folder, ec)) device.log().Error("Folder Not Found : " + folder + "/");
  // The job owns its copies of the body and the path, so it uses none of the sequence's locals
  // while it runs on the worker.
  auto job = RunJob(device, [body = std::move(body), file]() {
    JobResult r;
    const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
    ps::ImageResult decoded = ps::DecodeImage({data, body.size()});
    if (!decoded.ok()) {
      r.error = "the picture does not decode (" + decoded.error + ")";
      return r;
    }
    // Whatever format arrived, a PNG is stored; this matches the ".png" name and the header that
    // LoadStoredPicture expects.
    const std::vector<std::uint8_t> png = ps::EncodePng(decoded.value->ToRgba32());
    r.ok = WriteFileReplacing(
        file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &r.error);
    return r;
  });
  co_await ps::WaitUntil([j = job.get()] { return j->done; });
  if (!job->result.ok) {
    device.log().Error(describe(job->result.error));
    SetOutcome(outcome, FetchOutcome::Failed);
    co_return;
  }
  SetOutcome(outcome, FetchOutcome::Stored);
  co_await ps::NextFrame();
}

ps::Seq RemoveOnWorker(ps::Device& device, std::vector<std::pair<std::string, bool>> paths) {
  auto job = RunJob(device, [paths = std::move(paths)]() {
    JobResult r;
    r.ok = true;
    // The flag chooses between removing a whole tree and a single entry. One failure does not stop
    // the rest: the messages are joined with "; ". A path that does not exist is no error.
    for (const auto& [path, folder] : paths) {
      std::error_code ec;
      if (folder)
        fs::remove_all(path, ec);
      else
        fs::remove(path, ec);
      if (ec) {
        r.ok = false;
        r.error += (r.error.empty() ? "" : "; ") + path + ": " + ec.message();
      }
    }
    return r;
  });
  co_await ps::WaitUntil([j = job.get()] { return j->done; });
  if (!job->result.ok) device.log().Error("Wipe: not deleted: " + job->result.error);
}

ps::Seq DownloadFile(ps::Device& device, std::string link, std::string file, std::string root,
                     std::string logPrefix, std::shared_ptr<FetchOutcome> outcome) {
  SetOutcome(outcome, FetchOutcome::Skipped);
  if (link.empty()) co_return;
  ContentEnvironment& env = ContentEnvironment::Of(device);
  std::shared_ptr<PendingGet> get = StartGet(env, link, false);
  co_await ps::WaitUntil([g = get.get()] { return g->done; });
  if (!get->response.ok()) {
    device.log().Error(logPrefix + get->response.error());
    SetOutcome(outcome, FetchOutcome::Failed);
    co_return;
  }
  if (!InsideRoot(file, root)) {
    device.log().Error(logPrefix + "the file " + file + " would lie outside " + root);
    SetOutcome(outcome, FetchOutcome::Failed);
    co_return;
  }
  // The body is moved into the job, not copied, and is written unchanged, without a check of its
  // format.
  auto job = RunJob(device, [body = std::move(get->response.body), file]() {
    JobResult r;
    r.ok = WriteFileReplacing(file, body, &r.error);
    return r;
  });
  get.reset();
  co_await ps::WaitUntil([j = job.get()] { return j->done; });
  if (!job->result.ok) {
    device.log().Error("Can't write a new file: " + job->result.error);
    SetOutcome(outcome, FetchOutcome::Failed);
    co_return;
  }
  SetOutcome(outcome, FetchOutcome::Stored);
  co_await ps::NextFrame();
}

namespace {

// Width and height from a PNG's signature and IHDR chunk.
bool PngSize(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                              0x0D, 0x0A, 0x1A, 0x0A};
  if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) return false;
  // PNG numbers are big-endian: the bytes 00 00 02 80 give 2 * 256 + 128 = 640.
  auto be32 = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(head[at]) << 24) |
           (static_cast<std::uint32_t>(head[at + 1]) << 16) |
           (static_cast<std::uint32_t>(head[at + 2]) << 8) |
           static_cast<std::uint32_t>(head[at + 3]);
  };
  // The width starts at byte 16, after the 8-byte signature, the 4-byte chunk length and the
  // 4-byte chunk type; the height follows at 20.
  const std::uint32_t w = be32(16);
  const std::uint32_t h = be32(20);
  // Checked while still unsigned, so a huge value cannot turn negative in the casts below, and
  // before the caller creates an image of that size.
  if (w == 0 || h == 0 || w > static_cast<std::uint32_t>(ps::kMaxImageSide) ||
      h > static_cast<std::uint32_t>(ps::kMaxImageSide))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

struct DecodedPicture {
  std::optional<ps::Image> image;
  std::string error;
};

// The loads still running, so that their results find their textures.
struct PictureLoads {
  std::vector<ps::Pending> pending;
};

}  // namespace

std::shared_ptr<ps::Sprite> LoadStoredPicture(ps::Device& device, const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return nullptr;
  int width = 0;
  int height = 0;
  if (!PngSize(path, width, height)) {
    device.log().Error("GetStoredTextureToUI_IMG error: " + path + " is not a PNG picture");
    return nullptr;
  }
  // Created at the size from the header, so the sprite has its final dimensions at once while the
  // pixels come later.
  auto texture = ps::Texture::Create(ps::Image(width, height), fs::path(path).stem().string());
  auto sprite = std::make_shared<ps::Sprite>(texture);
  auto work = [path]() {
    DecodedPicture r;
    ps::ImageResult decoded = ps::LoadImageFile(path);
    if (decoded.ok()) {
      r.image = std::move(*decoded.value);
    } else {
      r.error = decoded.error;
    }
    return r;
  };
  ps::Log* log = &device.log();
  // A weak reference lets the texture go if its users drop it before decoding ends; the result is
  // then discarded.
  std::weak_ptr<ps::Texture> weak = texture;
  auto done = [weak, log, path, width, height](DecodedPicture r) {
    auto t = weak.lock();
    if (!t) return;
    if (!r.image) {
      log->Error("GetStoredTextureToUI_IMG error: " + path + ": " + r.error);
    } else if (r.image->width() != width || r.image->height() != height) {
      // The sprite was made for the header's size, so a picture of another size is refused and the
      // placeholder stays.
      log->Error("GetStoredTextureToUI_IMG error: " + path + " changed while it was read");
    } else {
      t->Replace(std::move(*r.image));
    }
  };
  ps::Worker* worker = ContentEnvironment::Of(device).worker;
  if (!worker) {
    // Without a worker the picture is decoded here, so the sprite is returned with its pixels
    // already in place.
    done(work());
    return sprite;
  }
  auto& loads = device.Service<PictureLoads>().pending;
  // Finished loads are dropped whenever a new one is added, so the list does not grow with each
  // picture loaded.
  std::erase_if(loads, [](const ps::Pending& p) { return !p.active(); });
  loads.push_back(worker->Run<DecodedPicture>(std::move(work), std::move(done)));
  return sprite;
}

}  // namespace pawnstride
