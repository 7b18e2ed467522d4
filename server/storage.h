#pragma once
// The one storage interface of the service. SQLite implements it
// (sqlite_storage.h). Operations throw StorageError. Every operation is atomic; the ones that take a decision
// callback run it inside their transaction, so a check and the write it
// allows cannot be split by another request (two concurrent claims pay once).
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace server {

// A failed storage operation, typed so that the service can answer it
// without reading the database's message text.
class StorageError : public std::runtime_error {
 public:
  enum class Kind {
    kUnknownPlayer,  // the write names a player the database does not hold
    kBusy,           // the database stayed locked or unreachable; try again
    kFailed,         // anything else
  };
  StorageError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct PlayerRecord {
  int64_t id = 0;
  std::string uid;
  std::string name;
};

// The game's progress record, field for field.
struct ProgressRecord {
  int32_t current_level = 0;
  int32_t coins = 0;
  int32_t reveal_hints = 0;
  int32_t remove_hints = 0;
  double entered_in_game_day = 0;
  std::string opened_quest;
  std::string completed_quest;
  int32_t days_in_row = 0;
};

struct ChestState {
  int64_t last_reward_at = 0;  // Unix seconds, 0 if never
  int32_t last_day_number = 0;
};

// The chest with what its last claim granted (an empty type if none), so that
// a device whose claim answer was lost can pay it later.
struct ChestRecord {
  ChestState state;
  std::string last_benefit_type;
  int32_t last_benefit_amount = 0;
};

// What a chest claim decided; ok=false leaves the stored state unchanged.
struct ChestDecision {
  bool ok = false;
  int day_number = 0;
  std::string benefit_type;
  int benefit_amount = 0;
};

struct AchievementState {
  int id = 0;
  int64_t value = 0;
  int claimed_stage = 0;
};

struct AchievementOp {
  int id = 0;
  int64_t value = 0;
  std::string operation_id;
};

struct SessionRow {
  int64_t session_id = 0;
  int64_t start_date = 0;
  std::string language;
  std::string record_json;
};

// One analytics event as the game sent it.
struct AnalyticsEventRow {
  std::string event_id;           // the device's own id of the event
  std::string name;               // "KVR_FINISH", ...
  int64_t time_ms = 0;            // the device's time of the event, Unix milliseconds
  std::optional<int64_t> level;   // its "level_id" parameter, when that is a level number
  std::string parameters_json;    // the ordered [name, value] pairs as sent
  std::string variant, language;  // "" when the device did not know them
};

// The UTC day (days since 1970) of a time in Unix milliseconds, not negative.
inline int64_t UtcDayOfMillis(int64_t time_ms) { return time_ms / 86'400'000; }

// A claim's prize, for the console's economy view.
struct ClaimFacts {
  std::string source;        // "chest" or "achievements"
  std::string benefit_type;  // "COINS", "FREE_HINT_REVEAL", "FREE_HINT_REMOVE"
  int64_t amount = 0;
  int64_t chest_day = 0;  // the chest's day number, 0 for other claims
};

// One counter of the views' roll-ups (analytics_counts; core_analytics.h
// says what each series holds).
struct CountRow {
  int64_t day = 0;
  int64_t num = 0;
  int64_t bucket = 0;
  std::string label;
  std::string variant;
  int64_t n = 0;
  int64_t n_until = 0;  // of analytics_totals: the part of n on days up to its `until_day`
};

struct RankRow {
  std::string name;
  int64_t rating = 0;
  int64_t position = 0;
};

// A signed-in console operator's session.
struct ConsoleSession {
  std::string name;  // the operator
  std::string csrf;  // the token every write of the session carries
  int64_t expires_at = 0;
};

// One change made through the console (or to its operators), as it shows it.
struct AuditEntry {
  int64_t at = 0;  // Unix seconds
  std::string who;
  std::string what;
  std::string before;  // empty when nothing was there
  std::string after;
};

// The prize tables saved through the console: the whole game configuration
// as JSON (empty when none was saved), and how many saves made it.
struct PrizeTables {
  int64_t revision = 0;
  std::string json;
};

// A day of the daily schedule the console set.
struct ScheduledWord {
  std::string language;  // code
  int64_t day = 0;       // UTC day
  int word_id = 0;       // id in the language's daily pool
  int64_t saved_at = 0;  // Unix seconds
};

// A console change about one player, with the entry's place in the log.
struct PlayerAuditEntry {
  int64_t id = 0;
  int64_t player = 0;
  AuditEntry entry;
};

// A player as a search of the console lists them.
struct PlayerMatch {
  int64_t id = 0;
  std::string name;
  std::optional<int64_t> rating;  // nullopt: not in the rankings
  bool hidden = false;            // hidden from the rankings through the console
};

// The most players one search lists.
inline constexpr int64_t kMaxPlayerMatches = 50;

// A chest claim as stored.
struct ChestClaimRow {
  int64_t utc_day = 0;
  int32_t day_number = 0;
  std::string benefit_type;
  int32_t benefit_amount = 0;
  int64_t at = 0;  // Unix seconds
};

// Everything the console's page of a player shows.
struct PlayerCard {
  PlayerRecord player;
  int64_t created_at = 0;
  std::optional<ProgressRecord> progress;
  double progress_at = 0;                   // when the record was last stored
  std::optional<int64_t> rating;            // nullopt: not in the rankings
  std::string language;                     // of the rankings; "" when not known
  std::optional<int64_t> held_rating;       // see Storage::HeldRating
  double held_at = 0;                       // since when it is held
  std::optional<int64_t> hidden_at;         // hidden from the rankings through the console since
  std::vector<SessionRow> sessions;         // the latest kCardRows, newest first
  std::vector<ChestClaimRow> chest_claims;  // the latest kCardRows, newest first
  std::vector<AchievementState> achievements;
  std::vector<PlayerAuditEntry> audit;  // the latest kMaxAuditPage about the player, newest first
};

// The sessions and chest claims a player's page lists.
inline constexpr int64_t kCardRows = 20;

// The player's state that a support action changes, as the audit log keeps
// it before and after (PlayerStateJson).
struct PlayerState {
  std::string name;
  std::optional<ProgressRecord> progress;
  std::optional<int64_t> rating;
  bool hidden = false;
};

// A support action of the console on one player.
struct PlayerChange {
  enum class Kind {
    kRename,   // the name becomes `name`
    kHide,     // out of the rankings: no position, counted nowhere
    kShow,     // back in the rankings where the player was
    kRestore,  // the progress record becomes `progress`, stored as an upload
  };
  Kind kind = Kind::kRename;
  std::string name;
  ProgressRecord progress;
};

enum class PlayerChangeOutcome {
  kChanged,
  kUnchanged,  // nothing to do (already hidden, the same name, ...): nothing logged
  kNoPlayer,
};

// A level edited in the console and not yet published: a new level (its
// pictures for every language) or new pictures of a level in one language.
struct LevelDraft {
  int level = 0;
  std::string language;                      // the pictures' language (code); "" = every language
  std::map<std::string, std::string> words;  // language code -> word
  std::array<std::string, 4> pictures;       // JPEG bytes, prepared for the game
  std::string saved_by;
  int64_t saved_at = 0;
};

// A level as the console published it in one language, over the content
// folder's. Its pictures are named by version (PictureVersion of the JPEG):
// a picture shared by several languages and levels is stored once.
struct PublishedLevel {
  int level = 0;
  std::string language;  // code
  std::string word;
  std::array<std::string, 4> pictures;  // versions
  int64_t published_at = 0;             // Unix seconds
};

// The most entries one audit page holds.
inline constexpr int64_t kMaxAuditPage = 500;

// The most players one ranking page holds.
inline constexpr int64_t kMaxRankingPage = 200;

// A page of a ranking as one player sees it, all read at one moment.
struct RankingView {
  int64_t total = 0;                  // players in the list
  std::vector<RankRow> page;          // positions offset + 1 on
  std::optional<RankRow> own;         // the player in the list, nullopt when not in it
  std::optional<int64_t> own_rating;  // the player's rating, listed or not; nullopt when not rated
};

// Reads made from one event loop without stopping it: each is sent at once
// and its answer handed, later and in the order asked, to its callback on
// that loop. Not thread-safe: used by its loop only.
class LoopReads {
 public:
  virtual ~LoopReads() = default;
  // `done` gets the chest, or (a StorageError) why it could not be read.
  using ChestDone = std::function<void(const ChestRecord&, std::exception_ptr)>;
  virtual void GetChest(int64_t player, ChestDone done) = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // True when reads wait on the network (the service then answers them on
  // its workers, not on an event loop).
  virtual bool remote() const { return false; }
  // Reads for the event loop `loop`, or nullptr when this storage has none
  // (its reads are then called on a worker).
  virtual std::unique_ptr<LoopReads> OpenLoopReads(boost::asio::io_context& loop) {
    (void)loop;
    return nullptr;
  }

  // Identity users: refresh credentials are kept as their SHA-256 only.
  virtual void CreateUser(const std::string& uid, const std::string& refresh_hash, int64_t now) = 0;
  // The user whose refresh credential hashes to `presented` and was used (or
  // made) at or after `used_since`: the user's current credential, or the one
  // used last while its successor has not been used yet (the answer that
  // carried it may have been lost). The current credential becomes `next`,
  // used at `now`; nullopt, changing nothing, for any other credential.
  virtual std::optional<std::string> RotateRefresh(const std::string& presented, const std::string& next, int64_t now,
                                                   int64_t used_since) = 0;

  // Players.
  virtual PlayerRecord FindOrCreatePlayer(const std::string& uid, const std::string& udid, int64_t now) = 0;
  virtual std::optional<PlayerRecord> GetPlayer(int64_t id) = 0;
  virtual bool SetPlayerName(int64_t id, const std::string& name) = 0;

  // Progress; storing it also raises the rating to the level when higher
  // (`now` with fraction orders players who reached the same rating) and the
  // rise is plausible at `levels_per_minute` (PlausibleRise); an implausible
  // one is held out: the rating stays, and the highest level held is kept
  // with the player (`players.held_rating`) until a plausible upload reaches it.
  virtual std::optional<ProgressRecord> GetProgress(int64_t player) = 0;
  virtual void PutProgress(int64_t player, const ProgressRecord& record, double now, int levels_per_minute) = 0;
  // The level held out of the rankings, nullopt when none is (for a player
  // the console hid, the rating kept until they are shown again).
  virtual std::optional<int64_t> HeldRating(int64_t player) = 0;

  // Daily chest.
  virtual ChestRecord GetChest(int64_t player) = 0;
  virtual ChestDecision ClaimChest(int64_t player, int64_t now,
                                   const std::function<ChestDecision(const ChestState&)>& decide) = 0;

  // Achievements. apply_achievement_ops applies each op whose operation id
  // this player has not sent before; `cumulative(id)` says add or set; ops
  // with an unknown id (cumulative returns nullopt) are not applied. Returns,
  // per op, whether it counts as applied (new or seen before).
  virtual std::vector<AchievementState> GetAchievements(int64_t player) = 0;
  virtual std::vector<bool> ApplyAchievementOps(int64_t player, const std::vector<AchievementOp>& ops,
                                                const std::function<std::optional<bool>(int)>& cumulative,
                                                int64_t now) = 0;
  // Claims a stage: decide(state) returns whether the claim is allowed; on
  // true the claimed stage moves up by one. Returns decide's answer.
  virtual bool ClaimAchievementStage(int64_t player, int achievement_id, int64_t now,
                                     const std::function<bool(const AchievementState&)>& decide) = 0;

  // Sessions; a (player, session id) pair already stored is skipped. The
  // player's language becomes that of the latest session by start date.
  virtual int AddSessions(int64_t player, const std::vector<SessionRow>& sessions, int64_t now) = 0;
  // The player's language (for the rankings) as the game reports it when
  // the player changes it, at `at`; a session started later still sets it
  // again. False when no such player.
  [[nodiscard]] virtual bool SetPlayerLanguage(int64_t player, const std::string& language, int64_t at) = 0;

  // Analytics events; a (player, event id) pair already stored is skipped,
  // so a batch sent again stores nothing twice. Each new event counts in the
  // daily roll-ups (analytics_daily, analytics_player_days) of its UTC day,
  // and with each new session, in the console's (core_analytics.h).
  // Returns how many were new.
  virtual int AddAnalyticsEvents(int64_t player, const std::vector<AnalyticsEventRow>& events, int64_t now) = 0;

  // The console's roll-ups: a claim paid (after its claim; variant and
  // source counted in the economy), the counters of `series` on the days
  // `from_day` to `to_day` as stored, and those of `series` summed over
  // every day per number, bucket, label and variant.
  virtual void CountClaim(int64_t player, const ClaimFacts& claim, int64_t day) = 0;
  virtual std::vector<CountRow> AnalyticsCounts(const std::string& series, int64_t from_day, int64_t to_day) = 0;
  virtual std::vector<CountRow> AnalyticsTotals(const std::string& series, int64_t until_day) = 0;

  // Rankings by rating, ties by who reached it first; language empty = all.
  // The list's size, `limit` (at most kMaxRankingPage) players from position
  // offset + 1 on and the player's own standing (position 1 = best), from one
  // snapshot.
  virtual RankingView LoadRanking(int64_t player, const std::string& language, int64_t offset, int64_t limit) = 0;

  // Console operators, with their password as libsodium's Argon2id string.
  // Adding one also logs it as `entry`; false, changing nothing, when an
  // operator of that name exists already.
  [[nodiscard]] virtual bool AddConsoleUser(const std::string& name, const std::string& password_hash,
                                            const AuditEntry& entry) = 0;
  virtual std::optional<std::string> ConsolePasswordHash(const std::string& name) = 0;
  // Console sessions, keyed by the SHA-256 of their cookie's value. Starting
  // one drops the sessions expired at `now` and logs `entry`.
  virtual void StartConsoleSession(const std::string& id_hash, const ConsoleSession& session, int64_t now,
                                   const AuditEntry& entry) = 0;
  // The session, nullopt when there is none or it has expired at `now`.
  virtual std::optional<ConsoleSession> FindConsoleSession(const std::string& id_hash, int64_t now) = 0;
  // Ends the session (if it is still there) and logs `entry`.
  virtual void EndConsoleSession(const std::string& id_hash, const AuditEntry& entry) = 0;
  // The saved prize tables ({0, ""} before the first save).
  virtual PrizeTables LoadPrizeTables() = 0;
  // Saves `json` as revision `revision` + 1 when the stored revision is still
  // `revision`, and logs `entry` with the stored JSON as its before; false,
  // changing nothing, when another save came first.
  [[nodiscard]] virtual bool SavePrizeTables(int64_t revision, const std::string& json, AuditEntry entry) = 0;
  // The days the console scheduled.
  virtual std::vector<ScheduledWord> LoadDailySchedule() = 0;
  // Sets each of `days` (replacing what the day had) and logs `entries`, in
  // one transaction.
  virtual void ScheduleDailyWords(const std::vector<ScheduledWord>& days, const std::vector<AuditEntry>& entries) = 0;
  // The count of the console's changes that the service serves (prize
  // tables, daily words, level drafts and publishes), raised in the same
  // transaction as each: a process that sees it move reloads them.
  virtual int64_t ContentRevision() = 0;
  // Level drafts, by level and language.
  virtual std::vector<LevelDraft> LevelDrafts() = 0;
  // Stores `draft` (replacing the draft of its level and language) and logs
  // `entry`.
  virtual void SaveLevelDraft(const LevelDraft& draft, const AuditEntry& entry) = 0;
  // Drops the draft of that level and language (if any) and logs `entry`.
  virtual void DiscardLevelDraft(int level, const std::string& language, const AuditEntry& entry) = 0;
  // The levels the console published, by level and language.
  virtual std::vector<PublishedLevel> PublishedLevels() = 0;
  // The JPEG bytes of the published pictures of `versions` that are stored.
  virtual std::map<std::string, std::string> LevelPictures(const std::vector<std::string>& versions) = 0;
  // When ContentRevision() is still `revision`: stores `levels` (each
  // replacing its level and language) and `pictures` (version -> JPEG; one
  // stored already is kept), drops every draft and logs `entries`, in one
  // transaction; false, changing nothing, when anything changed meanwhile.
  [[nodiscard]] virtual bool PublishLevels(int64_t revision, const std::vector<PublishedLevel>& levels,
                                           const std::map<std::string, std::string>& pictures,
                                           const std::vector<AuditEntry>& entries) = 0;
  // The audit log, newest first, at most `limit` (<= kMaxAuditPage) entries.
  virtual std::vector<AuditEntry> AuditLog(int64_t limit) = 0;

  // The console's players page. The player of id `id` (if any), then those
  // whose name starts with `text`, then those whose name holds it elsewhere
  // (ASCII letters in either case; `text` taken literally, % and _ too), each
  // part by id; at most `limit` (<= kMaxPlayerMatches) players.
  virtual std::vector<PlayerMatch> FindPlayers(std::optional<int64_t> id, const std::string& text, int64_t limit) = 0;
  // The player's page; nullopt when there is no such player.
  virtual std::optional<PlayerCard> FindPlayerCard(int64_t player) = 0;
  // One entry of the audit log about a player; nullopt when there is none.
  virtual std::optional<PlayerAuditEntry> FindPlayerAuditEntry(int64_t id) = 0;
  // Makes `change` and logs `entry` (its before and after the player's state,
  // PlayerStateJson) in one transaction. A hidden player's rating waits in
  // held_rating, and uploads meanwhile store the record only; shown again,
  // the rating comes back with the time it was reached and rises to the
  // record's level as an upload's would (ShownRating, `levels_per_minute`).
  virtual PlayerChangeOutcome ChangePlayer(int64_t player, const PlayerChange& change, double now,
                                           int levels_per_minute, AuditEntry entry) = 0;
};

}  // namespace server
