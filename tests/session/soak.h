#pragma once
// Seeded whole matches over the loopback world with the real relays, lobby,
// board and quiz: each match draws from its seed the number of devices (2
// to 4), the share of wrong answers of each device, the dice (the devices'
// own seeded sources) and at most one departure (the master or another
// player, while some turn runs or while the leaver's question is open; the
// leaver's connection is cut). A match is played until every device still
// in the room shows the session-end board, or stalls.
//
// Counted per match: disagreements (a turn update whose positions differ
// from the receiver's copy of the sender's seat, or two remaining boards
// that differ at the end), a stall (no turn change on any remaining device
// for a minute of game time) and the reports started on all devices
// (the goal: 0, no stall, exactly one).

#include <cstdint>
#include <string>

namespace pawnstride::test {

struct SoakMatch {
  std::uint64_t seed = 0;
  int devices = 0;
  int leaver = -1;  // device index; -1: nobody leaves
  bool midQuestion = false;
  bool setupFailed = false;
  bool ended = false;
  bool stalled = false;
  int disagreements = 0;
  int reports = 0;
  double gameSeconds = 0;
  std::string where;  // which devices disagreed, and how
  std::string Describe() const;
};

// Plays the match of `seed`; with a `logPrefix`, each device's log is
// written to the file of that prefix followed by the device's index.
SoakMatch PlaySoakMatch(std::uint64_t seed, const std::string& logPrefix = "");

struct SoakTotals {
  int played = 0, setupFailures = 0, disagreements = 0, stalls = 0;
  int noReport = 0, oneReport = 0, moreReports = 0;
  void Add(const SoakMatch& m);
  bool Clean() const;
};

}  // namespace pawnstride::test
