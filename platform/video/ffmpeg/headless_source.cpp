// The headless backend: the container is read once for its duration and
// frame size and closed again; nothing is decoded.

#include "platform/video/ffmpeg/container.h"

namespace ps {
namespace {

class HeadlessSource final : public VideoSource {
 public:
  explicit HeadlessSource(VideoStreamInfo info) : info_(info) {}

  const VideoStreamInfo& info() const override { return info_; }
  bool ShowFrameAt(Micros, std::string*) override { return true; }
  std::shared_ptr<Texture> texture() const override { return nullptr; }

 private:
  VideoStreamInfo info_;
};

}  // namespace

VideoSourceResult OpenHeadlessVideoSource(const std::string& path) {
  ffmpeg::ContainerResult opened = ffmpeg::OpenContainer(path);
  if (!opened.container) return {nullptr, std::move(opened.status)};
  return {std::make_unique<HeadlessSource>(opened.container->info), {}};
}

}  // namespace ps
