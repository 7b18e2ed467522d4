/*
 * Checks the values that tweens produce at chosen times, and when they complete, loop or end
 * early. Each tween reads and writes a plain member through two small functions, so a test steps
 * the manual clock and then compares the number. The tweens are tied to a target object, which
 * serves both to stop them as a group and to end them when it is destroyed.
 */
#include "engine/game_object.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "engine_test.h"

using namespace engine;

class TweenTest : public EngineTest {
 protected:
  GameObject* target = nullptr;
  float value = 0;
  int completions = 0;
  void SetUp() override {
    EngineTest::SetUp();
    target = GameObject::Create("target");
  }
  // The target only ties the tween to an object's life; the animated number is the fixture's
  // value, so two tweens made here work on the same number.
  TweenPtr Make(float end, double duration) {
    return Tweens::To<float>(
        target, [this] { return value; }, [this](float v) { value = v; }, end, duration);
  }
};

TEST_F(TweenTest, LinearValuesAtChosenTimesAndCompletionFrame) {
  value = 0;
  auto t = Make(10, 1.0);
  t->SetEase(Ease::Linear).OnComplete([this] { ++completions; });
  Frame(0.25);
  EXPECT_FLOAT_EQ(value, 2.5f);
  Frame(0.25);
  EXPECT_FLOAT_EQ(value, 5.0f);
  Frame(0.25);
  EXPECT_EQ(completions, 0);
  Frame(0.25);
  EXPECT_FLOAT_EQ(value, 10.f);
  EXPECT_EQ(completions, 1);
  // The tween ends in the frame that reaches its duration, and a further frame must not report
  // completion again.
  EXPECT_FALSE(t->IsActive());
  Frame(0.25);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, OutQuadIsTheDefaultEase) {
  auto t = Make(1, 1.0);
  Frame(0.5);
  EXPECT_FLOAT_EQ(value, 0.75f);  // 1 - (1 - 0.5)^2
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
  // Whatever a curve does in between, it has to start at 0 and end at 1, or a tween would jump at
  // its ends.
  for (Ease e : {Ease::Linear, Ease::InOutSine, Ease::OutCubic, Ease::OutBack, Ease::OutBounce, Ease::OutElastic}) {
    EXPECT_NEAR(Evaluate(e, 0), 0, 1e-5);
    EXPECT_NEAR(Evaluate(e, 1), 1, 1e-5);
  }
}

TEST_F(TweenTest, DelayCapturesTheStartValueWhenItEnds) {
  value = 0;
  auto t = Make(10, 1.0);
  t->SetEase(Ease::Linear).SetDelay(0.5);
  Frame(0.25);
  value = 4;  // changed during the delay: the tween starts from here
  Frame(0.25);
  EXPECT_FLOAT_EQ(value, 4);
  Frame(0.5);
  // Halfway from 4 to 10 is 7; a start value taken at creation would have given 5.
  EXPECT_FLOAT_EQ(value, 7);
}

TEST_F(TweenTest, YoyoLoopsGoThereAndBack) {
  value = 0;
  auto t = Make(1, 1.0);
  // With an odd number of loops the last one runs forwards, so the tween ends at 1 and not back at
  // 0. Completion is reported once, after the third loop.
  t->SetEase(Ease::Linear).SetLoops(3, LoopType::Yoyo).OnComplete([this] { ++completions; });
  Frame(0.5);
  EXPECT_FLOAT_EQ(value, 0.5f);
  Frame(0.75);  // 1.25: second loop, on the way back
  EXPECT_FLOAT_EQ(value, 0.75f);
  Frame(0.75);  // 2.0: back at the start
  EXPECT_NEAR(value, 0.f, 1e-6);
  EXPECT_EQ(completions, 0);
  Frame(1.0);  // 3.0: third loop ends at the end value
  EXPECT_FLOAT_EQ(value, 1.f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
  value = 0;
  auto a = Make(10, 1.0);
  a->OnComplete([this] { ++completions; });
  Frame(0.25);
  a->Kill();
  float stopped = value;
  Frame(1);
  EXPECT_FLOAT_EQ(value, stopped);
  EXPECT_EQ(completions, 0);

  auto b = Make(20, 1.0);
  b->OnComplete([this] { ++completions; });
  // Kill with true jumps to the end value and reports completion at once, with no frame in
  // between; the plain Kill above does neither.
  b->Kill(true);
  EXPECT_FLOAT_EQ(value, 20);
  EXPECT_EQ(completions, 1);

  Make(30, 1.0);
  Make(40, 1.0);
  // The count is 2 because the two tweens that ended earlier in this test are no longer included.
  EXPECT_EQ(Tweens::Kill(target), 2);
}

TEST_F(TweenTest, DiesWithItsTarget) {
  auto t = Make(10, 1.0);
  t->OnComplete([this] { ++completions; });
  Frame(0.25);
  Destroy(target);
  Frame(0.25);  // destroyed at the end of this frame
  // Read only after the frame that destroys the target, since the tween may still move during that
  // frame.
  float last = value;
  Frame(1);
  EXPECT_FLOAT_EQ(value, last);
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, IntegerCountUp) {
  int coins = 100;
  Tweens::To<int>(
      target, [&] { return coins; }, [&](int v) { coins = v; }, 104, 1.0)
      ->SetEase(Ease::Linear);
  Frame(0.5);
  // Halfway from 100 to 104 is 102.
  EXPECT_EQ(coins, 102);
  Frame(0.5);
  EXPECT_EQ(coins, 104);
}
