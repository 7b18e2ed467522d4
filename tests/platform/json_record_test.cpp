/*
 * Exercises records whose fields are named in PICTORA_JSON_RECORD as they are written to JSON text
 * and read back. Sample() supplies a filled record, the tests read text over a copy of it, and
 * results are mostly compared through ToJson, so the write-order test supports the others. The two
 * readers differ in what a bad value costs: FromJson refuses the whole text and leaves the record
 * as it was, while FromStoredJson skips that value, keeps the rest and logs the skipped places in
 * one line.
 */
#include "platform/json_record.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/test_support.h"

namespace pictora_test_records {

struct ImageRecord {
  int Index = 0;
  std::string File;
};
PICTORA_JSON_RECORD(ImageRecord, Index, File)

struct LevelRecord {
  std::string Name;
  int Level = 0;
  long long Stamp = 0;
  double Ratio = 0.0;
  float Scale = 0.0f;
  bool Done = false;
  std::vector<int> Numbers;
  std::vector<std::string> Words;
  ImageRecord Cover;
  std::vector<ImageRecord> Images;
};
// The order of the names matters: keys are written in it, and FromStoredJson lists skipped places
// in it, whatever the order in the text.
PICTORA_JSON_RECORD(LevelRecord, Name, Level, Stamp, Ratio, Scale, Done, Numbers, Words, Cover, Images)

LevelRecord Sample() {
  // No field is left at its default, so a reader that reset a field instead of keeping it would
  // show up in the comparison.
  LevelRecord record;
  record.Name = "Ліс";
  record.Level = 101;
  record.Stamp = 1700000000123LL;
  record.Ratio = 0.25;
  record.Scale = 1.5f;
  record.Done = true;
  record.Numbers = {3, 1, 2};
  record.Words = {"b", "a"};
  record.Cover = {7, "cover.jpg"};
  record.Images = {{0, "image_101_0.jpg"}, {1, "image_101_1.jpg"}};
  return record;
}

TEST(JsonRecord, WritesFieldsInDeclaredOrder) {
  EXPECT_EQ(ToJson(Sample()),
            R"({"Name":"Ліс","Level":101,"Stamp":1700000000123,"Ratio":0.25,"Scale":1.5,"Done":true,)"
            R"("Numbers":[3,1,2],"Words":["b","a"],"Cover":{"Index":7,"File":"cover.jpg"},)"
            R"("Images":[{"Index":0,"File":"image_101_0.jpg"},{"Index":1,"File":"image_101_1.jpg"}]})");
}

TEST(JsonRecord, RoundTripAndReadOver) {
  LevelRecord copy;
  ASSERT_TRUE(FromJson(ToJson(Sample()), copy));
  EXPECT_EQ(ToJson(copy), ToJson(Sample()));

  // Missing and null keys keep the old values; unknown keys are ignored.
  LevelRecord record = Sample();
  ASSERT_TRUE(FromJson(R"({"Level": 5, "Cover": {"File": "new.jpg"}, "Name": null, "Extra": [1, 2]})", record));
  EXPECT_EQ(record.Level, 5);
  EXPECT_EQ(record.Name, "Ліс");
  // A nested record is read over field by field: the text gave only File, so the 7 stays.
  EXPECT_EQ(record.Cover.Index, 7);
  EXPECT_EQ(record.Cover.File, "new.jpg");
  EXPECT_EQ(record.Images.size(), 2u);
  EXPECT_TRUE(record.Done);

  // A whole-valued float is an integer; a vector is replaced as a whole.
  ASSERT_TRUE(FromJson(R"({"Level": 12.0, "Numbers": [], "Images": [{"File": "x.jpg"}]})", record));
  EXPECT_EQ(record.Level, 12);
  EXPECT_TRUE(record.Numbers.empty());
  ASSERT_EQ(record.Images.size(), 1u);
  EXPECT_EQ(record.Images[0].Index, 0);
  EXPECT_EQ(record.Images[0].File, "x.jpg");
}

TEST(JsonRecord, MalformedOrMistypedInputLeavesTheRecordUnchanged) {
  const char* inputs[] = {
      "",
      "{",
      "not json",
      "[1, 2]",
      "\"text\"",
      R"({"Level": 1, "Name": "x",})",
      R"({"Level": "5"})",
      R"({"Level": 3.5})",
      R"({"Level": 1e20})",
      R"({"Level": 3000000000})",
      R"({"Scale": 1e39})",  // beyond float: would be infinity, written back as null
      R"({"Scale": -1e39})",
      R"({"Ratio": 1e400})",
      R"({"Done": 1})",
      R"({"Name": 5})",
      R"({"Numbers": {"0": 1}})",
      R"({"Numbers": [1, "2"]})",
      R"({"Cover": 5})",
      R"({"Images": [{"Index": "zero"}]})",
      R"({"Name": "changed", "Level": "late failure"})",
  };
  for (const char* input : inputs) {
    // A fresh copy for each input keeps one partial write from spilling into the next check. The
    // last input is the telling one: its Name is valid and comes before the bad Level, yet must
    // not be taken over.
    LevelRecord record = Sample();
    EXPECT_FALSE(FromJson(input, record)) << input;
    EXPECT_EQ(ToJson(record), ToJson(Sample())) << input;
  }
}

TEST(JsonRecord, StoredRecordReadsAWrongValueAsMissingAndKeepsTheRest) {
  struct Case {
    const char* text;
    std::function<void(LevelRecord&)> expected;  // the change to Sample()
    std::vector<std::string> setAside;
  };
  const Case cases[] = {
      {R"({"Name": "changed", "Level": "late failure"})", [](LevelRecord& r) { r.Name = "changed"; }, {"Level"}},
      {R"({"Level": 3.5, "Stamp": 9})", [](LevelRecord& r) { r.Stamp = 9; }, {"Level"}},
      {R"({"Level": 3000000000, "Done": 1, "Scale": 1e39})", [](LevelRecord&) {}, {"Level", "Scale", "Done"}},
      {R"({"Scale": -1e39, "Words": ["x", 5, "y"]})",
       [](LevelRecord& r) {
         // The wrong element is dropped, not blanked: three entries give two words, while the
         // reported place Words[1] counts positions in the text.
         r.Words = {"x", "y"};
       },
       {"Scale", "Words[1]"}},
      {R"({"Numbers": {"0": 1}, "Cover": 5})", [](LevelRecord&) {}, {"Numbers", "Cover"}},
      {R"({"Cover": {"Index": "seven", "File": "new.jpg"}})",
       [](LevelRecord& r) { r.Cover.File = "new.jpg"; },
       {"Cover.Index"}},
      {R"({"Images": [{"Index": "zero", "File": "a.jpg"}, 5, {"Index": 2}]})",
       [](LevelRecord& r) {
         // Entry 0 is an object, so only its Index falls back to 0; entry 1 is no object and is
         // dropped whole; entry 2 lacks File, which stays empty without being reported.
         r.Images = {{0, "a.jpg"}, {2, ""}};
       },
       {"Images[0].Index", "Images[1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::testing::LogCapture log;
    LevelRecord record = Sample();
    ASSERT_TRUE(platform::FromStoredJson(c.text, record, "Levels"));
    LevelRecord expected = Sample();
    c.expected(expected);
    EXPECT_EQ(ToJson(record), ToJson(expected));
    std::string places;
    for (const auto& place : c.setAside) places += (places.empty() ? "" : ", ") + place;
    ASSERT_EQ(log.Lines().size(), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Levels: values of a wrong type or out of range were read as missing: " + places))
        << log.All();
  }
}

TEST(JsonRecord, StoredTextThatIsNoObjectLeavesTheRecordUnchanged) {
  // Some of these, such as 42 and null, are valid JSON; only an object at the top counts as a
  // record.
  for (const char* text : {"", "{", "not json", "[1, 2]", "42", "\"text\"", "null", "{\"Level\": 1,}"}) {
    SCOPED_TRACE(text);
    LevelRecord record = Sample();
    EXPECT_FALSE(platform::FromStoredJson(text, record, "Levels"));
    EXPECT_EQ(ToJson(record), ToJson(Sample()));
  }
}

TEST(JsonRecord, InvalidUtf8IsWrittenWithoutFailing) {
  // Neither byte can occur in UTF-8. Each is written as U+FFFD, three bytes long, so the 5 bytes
  // of File come back as 9.
  ImageRecord record{1, std::string("bad\xff\xfe")};
  std::string text = ToJson(record);
  ImageRecord back;
  ASSERT_TRUE(FromJson(text, back));
  EXPECT_EQ(back.File, "bad\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace pictora_test_records
