#pragma once
// What the benchmarks that drive a server as a child process share: the
// child itself, a free port on 127.0.0.1 and waiting for the child to
// listen on it, the child's CPU time and resident memory, and latency
// percentiles.
//
// Benchmarks only: these read the real clock and wait on it.
// Thread: any; no shared state. Linux only (/proc).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ps::bench {

using Clock = std::chrono::steady_clock;

// The steady clock in nanoseconds.
std::int64_t NowNs();

// A child process, ended with SIGTERM and reaped by Stop() or at
// destruction. pid is -1 when none runs.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }
  void Stop();
};

// Starts argv[0] (looked up in PATH like a shell would, but with no shell)
// with `argv` as its arguments, its standard output and error to
// /dev/null, on the CPUs `cpus` when given (else wherever this process
// may run). False when the fork fails; a program that cannot be started
// exits with 127.
bool Spawn(Child& child, const std::vector<std::string>& argv, const std::vector<int>& cpus = {});

// CPU numbers from a list such as "0-7,12"; empty for an empty or
// malformed list.
std::vector<int> ParseCpuList(const std::string& list);
// The list again, in the short form ("0-7,12").
std::string CpuListText(const std::vector<int>& cpus);
// Confines this process's threads, those made later included, to `cpus`.
// False when the system refuses (then nothing changed).
bool RunOnCpus(const std::vector<int>& cpus);

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none was
// found); another process may take it before the caller binds it.
std::uint16_t FreePort();

// True when something accepts TCP connections on 127.0.0.1:port.
bool Listening(std::uint16_t port);

// Polls Listening every 5 ms until it holds (true) or `limit` has passed.
bool WaitForPort(std::uint16_t port, Clock::duration limit);

// User + system CPU seconds of every thread of `pid` so far (from
// /proc/PID/stat, the counters getrusage reports); the user part alone in
// *userSeconds when given. 0 when the process is gone.
double ProcessCpuSeconds(pid_t pid, double* userSeconds = nullptr);

// The same per thread of `pid` (by thread id), from /proc/PID/task; the
// counters tick at the kernel's clock tick (10 ms here).
std::map<int, double> ThreadCpuSeconds(pid_t pid);
// The busiest thread's CPU between two such readings, over `wallSeconds`
// (1 = a thread that never waited).
double BusiestThreadShare(const std::map<int, double>& before, const std::map<int, double>& after,
                          double wallSeconds);

// Resident memory of `pid` in bytes (VmRSS), 0 when unknown.
long long RssBytes(pid_t pid);

// The q-quantile (0 to 1) of latencies in nanoseconds, in microseconds;
// reorders `ns`. 0 for no samples.
double Percentile(std::vector<std::int64_t>& ns, double q);

}  // namespace ps::bench
