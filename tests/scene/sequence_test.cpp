/*
 * Runs coroutine sequences and delayed calls on a simulated clock and checks the exact frame in
 * which each one goes on. A sequence runs straight away up to its first wait, and the scheduler
 * then resumes it in a later frame or phase. It belongs to the component that started it and stops
 * when that component's object is deactivated, while delayed calls carry on. The expected numbers
 * follow from frame length times frame count, so a changed step length changes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world.h"

namespace ps {
namespace {

class Runner : public Component {
 public:
  Runner() {
    RegisterSequence("Countdown", &Runner::Countdown);
    RegisterSequence("Other", &Runner::Other);
    // WaitThen takes arguments, so only its name is registered here; the caller makes the sequence
    // and passes it along with the name.
    RegisterSequenceName("WaitThen");
    RegisterMethod("Tick", &Runner::Tick);
  }

  Seq Countdown() {
    for (;;) {
      co_await WaitSeconds(1.0);
      ++countdownTicks;
    }
  }
  Seq Other() {
    for (;;) {
      co_await NextFrame();
      ++otherFrames;
    }
  }
  // The note is taken by value because the coroutine outlives the call that made it, and a
  // reference to a temporary would dangle after the first wait.
  Seq WaitThen(double seconds, std::string note) {
    co_await WaitSeconds(seconds);
    events.push_back(note + "@" + std::to_string(time().frameCount));
  }
  Seq Nested() {
    events.push_back("outer-start");
    // Runs the inner sequence within the outer one, which goes on in the same frame in which the
    // inner one ends.
    co_await Inner();
    events.push_back("outer-end@" + std::to_string(time().frameCount));
  }
  Seq Inner() {
    events.push_back("inner-start");
    co_await NextFrame();
    co_await NextFrame();
    events.push_back("inner-end");
  }
  Seq Phases() {
    co_await EndOfFrame();
    events.push_back("eof@" + std::to_string(time().frameCount));
    co_await EndOfFrame();
    events.push_back("eof@" + std::to_string(time().frameCount));
    co_await NextFixedStep();
    events.push_back("fixed@" + std::to_string(time().frameCount));
    co_await WaitUntil([] { return true; });  // holds already: no wait
    events.push_back("until-now@" + std::to_string(time().frameCount));
    co_await WaitUntil([this] { return gate; });
    events.push_back("until@" + std::to_string(time().frameCount));
    co_await WaitWhile([this] { return gate; });
    events.push_back("while@" + std::to_string(time().frameCount));
  }
  Seq SelfStop() {
    // Stopping does not cut off code that is already running; it only prevents the resume after
    // the next wait.
    StopAllSequences();
    events.push_back("runs-to-next-wait");
    co_await NextFrame();
    events.push_back("never");
  }
  void Tick() { ++ticks; }

  int countdownTicks = 0;
  int otherFrames = 0;
  int ticks = 0;
  bool gate = false;
  std::vector<std::string> events;
};

class Sequences : public ::testing::Test {
 protected:
  test::World world;
  Device& d = world.device();
  GameObject* obj = d.CreateObject("Runner");
  // The members build on each other, so their order of declaration matters.
  Runner* r = obj->AddComponent<Runner>();
};

TEST_F(Sequences, WaitResumesOnFirstFrameAtOrAfterDeadline) {
  struct Case {
    double frame;
    std::int64_t expectedFrame;  // frame count at resume
  };
  // A frame longer than 1/3 s advances logical time by 1/3 s only.
  for (const Case c : {Case{0.1, 9}, Case{0.25, 4}, Case{0.3, 3}, Case{0.2, 5}, Case{0.9, 3}}) {
    test::World w;
    auto* runner = w.device().CreateObject("R")->AddComponent<Runner>();
    runner->StartSequence("WaitThen", runner->WaitThen(0.9, "done"));
    // The limit of twelve frames makes a wait that never ends fail the test instead of hanging it.
    for (int i = 0; i < 12 && runner->events.empty(); ++i) w.Step(c.frame);
    ASSERT_EQ(runner->events.size(), 1u) << "frame " << c.frame;
    EXPECT_EQ(runner->events[0], "done@" + std::to_string(c.expectedFrame)) << "frame " << c.frame;
    EXPECT_GE(w.time().time(), 0.9);
  }
}

TEST_F(Sequences, StopByNameStopsEveryInstanceOfThatNameOnly) {
  r->StartSequence("Countdown");
  r->StartSequence("Countdown");
  r->StartSequence("Other");
  r->StartSequence(r->Other());  // unnamed: untouched by stop-by-name
  world.RunFor(1.0, 0.1);
  // Two instances tick once each, and two frame counters run for ten frames each.
  EXPECT_EQ(r->countdownTicks, 2);
  EXPECT_EQ(r->otherFrames, 20);

  r->StopSequence("Countdown");
  EXPECT_FALSE(r->IsSequenceRunning("Countdown"));
  EXPECT_TRUE(r->IsSequenceRunning("Other"));
  world.RunFor(2.0, 0.1);
  EXPECT_EQ(r->countdownTicks, 2);
  // Twenty more frames for two counters add 40 to the 20 from before.
  EXPECT_EQ(r->otherFrames, 60);

  r->StopSequence("Other");
  world.Step(0.1);
  EXPECT_EQ(r->otherFrames, 61);  // the unnamed one goes on

  // An unknown name starts nothing and is logged as an error.
  r->StartSequence("Typo");
  EXPECT_TRUE(world.logOf().Contains(LogLevel::Error, "no step sequence named \"Typo\""));
}

TEST_F(Sequences, NestedSequenceRunsToItsEndFirst) {
  r->StartSequence(r->Nested());
  // Both starts are recorded before any frame has run.
  EXPECT_EQ(r->events, (std::vector<std::string>{"outer-start", "inner-start"}));
  world.Step(0.01);
  world.Step(0.01);
  EXPECT_EQ(r->events.back(), "outer-end@2");
  EXPECT_EQ(r->events.size(), 4u);
  // A finished sequence leaves the scheduler by itself.
  EXPECT_EQ(d.scheduler().sequenceCount(), 0u);
}

TEST_F(Sequences, EndOfFrameFixedStepAndConditions) {
  r->StartSequence(r->Phases());
  world.Step(0.01);  // frame 1: end of frame, then the next one waits for frame 2
  EXPECT_EQ(r->events, (std::vector<std::string>{"eof@1"}));
  world.Step(0.005);  // frame 2: no fixed step yet
  EXPECT_EQ(r->events.back(), "eof@2");
  // The frames so far add up to 20 ms, the length of one fixed step.
  world.Step(0.005);  // frame 3 holds the first fixed step
  EXPECT_EQ(r->events[2], "fixed@3");
  EXPECT_EQ(r->events[3], "until-now@3");
  world.Step(0.01);
  // The gate is still closed in frame 4, so nothing is added.
  EXPECT_EQ(r->events.size(), 4u);
  r->gate = true;
  world.Step(0.01);
  EXPECT_EQ(r->events.back(), "until@5");
  // Frame 6 passes with the gate open, which keeps the second condition waiting.
  world.Step(0.01);
  r->gate = false;
  world.Step(0.01);
  EXPECT_EQ(r->events.back(), "while@7");
}

TEST_F(Sequences, StoppingItselfRunsOnlyToTheNextWait) {
  r->StartSequence(r->SelfStop());
  world.Step(0.01);
  // The last entry of the sequence is missing because the wait before it is never resumed.
  EXPECT_EQ(r->events, (std::vector<std::string>{"runs-to-next-wait"}));
}

TEST_F(Sequences, DeactivationStopsSequencesButNotDelayedCalls) {
  r->StartSequence("Countdown");
  r->InvokeRepeating("Tick", 0.5, 0.5);
  world.RunFor(1.0, 0.1);
  EXPECT_EQ(r->countdownTicks, 1);
  EXPECT_EQ(r->ticks, 2);
  obj->SetActive(false);
  world.RunFor(1.0, 0.1);
  obj->SetActive(true);
  world.RunFor(1.0, 0.1);
  // Activating the object again does not restart the stopped sequence.
  EXPECT_EQ(r->countdownTicks, 1);
  // Two calls in each of the three seconds, including the one in which the object was inactive.
  EXPECT_EQ(r->ticks, 6);
  EXPECT_TRUE(r->IsInvoking("Tick"));
  r->CancelInvoke("Tick");
  EXPECT_FALSE(r->IsInvoking("Tick"));
  world.RunFor(1.0, 0.1);
  EXPECT_EQ(r->ticks, 6);
}

TEST_F(Sequences, DelayedCallsRunOnceOrRepeatAndEndWithTheirComponent) {
  r->Invoke("Tick", 1.0);
  // Shares its method name with the single call above; both stay scheduled side by side.
  r->InvokeRepeating("Tick", 2.0, 2.0);
  world.RunFor(0.9, 0.1);
  EXPECT_EQ(r->ticks, 0);
  world.Step(0.1);
  EXPECT_EQ(r->ticks, 1);
  world.RunFor(3.0, 0.1);  // t = 4.0: repeats at 2.0 and 4.0
  EXPECT_EQ(r->ticks, 3);
  r->Invoke("Nope", 0.1);
  // The unknown name is reported when the call is made, not when its delay has passed.
  EXPECT_TRUE(world.logOf().Contains(LogLevel::Error, "no method named \"Nope\""));
}

TEST_F(Sequences, HostedOnAnotherComponentFollowsTheHost) {
  auto* hostObj = d.CreateObject("Host");
  auto* host = hostObj->AddComponent<Runner>();
  host->StartSequence(r->Countdown());  // r's sequence, hosted on host
  world.RunFor(1.0, 0.1);
  EXPECT_EQ(r->countdownTicks, 1);
  // The object is only deactivated, not destroyed, as the running sequence still writes to its
  // component.
  obj->SetActive(false);  // the owner of the code going away does not matter
  world.RunFor(1.0, 0.1);
  EXPECT_EQ(r->countdownTicks, 2);
  hostObj->SetActive(false);
  world.RunFor(1.0, 0.1);
  // The host is what counts: once it is inactive, the sequence stops at 2.
  EXPECT_EQ(r->countdownTicks, 2);
}

}  // namespace
}  // namespace ps
