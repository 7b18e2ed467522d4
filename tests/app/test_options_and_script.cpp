/*
 * Checks the two text parsers that drive the app from outside: the command line and the test
 * script. Both take an error string to fill and report failure through their result, so the tests
 * look at the result first and print the message when it is not the expected one. Good input is
 * given in one large call and its fields are compared one by one. Bad input comes as a table with
 * one fault per entry, run in a loop.
 */
#include <gtest/gtest.h>

#include "game/app/options.h"
#include "game/app/script.h"

using app::Options;
using app::ParseOptions;
using app::ParseScript;
using app::ScriptCommand;

// All flags go through one call, so this also shows that a flag with a value consumes exactly one
// argument and that switches such as --headless consume none.
TEST(OptionsTest, ParsesEveryFlag) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--headless",
                            "--frames",
                            "12",
                            "--fixed-dt",
                            "0.25",
                            "--screenshot",
                            "a.png",
                            "--script",
                            "s.txt",
                            "--data-dir",
                            "d",
                            "--backend-url",
                            "http://127.0.0.1:9000/",
                            "--window-size",
                            "720x1280",
                            "--notification-intent",
                            "level",
                            "--offline",
                            "--mute",
                            "--ads",
                            "0.25",
                            "--device-time",
                            "2026-12-23T16:59",
                            "--deliver-reminders",
                            "--deliver-wait",
                            "30"},
                           o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 12);
  // 0.25 is exact in binary, so plain equality works here.
  EXPECT_EQ(o.fixedDt, 0.25);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.dataDir, "d");
  // The slash at the end of the given address is dropped.
  EXPECT_EQ(o.backendUrl, "http://127.0.0.1:9000");
  EXPECT_EQ(o.windowWidth, 720);
  EXPECT_EQ(o.windowHeight, 1280);
  EXPECT_EQ(o.notificationIntent, "level");
  EXPECT_TRUE(o.offline);
  EXPECT_TRUE(o.mute);
  // The value is kept as text, although a number outside the accepted range is refused, as "2" is
  // in the next test.
  EXPECT_EQ(o.ads, "0.25");
  // The argument stops at the minutes; the parser fills in ":00" for the seconds.
  EXPECT_EQ(o.deviceTime, "2026-12-23T16:59:00");
  EXPECT_TRUE(o.deliverReminders);
  EXPECT_DOUBLE_EQ(o.deliverWait, 30);
}

// The entries cover a missing value, a wrong form, an unknown flag and values that are well formed
// but out of range, such as "1x1" or the hour 25. "nan" needs its own entry because NaN compares
// false with everything, so a plain "<= 0" check would let it through.
TEST(OptionsTest, RefusesBadValuesWithAMessage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"},
      {"--frames", "-1"},
      {"--frames", "ten"},
      {"--fixed-dt", "0"},
      {"--fixed-dt", "nan"},
      {"--window-size", "100"},
      {"--window-size", "1x1"},
      {"--backend-url", "ftp://x"},
      {"--bogus"},
      {"--ads", "sometimes"},
      {"--ads", "2"},
      {"--device-time", "23.12.2026"},
      {"--device-time", "2026-12-23T25:00"},
      {"--deliver-wait", "-1"},
  };
  for (const auto& args : bad) {
    // Both are fresh for each entry, so a message left by an earlier one cannot satisfy the check.
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
  EXPECT_NE(app::HelpText().find("--script"), std::string::npos);
}

TEST(ScriptTest, ParsesEveryCommand) {
  std::string error;
  auto script = ParseScript(
      "# a comment\n"
      "wait 1.5\n"
      "frames 3\n"
      "tap Canvas/Lobby/PlayButton\n"
      "key back\n"
      "type Hello world\n"
      "screenshot out.png\n"
      "expect-active Canvas/Lobby\n"
      "expect-inactive Canvas/Settings\n"
      "expect-text Canvas/Lobby/Title Pictora Quest\n"
      "\n"
      "quit\n"
      "kill\n",
      error);
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->size(), 11u);
  using K = ScriptCommand::Kind;
  EXPECT_EQ((*script)[0].kind, K::Wait);
  EXPECT_DOUBLE_EQ((*script)[0].seconds, 1.5);
  EXPECT_EQ((*script)[1].frames, 3);
  EXPECT_EQ((*script)[2].path, "Canvas/Lobby/PlayButton");
  EXPECT_EQ((*script)[3].kind, K::Key);
  EXPECT_EQ((*script)[3].key, engine::Key::Back);
  // The rest of the line is the text, spaces included.
  EXPECT_EQ((*script)[4].text, "Hello world");
  EXPECT_EQ((*script)[5].path, "out.png");
  // The first word is the path and all that follows is the expected text, which may contain
  // spaces.
  EXPECT_EQ((*script)[8].path, "Canvas/Lobby/Title");
  EXPECT_EQ((*script)[8].text, "Pictora Quest");
  EXPECT_EQ((*script)[8].line, 10);
  EXPECT_EQ((*script)[9].kind, K::Quit);
  EXPECT_EQ((*script)[10].kind, K::Kill);
}

// The last word of a wait-until line is its limit, stored in the same seconds field that wait
// uses.
TEST(ScriptTest, ParsesWaitUntilWithItsLimitInRealSeconds) {
  std::string error;
  auto script = ParseScript(
      "wait-until active Canvas/Lobby 10\n"
      "wait-until inactive Canvas/Splash 2.5\n"
      "wait-until text Canvas/Lobby/Coins 104 coins 8\n"
      "wait-until pref IsSynchronized 1 20\n"
      "wait-until network-idle 5\n"
      "wait-real 1.5\n"
      "tap-text Canvas/PanelGamePlay/Letters A\n"
      "wait-until interactable Canvas/Lobby/Buttons/FreeCoinsButton 30\n"
      "wait-until not-interactable Canvas/Lobby/Buttons/FreeCoinsButton 1\n"
      "focus lost\n"
      "focus gained\n",
      error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->size(), 11u);
  using C = ScriptCommand::Condition;
  EXPECT_EQ((*script)[0].kind, ScriptCommand::Kind::WaitUntil);
  EXPECT_EQ((*script)[0].condition, C::Active);
  EXPECT_DOUBLE_EQ((*script)[0].seconds, 10);
  EXPECT_EQ((*script)[1].condition, C::Inactive);
  EXPECT_DOUBLE_EQ((*script)[1].seconds, 2.5);
  EXPECT_EQ((*script)[2].condition, C::Text);
  EXPECT_EQ((*script)[2].path, "Canvas/Lobby/Coins");
  // In "Canvas/Lobby/Coins 104 coins 8" the first word is the path and the last is the limit, so
  // the text is what lies between, even though it starts with a number.
  EXPECT_EQ((*script)[2].text, "104 coins");
  EXPECT_EQ((*script)[3].condition, C::Pref);
  // A pref condition has no scene object; the path field carries the preference's key and text its
  // expected value.
  EXPECT_EQ((*script)[3].path, "IsSynchronized");
  EXPECT_EQ((*script)[3].text, "1");
  // This condition takes no target, only the limit.
  EXPECT_EQ((*script)[4].condition, C::NetworkIdle);
  EXPECT_DOUBLE_EQ((*script)[4].seconds, 5);
  EXPECT_EQ((*script)[5].kind, ScriptCommand::Kind::WaitReal);
  EXPECT_EQ((*script)[6].kind, ScriptCommand::Kind::TapText);
  EXPECT_EQ((*script)[6].path, "Canvas/PanelGamePlay/Letters");
  EXPECT_EQ((*script)[6].text, "A");
  EXPECT_EQ((*script)[7].condition, C::Interactable);
  EXPECT_EQ((*script)[7].path, "Canvas/Lobby/Buttons/FreeCoinsButton");
  EXPECT_EQ((*script)[8].condition, C::NotInteractable);
  EXPECT_EQ((*script)[9].kind, ScriptCommand::Kind::Focus);
  EXPECT_FALSE((*script)[9].focus);
  EXPECT_TRUE((*script)[10].focus);
}

// A known name becomes a key, while a single letter becomes a Type command with that letter as its
// text. The letter may be several bytes long: C4 B1 is one code point. "f11" and "alt+enter" lead
// to the same key.
TEST(ScriptTest, KeysAreNamedKeysOrOneTypedLetter) {
  std::string error;
  auto script =
      ParseScript("key backspace\nkey enter\nkey f11\nkey \xC4\xB1\nkey Q\nkey ctrl+h\nkey alt+enter\n", error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->size(), 7u);
  EXPECT_EQ((*script)[0].key, engine::Key::Backspace);
  EXPECT_EQ((*script)[1].key, engine::Key::Enter);
  EXPECT_EQ((*script)[2].key, engine::Key::Fullscreen);
  EXPECT_EQ((*script)[3].kind, ScriptCommand::Kind::Type);
  EXPECT_EQ((*script)[3].text, "\xC4\xB1");  // dotless i, typed as text
  EXPECT_EQ((*script)[4].text, "Q");
  EXPECT_EQ((*script)[5].key, engine::Key::CtrlH);
  EXPECT_EQ((*script)[6].key, engine::Key::Fullscreen);
  script = ParseScript("window-size 800x600\n", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ((*script)[0].width, 800);
  EXPECT_EQ((*script)[0].height, 600);
}

TEST(ScriptTest, BadLinesNameTheirLine) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"wait\n", "line 1"},
      {"wait soon\n", "line 1"},
      {"frames -2\n", "line 1"},
      {"\ntap\n", "line 2"},
      {"tap a b\n", "line 1"},
      {"key home\n", "line 1"},
      {"key ab\n", "line 1"},
      {"window-size 800\n", "line 1"},
      {"window-size 10x600\n", "line 1"},
      {"key\n", "line 1"},
      {"screenshot\n", "line 1"},
      {"jump 3\n", "line 1"},
      {"expect-text\n", "line 1"},
      {"wait-until active Canvas\n", "line 1"},
      {"wait-until active a b 3\n", "line 1"},
      {"wait-until soon Canvas 3\n", "line 1"},
      {"wait-until text Canvas -1\n", "line 1"},
      {"wait-until interactable a b 3\n", "line 1"},
      {"focus away\n", "line 1"},
      {"focus\n", "line 1"},
  };
  for (const auto& [text, where] : bad) {
    std::string error;
    EXPECT_FALSE(ParseScript(text, error)) << text;
    // rfind from position 0 can match only at the start, so the message has to begin with the line
    // and not merely mention it.
    EXPECT_EQ(error.rfind(where, 0), 0u) << text << " -> " << error;
  }
}
