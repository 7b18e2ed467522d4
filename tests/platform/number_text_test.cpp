// Numbers read from text: the whole text as from_chars reads it, nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/number_text.h"

namespace {

TEST(NumberText, TakesTheWholeTextAsADecimalNumberOrNothing) {
  for (const auto& [text, want] : std::vector<std::pair<std::string, std::optional<double>>>{
           {"0", 0.0},
           {"1.5", 1.5},
           {"-2e3", -2000.0},
           {"0.25", 0.25},
           {"1734998400.5", 1734998400.5},
           {"", std::nullopt},
           {" 1", std::nullopt},
           {"1 ", std::nullopt},
           {"+1", std::nullopt},
           {"1,5", std::nullopt},
           {"0x10", std::nullopt},
           {"1e", std::nullopt},
           {"abc", std::nullopt},
       }) {
    EXPECT_EQ(platform::ParseDouble(text), want) << "'" << text << "'";
  }
  // A text with a NUL inside is not a number either.
  EXPECT_FALSE(platform::ParseDouble(std::string("1\0002", 3)));
  EXPECT_TRUE(std::isinf(*platform::ParseDouble("inf")));
}

}  // namespace
