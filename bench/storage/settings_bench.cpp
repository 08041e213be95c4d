// Settings get and set: memory and SQLite; SQLite set without save and set
// followed by Save() (one committed transaction, WAL + synchronous=FULL, so
// one fsync per op). The database lives in a fresh folder under the current
// directory (not /tmp, which may be a tmpfs where fsync costs nothing).
//
//   build/storage-rel/bench/storage/bench_storage --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/storage/settings.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 100;  // a realistic number of stored settings

std::string Key(int i) {
  return "settings.key." + std::to_string(i);
}

void Fill(Settings& s) {
  for (int i = 0; i < kKeys; ++i) s.SetInt(Key(i), i);
  s.SetString("player.name", "Ada Lovelace");
  s.Save();
}

// A fresh database in its own folder, removed afterwards.
struct SqliteFixture {
  fs::path dir = fs::current_path() / ("bench_storage_" + std::to_string(::getpid()));
  Log log;
  std::unique_ptr<SqliteSettings> settings;
  SqliteFixture() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    settings = SqliteSettings::Open((dir / "settings.db").string(), log);
    if (settings) Fill(*settings);
  }
  ~SqliteFixture() {
    settings.reset();
    fs::remove_all(dir);
  }
};

void GetInt(benchmark::State& state, Settings& s) {
  const std::string key = Key(kKeys / 2);
  for (auto _ : state) benchmark::DoNotOptimize(s.GetInt(key));
}

void GetString(benchmark::State& state, Settings& s) {
  const std::string key = "player.name";
  for (auto _ : state) benchmark::DoNotOptimize(s.GetString(key));
}

void SetInt(benchmark::State& state, Settings& s, bool save) {
  const std::string key = Key(kKeys / 2);
  int value = 0;
  for (auto _ : state) {
    s.SetInt(key, ++value);
    if (save && !s.Save()) state.SkipWithError("Save() failed");
  }
}

void BM_MemoryGetInt(benchmark::State& state) {
  MemorySettings s;
  Fill(s);
  GetInt(state, s);
}
void BM_MemoryGetString(benchmark::State& state) {
  MemorySettings s;
  Fill(s);
  GetString(state, s);
}
void BM_MemorySetInt(benchmark::State& state) {
  MemorySettings s;
  Fill(s);
  SetInt(state, s, false);
}
void BM_SqliteGetInt(benchmark::State& state) {
  SqliteFixture f;
  if (!f.settings) return state.SkipWithError("cannot open the database");
  GetInt(state, *f.settings);
}
void BM_SqliteGetString(benchmark::State& state) {
  SqliteFixture f;
  if (!f.settings) return state.SkipWithError("cannot open the database");
  GetString(state, *f.settings);
}
void BM_SqliteSetIntNoSave(benchmark::State& state) {
  SqliteFixture f;
  if (!f.settings) return state.SkipWithError("cannot open the database");
  SetInt(state, *f.settings, false);
}
void BM_SqliteSetIntAndSave(benchmark::State& state) {
  SqliteFixture f;
  if (!f.settings) return state.SkipWithError("cannot open the database");
  SetInt(state, *f.settings, true);
}

BENCHMARK(BM_MemoryGetInt);
BENCHMARK(BM_MemoryGetString);
BENCHMARK(BM_MemorySetInt);
BENCHMARK(BM_SqliteGetInt);
BENCHMARK(BM_SqliteGetString);
BENCHMARK(BM_SqliteSetIntNoSave);
BENCHMARK(BM_SqliteSetIntAndSave)->UseRealTime();  // mostly waiting for fsync

}  // namespace
}  // namespace ps

BENCHMARK_MAIN();
