/*
 * Starts a server as a child process, waits until it accepts connections, and reads its CPU time
 * and memory from /proc. FreePort supplies a number that can go into the child's arguments, and
 * WaitForPort then polls that same port. CPU readings are running totals, so a measurement needs
 * one before and one after the load; BusiestThreadShare takes the difference per thread. No state
 * is kept between calls except the pid in Child.
 */
#include "bench/common/bench_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace ps::bench {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

cpu_set_t CpuSet(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) {
    // Numbers outside the fixed-size mask are dropped, since setting them would write past it.
    if (c >= 0 && c < CPU_SETSIZE) CPU_SET(static_cast<std::size_t>(c), &set);
  }
  return set;
}

}  // namespace

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void Child::Stop() {
  // A pid of 0 or -1 would make kill signal a whole group of processes. The check also makes a
  // second Stop, such as the destructor's, do nothing.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Blocks until the child has exited and reaps it. Only then is pid reset, so a later Stop cannot
  // signal a reused number.
  waitpid(pid, &status, 0);
  pid = -1;
}

// Pass a Child that holds no running process, because its pid is overwritten.
bool Spawn(Child& child, const std::vector<std::string>& argv, const std::vector<int>& cpus) {
  if (argv.empty()) return false;
  // Everything the child needs is made before the fork.
  std::vector<char*> args;
  // The pointers refer into `argv`, and the closing null marks the end for execvp.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const cpu_set_t set = CpuSet(cpus);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run twice.
    if (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(args[0], args.data());
    // Reached only when execvp failed, as on success it does not return.
    _exit(127);
  }
  child.pid = pid;
  return true;
}

// One bad item empties the whole result: "3-" and "5-3" are refused. "3-5,4" expands to 3, 4, 5, 4
// and ends as 3, 4, 5.
std::vector<int> ParseCpuList(const std::string& list) {
  std::vector<int> cpus;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    int first = 0, last = 0;
    char dash = 0;
    std::istringstream range(item);
    if (!(range >> first)) return {};
    last = first;
    if (range >> dash && (dash != '-' || !(range >> last))) return {};
    if (first < 0 || last < first || last >= CPU_SETSIZE) return {};
    for (int c = first; c <= last; ++c) cpus.push_back(c);
  }
  // unique drops only neighbouring duplicates, so the sort must come first; CpuListText also needs
  // ascending order to find runs.
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

std::string CpuListText(const std::vector<int>& cpus) {
  std::string out;
  // Each pass takes one run from i to j: 0, 1, 2, 5 gives "0-2", then "5".
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(cpus[i]);
    if (j > i) out += "-" + std::to_string(cpus[j]);
    i = j + 1;
  }
  return out;
}

bool RunOnCpus(const std::vector<int>& cpus) {
  const cpu_set_t set = CpuSet(cpus);
  // The 0 means the calling thread; threads it creates later inherit the mask, so call this before
  // starting them.
  return !cpus.empty() && sched_setaffinity(0, sizeof set, &set) == 0;
}

std::uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  // Port 0 lets the kernel choose; getsockname then reads the choice back.
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  close(fd);
  return ok ? ntohs(addr.sin_port) : 0;
}

bool Listening(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr = Loopback(port);
  // A successful probe is a real connection, closed at once, which the server sees.
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return up;
}

bool WaitForPort(std::uint16_t port, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  // A zero limit returns false without probing.
  while (Clock::now() < deadline) {
    if (Listening(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

namespace {

// User and system CPU seconds from a /proc stat file; false when unreadable.
bool StatCpuSeconds(const std::string& path, double& user, double& total) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: 14 utime, 15 stime.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return false;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoll(f);
    if (i == 15) stime = std::stoll(f);
  }
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  user = static_cast<double>(utime) / tick;
  total = static_cast<double>(utime + stime) / tick;
  return true;
}

}  // namespace

double ProcessCpuSeconds(pid_t pid, double* userSeconds) {
  double user = 0, total = 0;
  // On failure *userSeconds is left untouched.
  if (!StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat", user, total)) return 0;
  if (userSeconds) *userSeconds = user;
  return total;
}

std::map<int, double> ThreadCpuSeconds(pid_t pid) {
  std::map<int, double> threads;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  // With the error code, a process that has gone gives an empty map instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    double user = 0, total = 0;
    const std::string name = entry.path().filename().string();
    if (StatCpuSeconds(entry.path().string() + "/stat", user, total)) {
      threads[std::atoi(name.c_str())] = total;
    }
  }
  return threads;
}

double BusiestThreadShare(const std::map<int, double>& before, const std::map<int, double>& after,
                          double wallSeconds) {
  double busiest = 0;
  for (const auto& [tid, cpu] : after) {
    auto was = before.find(tid);
    // A thread missing from `before` counts from zero. Going from 1.2 s to 3.0 s over 2 s of wall
    // time gives 0.9.
    busiest = std::max(busiest, cpu - (was == before.end() ? 0.0 : was->second));
  }
  return wallSeconds > 0 ? busiest / wallSeconds : 0;
}

long long RssBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // stoll skips the blanks and stops at the unit; the value is in kB, hence the factor.
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

double Percentile(std::vector<std::int64_t>& ns, double q) {
  if (ns.empty()) return 0;
  // The index is cut down, not rounded: 10 samples at q = 0.99 give 8.91, so index 8, the second
  // largest.
  const auto k = static_cast<std::size_t>(q * static_cast<double>(ns.size() - 1));
  std::nth_element(ns.begin(), ns.begin() + static_cast<std::ptrdiff_t>(k), ns.end());
  return static_cast<double>(ns[k]) / 1000.0;
}

}  // namespace ps::bench
