/*
 * Checks the system services one at a time: wall clock, background worker, reachability and
 * microphone permission. The fixed clock and the worker's callbacks are driven by frames of a test
 * world, while the worker's own job runs in real time. The other tests need no loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system/microphone.h"
#include "platform/system/reachability.h"
#include "platform/system/wall_clock.h"
#include "platform/system/worker.h"
#include "tests/support/world.h"

namespace ps {
namespace {

TEST(WallClock, FixedClockAdvancesWithTheLoopAcrossMidnightAndMonths) {
  test::World world;
  WallClock clock =
      WallClock::Fixed({2026, 2, 28, 23, 59, 58}, [&world] { return world.time().unscaledNow; });
  EXPECT_EQ(clock.LocalNow(), (LocalDateTime{2026, 2, 28, 23, 59, 58, 0}));
  world.Step(2.5);
  // 58 s plus 2.5 s is 60.5 s, which carries through minute, hour, day and month, as February 2026
  // has 28 days.
  EXPECT_EQ(clock.LocalNow(), (LocalDateTime{2026, 3, 1, 0, 0, 0, 500}));
  EXPECT_EQ(clock.LocalNow().Text(), "2026-03-01 00:00:00");
}

TEST(WallClock, LocalTimeAppliesTheAnchoredOffset) {
  const WallTime utcNoon =
      WallTime(std::chrono::sys_days{std::chrono::year{2026} / 12 / 31}) + std::chrono::hours(23);
  WallClock plusTwo(utcNoon, std::chrono::hours(2), {});
  // 23:00 UTC on 31 December plus two hours is 01:00 on 1 January of the next year.
  EXPECT_EQ(plusTwo.LocalNow(), (LocalDateTime{2027, 1, 1, 1, 0, 0, 0}));
}

TEST(Worker, ResultArrivesOnTheMainThreadInALaterFrameAndNotAfterCancel) {
  test::World world;
  Worker worker(world.device().mainThread());
  const auto mainId = std::this_thread::get_id();
  std::atomic<bool> ranElsewhere{false};
  std::optional<int> result;
  Pending job = worker.Run<int>(
      [&] {
        ranElsewhere = std::this_thread::get_id() != mainId;
        return 42;
      },
      [&](int v) {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        result = v;
      });
  EXPECT_FALSE(result);
  // The job takes real time but its result is delivered by a frame, so each pass sleeps 1 ms and
  // then steps. The cap makes a lost result fail the test instead of hanging it.
  for (int i = 0; i < 2000 && !result; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    world.Step(1.0 / 60.0);
  }
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(ranElsewhere);

  bool late = false;
  {
    Pending dropped = worker.Run<int>([] { return 1; }, [&](int) { late = true; });
    // No frame runs before `dropped` leaves its scope, so the callback can't have fired earlier
    // and the frames below test the cancellation alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the result is queued by now
  }
  world.RunFor(0.1);
  EXPECT_FALSE(late);
}

TEST(Reachability, AutoTrustsLoopbackHostsAndOverridesWin) {
  EXPECT_TRUE(IsLoopbackHost("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackHost("127.10.0.254"));
  EXPECT_TRUE(IsLoopbackHost("localhost"));
  EXPECT_TRUE(IsLoopbackHost("[::1]"));
  EXPECT_FALSE(IsLoopbackHost("127.0.0.1.example.com"));
  EXPECT_FALSE(IsLoopbackHost("127.0.0.256"));
  EXPECT_FALSE(IsLoopbackHost("10.0.0.1"));

  Reachability local(ReachabilityMode::Auto, {"127.0.0.1", "localhost"});
  EXPECT_TRUE(local.Reachable());
  local.SetMode(ReachabilityMode::Off);
  EXPECT_FALSE(local.Reachable());
  Reachability forced(ReachabilityMode::On, {"no-such-host.invalid"});
  EXPECT_TRUE(forced.Reachable());
}

TEST(MicrophonePermission, GrantedOnADesktopAndRefusableInTests) {
  MicrophonePermission mic;
  EXPECT_TRUE(mic.HasUserAuthorizedPermission());
  mic.SetGrantedForTest(false);
  mic.RequestUserPermission();
  EXPECT_FALSE(mic.HasUserAuthorizedPermission());
  mic.SetGrantedForTest(false, /*grantOnRequest=*/true);
  mic.RequestUserPermission();
  EXPECT_TRUE(mic.HasUserAuthorizedPermission());
  // The refused request counts as well as the granted one.
  EXPECT_EQ(mic.requests(), 2);
}

}  // namespace
}  // namespace ps
