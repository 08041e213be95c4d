#pragma once
// Network reachability as a phone would report it. The mode comes from
// configuration: On and Off force the answer; Auto reports reachable when
// every configured service host is on loopback (a developer machine with a
// local host), else when the machine has a network interface other than
// loopback that is up and has an address.
//
// Thread: main thread.

#include <string>
#include <string_view>
#include <vector>

namespace ps {

enum class ReachabilityMode { Auto, On, Off };

// "auto", "on", "off"; false for anything else.
bool ParseReachabilityMode(std::string_view text, ReachabilityMode& out);

// True for "localhost", 127.0.0.0/8, "::1" and "[::1]".
bool IsLoopbackHost(std::string_view host);

class Reachability {
 public:
  Reachability(ReachabilityMode mode, std::vector<std::string> hosts)
      : mode_(mode), hosts_(std::move(hosts)) {}

  bool Reachable() const;
  ReachabilityMode mode() const { return mode_; }
  // Tests: force an answer from now on (On or Off), or go back to Auto.
  void SetMode(ReachabilityMode mode) { mode_ = mode; }

 private:
  ReachabilityMode mode_;
  std::vector<std::string> hosts_;
};

}  // namespace ps
