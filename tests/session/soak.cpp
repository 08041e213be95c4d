/*
 * Plays one whole match from a seed and adds up the outcomes of many. PlaySoakMatch draws a plan,
 * sets up a SessionWorld, plays it frame by frame with a possible departure, and fills a
 * SoakMatch, which Describe turns into text and SoakTotals gathers. Play stops when the remaining
 * devices show the session end, when turns stop changing, or after 30 minutes of game time.
 */
#include "tests/session/soak.h"

#include <fstream>

#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "tests/session/session_world.h"

namespace pawnstride::test {

namespace {

constexpr double kMaxGameSeconds = 30.0 * 60.0;
constexpr double kStallSeconds = 60.0;
constexpr double kMaxQuestionWait = 60.0;

bool Remaining(SessionDevice& d) {
  return d.room().InRoom() && d.board.game;
}

bool AllRemainingEnded(SessionWorld& w) {
  for (int i = 0; i < w.size(); ++i) {
    SessionDevice& d = w.at(i);
    if (!Remaining(d)) continue;
    const Game& g = d.game();
    if (!g.endSessionUIObj || !g.endSessionUIObj->activeSelf()) return false;
  }
  return true;
}

// What changes at every turn on a device: its current seat and its count
// of advances.
std::uint64_t TurnMark(SessionWorld& w) {
  std::uint64_t mark = 0;
  for (int i = 0; i < w.size(); ++i) {
    SessionDevice& d = w.at(i);
    if (!Remaining(d) || !d.game().manager) continue;
    // The factor 131 makes the order of devices count. Two devices, both with serial 3 and seat 2,
    // give 3 * 7 + 2 = 23, then 23 * 131 + 23 = 3036.
    mark = mark * 131 + d.game().manager->turnSerial() * 7 +
           static_cast<std::uint64_t>(d.game().manager->playerTurnID);
  }
  return mark;
}

}  // namespace

std::string SoakMatch::Describe() const {
  std::string s = "seed " + std::to_string(seed) + ": " + std::to_string(devices) + " devices";
  // This is the planned departure, named even when the match ended before it took place.
  if (leaver >= 0)
    s += ", device " + std::to_string(leaver) + (leaver == 0 ? " (master)" : "") + " leaves " +
         (midQuestion ? "mid-question" : "mid-turn");
  if (setupFailed) return s + ", the match did not start";
  s += ", " + std::to_string(static_cast<int>(gameSeconds)) + " s of game";
  if (!ended) s += ", no session end";
  if (stalled) s += ", stalled";
  s += ", " + std::to_string(disagreements) + " disagreements" +
       (where.empty() ? "" : " (" + where + ")") + ", " + std::to_string(reports) + " reports";
  return s;
}

SoakMatch PlaySoakMatch(std::uint64_t seed, const std::string& logPrefix) {
  SoakMatch m;
  m.seed = seed;
  // The plan has its own generator, apart from the world's. Its values depend on the order of the
  // draws below, so a draw added in between changes the match of a known seed.
  ps::Random plan(seed * 0x9E3779B97F4A7C15ull + 1);
  m.devices = plan.Range(2, 5);
  const int departure = plan.Range(0, 3);  // none, the master, another player
  if (departure == 1) m.leaver = 0;
  // The upper bound is exclusive: with three devices the leaver is 1 or 2.
  if (departure == 2) m.leaver = plan.Range(1, m.devices);
  m.midQuestion = plan.Range(0, 2) == 1;
  const double leaveAt = static_cast<double>(plan.Range(2.0f, 25.0f));

  SessionWorld w(m.devices, Wire::Loopback, seed);
  if (!w.ConnectAll() || !w.RegisterAll() || !w.StartMatch()) {
    m.setupFailed = true;
    return m;
  }
  const double start = w.world().time().time();
  w.wrongShareOf.clear();
  for (int i = 0; i < m.devices; ++i) {
    w.wrongShareOf.push_back(static_cast<double>(plan.Range(0.0f, 0.6f)));
    w.at(i).game().ShowHideRules(false);
  }
  // Pin 0 of every seat some squares before the end, the same on every
  // device, so that a match lasts minutes of game time.
  for (const auto& seat : w.at(0).client->activePlayerList)
    w.PutPin(seat.activePlID, 0, plan.Range(40, 55));

  bool left = m.leaver < 0;
  std::uint64_t mark = TurnMark(w);
  double lastChange = start;
  while (!AllRemainingEnded(w)) {
    const double now = w.world().time().time();
    if (now - start > kMaxGameSeconds) break;
    if (!left && now - start >= leaveAt) {
      SessionDevice& leaver = w.at(m.leaver);
      const bool asked = leaver.game().questionOpen;
      // A mid-question departure waits for the leaver's question to open, but for 60 s at most:
      // with leaveAt 10, the connection is cut at second 70 even without one, if the match still
      // runs.
      if (!m.midQuestion || asked || now - start >= leaveAt + kMaxQuestionWait) {
        leaver.room().SimulateConnectionLoss();
        left = true;
      }
    }
    w.Play();
    const std::uint64_t next = TurnMark(w);
    if (next != mark) {
      mark = next;
      lastChange = w.world().time().time();
    } else if (w.world().time().time() - lastChange > kStallSeconds) {
      m.stalled = true;
      break;
    }
  }
  // The end is judged before the extra 3 s, which leave time for late updates and reports and are
  // part of gameSeconds.
  m.ended = AllRemainingEnded(w);
  w.RunFor(3.0);
  m.gameSeconds = w.world().time().time() - start;

  if (!logPrefix.empty())
    for (int i = 0; i < m.devices; ++i) {
      std::ofstream out(logPrefix + std::to_string(i));
      for (const auto& line : w.logOf(i).lines()) out << line.text << "\n";
    }
  const SessionDevice* reference = nullptr;
  for (int i = 0; i < m.devices; ++i) {
    SessionDevice& d = w.at(i);
    m.disagreements += d.disagreements;
    if (d.disagreements > 0)
      m.where += " device " + std::to_string(i) + ": " + std::to_string(d.disagreements) +
                 " turn updates;";
    m.reports += static_cast<int>(d.report->started.size());
    if (!Remaining(d)) continue;
    // The first device still in the room is the reference for the others, each of which can add up
    // to four disagreements here, one per seat.
    if (!reference) {
      reference = &d;
      continue;
    }
    for (int seat = 1; seat <= 4; ++seat)
      if (d.board.game->pp(seat) != reference->board.game->pp(seat)) {
        ++m.disagreements;
        m.where +=
            " device " + std::to_string(i) + ": seat " + std::to_string(seat) + " at the end;";
      }
  }
  return m;
}

void SoakTotals::Add(const SoakMatch& m) {
  ++played;
  if (m.setupFailed) {
    ++setupFailures;
    return;
  }
  disagreements += m.disagreements;
  // A match that hit the time limit has stalled unset but still counts as a stall here.
  if (m.stalled || !m.ended) ++stalls;
  if (m.reports == 0) ++noReport;
  if (m.reports == 1) ++oneReport;
  if (m.reports > 1) ++moreReports;
}

bool SoakTotals::Clean() const {
  return setupFailures == 0 && disagreements == 0 && stalls == 0 && noReport == 0 &&
         moreReports == 0;
}

}  // namespace pawnstride::test
