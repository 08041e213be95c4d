// Frame times of the running game while a whole campaign downloads from the
// content host on 127.0.0.1: one device with the content screens drawn by
// the software renderer every frame (720 x 1280), 60 frames per logical
// second, frames run back to back. Each frame's wall time (the frame and
// its draw) is measured; the counters give the worst and the median frame
// and the worst as a ratio of the 16.7 ms frame budget, counting the frames
// from the request to the end of the download (the worst frame before and
// after it, the start of the scene among them, is reported apart).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "content/update_manager.h"
#include "platform/render/software_renderer.h"
#include "platform/scene/object.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/ui/ui_system.h"
#include "tests/content/content_rig.h"

namespace pawnstride::test {
namespace {

void BM_FramesDuringAWholeCampaignDownload(benchmark::State& state) {
  std::vector<double> frames;
  std::size_t worstAt = 0;
  double warmWorst = 0.0;
  for (auto _ : state) {
    Host host("bench");
    const auto dir = FreshDir("bench");
    {
      ContentRig rig(dir, host.host->base());
      ps::TtfFontCache fonts(rig.device().log());
      fonts.RegisterSystemFonts();
      ps::SoftwareRenderer renderer;
      ps::ui::UiSystem ui(rig.device(), {&fonts, &renderer, nullptr});
      ui.screen().SetSize(720, 1280);
      UpdateAPIManager& m = *rig.scene.manager;
      bool started = false;
      rig.sleepBetweenFrames = false;
      // Only the frames from the request to the end of the download count.
      std::vector<double> all;
      std::vector<bool> during;
      rig.afterFrame = [&] {
        ui.Draw();
        during.push_back(m.isDownloadingNow);
      };
      rig.frameTimes = &all;
      rig.RunUntil(
          [&] {
            started = started || m.isDownloadingNow;
            return started && !m.isDownloadingNow;
          },
          2'000'000, 1.0 / 60.0);
      rig.frameTimes = nullptr;
      rig.afterFrame = nullptr;
      for (std::size_t i = 0; i < all.size() && i < during.size(); ++i) {
        if (during[i]) {
          if (frames.empty() || all[i] > *std::max_element(frames.begin(), frames.end()))
            worstAt = i;
          frames.push_back(all[i]);
        } else {
          warmWorst = std::max(warmWorst, all[i]);
        }
      }
    }
    std::filesystem::remove_all(dir);
  }
  std::sort(frames.begin(), frames.end());
  const double worst = frames.empty() ? 0.0 : frames.back();
  const double median = frames.empty() ? 0.0 : frames[frames.size() / 2];
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["median_ms"] = median * 1e3;
  state.counters["p99_ms"] = frames.empty() ? 0.0 : frames[frames.size() * 99 / 100] * 1e3;
  state.counters["worst_vs_16.7ms"] = worst / (1.0 / 60.0);
  state.counters["worst_at_frame"] = static_cast<double>(worstAt);
  state.counters["worst_outside_ms"] = warmWorst * 1e3;
}
BENCHMARK(BM_FramesDuringAWholeCampaignDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pawnstride::test

BENCHMARK_MAIN();
