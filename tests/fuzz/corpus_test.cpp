// Runs the JSON readers' fuzz target over every kept input (the seeds and
// whatever a fuzz run found), so each stays read without a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(JsonReadersFuzzCorpus, EveryKeptInputIsRead) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PICTORA_FUZZ_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++inputs;
  }
  EXPECT_GE(inputs, 4u) << "one input for each reader at least";
}

// 100,000 nested arrays where each reader looks for a value: read, copied or
// freed recursively they would overflow the stack.
TEST(JsonReadersFuzzCorpus, DeepNestingIsReadWithoutRecursion) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string inputs[] = {
      "0{\"channels\":" + deep + ",\"scheduled\":[{\"id\":" + deep + "}]}",
      "1{\"x\":" + deep + ",\"width\":600,\"height\":1000}",
      "2{\"refreshToken\":" + deep + "}",
      "3{\"Lists\":" + deep + ",\"LocalAchieveInfoList\":" + deep + "}",
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.substr(0, 24));
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
  }
}
