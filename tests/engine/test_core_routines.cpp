/*
 * Checks when coroutines resume, how they are stopped and that events call their listeners in
 * order. The routines write a name and the current frame number into a Trace, so the expected
 * lists say not only what ran but in which frame. A routine runs up to its first wait inside
 * StartCoroutine, which is frame 0 in a fresh engine, and goes on only when a test steps a frame.
 * Routines belong to a host component and end when it is switched off or destroyed.
 */
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/time.h"
#include "engine/world.h"
#include "engine_test.h"

using namespace engine;

namespace {
// Has no behaviour of its own; it is only there because a coroutine needs an owner.
class Host : public Behaviour {};

struct Trace {
  std::vector<std::string> steps;
  void Mark(const std::string& s) { steps.push_back(s + "@" + std::to_string(Time::frameCount())); }
};

// The routines keep a reference to the Trace, not a copy, so it must live as long as they may
// still run.
Routine Seconds(Trace& t, double s) {
  t.Mark("begin");
  co_await WaitForSeconds(s);
  t.Mark("after");
}

Routine Frames(Trace& t) {
  t.Mark("a");
  co_await NextFrame();
  t.Mark("b");
  co_await EndOfFrame();
  t.Mark("c");
  co_await NextFrame();
  t.Mark("d");
}

Routine Inner(Trace& t) {
  t.Mark("inner");
  co_await WaitForSeconds(0.2);
  t.Mark("inner-done");
}

Routine Outer(Trace& t) {
  t.Mark("outer");
  co_await Inner(t);
  t.Mark("outer-done");
}

// The flag is taken by reference, so a change the test makes after the start is seen by the
// waiting condition.
Routine Until(Trace& t, bool& flag) {
  co_await WaitUntil([&] { return flag; });
  t.Mark("flag");
}

using Steps = std::vector<std::string>;
}  // namespace

class RoutineTest : public EngineTest {
 protected:
  Host* host = nullptr;
  Trace trace;
  void SetUp() override {
    EngineTest::SetUp();
    host = GameObject::Create("host")->AddComponent<Host>();
  }
};

TEST_F(RoutineTest, WaitForSecondsResumesInTheFrameThatReachesTheTime) {
  host->StartCoroutine(Seconds(trace, 1.0));  // frame 0, time 0
  // Quarters are exact in binary, so three frames give exactly 0.75 and the fourth reaches 1.0.
  for (int i = 0; i < 3; ++i) Frame(0.25);    // time 0.75
  EXPECT_EQ(trace.steps, (Steps{"begin@0"}));
  Frame(0.25);  // time 1.0
  EXPECT_EQ(trace.steps, (Steps{"begin@0", "after@4"}));
  // Tenths do not add up exactly in binary; the wait still ends on time.
  Trace tenths;
  host->StartCoroutine(Seconds(tenths, 1.0));
  for (int i = 0; i < 10; ++i) Frame(0.1);
  EXPECT_EQ(tenths.steps.size(), 2u);
}

TEST_F(RoutineTest, NextFrameAndEndOfFrame) {
  host->StartCoroutine(Frames(trace));
  Frame();
  Frame();
  // EndOfFrame resumes within the frame that is running, so b and c share frame 1, while NextFrame
  // moves on to the next.
  EXPECT_EQ(trace.steps, (Steps{"a@0", "b@1", "c@1", "d@2"}));
}

TEST_F(RoutineTest, NestedRoutineResumesItsCaller) {
  host->StartCoroutine(Outer(trace));
  Frame(0.1);
  Frame(0.1);
  // Two steps of 0.1 end the inner wait in frame 2, and the caller goes on in that same frame:
  // returning from a nested routine costs no extra one.
  EXPECT_EQ(trace.steps, (Steps{"outer@0", "inner@0", "inner-done@2", "outer-done@2"}));
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, ConditionTestedAtOnceThenEachFrame) {
  bool flag = true;
  host->StartCoroutine(Until(trace, flag));
  EXPECT_EQ(trace.steps, (Steps{"flag@0"}));
  Trace later;
  flag = false;
  host->StartCoroutine(Until(later, flag));
  // The flag is still false in frame 1 and is set before frame 2, so the mark carries a 2.
  Frame();
  flag = true;
  Frame();
  EXPECT_EQ(later.steps, (Steps{"flag@2"}));
}

TEST_F(RoutineTest, StopOneStopAllAndDeactivation) {
  Trace a, b;
  Coroutine ca = host->StartCoroutine(Seconds(a, 0.1));
  host->StopCoroutine(ca);
  EXPECT_FALSE(ca.IsRunning());
  host->StartCoroutine(Seconds(b, 0.1));
  host->StopAllCoroutines();
  // One second is far more than the 0.1 waited for, so a routine that survived its stop would have
  // added a second step.
  Frame(1);
  EXPECT_EQ(a.steps.size(), 1u);
  EXPECT_EQ(b.steps.size(), 1u);

  Trace c;
  Coroutine cc = host->StartCoroutine(Seconds(c, 0.1));
  host->gameObject()->SetActive(false);
  EXPECT_FALSE(cc.IsRunning());
  // Activating the object again must not bring back the routine that the deactivation ended.
  host->gameObject()->SetActive(true);
  Frame(1);
  EXPECT_EQ(c.steps.size(), 1u);
  EXPECT_EQ(World::Get().RoutineCount(), 0u);

  // An inactive object cannot start one.
  host->gameObject()->SetActive(false);
  EXPECT_FALSE(host->StartCoroutine(Seconds(c, 0.1)).IsRunning());
}

TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutines) {
  Trace t;
  host->StartCoroutine(Seconds(t, 0.5));
  Destroy(host->gameObject());
  Frame(0.1);
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
  Frame(1);
  EXPECT_EQ(t.steps.size(), 1u);
}

TEST(EventTest, RaisesListenersInOrderAndToleratesUnsubscribeWhileRaising) {
  Event<int> e;
  EXPECT_FALSE(e.HasListeners());
  e.Invoke(1);  // nobody listens: nothing happens
  std::vector<std::string> got;
  // The listener needs its own id, which exists only once Subscribe has returned, so it captures
  // this variable by reference. Removing itself during the call with 7 must not make the second
  // listener miss that call.
  SubscriptionId first = 0;
  first = e.Subscribe([&](int v) {
    got.push_back("first " + std::to_string(v));
    e.Unsubscribe(first);
  });
  e.Subscribe([&](int v) { got.push_back("second " + std::to_string(v)); });
  e.Invoke(7);
  e.Invoke(8);
  EXPECT_EQ(got, (std::vector<std::string>{"first 7", "second 7", "second 8"}));
  e.Clear();
  EXPECT_FALSE(e.HasListeners());
}
