#pragma once
// Shared by the rewarded-video, reminder, analytics and reward-variant
// tests: the real main scene on the manual clock, fresh device services
// (ads always filled, empty schedule, analytics off until asked), and
// readers of the analytics and notification files.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/date_time.h"
#include "platform/ad_service.h"
#include "platform/analytics.h"
#include "platform/notification_scheduler.h"
#include "test_gameplay_fixture.h"

namespace game::testing {

class ReportingTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    platform::AdService::Shared().Reset();
    platform::AdService::Shared().Configure(*platform::AdSettings::Parse("always"));
    platform::AnalyticsService::Shared().Reset();
    platform::ProgressionAnalytics::Shared().Reset();
    platform::NotificationScheduler::Shared().Reset();
  }
  void TearDown() override {
    DateTime::SetDeviceClock(std::nullopt);
    platform::NotificationScheduler::Shared().Reset();
    platform::AdService::Shared().Reset();
    GameplayTest::TearDown();
  }

  std::vector<nlohmann::json> Lines(const char* relative) const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dataDir_ / relative);
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  // The first service's events ("kind" "event"), as name and parameters.
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> out;
    for (auto& l : Lines(platform::AnalyticsService::kFilePath))
      if (l["kind"] == "event") out.push_back(l);
    return out;
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> out;
    for (auto& e : Events()) out.push_back(e["name"]);
    return out;
  }
  nlohmann::json Schedule() const {
    std::ifstream in(dataDir_ / platform::NotificationScheduler::kFileName);
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
  }
  static DateTime Local(int y, int mo, int d, int h, int mi) {
    return DateTime(y, mo, d, h, mi, 0, DateTimeKind::Local);
  }
};

}  // namespace game::testing
