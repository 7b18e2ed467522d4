#pragma once
// The one storage interface of the service. SQLite implements it
// (sqlite_storage.h). Operations throw StorageError. Every operation is atomic; the ones that take a decision
// callback run it inside their transaction, so a check and the write it
// allows cannot be split by another request (two concurrent claims pay once).
#include <cstdint>
#include <exception>
#include <functional>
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

struct RankRow {
  std::string name;
  int64_t rating = 0;
  int64_t position = 0;
};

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
  virtual void get_chest(int64_t player, ChestDone done) = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // True when reads wait on the network (the service then answers them on
  // its workers, not on an event loop).
  virtual bool remote() const { return false; }
  // Reads for the event loop `loop`, or nullptr when this storage has none
  // (its reads are then called on a worker).
  virtual std::unique_ptr<LoopReads> open_loop_reads(boost::asio::io_context& loop) {
    (void)loop;
    return nullptr;
  }

  // Identity users: refresh credentials are kept as their SHA-256 only.
  virtual void create_user(const std::string& uid, const std::string& refresh_hash, int64_t now) = 0;
  // The user whose refresh credential hashes to `presented` and was used (or
  // made) at or after `used_since`: the user's current credential, or the one
  // used last while its successor has not been used yet (the answer that
  // carried it may have been lost). The current credential becomes `next`,
  // used at `now`; nullopt, changing nothing, for any other credential.
  virtual std::optional<std::string> rotate_refresh(const std::string& presented, const std::string& next, int64_t now,
                                                    int64_t used_since) = 0;

  // Players.
  virtual PlayerRecord find_or_create_player(const std::string& uid, const std::string& udid, int64_t now) = 0;
  virtual std::optional<PlayerRecord> get_player(int64_t id) = 0;
  virtual bool set_player_name(int64_t id, const std::string& name) = 0;

  // Progress; storing it also raises the rating to the level when higher
  // (`now` with fraction orders players who reached the same rating) and the
  // rise is plausible at `levels_per_minute` (PlausibleRise); an implausible
  // one is held out: the rating stays, and the highest level held is kept
  // with the player (`players.held_rating`) until a plausible upload reaches it.
  virtual std::optional<ProgressRecord> get_progress(int64_t player) = 0;
  virtual void put_progress(int64_t player, const ProgressRecord& record, double now, int levels_per_minute) = 0;
  // The level held out of the rankings, nullopt when none is.
  virtual std::optional<int64_t> held_rating(int64_t player) = 0;

  // Daily chest.
  virtual ChestRecord get_chest(int64_t player) = 0;
  virtual ChestDecision claim_chest(int64_t player, int64_t now,
                                    const std::function<ChestDecision(const ChestState&)>& decide) = 0;

  // Achievements. apply_achievement_ops applies each op whose operation id
  // this player has not sent before; `cumulative(id)` says add or set; ops
  // with an unknown id (cumulative returns nullopt) are not applied. Returns,
  // per op, whether it counts as applied (new or seen before).
  virtual std::vector<AchievementState> get_achievements(int64_t player) = 0;
  virtual std::vector<bool> apply_achievement_ops(int64_t player, const std::vector<AchievementOp>& ops,
                                                  const std::function<std::optional<bool>(int)>& cumulative,
                                                  int64_t now) = 0;
  // Claims a stage: decide(state) returns whether the claim is allowed; on
  // true the claimed stage moves up by one. Returns decide's answer.
  virtual bool claim_achievement_stage(int64_t player, int achievement_id, int64_t now,
                                       const std::function<bool(const AchievementState&)>& decide) = 0;

  // Sessions; a (player, session id) pair already stored is skipped. The
  // player's language becomes that of the latest session by start date.
  virtual int add_sessions(int64_t player, const std::vector<SessionRow>& sessions, int64_t now) = 0;

  // Rankings by rating, ties by who reached it first; language empty = all.
  // The list's size, `limit` (at most kMaxRankingPage) players from position
  // offset + 1 on and the player's own standing (position 1 = best), from one
  // snapshot.
  virtual RankingView ranking(int64_t player, const std::string& language, int64_t offset, int64_t limit) = 0;
};

}  // namespace server
