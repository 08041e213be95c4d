/*
 * Answers whether the network counts as reachable. A forced mode decides at once; otherwise the
 * host list is checked first, and the machine's interfaces are listed only if some host is not
 * loopback. Nothing is cached or sent, so each call reflects the interfaces of that moment.
 */
#include "platform/system/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <charconv>

namespace ps {

bool ParseReachabilityMode(std::string_view text, ReachabilityMode& out) {
  if (text == "auto") {
    out = ReachabilityMode::Auto;
  } else if (text == "on") {
    out = ReachabilityMode::On;
  } else if (text == "off") {
    out = ReachabilityMode::Off;
  } else {
    return false;
  }
  return true;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // 127.x.y.z, each part a decimal byte.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t pos = 0;
  while (pos <= host.size()) {
    std::size_t dot = host.find('.', pos);
    if (dot == std::string_view::npos) dot = host.size();
    int value = -1;
    auto [end, ec] = std::from_chars(host.data() + pos, host.data() + dot, value);
    if (ec != std::errc() || end != host.data() + dot || value < 0 || value > 255) return false;
    ++parts;
    pos = dot + 1;
  }
  return parts == 4;
}

namespace {

bool HasOutsideInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
    found = it->ifa_addr && (it->ifa_flags & IFF_UP) && !(it->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

bool Reachability::Reachable() const {
  switch (mode_) {
    case ReachabilityMode::On:
      return true;
    case ReachabilityMode::Off:
      return false;
    case ReachabilityMode::Auto:
      break;
  }
  // An empty host list also gives true here.
  if (std::all_of(hosts_.begin(), hosts_.end(), IsLoopbackHost)) return true;
  return HasOutsideInterface();
}

}  // namespace ps
