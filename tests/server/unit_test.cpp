// Pieces without HTTP: the rules of each feature, UTF-8 and form decoding,
// tokens, CSV, the daily schedule, storage migrations, the secret, the
// options and the configuration file.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "server/api.h"
#include "server/api_common.h"
#include "server/console_views.h"
#include "server/content.h"
#include "server/core_achievements.h"
#include "server/core_analytics.h"
#include "server/core_chest.h"
#include "server/core_levels.h"
#include "server/core_player.h"
#include "server/core_rankings.h"
#include "server/crypto.h"
#include "server/csv.h"
#include "server/game_config.h"
#include "server/http_message.h"
#include "server/multipart.h"
#include "server/options.h"
#include "server/postgres_storage.h"
#include "server/rate_limit.h"
#include "server/service.h"
#include "server/sqlite_storage.h"
#include "server/utf8.h"
#include "tests/server/fixture.h"

namespace server_test {
namespace {

constexpr int64_t kDay = 20000;  // a UTC day number
constexpr int64_t kNoon = kDay * 86400 + 43200;

TEST(JsonNesting, CountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string text;
    int max;
    bool within;
  } cases[] = {
      {R"({"a":[1,{"b":2}]})", 3, true},
      {R"({"a":[1,{"b":2}]})", 2, false},
      {R"({"a":"[[[[[[[[[["})", 1, true},      // brackets in a string
      {R"({"a":"\"[[[[","b":[]})", 2, true},   // an escaped quote keeps the string open
      {R"({"a":"\\",[[[[[]]]]]})", 3, false},  // an escaped backslash closes it
      {std::string(100000, '[') + std::string(100000, ']'), 32, false},
      {"not json at all", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(server::JsonNestingWithin(c.text, c.max), c.within);
  }
}

TEST(RankingAnswer, IsTheTextTheJsonLibraryWouldWrite) {
  auto expected = [](const server::RankingView& view, int64_t page, int64_t size) {
    ojson players = ojson::array();
    for (const auto& r : view.page) {
      ojson p;
      p["name"] = r.name;
      p["rating"] = r.rating;
      p["position"] = r.position;
      players.push_back(p);
    }
    const auto me = server::StandingOf(view);
    ojson j;
    j["Players"] = players;
    j["page"] = page;
    j["pageCount"] = server::PageCount(view.total, size);
    j["pageSize"] = size;
    j["rating"] = me.rating;
    j["totalCount"] = view.total;
    j["position"] = me.position;
    return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
  };
  server::RankingView empty;
  server::RankingView full;
  full.total = 120;
  full.page = {{"plain", 50, 51},
               {"quote \" back \\ slash", 49, 52},
               {std::string("ctl \x01\x1f\b\f\n\r\t\x7f", 13), 48, 53},
               {"Größe 名前 🙂", 47, 54},
               {"bad \xff\xc3 bytes", 46, 55},
               {"", 45, 56}};
  full.own = server::RankRow{"me", 47, 54};
  full.own_rating = 47;
  server::RankingView outside = full;
  outside.own.reset();
  for (const auto* view : {&empty, &full, &outside}) {
    EXPECT_EQ(server::RankingJson(*view, 1, 50), expected(*view, 1, 50));
  }
}

TEST(ChestRule, TheDaySequenceFollowsTheLastClaim) {
  const auto config = server::GameConfig::Defaults();
  struct Case {
    const char* rule;
    server::ChestState state;
    int requested;
    server::ChestRefusal refusal;
  };
  using R = server::ChestRefusal;
  const Case cases[] = {
      {"a first claim takes day 1", {0, 0}, 1, R::kNone},
      {"a first claim of day 2 is the wrong day", {0, 0}, 2, R::kWrongDay},
      {"the day after day 3 takes day 4", {kNoon - 86400, 3}, 4, R::kNone},
      {"the day after day 3 refuses day 1", {kNoon - 86400, 3}, 1, R::kWrongDay},
      {"a second claim on one day is refused", {kNoon - 3600, 3}, 4, R::kClaimedToday},
      {"a claim just after midnight counts as the next day", {kDay * 86400 - 1, 2}, 3, R::kNone},
      {"a gap of two days starts again at 1", {kNoon - 2 * 86400, 5}, 1, R::kNone},
      {"a gap of two days refuses the next day", {kNoon - 2 * 86400, 5}, 6, R::kWrongDay},
      {"after day 7 comes day 1", {kNoon - 86400, 7}, 1, R::kNone},
      {"after day 7 there is no day 8", {kNoon - 86400, 7}, 7, R::kWrongDay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto claim = server::DecideChestClaim(c.state, kDay, c.requested, config);
    EXPECT_EQ(claim.refusal, c.refusal);
    EXPECT_EQ(claim.decision.ok, c.refusal == R::kNone);
    if (claim.decision.ok) {
      const auto& reward = config.chest[static_cast<size_t>(c.requested - 1)];
      EXPECT_EQ(claim.decision.day_number, c.requested);
      EXPECT_EQ(claim.decision.benefit_type, server::BenefitName(reward.type));
      EXPECT_EQ(claim.decision.benefit_amount, reward.amount);
    }
  }
}

TEST(AchievementRule, StagesAreClaimedOnceInOrderWhenReached) {
  server::AchievementDef def;
  def.targets = {5, 10, 20};
  struct Case {
    const char* rule;
    int64_t value;
    int claimed;
    int stage;
    server::StageRefusal refusal;
  };
  using R = server::StageRefusal;
  const Case cases[] = {
      {"stage 1 once reached", 5, 0, 1, R::kNone},
      {"stage 1 not yet reached", 4, 0, 1, R::kNotReached},
      {"stage 1 claimed before", 50, 1, 1, R::kAlreadyClaimed},
      {"stage 3 before stage 2", 50, 1, 3, R::kOutOfOrder},
      {"stage 3 last", 20, 2, 3, R::kNone},
      {"stage 2 reached but 1 unclaimed", 10, 0, 2, R::kOutOfOrder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(server::DecideStageClaim({def.id, c.value, c.claimed}, c.stage, def), c.refusal);
  }
}

TEST(LevelRule, TheLayoutHoldsTheWordsLettersAndDistinctDecoysOutsideIt) {
  const std::string alphabet = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяааооо";  // repeats weigh letters
  for (const std::string word : {"лампа", "молоко"}) {
    SCOPED_TRACE(word);
    const auto layout = server::PreviewLayout(word, alphabet, 7);
    const auto letters = server::Letters(word);
    EXPECT_EQ(layout.slots, letters.size());
    ASSERT_EQ(layout.pool.size(), server::kPoolLetters);
    auto pool = layout.pool;
    for (const auto& l : letters) {
      const auto at = std::find(pool.begin(), pool.end(), l);
      if (at != pool.end()) pool.erase(at);
    }
    EXPECT_EQ(pool.size(), server::kPoolLetters - letters.size()) << "every letter of the word, repeats too";
    std::set<std::string> decoys;
    for (const auto& d : pool) {
      EXPECT_EQ(std::find(letters.begin(), letters.end(), d), letters.end()) << d;
      EXPECT_TRUE(decoys.insert(d).second) << d << " twice";
    }
  }
  EXPECT_EQ(server::PreviewLayout("лампа", alphabet, 7).pool, server::PreviewLayout("лампа", alphabet, 7).pool);
  // Enough decoys is part of the word's rules: a short alphabet refuses a short word.
  EXPECT_EQ(server::RefuseLevelWord("abc", "abcdefghij"), "it leaves 7 other letters for the pool, which needs 9");
  EXPECT_EQ(server::RefuseLevelWord("abc", "abcdefghijkl"), std::nullopt);
  EXPECT_EQ(server::RefuseLevelWord("ab\xC3", "abcdefghijkl"), "it is not valid UTF-8");
}

TEST(LevelRule, APublishDatesTheTableAfterWhatWasServed) {
  EXPECT_EQ(server::PublishTime(1000, 500), 1000);
  EXPECT_EQ(server::PublishTime(1000, 1000), 1001) << "a second publish in the same second";
  EXPECT_EQ(server::PublishTime(1000, 5000), 5001) << "a table dated after the clock";
}

TEST(MultipartForm, WellFormedPartsBecomeFieldsAndAnythingElseNothing) {
  const std::string type = "multipart/form-data; boundary=\"XyZ\"";
  const std::string good =
      "--XyZ\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\nabc\r\n"
      "--XyZ\r\ncontent-disposition: form-data; name=\"picture_0\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--X\r\n--XyZ--\r\n";
  server::Fields fields;
  ASSERT_TRUE(server::ParseMultipartForm(type, good, fields));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"csrf", "abc"}));
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"picture_0", "\x89PNG\r\n--X"}));
  std::string many;
  for (size_t i = 0; i <= server::kMaxFormParts; ++i)
    many += "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n";
  const struct {
    const char* what;
    std::string content_type, body;
  } bad[] = {
      {"no boundary", "multipart/form-data", good},
      {"another boundary", "multipart/form-data; boundary=other", good},
      {"no closing delimiter", type, good.substr(0, good.find("--XyZ--"))},
      {"a part without a name", type, "--XyZ\r\nContent-Disposition: form-data\r\n\r\nabc\r\n--XyZ--"},
      {"a part without its head's end", type, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nabc--XyZ--"},
      {"too many parts", type, many + "--XyZ--"},
  };
  for (const auto& c : bad) {
    server::Fields out;
    EXPECT_FALSE(server::ParseMultipartForm(c.content_type, c.body, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(PlayerRule, DisplayNamesAreWellFormedAndShort) {
  struct Case {
    std::string name;
    server::NameProblem problem;
  };
  using P = server::NameProblem;
  std::string cyrillic24;
  for (int i = 0; i < 24; ++i) cyrillic24 += "ж";
  const Case cases[] = {
      {"Blue Fox", P::kNone},
      {"  Blue Fox  ", P::kNone},
      {std::string(24, 'z'), P::kNone},
      {cyrillic24, P::kNone},  // characters, not bytes
      {"\xF0\x9F\xA6\x8A", P::kNone},
      {"", P::kLength},
      {"   ", P::kLength},
      {std::string(25, 'z'), P::kLength},
      {"a\tb", P::kControlCharacter},
      {"a\x7F", P::kControlCharacter},
      {"\xff\xfe", P::kNotUtf8},
      {"a\xED\xA0\x80"
       "b",
       P::kNotUtf8},                      // a UTF-16 surrogate
      {"\xC0\x80", P::kNotUtf8},          // an overlong NUL
      {"\xE0\x80\xAF", P::kNotUtf8},      // an overlong slash
      {"\xF4\x90\x80\x80", P::kNotUtf8},  // above U+10FFFF
      {"abc\xE2\x82", P::kNotUtf8},       // cut off
      {"\x80", P::kNotUtf8},              // a lone continuation byte
      // Characters that draw as boxes, break the row or reorder the text.
      {"Ann\xC2\x85", P::kControlCharacter},  // U+0085, a C1 control
      {"Ann\xE2\x80\xA8"
       "Bo",
       P::kControlCharacter},                      // U+2028 line separator
      {"Ann\xE2\x80\xA9", P::kControlCharacter},   // U+2029 paragraph separator
      {"\xE2\x80\xAEkcaJ", P::kControlCharacter},  // U+202E right-to-left override
      {"\xE2\x80\xAA"
       "Ann",
       P::kControlCharacter},                                          // U+202A left-to-right embedding
      {"Ann\xE2\x81\xA7", P::kControlCharacter},                       // U+2067 right-to-left isolate
      {"\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D", P::kControlCharacter},  // zero-width space, non-joiner, joiner
      {"Ann\xEF\xBB\xBF", P::kControlCharacter},                       // U+FEFF zero-width no-break space
      {"\xC2\xAD", P::kControlCharacter},                              // U+00AD soft hyphen
      {"\xE3\x85\xA4\xE3\x85\xA4", P::kInvisible},                     // Hangul fillers only
      {"\xC2\xA0\xE2\x80\x83", P::kInvisible},                         // no-break and em space only
      {"Ann\xC2\xA0"
       "Bo",
       P::kNone},                              // a no-break space between letters
      {"\xD7\xA9\xD7\xA8\xD7\x94", P::kNone},  // Hebrew: right to left by itself
      {"Jos\xC3\xA9", P::kNone},
      // Joiners between visible characters are part of the writing.
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", P::kNone},          // woman + ZWJ + laptop
      {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xB1\xD9\x88\xD9\x85", P::kNone},  // Persian with a non-joiner
      {"Ann\xE2\x80\x8D", P::kControlCharacter},                           // a joiner at the end
      {"\xE2\x80\x8C"
       "Ann",
       P::kControlCharacter},  // a non-joiner at the start
      {"a\xE2\x80\x8D\xE2\x80\x8D"
       "b",
       P::kControlCharacter},  // two joiners in a row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(server::CheckDisplayName(c.name), c.problem);
  }
  EXPECT_TRUE(server::IsValidUtf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF itself
  EXPECT_TRUE(server::IsValidUtf8("\xED\x9F\xBF"));      // U+D7FF, just below the surrogates
}

TEST(RankingRule, OwnStandingAndPageCount) {
  server::RankingView view;
  EXPECT_EQ(server::StandingOf(view).rating, 0);  // not rated
  EXPECT_EQ(server::StandingOf(view).position, 0);
  view.own_rating = 30;  // rated, not in this list
  EXPECT_EQ(server::StandingOf(view).rating, 30);
  EXPECT_EQ(server::StandingOf(view).position, 0);
  view.own = server::RankRow{"Ann", 30, 4};
  EXPECT_EQ(server::StandingOf(view).rating, 30);
  EXPECT_EQ(server::StandingOf(view).position, 4);
  EXPECT_EQ(server::PageCount(0, 50), 0);
  EXPECT_EQ(server::PageCount(50, 50), 1);
  EXPECT_EQ(server::PageCount(51, 50), 2);
}

TEST(RankingRule, ARatingRisesAtMostAPersonsPaceSinceItWasLastRaised) {
  struct Case {
    int64_t from;
    double since;
    int64_t to;
    double now;
    bool plausible;
    const char* rule;
  };
  const Case cases[] = {
      {0, 1000, 30, 1000, true, "30 levels at once within the first minute"},
      {0, 1000, 31, 1030, false, "31 within a minute"},
      {10, 1000, 70, 1120, true, "60 in two minutes"},
      {10, 1000, 71, 1120, false, "61 in two minutes"},
      {40, 1000, 41, 1000.5, true, "the next level half a second later"},
      {0, 1000, 3000, 1000 + 100 * 60, true, "a first sync after 100 minutes offline"},
      {0, 1000, 2147483647, 1000 + 86400 * 365, false, "the largest level after a year"},
      {100, 5000, 100, 1000, true, "no rise, with a clock that went back"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server::PlausibleRise(c.from, c.since, c.to, c.now, 30), c.plausible) << c.rule;
  }
  EXPECT_TRUE(server::PlausibleRise(0, 1000, 2000000, 1000, 0)) << "0: no check";
}

TEST(RankingRule, AShownPlayerGetsTheKeptRatingBackAndTheRecordRaisesItAsAnUploadWould) {
  struct Case {
    std::optional<int64_t> kept;
    std::optional<int64_t> level;
    double now;
    std::optional<int64_t> rating;
    double rating_at;
    std::optional<int64_t> held;
    const char* rule;
  };
  // Kept ratings were reached at 1000.
  const Case cases[] = {
      {50, std::nullopt, 5000, 50, 1000, std::nullopt, "no record: the kept rating, with its time"},
      {50, 40, 5000, 50, 1000, std::nullopt, "a record below it moves nothing"},
      {50, 50, 5000, 50, 1000, std::nullopt, "nor one at it"},
      {50, 70, 5000, 70, 5000, std::nullopt, "a plausible rise meanwhile: reached now"},
      {50, 900, 1030, 50, 1000, 900, "too fast: held, as an upload is"},
      {std::nullopt, -1, 1030, 0, 1030, std::nullopt, "not rated before: the tutorial rates 0"},
      {std::nullopt, std::nullopt, 1030, std::nullopt, 1000, std::nullopt, "no rating, no record"},
  };
  for (const Case& c : cases) {
    const auto shown = server::RatingShownAgain(c.kept, 1000, c.level, c.now, 30);
    EXPECT_EQ(shown.rating, c.rating) << c.rule;
    if (shown.rating) {
      EXPECT_EQ(shown.rating_at, c.rating_at) << c.rule;
    }
    EXPECT_EQ(shown.held, c.held) << c.rule;
  }
}

TEST(RateLimit, BucketsHoldAMinutesWorthAndRefillEvenly) {
  server::RateLimiter limiter(6);  // one every 10 s
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(limiter.Take("a", 100.0)) << i;
  EXPECT_EQ(limiter.Take("a", 100.0), 10);
  EXPECT_EQ(limiter.Wait("a", 104.0), 6);
  EXPECT_FALSE(limiter.Take("b", 100.0)) << "keys are apart";
  EXPECT_FALSE(limiter.Wait("a", 110.0));
  EXPECT_FALSE(limiter.Take("a", 110.0));
  EXPECT_TRUE(limiter.Take("a", 110.0));
  EXPECT_FALSE(limiter.Wait("never seen", 0.0));
  // A long pause refills to a minute's worth, no more.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(limiter.Take("a", 10000.0)) << i;
  EXPECT_TRUE(limiter.Take("a", 10000.0));

  server::RateLimiter off(0);
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(off.Take("a", 1.0));

  // Many keys (addresses, guessed credentials) stay within the bound.
  server::RateLimiter bounded(60, 160);
  for (int i = 0; i < 100000; ++i) bounded.Take("k" + std::to_string(i), i * 0.01);
  EXPECT_LE(bounded.Keys(), 160u);
}

TEST(Forms, FieldsArePercentDecoded) {
  server::Fields f;
  ASSERT_TRUE(server::ParseForm("a=1&name=Blue+Fox&x=%C3%A9%26&&flag&empty=", f));
  EXPECT_EQ(f, (server::Fields{{"a", "1"}, {"name", "Blue Fox"}, {"x", "\xC3\xA9&"}, {"flag", ""}, {"empty", ""}}));
  for (const char* broken : {"a=%", "a=%4", "a=%zz", "%g1=2"}) {
    server::Fields g;
    EXPECT_FALSE(server::ParseForm(broken, g)) << broken;
    EXPECT_TRUE(g.empty());
  }
}

TEST(Tokens, SignedTokensVerifyUntilTheyExpire) {
  server::TokenSigner s("0123456789abcdef0123456789abcdef");
  const std::string t = s.Sign({"access", "42", 1000, 1900});
  auto c = s.Verify(t, "access", 1899);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->subject, "42");
  EXPECT_FALSE(s.Verify(t, "access", 1900));
  EXPECT_FALSE(s.Verify(t, "id", 1500));
  EXPECT_FALSE(server::TokenSigner("another secret of some length").Verify(t, "access", 1500));
  std::string tampered = t;
  tampered[3] = tampered[3] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(s.Verify(tampered, "access", 1500));
  EXPECT_FALSE(s.Verify("", "access", 1500));
  EXPECT_FALSE(s.Verify(t + ".x", "access", 1500));
  // The signature's last character carries two unused bits (32 bytes in 43
  // characters): flipping them leaves the bytes alone but must not verify.
  for (int bit : {1, 2, 3}) {
    std::string flipped = t;
    const size_t last = flipped.size() - 1;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    flipped[last] = alphabet[alphabet.find(flipped[last]) ^ static_cast<size_t>(bit)];
    EXPECT_FALSE(s.Verify(flipped, "access", 1500)) << bit;
  }
}

TEST(Tokens, TheMacIsHmacSha256) {
  // RFC 4231 test case 2: key "Jefe", data "what do ya want for nothing?".
  const std::string key = "Jefe";
  const std::string data = "what do ya want for nothing?";
  unsigned char md[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), md, &len);
  EXPECT_EQ(server::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A token's signature part is the HMAC of its first part with the secret.
  server::TokenSigner s(key);
  const std::string t = s.Sign({"id", "u", 1, 2});
  const std::string first = t.substr(0, t.find('.'));
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(first.data()),
       first.size(), md, &len);
  EXPECT_EQ(t.substr(t.find('.') + 1), server::Base64urlEncode(std::string(reinterpret_cast<char*>(md), len)));
  const std::string long_key(100, 'k');  // keys longer than a block are hashed first
  server::TokenSigner l(long_key);
  const std::string t2 = l.Sign({"id", "u", 1, 2});
  const std::string f2 = t2.substr(0, t2.find('.'));
  HMAC(EVP_sha256(), long_key.data(), 100, reinterpret_cast<const unsigned char*>(f2.data()), f2.size(), md, &len);
  EXPECT_EQ(t2.substr(t2.find('.') + 1), server::Base64urlEncode(std::string(reinterpret_cast<char*>(md), len)));
}

TEST(Tokens, Base64UrlRoundTrips) {
  for (std::string v : {"", "a", "ab", "abc", "abcd", "\xff\x00\x10 binary"}) {
    EXPECT_EQ(server::Base64urlDecode(server::Base64urlEncode(v)), v);
  }
  EXPECT_FALSE(server::Base64urlDecode("a+b/"));
  // One text per byte string: the unused low bits of the last character are zero.
  struct Case {
    const char* text;
    bool canonical;
  };
  const Case cases[] = {
      {"YQ", true},   {"YR", false},  {"YT", false},  {"Yh", false},  // "a": 4 unused bits
      {"YWI", true},  {"YWJ", false}, {"YWL", false},                 // "ab": 2 unused bits
      {"YWJj", true},                                                 // "abc": none
      {"Y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(server::Base64urlDecode(c.text).has_value(), c.canonical) << c.text;
  EXPECT_EQ(server::RandomHex(16).size(), 32u);
  EXPECT_NE(server::RandomHex(16), server::RandomHex(16));
}

TEST(Csv, ParsesQuotesCommasAndCrlf) {
  const auto rows = server::ParseCsv("a,\"b, c\",\"say \"\"hi\"\"\"\r\n\n1,,3\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (server::CsvRow{"a", "b, c", "say \"hi\""}));
  EXPECT_EQ(rows[1], (server::CsvRow{"1", "", "3"}));
  EXPECT_EQ(server::CsvLine({"x", "y,z", "q\""}), "x,\"y,z\",\"q\"\"\"\n");
}

TEST(Content, EveryWeekOfTheDailyCycleHoldsAWordOfEachLength) {
  TempDir tmp;
  write_content(tmp.path());
  // Fourteen words of 3 to 16 letters, listed longest first.
  const std::filesystem::path daily = std::filesystem::path(tmp.path()) / "daily" / "en";
  std::string pool = "id,word\n";
  for (int id = 0; id < 14; ++id) {
    pool += std::to_string(id) + "," + std::string(static_cast<size_t>(16 - id), 'w') + "\n";
    for (int i = 0; i < 4; ++i)
      std::ofstream(daily / (std::to_string(id) + "_" + std::to_string(i) + ".jpg")) << "JPEG";
  }
  std::ofstream(daily / "pool.csv") << pool;
  const auto c = server::Content::Load(tmp.path());
  const auto* en = c.FindLanguage("en");
  ASSERT_EQ(en->daily_pool.size(), 14u);
  for (int64_t cycle = 0; cycle < 10; ++cycle) {
    std::set<int> ids;
    for (int64_t week = 0; week < 2; ++week) {
      // Seven bands of two lengths each (3-4, 5-6, ... 15-16): one of each a week.
      std::set<size_t> bands;
      for (int64_t d = 0; d < 7; ++d) {
        const auto* w = c.FindDailyWord(*en, cycle * 14 + week * 7 + d);
        ids.insert(w->id);
        bands.insert((w->word.size() - 3) / 2);
      }
      EXPECT_EQ(bands.size(), 7u) << "cycle " << cycle << " week " << week;
    }
    EXPECT_EQ(ids.size(), 14u) << "every word once a cycle";
  }
}

TEST(Content, DailyScheduleIsDeterministicAndWalksThePool) {
  TempDir tmp;
  write_content(tmp.path());
  const auto c = server::Content::Load(tmp.path());
  const auto* en = c.FindLanguage("en");
  ASSERT_TRUE(en);
  EXPECT_EQ(c.FindLanguage("English"), en);
  EXPECT_EQ(en->daily_pool.size(), 3u);
  for (int64_t cycle = 0; cycle < 20; ++cycle) {
    std::set<int> ids;
    for (int64_t d = 0; d < 3; ++d) ids.insert(c.FindDailyWord(*en, 19785 + cycle * 3 + d)->id);
    EXPECT_EQ(ids.size(), 3u);
  }
  const auto again = server::Content::Load(tmp.path());
  for (int64_t d = 19000; d < 19100; ++d) {
    EXPECT_EQ(c.FindDailyWord(*en, d)->id, again.FindDailyWord(*again.FindLanguage("en"), d)->id);
  }
  EXPECT_EQ(c.LevelWord(*en, 101), "apple");
  EXPECT_EQ(c.LevelWord(*c.FindLanguage("ru"), 104), "");
  EXPECT_THROW(server::Content::Load(tmp.path() + "/missing"), std::runtime_error);
  EXPECT_TRUE(server::Content::Load("").languages().empty());
}

TEST(Storage, SchemaIsVersionedAndMigratedAtOpen) {
  TempDir tmp;
  const std::string db = tmp.path() + "/t.db";
  {
    server::SqliteStorage s(db);
    EXPECT_EQ(s.SchemaVersion(), server::SqliteStorage::kSchemaVersion);
    s.FindOrCreatePlayer("u1", "d", 1);
  }
  {
    server::SqliteStorage s(db);  // opening again keeps the data
    EXPECT_EQ(s.SchemaVersion(), server::SqliteStorage::kSchemaVersion);
    EXPECT_EQ(s.FindOrCreatePlayer("u1", "d", 2).id, 1);
  }
  // A file written by a newer server is refused.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_THROW(server::SqliteStorage s(db), std::runtime_error);
}

// Steady writes with readers always in the database: the WAL file stays
// within its bound instead of growing with every write.
TEST(Storage, TheWalStaysBoundedUnderSteadyWritesAndReads) {
  TempDir tmp;
  const std::string db = tmp.path() + "/wal.db";
  server::SqliteStorage::WalLimits limits;
  limits.checkpoint_pages = 64;
  limits.catch_up_pages = 256;
  limits.journal_size_limit = 1 << 20;
  server::SqliteStorage s(db, server::SqliteStorage::Sync::Normal, limits);
  const std::string record(8000, 'r');  // two pages or more per session row
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      while (writing) (void)s.LoadRanking(1, "", 0, 50);
    });
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      const int64_t player = s.FindOrCreatePlayer("u" + std::to_string(t), "d", 1).id;
      for (int i = 0; i < 150; ++i) s.AddSessions(player, {{i, i, "English", record}}, 1);
    });
  }
  for (auto& w : writers) w.join();
  writing = false;
  for (auto& r : threads) r.join();
  // Unbounded, these 1,200 rows of 8 kB leave over 24 MiB of WAL; bounded,
  // the file stays near 1 MiB (a loaded machine's slow readers give it more).
  const auto wal = std::filesystem::file_size(db + "-wal");
  EXPECT_LT(wal, 8u << 20) << wal;
}

TEST(Storage, AnOlderSchemaIsMigratedForward) {
  TempDir tmp;
  const std::string db = tmp.path() + "/old.db";
  { server::SqliteStorage s(db); }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  // Back to version 1: without the ranking indexes and counts, the rotating
  // refresh credentials, the held ratings, the analytics tables and the
  // console's tables, with rated players and a user.
  ASSERT_EQ(sqlite3_exec(raw,
                         "DROP TABLE analytics_counts; DROP TABLE analytics_players; "
                         "DROP TABLE analytics_events; DROP TABLE analytics_daily; DROP TABLE analytics_player_days; "
                         "DROP TABLE console_audit; DROP TABLE console_sessions; DROP TABLE console_users; "
                         "DROP TABLE prize_tables; DROP TABLE daily_schedule; "
                         "DROP TABLE level_drafts; DROP TABLE published_levels; DROP TABLE level_pictures; "
                         "DROP TABLE content_revision; "
                         "DROP INDEX users_previous_refresh; DROP INDEX players_held; "
                         "ALTER TABLE users DROP COLUMN previous_refresh_hash; "
                         "ALTER TABLE users DROP COLUMN refreshed_at; ALTER TABLE players DROP COLUMN held_rating; "
                         "ALTER TABLE players DROP COLUMN hidden_at; ALTER TABLE players DROP COLUMN held_at; "
                         "INSERT INTO users(uid, refresh_hash, created_at) VALUES('old-user', 'h1', 1); "
                         "DROP INDEX players_rank; DROP INDEX players_language_rank; DROP TABLE rating_counts; "
                         "DROP TABLE language_rating_counts; DROP TABLE rating_block_counts; "
                         "DROP TABLE language_rating_block_counts; DROP TABLE rating_tie_counts; "
                         "DROP TABLE language_rating_tie_counts; PRAGMA user_version=1; "
                         "INSERT INTO players(uid, created_at, rating, rating_at, language) VALUES"
                         "('a', 1, 5, 1.0, 'English'), ('b', 1, 7, 2.0, 'English'), ('c', 1, 5, 3.0, NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  server::SqliteStorage s(db);
  EXPECT_EQ(s.SchemaVersion(), server::SqliteStorage::kSchemaVersion);
  EXPECT_EQ(s.LoadRanking(3, "", 0, 10).total, 3);
  EXPECT_EQ(s.LoadRanking(3, "", 0, 10).own->position, 3);
  EXPECT_EQ(s.LoadRanking(1, "English", 0, 10).total, 2);
  EXPECT_EQ(s.LoadRanking(1, "English", 0, 10).own->position, 2);
  // A user made long ago counts as seen at the upgrade, not as expired.
  const int64_t now = std::time(nullptr);
  EXPECT_EQ(s.RotateRefresh("h1", "h2", now, now - 3600), "old-user");
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'players_%rank'", -1,
                     &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  EXPECT_EQ(s.AddAnalyticsEvents(3, {{"e1", "KVR_START", 1000, 1, "[]", "base", "EN"}}, now), 1);
}

// The storage of this run: a PostgreSQL database of its own on the test
// cluster, else a fresh SQLite file.
class StorageUnderTest {
 public:
  StorageUnderTest() {
    if (db_.postgres()) {
      storage_ = std::make_unique<server::PostgresStorage>(db_.url(), 4);
    } else {
      storage_ = std::make_unique<server::SqliteStorage>(tmp_.path() + "/storage.db");
    }
  }
  server::Storage* get() { return storage_.get(); }

 private:
  TempDir tmp_;
  TestDatabase db_;
  std::unique_ptr<server::Storage> storage_;
};

// The list, its size, its pages at any depth and each player's position
// agree with the ranking's rule (rating, then who reached it first) after
// rating rises, ties and language changes. Each write and each read goes
// through the storage `through` gives for its turn (numbered on).
void PlayAndCheckRankings(const std::function<server::Storage*(int turn)>& through) {
  int turn = 0;
  // What the list must hold, kept beside the storage.
  struct Expected {
    std::string name;
    int64_t id = 0;
    std::optional<int64_t> rating;
    double rating_at = 0;
    std::string language;
    int64_t language_at = -1;
  };
  constexpr int kPlayers = 40;
  std::vector<Expected> players;
  for (int i = 0; i < kPlayers; ++i) {
    Expected p;
    p.name = "p" + std::to_string(i);
    server::Storage* s = through(turn++);
    p.id = s->FindOrCreatePlayer("u" + std::to_string(i), "d", 1).id;
    ASSERT_TRUE(s->SetPlayerName(p.id, p.name));
    players.push_back(p);
  }
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char* languages[] = {"English", "Russian", "German"};
  for (int op = 0; op < 300; ++op) {
    server::Storage* s = through(turn++);
    Expected& p = players[next(kPlayers)];
    if (next(3) == 0) {
      server::SessionRow row{op, static_cast<int64_t>(next(1000)), languages[next(3)], "{}"};
      s->AddSessions(p.id, {row}, op);
      if (row.start_date >= p.language_at) {
        p.language = row.language;
        p.language_at = row.start_date;
      }
    } else {
      // Few ratings (many ties), on both sides of the edges of the blocks
      // ratings are counted in.
      constexpr int32_t kLevels[] = {0, 1, 63, 64, 65, 127, 200, 1000};
      server::ProgressRecord r;
      r.current_level = kLevels[next(8)];
      const double now = 1000.0 + op * 0.5;
      s->PutProgress(p.id, r, now, 0);
      if (!p.rating || *p.rating < r.current_level) {
        p.rating = r.current_level;
        p.rating_at = now;
      }
    }
  }
  for (const std::string language : {"", "English", "Russian", "German"}) {
    SCOPED_TRACE(language);
    std::vector<Expected> list;
    for (const auto& p : players) {
      if (p.rating && (language.empty() || p.language == language)) list.push_back(p);
    }
    std::sort(list.begin(), list.end(), [](const Expected& a, const Expected& b) {
      return std::tuple(-*a.rating, a.rating_at, a.id) < std::tuple(-*b.rating, b.rating_at, b.id);
    });
    const auto total = static_cast<int64_t>(list.size());
    // One page as `p` asks for it: the page, the list's size and p's own
    // standing, in the list or not.
    auto check = [&](const Expected& p, int64_t offset, int64_t size) {
      SCOPED_TRACE(p.name + " asks at " + std::to_string(offset) + " for " + std::to_string(size));
      const auto view = through(turn++)->LoadRanking(p.id, language, offset, size);
      EXPECT_EQ(view.total, total);
      ASSERT_EQ(static_cast<int64_t>(view.page.size()), std::clamp<int64_t>(total - offset, 0, size));
      for (size_t i = 0; i < view.page.size(); ++i) {
        const auto& want = list[static_cast<size_t>(offset) + i];
        EXPECT_EQ(view.page[i].name, want.name) << i;
        EXPECT_EQ(view.page[i].rating, *want.rating) << i;
        EXPECT_EQ(view.page[i].position, offset + static_cast<int64_t>(i) + 1) << i;
      }
      const auto it = std::find_if(list.begin(), list.end(), [&](const Expected& e) { return e.id == p.id; });
      ASSERT_EQ(view.own.has_value(), it != list.end());
      EXPECT_EQ(view.own_rating, p.rating);
      if (!view.own) return;
      EXPECT_EQ(view.own->name, p.name);
      EXPECT_EQ(view.own->position, it - list.begin() + 1);
      EXPECT_EQ(view.own->rating, *it->rating);
    };
    size_t asking = 0;  // each page is asked for by the next player in turn
    for (const int64_t size : {int64_t{1}, int64_t{3}, int64_t{7}, server::kMaxRankingPage}) {
      for (int64_t offset = 0; offset <= total + size; offset += size)
        check(players[asking++ % kPlayers], offset, size);
    }
    for (; asking < kPlayers; ++asking) check(players[asking], 0, 5);
    // A player nobody knows is in no list and has no rating.
    const auto unknown = through(turn++)->LoadRanking(players.back().id + 1000, language, 0, 3);
    EXPECT_FALSE(unknown.own);
    EXPECT_FALSE(unknown.own_rating);
    EXPECT_EQ(unknown.total, total);
  }
}

TEST(RankingStorageTest, PagesSizesAndPositionsFollowTheRule) {
  StorageUnderTest storage;
  PlayAndCheckRankings([&](int) { return storage.get(); });
}

// Many players sharing a rating: each one's position among them is who
// reached it first (then the lower id), also for one who reached it with an
// earlier time after the others, around one who left it, within a
// language's list, and with a held rise left out; pages cut inside the tie.
TEST(RankingStorageTest, PositionsAmongManyPlayersOfOneRating) {
  StorageUnderTest storage;
  server::Storage* s = storage.get();
  std::vector<int64_t> id;  // by index
  for (int i = 0; i < 142; ++i) {
    id.push_back(s->FindOrCreatePlayer("u" + std::to_string(i), "d", 1).id);
    ASSERT_TRUE(s->SetPlayerName(id.back(), "p" + std::to_string(i)));
    s->AddSessions(id.back(), {{1, 1, i % 3 == 0 ? "English" : "Russian", "{}"}}, 1);
  }
  auto reach = [&](int i, int32_t level, double at, int per_minute = 0) {
    server::ProgressRecord r;
    r.current_level = level;
    s->PutProgress(id[static_cast<size_t>(i)], r, at, per_minute);
  };
  for (int i = 0; i < 10; ++i) reach(i, 7, 100 + i);
  // 120 players at 5, two at each moment, so that ids order each pair.
  for (int i = 10; i < 130; ++i) reach(i, 5, 200 + (i - 10) / 2);
  for (int i = 130; i < 140; ++i) reach(i, 3, 300 + i);
  reach(140, 5, 150);       // reached 5 before all of them, stored after them
  reach(15, 6, 1000);       // leaves the tie
  reach(141, 500, 160, 1);  // too fast: held out of every list
  struct Case {
    int player;
    const char* language;
    int64_t position;  // 0: not in that list
  };
  const Case cases[] = {
      {0, "", 1},         {9, "", 10},          {15, "", 11},         {140, "", 12},       {10, "", 13},
      {11, "", 14},       {14, "", 17},         {16, "", 18},         {129, "", 131},      {130, "", 132},
      {139, "", 141},     {141, "", 0},         {0, "English", 1},    {15, "English", 5},  {12, "English", 6},
      {18, "English", 7}, {129, "English", 44}, {132, "English", 45}, {140, "English", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("p" + std::to_string(c.player) + " in '" + c.language + "'");
    const auto view = s->LoadRanking(id[static_cast<size_t>(c.player)], c.language, 0, 1);
    EXPECT_EQ(view.total, std::string(c.language).empty() ? 141 : 47);
    ASSERT_EQ(view.own.has_value(), c.position != 0);
    if (view.own) {
      EXPECT_EQ(view.own->position, c.position);
    }
  }
  // Pages starting inside the tie of 5.
  const std::pair<int64_t, std::vector<std::string>> pages[] = {
      {10, {"p15", "p140", "p10"}}, {15, {"p13", "p14", "p16"}}, {129, {"p128", "p129", "p130"}}};
  for (const auto& [offset, names] : pages) {
    const auto view = s->LoadRanking(id[0], "", offset, 3);
    ASSERT_EQ(view.page.size(), 3u) << offset;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(view.page[i].name, names[i]) << offset;
      EXPECT_EQ(view.page[i].position, offset + static_cast<int64_t>(i) + 1) << offset;
    }
  }
}

// Ratings each shared by more players than one tie block counts, reached
// over days (across tie blocks of every width), several at the same moment
// and stored out of order, some from a lower rating, some hidden (one shown
// again), one held, some changing language: every position and page equals
// the plain order (rating, then who reached it first, then id).
TEST(RankingStorageTest, TiesAcrossTieBlocksFollowThePlainOrder) {
  StorageUnderTest storage;
  server::Storage* s = storage.get();
  struct Player {
    std::string name;
    int64_t id = 0;
    int64_t rating = 0;
    double at = 0;
    std::string language;
    bool hidden = false;
  };
  const char* languages[] = {"English", "Russian"};
  constexpr int32_t kRatings[] = {5, 64, 70};
  constexpr int kPerRating = 48;
  constexpr double kStart = 1'000'000.0;
  constexpr int kPace = 1000;  // levels per minute: only the held rise is too fast
  std::vector<Player> players;
  auto put = [&](const Player& p, int32_t level, double now) {
    server::ProgressRecord r;
    r.current_level = level;
    s->PutProgress(p.id, r, now, kPace);
  };
  for (int k = 0; k < kPerRating; ++k) {
    for (const int32_t rating : kRatings) {
      Player p;
      p.name = "r" + std::to_string(rating) + "k" + std::to_string(k);
      p.id = s->FindOrCreatePlayer(p.name, "d", 1).id;
      ASSERT_TRUE(s->SetPlayerName(p.id, p.name));
      p.language = languages[(k + rating) % 2];
      s->AddSessions(p.id, {server::SessionRow{1, 10, p.language, "{}"}}, 10);
      // Pairs at the same moment, three moments in each 64 s block used;
      // spread over days (coarse blocks) and hours, not in arrival order.
      const int pair = k / 2;
      p.at = kStart + (pair % 4) * 90'000.0 + (pair % 3) * 1'500.0 + (pair / 12) * 10.0;
      p.rating = rating;
      if (k % 3 == 0) put(p, rating - 3, p.at - 5'000);  // first a lower rating, left at p.at
      put(p, rating, p.at);
      players.push_back(p);
    }
  }
  // Out of the lists and back: hidden ones, one shown again in its place.
  auto change = [&](Player& p, server::PlayerChange::Kind kind, double now) {
    ASSERT_EQ(
        s->ChangePlayer(p.id, server::PlayerChange{kind, "", {}}, now, kPace, server::AuditEntry{1, "op", "x", "", ""}),
        server::PlayerChangeOutcome::kChanged);
    p.hidden = kind == server::PlayerChange::Kind::kHide;
  };
  for (size_t i = 0; i < players.size(); i += 11) change(players[i], server::PlayerChange::Kind::kHide, 2e6);
  change(players[22], server::PlayerChange::Kind::kShow, 2e6 + 1);
  // A rise far too fast stays out; the player keeps their place.
  put(players[5], 4000, players[5].at + 1);
  // Language changes after the rating: the player moves lists, not places.
  for (size_t i = 3; i < players.size(); i += 17) {
    players[i].language = players[i].language == "English" ? "Russian" : "English";
    s->AddSessions(players[i].id, {server::SessionRow{2, 20, players[i].language, "{}"}}, 20);
  }

  for (const std::string language : {"", "English", "Russian"}) {
    SCOPED_TRACE("list '" + language + "'");
    std::vector<const Player*> list;
    for (const auto& p : players) {
      if (!p.hidden && (language.empty() || p.language == language)) list.push_back(&p);
    }
    std::sort(list.begin(), list.end(), [](const Player* a, const Player* b) {
      return std::tuple(-a->rating, a->at, a->id) < std::tuple(-b->rating, b->at, b->id);
    });
    for (size_t i = 0; i < list.size(); ++i) {
      const auto view = s->LoadRanking(list[i]->id, language, 0, 1);
      ASSERT_TRUE(view.own) << list[i]->name;
      EXPECT_EQ(view.own->position, static_cast<int64_t>(i) + 1) << list[i]->name;
      EXPECT_EQ(view.total, static_cast<int64_t>(list.size()));
    }
    for (const auto& p : players) {
      if (p.hidden) {
        EXPECT_FALSE(s->LoadRanking(p.id, language, 0, 1).own) << p.name;
      }
    }
    // Pages cut inside each tie, at its edges and past the end.
    struct Page {
      int64_t offset, size;
    };
    const Page pages[] = {{0, 50}, {29, 7}, {63, 2}, {64, 50}, {77, 13}, {118, 50}, {150, 9}, {200, 50}, {500, 5}};
    for (const auto& [offset, size] : pages) {
      const auto view = s->LoadRanking(list[0]->id, language, offset, size);
      const auto want = std::clamp<int64_t>(static_cast<int64_t>(list.size()) - offset, 0, size);
      ASSERT_EQ(static_cast<int64_t>(view.page.size()), want) << offset;
      for (size_t i = 0; i < view.page.size(); ++i) {
        EXPECT_EQ(view.page[i].name, list[static_cast<size_t>(offset) + i]->name) << offset << "+" << i;
        EXPECT_EQ(view.page[i].position, offset + static_cast<int64_t>(i) + 1);
      }
    }
  }
}

// PostgreSQL's count tables, each with its key but for the shard, the tie
// counts last.
const std::pair<const char*, const char*> kCountTables[] = {
    {"rating_counts", "rating"},
    {"language_rating_counts", "language, rating"},
    {"rating_block_counts", "block"},
    {"language_rating_block_counts", "language, block"},
    {"rating_tie_counts", "rating, scale, tie"},
    {"language_rating_tie_counts", "language, rating, scale, tie"}};

// SQL that takes the first `tables` of kCountTables back to one row per
// key, as they were before they had shards (one process's counts: shard 0).
std::string WithoutCountShards(size_t tables) {
  std::string sql;
  for (size_t i = 0; i < tables; ++i) {
    const auto [table, key] = kCountTables[i];
    sql += std::string("ALTER TABLE ") + table + " DROP CONSTRAINT " + table + "_pkey, DROP COLUMN shard, " +
           "ADD PRIMARY KEY(" + key + ");";
  }
  return sql;
}

// A database from before the tie blocks were counted gets them counted from
// its players when opened, on either storage: the same counts as kept live,
// and the same positions.
TEST(RankingStorageTest, TieCountsAreBackfilledWhenAnOlderDatabaseIsOpened) {
  TempDir tmp;
  TestDatabase db;
  const std::string file = tmp.path() + "/old.db";
  auto open = [&]() -> std::unique_ptr<server::Storage> {
    if (db.postgres()) return std::make_unique<server::PostgresStorage>(db.url(), 2);
    return std::make_unique<server::SqliteStorage>(file);
  };
  // Raw SQL on the same database; each row's fields joined by '|'.
  auto sql = [&](const std::string& text) {
    std::vector<std::string> rows;
    if (db.postgres()) {
      PGconn* c = PQconnectdb(db.url().c_str());
      PGresult* r = PQexec(c, text.c_str());
      EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK) << PQerrorMessage(c);
      for (int i = 0; i < PQntuples(r); ++i) {
        std::string row;
        for (int f = 0; f < PQnfields(r); ++f) row += std::string(PQgetvalue(r, i, f)) + "|";
        rows.push_back(row);
      }
      PQclear(r);
      PQfinish(c);
      return rows;
    }
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const char* rest = text.c_str();
    while (*rest) {
      sqlite3_stmt* st = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(raw, rest, -1, &st, &rest), SQLITE_OK) << sqlite3_errmsg(raw);
      if (!st) break;
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int f = 0; f < sqlite3_column_count(st); ++f) {
          row += reinterpret_cast<const char*>(sqlite3_column_text(st, f));
          row += "|";
        }
        rows.push_back(row);
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return rows;
  };
  std::vector<int64_t> ids;
  std::vector<std::pair<int64_t, int64_t>> positions;  // overall, in the player's language (0: not listed)
  auto read_positions = [&](server::Storage& s) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t i = 0; i < ids.size(); ++i) {
      const auto all = s.LoadRanking(ids[i], "", 0, 1), one = s.LoadRanking(ids[i], i % 2 ? "English" : "German", 0, 1);
      out.emplace_back(all.own ? all.own->position : 0, one.own ? one.own->position : 0);
    }
    return out;
  };
  {
    auto s = open();
    for (int i = 0; i < 40; ++i) {
      ids.push_back(s->FindOrCreatePlayer("m" + std::to_string(i), "d", 1).id);
      s->AddSessions(ids.back(), {server::SessionRow{1, 10, i % 2 ? "English" : "German", "{}"}}, 10);
      server::ProgressRecord r;
      r.current_level = 5 + i % 3;
      s->PutProgress(ids.back(), r, 1e6 + (i % 4) * 70'000.0 + (i % 5) * 3'000.0 + (i % 6) * 20.0, 0);
      if (i % 9 == 0) {
        s->ChangePlayer(ids.back(), server::PlayerChange{server::PlayerChange::Kind::kHide, "", {}}, 2e6, 0,
                        server::AuditEntry{1, "op", "x", "", ""});
      }
    }
    positions = read_positions(*s);
  }
  const std::string counts =
      "SELECT rating, scale, tie, players FROM rating_tie_counts WHERE players <> 0 ORDER BY 1, 2, 3";
  const std::string language_counts =
      "SELECT language, rating, scale, tie, players FROM language_rating_tie_counts WHERE players <> 0 "
      "ORDER BY 1, 2, 3, 4";
  const auto kept = sql(counts), kept_language = sql(language_counts);
  ASSERT_FALSE(kept.empty());
  // Back to the version before the tie counts (and the count shards after them).
  const std::string before = std::to_string(server::kSchemaVersion - 2);
  sql("DROP TABLE rating_tie_counts; DROP TABLE language_rating_tie_counts; " +
      (db.postgres() ? WithoutCountShards(4) + "UPDATE schema_version SET version = " + before
                     : "PRAGMA user_version = " + before));
  auto s = open();
  EXPECT_EQ(sql(counts), kept);
  EXPECT_EQ(sql(language_counts), kept_language);
  EXPECT_EQ(read_positions(*s), positions);
}

// Uploads arriving together are committed together; one that names no
// player fails alone, and every other one is stored with its rating.
TEST(RankingStorageTest, ConcurrentUploadsAreStoredAndOneForAnUnknownPlayerFailsAlone) {
  StorageUnderTest storage;
  server::Storage* s = storage.get();
  constexpr int kThreads = 16;
  constexpr int kRounds = 20;
  std::vector<int64_t> ids;
  for (int t = 0; t < kThreads; ++t) ids.push_back(s->FindOrCreatePlayer("u" + std::to_string(t), "d", 1).id);
  const int64_t unknown = ids.back() + 1000;
  std::atomic<int> refused{0}, other_errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 1; round <= kRounds; ++round) {
        server::ProgressRecord r;
        r.current_level = round;
        r.coins = t;
        try {
          s->PutProgress(t == 0 && round % 4 == 0 ? unknown : ids[static_cast<size_t>(t)], r, round + t * 0.001, 0);
        } catch (const server::StorageError& e) {
          (e.kind() == server::StorageError::Kind::kUnknownPlayer ? refused : other_errors)++;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused, kRounds / 4);
  EXPECT_EQ(other_errors, 0);
  for (int t = 0; t < kThreads; ++t) {
    const auto stored = s->GetProgress(ids[static_cast<size_t>(t)]);
    ASSERT_TRUE(stored) << t;
    EXPECT_EQ(stored->coins, t);
    EXPECT_EQ(stored->current_level, t == 0 ? kRounds - 1 : kRounds) << t;
    EXPECT_EQ(s->LoadRanking(ids[static_cast<size_t>(t)], "", 0, 1).own->rating, t == 0 ? kRounds - 1 : kRounds) << t;
  }
  EXPECT_FALSE(s->GetProgress(unknown));
  EXPECT_EQ(s->LoadRanking(ids[0], "", 0, 1).total, kThreads);
}

// A rise faster than a person plays is stored with the record, kept as the
// player's held level (queryable) and moves no ranking count, also when
// uploads are committed together; a plausible one reaching it clears it.
TEST(RankingStorageTest, AnImplausibleRiseIsHeldOutOfTheCountsUntilAPlausibleOneReachesIt) {
  StorageUnderTest storage;
  server::Storage* s = storage.get();
  constexpr int kPace = 30;
  const int64_t a = s->FindOrCreatePlayer("a", "d", 1000).id;
  server::ProgressRecord r;
  r.current_level = 20;
  s->PutProgress(a, r, 1010, kPace);
  EXPECT_FALSE(s->HeldRating(a));
  r.current_level = 900;
  s->PutProgress(a, r, 1020, kPace);
  EXPECT_EQ(s->GetProgress(a)->current_level, 900);
  EXPECT_EQ(s->HeldRating(a), 900);
  EXPECT_EQ(s->LoadRanking(a, "", 0, 10).own->rating, 20);
  r.current_level = 100;  // plausible (80 in about three minutes), below the held level
  s->PutProgress(a, r, 1200, kPace);
  EXPECT_EQ(s->LoadRanking(a, "", 0, 10).own->rating, 100);
  EXPECT_EQ(s->HeldRating(a), 900);
  r.current_level = 950;  // an hour on
  s->PutProgress(a, r, 1200 + 3600, kPace);
  EXPECT_EQ(s->LoadRanking(a, "", 0, 10).own->rating, 950);
  EXPECT_FALSE(s->HeldRating(a));

  // Many at once, each a new player jumping far: none ranked, each held.
  constexpr int kPlayers = 12;
  std::vector<int64_t> ids;
  for (int i = 0; i < kPlayers; ++i) ids.push_back(s->FindOrCreatePlayer("j" + std::to_string(i), "d", 5000).id);
  std::vector<std::thread> threads;
  for (int i = 0; i < kPlayers; ++i) {
    threads.emplace_back([&, i] {
      server::ProgressRecord j;
      j.current_level = 500 + i;
      s->PutProgress(ids[static_cast<size_t>(i)], j, 5001, kPace);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s->LoadRanking(a, "", 0, 10).total, 1);
  for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(s->HeldRating(ids[static_cast<size_t>(i)]), 500 + i) << i;
}

// Hiding takes a player out of every list (the language's too) and its
// counts; uploads meanwhile rank nothing; shown again they stand where they
// stood, and the level reached meanwhile counts.
TEST(RankingStorageTest, AHiddenPlayerLeavesEveryListAndReturnsToTheirPlace) {
  StorageUnderTest storage;
  server::Storage* s = storage.get();
  constexpr int kPace = 30;
  std::vector<int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(s->FindOrCreatePlayer("h" + std::to_string(i), "d", 1000).id);
    s->AddSessions(ids.back(), {server::SessionRow{1, 1000, "English", "{}"}}, 1000);
    server::ProgressRecord r;
    r.current_level = i == 2 ? 5 : 10;  // 0 and 1 tie, 0 first
    s->PutProgress(ids.back(), r, 1010 + i, kPace);
  }
  using Standing = std::pair<int64_t, int64_t>;  // the list's size, the player's position (0: not in it)
  const auto position = [&](int64_t id, const std::string& language) {
    const auto view = s->LoadRanking(id, language, 0, 10);
    return std::pair(view.total, view.own ? view.own->position : 0);
  };
  const auto change = [&](int64_t id, server::PlayerChange::Kind kind, double now) {
    return s->ChangePlayer(id, server::PlayerChange{kind, "", {}}, now, kPace,
                           server::AuditEntry{1, "op", "x", "", ""});
  };
  ASSERT_EQ(position(ids[1], "English"), Standing(3, 2));

  EXPECT_EQ(change(ids[0], server::PlayerChange::Kind::kHide, 2000), server::PlayerChangeOutcome::kChanged);
  EXPECT_EQ(change(ids[0], server::PlayerChange::Kind::kHide, 2001), server::PlayerChangeOutcome::kUnchanged);
  for (const char* language : {"", "English"}) {
    EXPECT_EQ(position(ids[1], language), Standing(2, 1)) << language;
    EXPECT_EQ(position(ids[0], language), Standing(2, 0)) << language;
  }
  server::ProgressRecord later;
  later.current_level = 11;
  s->PutProgress(ids[0], later, 3000, kPace);  // stored, not ranked
  EXPECT_EQ(s->GetProgress(ids[0])->current_level, 11);
  EXPECT_EQ(position(ids[2], "English"), Standing(2, 2));

  EXPECT_EQ(change(ids[0], server::PlayerChange::Kind::kShow, 4000), server::PlayerChangeOutcome::kChanged);
  EXPECT_EQ(change(ids[0], server::PlayerChange::Kind::kShow, 4001), server::PlayerChangeOutcome::kUnchanged);
  for (const char* language : {"", "English"}) {
    EXPECT_EQ(position(ids[0], language), Standing(3, 1)) << language;
    EXPECT_EQ(s->LoadRanking(ids[0], language, 0, 10).own->rating, 11) << language;
  }
  // Hidden and shown with nothing new: back ahead of the later tie.
  later.current_level = 10;
  s->PutProgress(ids[1], later, 4100, kPace);
  EXPECT_EQ(change(ids[1], server::PlayerChange::Kind::kHide, 4200), server::PlayerChangeOutcome::kChanged);
  EXPECT_EQ(change(ids[1], server::PlayerChange::Kind::kShow, 4300), server::PlayerChangeOutcome::kChanged);
  EXPECT_EQ(position(ids[1], "English"), Standing(3, 2));
  EXPECT_EQ(s->ChangePlayer(999999, server::PlayerChange{}, 1, kPace, {}), server::PlayerChangeOutcome::kNoPlayer);
}

TEST(PostgresStorage, SchemaIsVersionedAndMigratedOnceByServersStartingTogether) {
  TestDatabase db;
  if (!db.postgres()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
  std::vector<std::thread> starts;
  std::atomic<int> opened{0};
  for (int i = 0; i < 4; ++i) {
    starts.emplace_back([&] {
      server::PostgresStorage s(db.url(), 2);
      if (s.SchemaVersion() == server::PostgresStorage::kSchemaVersion) ++opened;
    });
  }
  for (auto& t : starts) t.join();
  EXPECT_EQ(opened, 4);
  server::PostgresStorage s(db.url(), 2);
  EXPECT_EQ(s.FindOrCreatePlayer("u1", "d", 1).id, s.FindOrCreatePlayer("u1", "d2", 2).id);
  try {
    server::PostgresStorage unreachable("postgresql://nobody:hunter2@127.0.0.1:1/none", 1);
    ADD_FAILURE() << "opened a database that is not there";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();  // the password stays out
  }
}

// The number `sql` answers in the database at `url` (-1 when none).
int64_t NumberIn(const std::string& url, const char* sql) {
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, sql);
  const int64_t n = PQntuples(r) == 1 ? std::stoll(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  PQfinish(c);
  return n;
}

// The deadlocks PostgreSQL broke in the database at `url` so far (a
// session's count is added when it ends).
int64_t DeadlocksIn(const std::string& url) {
  return NumberIn(url, "SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()");
}

// Processes over one database, each adding to count rows of its own, in
// turn writing the same players onto and off the same ratings and
// languages: one restarted half way, a third started beside the two later.
// Whichever reads, the sizes, pages and positions are the rule's.
TEST(PostgresStorage, ProcessesCountingInShardsOfTheirOwnAgreeOnEveryRanking) {
  TestDatabase db;
  if (!db.postgres()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
  std::optional<server::PostgresStorage> a, b, c;
  a.emplace(db.url(), 2);
  b.emplace(db.url(), 2);
  PlayAndCheckRankings([&](int turn) -> server::Storage* {
    if (turn == 150) {
      a.reset();  // a restart: its shard's rows stay, and it may take that shard again
      a.emplace(db.url(), 2);
    }
    if (turn == 250) c.emplace(db.url(), 2);
    server::PostgresStorage* by_turn[] = {&*a, &*b, c ? &*c : &*b};
    return by_turn[turn % 3];
  });
  EXPECT_GE(NumberIn(db.url(), "SELECT count(DISTINCT shard) FROM rating_counts"), 3);
  EXPECT_GE(NumberIn(db.url(), "SELECT count(DISTINCT shard) FROM language_rating_block_counts"), 3);
  EXPECT_GE(NumberIn(db.url(), "SELECT count(DISTINCT shard) FROM rating_tie_counts"), 3);
}

// Counts written before they had shards become shard 0 when migrated: a
// process moving a player off them in a shard of its own and another
// process both read the list the players make.
TEST(PostgresStorage, CountsFromBeforeTheShardsAreKeptByTheMigration) {
  TestDatabase db;
  if (!db.postgres()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
  std::vector<int64_t> ids;
  {
    server::PostgresStorage s(db.url(), 2);
    for (int i = 0; i < 3; ++i) {
      ids.push_back(s.FindOrCreatePlayer("u" + std::to_string(i), "d", 1).id);
      s.AddSessions(ids.back(), {{1, 1, "English", "{}"}}, 1);
      server::ProgressRecord r;
      r.current_level = 10 + 100 * i;  // in three blocks
      s.PutProgress(ids.back(), r, 100 + i, 0);
    }
  }
  // The schema as it was: one row per key, without the shard.
  const std::string undo = WithoutCountShards(std::size(kCountTables)) +
                           "UPDATE schema_version SET version = " + std::to_string(server::kSchemaVersion - 1) +
                           "; SELECT 0";
  ASSERT_EQ(NumberIn(db.url(), undo.c_str()), 0);
  server::PostgresStorage a(db.url(), 2);
  server::PostgresStorage b(db.url(), 2);
  server::ProgressRecord up;
  up.current_level = 250;  // the first player past the others, moved in b's shard
  b.PutProgress(ids[0], up, 200, 0);
  EXPECT_EQ(NumberIn(db.url(), "SELECT count(DISTINCT shard) FROM rating_counts"), 2);
  EXPECT_EQ(NumberIn(db.url(), "SELECT count(DISTINCT shard) FROM language_rating_tie_counts"), 2);
  for (server::Storage* s : {static_cast<server::Storage*>(&a), static_cast<server::Storage*>(&b)}) {
    for (const char* language : {"", "English"}) {
      const auto view = s->LoadRanking(ids[0], language, 0, 10);
      EXPECT_EQ(view.total, 3) << language;
      ASSERT_TRUE(view.own) << language;
      EXPECT_EQ(view.own->position, 1) << language;
      EXPECT_EQ(s->LoadRanking(ids[1], language, 0, 10).own->position, 3) << language;
    }
  }
}

// The transactions the database at `url` rolled back so far (a failed
// statement outside one counts too; a session's count is added when it
// ends).
int64_t RollbacksIn(const std::string& url) {
  return NumberIn(url, "SELECT xact_rollback FROM pg_stat_database WHERE datname = current_database()");
}

// Two servers' batches of uploads whose levels jump by different steps, in
// two languages, raising the same ratings: none deadlocks, no batch fails
// (and is written again upload by upload), and the counts stay those of
// the players.
TEST(PostgresStorage, BatchesOfTwoServersRaisingLevelsNeverDeadlock) {
  TestDatabase db;
  if (!db.postgres()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
  constexpr int kPlayersEach = 24, kThreadsEach = 12, kRounds = 60;
  const int64_t before = DeadlocksIn(db.url());
  const int64_t rollbacks_before = RollbacksIn(db.url());
  std::vector<int64_t> levels;
  {
    server::PostgresStorage servers[2] = {server::PostgresStorage(db.url(), 6), server::PostgresStorage(db.url(), 6)};
    std::vector<int64_t> ids[2];
    for (int s = 0; s < 2; ++s) {
      for (int p = 0; p < kPlayersEach; ++p) {
        const int64_t id = servers[s].FindOrCreatePlayer("s" + std::to_string(s) + "p" + std::to_string(p), "d", 1).id;
        servers[s].AddSessions(id, {{1, 1, p % 2 ? "English" : "Russian", "{}"}}, 1);
        ids[s].push_back(id);
      }
    }
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    std::vector<std::atomic<int>> highest(2 * kPlayersEach);  // the rating each player should have
    for (int s = 0; s < 2; ++s) {
      for (int t = 0; t < kThreadsEach; ++t) {
        threads.emplace_back([&, s, t] {
          for (int round = 1; round <= kRounds; ++round) {
            const size_t p = static_cast<size_t>((t * 7 + round) % kPlayersEach);
            server::ProgressRecord r;
            // Steps of 1 to 4 levels, crossing blocks of ratings now and then.
            r.current_level = 50 + round * (1 + static_cast<int>(p % 4));
            auto& top = highest[static_cast<size_t>(s * kPlayersEach) + p];
            for (int seen = top; seen < r.current_level && !top.compare_exchange_weak(seen, r.current_level);) {}
            try {
              servers[s].PutProgress(ids[s][p], r, round + t * 0.001, 0);
            } catch (const server::StorageError&) {
              ++failed;
            }
          }
        });
      }
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    for (const auto& h : highest) levels.push_back(h);
    // The counts say what the players say: everyone listed, each at their highest level.
    const auto view = servers[0].LoadRanking(ids[0][0], "", 0, 200);
    EXPECT_EQ(view.total, 2 * kPlayersEach);
    ASSERT_EQ(view.page.size(), levels.size());
    std::sort(levels.rbegin(), levels.rend());
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(view.page[i].rating, levels[i]) << i;
    EXPECT_EQ(servers[1].LoadRanking(ids[1][1], "English", 0, 200).total, kPlayersEach);
  }
  // The storages' sessions have ended; their counts arrive shortly after.
  int64_t after = before;
  for (int i = 0; i < 50 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    after = DeadlocksIn(db.url());
  }
  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(RollbacksIn(db.url()) - rollbacks_before, 0);
}

TEST(Secret, GeneratedOnFirstStartWithOwnerOnlyPermissionsAndKept) {
  TempDir tmp;
  ::unsetenv("PICTORA_SERVER_SECRET");
  server::Options o;
  o.data_dir = tmp.path();
  const std::string a = server::LoadSecret(o);
  EXPECT_GE(a.size(), 32u);
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() + "/secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(server::LoadSecret(o), a);

  std::ofstream(tmp.path() + "/given") << "a-secret-from-a-file-0123456789\n";
  o.secret_file = tmp.path() + "/given";
  EXPECT_EQ(server::LoadSecret(o), "a-secret-from-a-file-0123456789");
  std::ofstream(tmp.path() + "/short") << "short";
  o.secret_file = tmp.path() + "/short";
  EXPECT_THROW(server::LoadSecret(o), std::runtime_error);

  o.secret_file.clear();
  ::setenv("PICTORA_SERVER_SECRET", "secret-from-the-environment-123", 1);
  EXPECT_EQ(server::LoadSecret(o), "secret-from-the-environment-123");
  ::unsetenv("PICTORA_SERVER_SECRET");
}

TEST(Options, ParsesEveryFlag) {
  const char* argv[] = {"pictora-server",
                        "--listen",
                        "0.0.0.0:9000",
                        "--data-dir=/d",
                        "--content-dir",
                        "/c",
                        "--client-id",
                        "cid",
                        "--secret-file",
                        "/s",
                        "--public-url",
                        "http://x:1/",
                        "--test-clock",
                        "--no-access-log",
                        "--threads",
                        "8",
                        "--sync",
                        "full",
                        "--config",
                        "/cfg.json",
                        "--workers",
                        "12",
                        "--read-workers",
                        "3",
                        "--request-timeout",
                        "0.25",
                        "--tls-cert",
                        "/cert.pem",
                        "--tls-key",
                        "/key.pem",
                        "--rate-identities",
                        "5",
                        "--rate-token-requests=6",
                        "--rate-credential",
                        "7",
                        "--rate-refused-tokens",
                        "0",
                        "--refresh-lifetime-days",
                        "9",
                        "--levels-per-minute",
                        "10",
                        "--trusted-proxy",
                        "10.0.0.1",
                        "--trusted-proxy",
                        "::1"};
  bool help = false;
  std::string err;
  const auto o = server::ParseOptions(static_cast<int>(std::size(argv)), argv, help, err);
  ASSERT_TRUE(o) << err;
  EXPECT_EQ(o->listen_host, "0.0.0.0");
  EXPECT_EQ(o->listen_port, 9000);
  EXPECT_EQ(o->data_dir, "/d");
  EXPECT_EQ(o->content_dir, "/c");
  EXPECT_EQ(o->client_id, "cid");
  EXPECT_EQ(o->secret_file, "/s");
  EXPECT_EQ(o->public_url, "http://x:1");
  EXPECT_TRUE(o->test_clock);
  EXPECT_FALSE(o->access_log);
  EXPECT_EQ(o->threads, 8);
  EXPECT_TRUE(o->sync_full);
  EXPECT_EQ(o->config_file, "/cfg.json");
  EXPECT_EQ(o->workers, 12);
  EXPECT_EQ(o->read_workers, 3);
  EXPECT_EQ(o->request_timeout, 0.25);
  EXPECT_EQ(o->tls_cert_file, "/cert.pem");
  EXPECT_EQ(o->tls_key_file, "/key.pem");
  EXPECT_EQ(o->rate_identities, 5);
  EXPECT_EQ(o->rate_token_requests, 6);
  EXPECT_EQ(o->rate_credential, 7);
  EXPECT_EQ(o->rate_refused_tokens, 0);
  EXPECT_EQ(o->refresh_lifetime_days, 9);
  EXPECT_EQ(o->levels_per_minute, 10);
  EXPECT_EQ(o->trusted_proxies, (std::vector<std::string>{"10.0.0.1", "::1"}));
  const char* negative_rate[] = {"pictora-server", "--rate-identities", "-1"};
  EXPECT_FALSE(server::ParseOptions(3, negative_rate, help, err));
  const char* lone_cert[] = {"pictora-server", "--tls-cert", "/cert.pem"};
  EXPECT_FALSE(server::ParseOptions(3, lone_cert, help, err));
  const char* bad[] = {"pictora-server", "--listen", "nope"};
  EXPECT_FALSE(server::ParseOptions(3, bad, help, err));
  // A value out of its range or not a number names what the option wants.
  for (const auto& [flag, value, wants] :
       {std::tuple{"--token-lifetime", "0", "--token-lifetime wants seconds from 1 to 2592000"},
        {"--request-timeout", "0.001", "--request-timeout wants seconds from 0.01 to 3600"},
        {"--request-timeout", "inf", "--request-timeout wants seconds from 0.01 to 3600"},
        {"--threads", "4097", "--threads wants a number from 1 to 4096"},
        {"--rate-credential", "5x", "--rate-credential wants a number from 0 to 1000000"},
        {"--listen", "127.0.0.1:65536", "--listen: bad port 65536"}}) {
    const char* out_of_range[] = {"pictora-server", flag, value};
    EXPECT_FALSE(server::ParseOptions(3, out_of_range, help, err)) << flag << " " << value;
    EXPECT_EQ(err, wants);
  }
  const char* unknown[] = {"pictora-server", "--frobnicate"};
  EXPECT_FALSE(server::ParseOptions(2, unknown, help, err));
  const char* h[] = {"pictora-server", "--help"};
  EXPECT_TRUE(server::ParseOptions(2, h, help, err));
  EXPECT_TRUE(help);
  for (const char* flag : {"--listen", "--data-dir", "--content-dir", "--client-id", "--secret-file", "--public-url",
                           "--test-clock", "PICTORA_SERVER_SECRET"}) {
    EXPECT_NE(server::usage().find(flag), std::string::npos) << flag;
  }
}

TEST(Config, AFileOverridesTheDefaults) {
  TempDir tmp;
  const std::string path = tmp.path() + "/c.json";
  std::ofstream(path)
      << R"({"chest":[{"benefitType":"COINS","benefitAmount":1},{"benefitType":"COINS","benefitAmount":2},
    {"benefitType":"COINS","benefitAmount":3},{"benefitType":"COINS","benefitAmount":4},{"benefitType":"coins","benefitAmount":5},
    {"benefitType":"FREE_HINT_REMOVE","benefitAmount":6},{"benefitType":"COINS","benefitAmount":700}],
    "achievements":[{"id":4,"targets":[1,2,3],"benefits":[9,9,9],"benefitTypes":["COINS","COINS","FREE_HINT_REVEAL"]}]})";
  const auto c = server::GameConfig::Load(path);
  EXPECT_EQ(c.chest[6].amount, 700);
  EXPECT_EQ(c.Achievement(4)->targets[0], 1);
  EXPECT_EQ(c.Achievement(4)->prizes[2].type, server::BenefitType::FREE_HINT_REVEAL);
  EXPECT_EQ(c.achievements.size(), 9u);
  std::ofstream(path) << R"({"chest":[]})";
  EXPECT_THROW(server::GameConfig::Load(path), std::runtime_error);
  const auto d = server::GameConfig::Defaults();
  int largest = 0;
  for (const auto& r : d.chest) largest = std::max(largest, r.amount);
  EXPECT_EQ(d.chest[6].amount, largest);
}

// A prize the game cannot pay stops the start with a message naming it.
TEST(Config, APrizeOfNothingOrOfAnUnknownKindIsRefusedByName) {
  struct Case {
    const char* reward;
    const char* message;
  };
  const Case cases[] = {
      {R"({"benefitType":"COINS","benefitAmount":0})", "chest day 3: benefitAmount 0 is outside 1..1000000"},
      {R"({"benefitType":"COINS","benefitAmount":-5})", "chest day 3: benefitAmount -5 is outside 1..1000000"},
      {R"({"benefitType":"GEMS","benefitAmount":5})", "chest day 3: unknown benefitType \"GEMS\""},
      {R"({"benefitType":2,"benefitAmount":5})", "chest day 3: benefitType must be a text"},
      {R"({"benefitType":"COINS","benefitAmount":2.5})", "chest day 3: benefitAmount must be an integer"},
  };
  TempDir tmp;
  const std::string path = tmp.path() + "/c.json";
  const std::string day = R"({"benefitType":"COINS","benefitAmount":10})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reward);
    std::ofstream(path) << "{\"chest\":[" << day << "," << day << "," << c.reward << "," << day << "," << day << ","
                        << day << "," << day << "]}";
    try {
      server::GameConfig::Load(path);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::ofstream(path) << R"({"achievements":[{"id":4,"benefits":[9,0,9],"benefitTypes":["COINS","COINS","COINS"]}]})";
  EXPECT_THROW(server::GameConfig::Load(path), std::runtime_error);
}

// Percentiles by nearest rank in whole numbers (0.9 * 10 in doubles is
// above 9 and would pick the 10th value), with the counts as weights.
TEST(ViewRules, PercentilesTakeTheNearestRank) {
  struct Case {
    std::vector<std::pair<int64_t, int64_t>> sorted;
    int percent;
    int64_t want;
  } cases[] = {
      {{}, 50, 0},
      {{{7, 1}}, 90, 7},
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}, 90, 9},
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 50, 2},
      {{{10, 3}, {20, 1}}, 50, 10},
      {{{10, 3}, {20, 1}}, 90, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(server::NearestRank(c.sorted, c.percent), c.want);
  }
  EXPECT_EQ(server::TimeBucket(-4), 0);
  EXPECT_EQ(server::TimeBucket(299), 299);
  EXPECT_EQ(server::TimeBucket(305), 300);
  EXPECT_EQ(server::TimeBucket(1859), 1800);
  EXPECT_EQ(server::TimeBucket(100000), 21600);
}

// A level is flagged when its median is more than twice the median of its
// neighbours' medians; levels without finishes are left out.
TEST(ViewRules, LevelsFarAboveTheirNeighboursAreFlagged) {
  std::vector<server::CountRow> rows;
  const auto finish = [&](int64_t level, int64_t seconds, int64_t n) {
    server::CountRow r;
    r.num = level;
    r.bucket = seconds;
    r.n = n;
    rows.push_back(r);
  };
  for (int64_t level = 1; level <= 7; ++level) finish(level, 30, 3);
  finish(4, 200, 5);  // level 4: median 200 against 30 around it
  finish(6, 61, 10);  // level 6: 61, just above twice 30
  finish(8, 10, 0);   // no finishes: not a level of the list
  const auto times = server::LevelTimes(rows);
  ASSERT_EQ(times.size(), 7u);
  for (const auto& t : times) {
    SCOPED_TRACE(t.level);
    EXPECT_EQ(t.flagged, t.level == 4 || t.level == 6);
  }
  EXPECT_EQ(times[3].median, 200);
  EXPECT_EQ(times[3].finishes, 8);
  // Beside one other level alone, no flag.
  rows.clear();
  finish(1, 10, 1);
  finish(2, 100, 1);
  EXPECT_FALSE(server::LevelTimes(rows)[1].flagged);
}

// Counters sum per key, zeros dropped, in one order whatever the input's.
TEST(ViewRules, MergedCountsSumPerCounterInKeyOrder) {
  using server::CountDelta;
  const auto merged = server::MergedCounts({CountDelta{"b", 1, 0, 0, "", "", 2}, CountDelta{"a", 5, 0, 0, "", "", 1},
                                            CountDelta{"b", 1, 0, 0, "", "", 3}, CountDelta{"a", 2, 0, 0, "x", "", 1},
                                            CountDelta{"a", 2, 0, 0, "x", "", -1}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].series, "a");
  EXPECT_EQ(merged[0].day, 5);
  EXPECT_EQ(merged[1].n, 5);
}

// An upload skips the views' transaction exactly when its roll-up would
// count nothing.
TEST(ViewRules, AnUploadNeedsTheViewsOnlyWhenItsRollUpCounts) {
  struct Recorder : server::RollupStore {
    std::optional<server::AnalyticsPlayer> LoadPlayer(int64_t) override { return std::nullopt; }
    void SavePlayer(int64_t, const server::AnalyticsPlayer&) override { saved = true; }
    bool MarkActive(int64_t, int64_t) override { return false; }
    bool WasActive(int64_t, int64_t) override { return false; }
    void AddCounts(const std::vector<server::CountDelta>& counts) override { counted += counts.size(); }
    size_t counted = 0;
    bool saved = false;
  };
  server::ProgressRecord base;
  base.current_level = 10;
  base.coins = 100;
  base.reveal_hints = 3;
  base.remove_hints = 2;
  base.completed_quest = "1709337700";
  base.days_in_row = 4;
  const auto with = [&](auto change) {
    server::ProgressRecord r = base;
    change(r);
    return r;
  };
  const std::pair<const char*, server::ProgressRecord> uploads[] = {
      {"the same record", base},
      {"a level and coins", with([](auto& r) { r.current_level = 11, r.coins = 130; })},
      {"hints bought", with([](auto& r) { r.reveal_hints = 5, r.remove_hints = 3; })},
      {"a reveal hint used", with([](auto& r) { r.reveal_hints = 2; })},
      {"a remove hint used", with([](auto& r) { r.remove_hints = 1; })},
      {"a new quest completed", with([](auto& r) { r.completed_quest = "1709424100"; })},
      {"a quest time that is no number", with([](auto& r) { r.completed_quest = "soon"; })},
      {"a negative quest time", with([](auto& r) { r.completed_quest = "-5"; })},
      {"no quest", with([](auto& r) { r.completed_quest.clear(); })},
      {"another day in a row", with([](auto& r) { r.days_in_row = 5; })},
  };
  for (const std::optional<server::ProgressRecord>& before :
       {std::optional(base), std::optional<server::ProgressRecord>()}) {
    for (const auto& [what, after] : uploads) {
      SCOPED_TRACE(std::string(what) + (before ? "" : ", the first upload"));
      Recorder store;
      server::RollUpProgress(store, 1, before, after, 19800);
      EXPECT_FALSE(store.saved);
      EXPECT_EQ(server::ProgressRollsUp(before, after), store.counted > 0);
    }
  }
}

}  // namespace
}  // namespace server_test
