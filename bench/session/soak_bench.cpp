// The seeded soak of whole matches over the loopback world with the real
// relays, lobby, board and quiz (tests/session/soak.h): matches of 2 to 4
// devices with answers, dice and departures (the master or another player,
// mid-turn or mid-question) drawn from each match's seed. Prints the matches
// played, the disagreements between devices after any turn, the stalls (no
// turn change for a minute of game time) and the reports per match; the goal
// is 0 disagreements, 0 stalls and exactly one report for every match. Each
// match that misses it is listed with its seed, so that it can be played
// again alone (--first SEED --matches 1).
//
// A plain executable, not a test; run it from a release build. The matches
// are shared among --jobs child processes (match k goes to child k % jobs).
//
// Usage: bench_session_soak [--matches 1000] [--first 1] [--jobs 4]
//                           [--log PREFIX]  (each device's log to PREFIX<index>;
//                                            for one match)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/session/soak.h"

namespace {

using pawnstride::test::PlaySoakMatch;
using pawnstride::test::SoakMatch;
using pawnstride::test::SoakTotals;

// One child's share: a line per match that missed the goal ("miss ..."),
// then its totals ("totals played setup disagreements stalls none one more").
void RunShare(int fd, std::uint64_t first, int matches, int jobs, int share,
              const std::string& logPrefix) {
  SoakTotals totals;
  for (int k = share; k < matches; k += jobs) {
    const SoakMatch m = PlaySoakMatch(first + static_cast<std::uint64_t>(k), logPrefix);
    totals.Add(m);
    if (m.setupFailed || !m.ended || m.stalled || m.disagreements != 0 || m.reports != 1)
      dprintf(fd, "miss %s\n", m.Describe().c_str());
  }
  dprintf(fd, "totals %d %d %d %d %d %d %d\n", totals.played, totals.setupFailures,
          totals.disagreements, totals.stalls, totals.noReport, totals.oneReport,
          totals.moreReports);
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 1000, jobs = 4;
  std::string logPrefix;
  std::uint64_t first = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--matches") {
      matches = std::atoi(argv[i + 1]);
    } else if (flag == "--first") {
      first = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (flag == "--log") {
      logPrefix = argv[i + 1];
    } else if (flag == "--jobs") {
      jobs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: %s [--matches N] [--first SEED] [--jobs J] [--log PREFIX]\n",
                   argv[0]);
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<FILE*> outputs;
  std::vector<pid_t> children;
  for (int share = 0; share < jobs; ++share) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(fds[0]);
      RunShare(fds[1], first, matches, jobs, share, logPrefix);
      close(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    outputs.push_back(fdopen(fds[0], "r"));
    children.push_back(pid);
  }
  SoakTotals totals;
  std::vector<std::string> misses;
  int sharesDone = 0;
  for (FILE* in : outputs) {
    char line[1024];
    while (std::fgets(line, sizeof line, in)) {
      std::string text(line);
      if (text.starts_with("miss ")) {
        misses.push_back(text.substr(5));
      } else if (text.starts_with("totals ")) {
        SoakTotals t;
        if (std::sscanf(line, "totals %d %d %d %d %d %d %d", &t.played, &t.setupFailures,
                        &t.disagreements, &t.stalls, &t.noReport, &t.oneReport,
                        &t.moreReports) == 7) {
          totals.played += t.played;
          totals.setupFailures += t.setupFailures;
          totals.disagreements += t.disagreements;
          totals.stalls += t.stalls;
          totals.noReport += t.noReport;
          totals.oneReport += t.oneReport;
          totals.moreReports += t.moreReports;
          ++sharesDone;
        }
      }
    }
    fclose(in);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  for (const auto& m : misses) std::printf("missed: %s", m.c_str());
  std::printf("matches played:               %d (seeds %llu to %llu, %d jobs)\n", totals.played,
              static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + static_cast<std::uint64_t>(matches) - 1),
              jobs);
  std::printf("matches that did not start:   %d\n", totals.setupFailures);
  std::printf("disagreements between devices: %d   (goal 0)\n", totals.disagreements);
  std::printf("stalls:                       %d   (goal 0)\n", totals.stalls);
  std::printf("reports per match:            0: %d, 1: %d, 2 or more: %d   (goal: 1 for all)\n",
              totals.noReport, totals.oneReport, totals.moreReports);
  std::printf("wall time:                    %.0f s\n", seconds);
  const bool whole = sharesDone == jobs && totals.played == matches;
  if (!whole) std::printf("a child process did not finish its share\n");
  return whole && totals.Clean() ? 0 : 1;
}
