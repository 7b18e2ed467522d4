#pragma once
// Shared fixture: a fresh engine on the manual clock for every test.
#include <gtest/gtest.h>

#include "engine/application.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::Get().UseManualClock();
    engine::Application::Get().Reset();
  }
  void TearDown() override { engine::Application::Get().Reset(); }
  static void Frame(double dt = 0.1) { engine::Application::Get().Step(dt); }
};
