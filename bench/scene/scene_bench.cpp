// Frame cost of the loop with many waiting step sequences, and the cost of a
// bus publish per subscriber.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/scene/device.h"
#include "platform/scene/loop.h"

namespace {

class Host : public ps::Component {
 public:
  // At 1/60 s of manual clock per frame, 1e6 s takes 60 million frames to pass, so the sequences
  // stay waiting while the benchmark runs.
  ps::Seq Wait() { co_await ps::WaitSeconds(1e6); }
};

void BM_FrameWith10000WaitingSequences(benchmark::State& state) {
  ps::ManualClock clock;
  ps::Loop loop(clock);
  ps::Device device(loop.time(), {});
  loop.Add(device);
  auto* host = device.CreateObject("Host")->AddComponent<Host>();
  // One host owns every sequence, and all are started before the timed loop, so their creation is
  // not measured.
  for (int i = 0; i < state.range(0); ++i) host->StartSequence(host->Wait());
  for (auto _ : state) {
    clock.Advance(1.0 / 60.0);
    loop.Frame();
  }
  state.counters["sequences"] = static_cast<double>(device.scheduler().sequenceCount());
}
BENCHMARK(BM_FrameWith10000WaitingSequences)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Message {
  int value;
};

class Listener : public ps::Component {
 public:
  void Awake() override {
    Subscribe<Message>([this](const Message& m) { sum += m.value; });
  }
  // Written by the handler, so each delivery does a small piece of real work.
  long sum = 0;
};

void BM_PublishTo50Subscribers(benchmark::State& state) {
  ps::ManualClock clock;
  ps::Loop loop(clock);
  ps::Device device(loop.time(), {});
  for (int i = 0; i < 50; ++i) device.CreateObject("L")->AddComponent<Listener>();
  for (auto _ : state) {
    device.broker().Publish(Message{1});
  }
  // Deliveries divided by elapsed time, then inverted, give seconds per delivery: 1,000 publishes
  // in 0.5 ms are 50,000 deliveries, so 1e-8 s, printed as 10n. The factor 50 must match the
  // listener count above.
  state.counters["per_subscriber_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 50,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PublishTo50Subscribers);

}  // namespace

BENCHMARK_MAIN();
