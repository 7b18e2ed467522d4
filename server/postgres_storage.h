#pragma once
// PostgreSQL implementation of Storage (libpq): a small pool of connections,
// each with its statements prepared on first use; every operation one
// transaction. Operations that decide lock the player's row first, so that a
// check and the write it allows cannot be split, across processes too. The
// schema carries its version in the table schema_version and is migrated at
// open, under an advisory lock, so that processes starting together migrate
// once.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/connection_pool.h"
#include "server/schema.h"
#include "server/storage.h"

namespace server {

class PostgresStorage final : public Storage {
 public:
  static constexpr int kSchemaVersion = server::kSchemaVersion;

  // Connects to `url` ("postgresql://user:password@host:port/database") and
  // migrates; throws std::runtime_error with a message (never the password).
  explicit PostgresStorage(const std::string& url, int pool_size = 16);
  ~PostgresStorage() override;
  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

  int schema_version();
  bool remote() const override { return true; }
  // A connection of the loop's own, in pipeline mode (the state request).
  std::unique_ptr<LoopReads> open_loop_reads(boost::asio::io_context& loop) override;

  void create_user(const std::string& uid, const std::string& refresh_hash, int64_t now) override;
  std::optional<std::string> rotate_refresh(const std::string& presented, const std::string& next, int64_t now,
                                            int64_t used_since) override;
  PlayerRecord find_or_create_player(const std::string& uid, const std::string& udid, int64_t now) override;
  std::optional<PlayerRecord> get_player(int64_t id) override;
  bool set_player_name(int64_t id, const std::string& name) override;
  std::optional<ProgressRecord> get_progress(int64_t player) override;
  void put_progress(int64_t player, const ProgressRecord& record, double now, int levels_per_minute) override;
  std::optional<int64_t> held_rating(int64_t player) override;
  ChestRecord get_chest(int64_t player) override;
  ChestDecision claim_chest(int64_t player, int64_t now,
                            const std::function<ChestDecision(const ChestState&)>& decide) override;
  std::vector<AchievementState> get_achievements(int64_t player) override;
  std::vector<bool> apply_achievement_ops(int64_t player, const std::vector<AchievementOp>& ops,
                                          const std::function<std::optional<bool>(int)>& cumulative,
                                          int64_t now) override;
  bool claim_achievement_stage(int64_t player, int achievement_id, int64_t now,
                               const std::function<bool(const AchievementState&)>& decide) override;
  int add_sessions(int64_t player, const std::vector<SessionRow>& sessions, int64_t now) override;
  bool set_player_language(int64_t player, const std::string& language, int64_t at) override;
  int add_analytics_events(int64_t player, const std::vector<AnalyticsEventRow>& events, int64_t now) override;
  void count_claim(int64_t player, const ClaimFacts& claim, int64_t day) override;
  std::vector<CountRow> analytics_counts(const std::string& series, int64_t from_day, int64_t to_day) override;
  std::vector<CountRow> analytics_totals(const std::string& series, int64_t until_day) override;
  RankingView ranking(int64_t player, const std::string& language, int64_t offset, int64_t limit) override;
  bool add_console_user(const std::string& name, const std::string& password_hash, const AuditEntry& entry) override;
  std::optional<std::string> console_password_hash(const std::string& name) override;
  void start_console_session(const std::string& id_hash, const ConsoleSession& session, int64_t now,
                             const AuditEntry& entry) override;
  std::optional<ConsoleSession> console_session(const std::string& id_hash, int64_t now) override;
  void end_console_session(const std::string& id_hash, const AuditEntry& entry) override;
  std::vector<AuditEntry> audit_log(int64_t limit) override;
  int64_t content_revision() override;
  std::vector<LevelDraft> level_drafts() override;
  void save_level_draft(const LevelDraft& draft, const AuditEntry& entry) override;
  void discard_level_draft(int level, const std::string& language, const AuditEntry& entry) override;
  std::vector<PublishedLevel> published_levels() override;
  std::map<std::string, std::string> level_pictures(const std::vector<std::string>& versions) override;
  bool publish_levels(int64_t revision, const std::vector<PublishedLevel>& levels,
                      const std::map<std::string, std::string>& pictures,
                      const std::vector<AuditEntry>& entries) override;
  std::vector<ScheduledWord> daily_schedule() override;
  void schedule_daily_words(const std::vector<ScheduledWord>& days, const std::vector<AuditEntry>& entries) override;
  PrizeTables prize_tables() override;
  bool save_prize_tables(int64_t revision, const std::string& json, AuditEntry entry) override;
  std::vector<PlayerMatch> find_players(std::optional<int64_t> id, const std::string& text, int64_t limit) override;
  std::optional<PlayerCard> player_card(int64_t player) override;
  std::optional<PlayerAuditEntry> player_audit_entry(int64_t id) override;
  PlayerChangeOutcome change_player(int64_t player, const PlayerChange& change, double now, int levels_per_minute,
                                    AuditEntry entry) override;

  class Connection;

 private:
  void Migrate(Connection& c);
  static void MoveLanguage(Connection& c, int64_t player, const std::string& language, int64_t at);
  // Runs fn(connection) in one transaction, again (a few times) when the
  // database reports a serialization failure or a deadlock.
  template <typename F>
  auto InTransaction(F&& fn) -> decltype(fn(std::declval<Connection&>()));

  std::string url_;
  ConnectionPool<Connection> pool_;

  // Progress uploads committed together (see put_progress).
  struct ProgressJob;
  void WriteProgressJob(int64_t player, const ProgressRecord& p, double now, int levels_per_minute);
  void WriteProgress(const std::vector<ProgressJob*>& batch);
  bool WriteProgressBatch(const std::vector<ProgressJob*>& batch);
  std::mutex progress_mutex_;
  std::condition_variable progress_cv_;
  std::vector<ProgressJob*> progress_queue_;
  bool progress_writing_ = false;  // a caller is writing a batch
};

}  // namespace server
