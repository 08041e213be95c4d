// 1,000 turns of a room of four on one manual clock: four boards, their
// stand-in relays and players, 30 frames per logical second. Reports the
// CPU time per frame (all four devices) and per turn.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "tests/match/stand_in.h"

namespace pawnstride::test {
namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_ThousandTurnsOfFour(benchmark::State& state) {
  std::int64_t frames = 0, turns = 0;
  double cpu = 0.0;
  for (auto _ : state) {
    ps::test::World world(4, 77);
    auto net = OpenMatch(world, 4, 6);
    ps::Random answers(78);
    for (auto& m : net->devices) {
      m.quiz->answerDelay = 1.0;
      m.quiz->judge = [&answers] { return answers.Value() < 0.7f; };
    }
    AutoPlayers players(79, 0.05);
    const Manager& manager = *net->devices[0].board.manager;
    const double start = CpuSeconds();
    std::int64_t n = 0;
    while (manager.turnSerial() < 1000 && n < 2'000'000) {
      players.Act(*net);
      world.Step(1.0 / 30.0);
      ++n;
    }
    cpu += CpuSeconds() - start;
    frames += n;
    turns += static_cast<std::int64_t>(manager.turnSerial());
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["turns"] = static_cast<double>(turns);
  state.counters["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(frames);
  state.counters["cpu_us_per_turn"] = cpu * 1e6 / static_cast<double>(turns);
}
BENCHMARK(BM_ThousandTurnsOfFour)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pawnstride::test

BENCHMARK_MAIN();
