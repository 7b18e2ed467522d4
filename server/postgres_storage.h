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

  int SchemaVersion();
  bool remote() const override { return true; }
  // A connection of the loop's own, in pipeline mode (the state request).
  std::unique_ptr<LoopReads> OpenLoopReads(boost::asio::io_context& loop) override;

  void CreateUser(const std::string& uid, const std::string& refresh_hash, int64_t now) override;
  std::optional<std::string> RotateRefresh(const std::string& presented, const std::string& next, int64_t now,
                                           int64_t used_since) override;
  PlayerRecord FindOrCreatePlayer(const std::string& uid, const std::string& udid, int64_t now) override;
  std::optional<PlayerRecord> GetPlayer(int64_t id) override;
  bool SetPlayerName(int64_t id, const std::string& name) override;
  std::optional<ProgressRecord> GetProgress(int64_t player) override;
  void PutProgress(int64_t player, const ProgressRecord& record, double now, int levels_per_minute) override;
  std::optional<int64_t> HeldRating(int64_t player) override;
  ChestRecord GetChest(int64_t player) override;
  ChestDecision ClaimChest(int64_t player, int64_t now,
                           const std::function<ChestDecision(const ChestState&)>& decide) override;
  std::vector<AchievementState> GetAchievements(int64_t player) override;
  std::vector<bool> ApplyAchievementOps(int64_t player, const std::vector<AchievementOp>& ops,
                                        const std::function<std::optional<bool>(int)>& cumulative,
                                        int64_t now) override;
  bool ClaimAchievementStage(int64_t player, int achievement_id, int64_t now,
                             const std::function<bool(const AchievementState&)>& decide) override;
  int AddSessions(int64_t player, const std::vector<SessionRow>& sessions, int64_t now) override;
  bool SetPlayerLanguage(int64_t player, const std::string& language, int64_t at) override;
  int AddAnalyticsEvents(int64_t player, const std::vector<AnalyticsEventRow>& events, int64_t now) override;
  void CountClaim(int64_t player, const ClaimFacts& claim, int64_t day) override;
  std::vector<CountRow> AnalyticsCounts(const std::string& series, int64_t from_day, int64_t to_day) override;
  std::vector<CountRow> AnalyticsTotals(const std::string& series, int64_t until_day) override;
  RankingView LoadRanking(int64_t player, const std::string& language, int64_t offset, int64_t limit) override;
  bool AddConsoleUser(const std::string& name, const std::string& password_hash, const AuditEntry& entry) override;
  std::optional<std::string> ConsolePasswordHash(const std::string& name) override;
  void StartConsoleSession(const std::string& id_hash, const ConsoleSession& session, int64_t now,
                           const AuditEntry& entry) override;
  std::optional<ConsoleSession> FindConsoleSession(const std::string& id_hash, int64_t now) override;
  void EndConsoleSession(const std::string& id_hash, const AuditEntry& entry) override;
  std::vector<AuditEntry> AuditLog(int64_t limit) override;
  int64_t ContentRevision() override;
  std::vector<LevelDraft> LevelDrafts() override;
  void SaveLevelDraft(const LevelDraft& draft, const AuditEntry& entry) override;
  void DiscardLevelDraft(int level, const std::string& language, const AuditEntry& entry) override;
  std::vector<PublishedLevel> PublishedLevels() override;
  std::map<std::string, std::string> LevelPictures(const std::vector<std::string>& versions) override;
  bool PublishLevels(int64_t revision, const std::vector<PublishedLevel>& levels,
                     const std::map<std::string, std::string>& pictures,
                     const std::vector<AuditEntry>& entries) override;
  std::vector<ScheduledWord> LoadDailySchedule() override;
  void ScheduleDailyWords(const std::vector<ScheduledWord>& days, const std::vector<AuditEntry>& entries) override;
  PrizeTables LoadPrizeTables() override;
  bool SavePrizeTables(int64_t revision, const std::string& json, AuditEntry entry) override;
  std::vector<PlayerMatch> FindPlayers(std::optional<int64_t> id, const std::string& text, int64_t limit) override;
  std::optional<PlayerCard> FindPlayerCard(int64_t player) override;
  std::optional<PlayerAuditEntry> FindPlayerAuditEntry(int64_t id) override;
  PlayerChangeOutcome ChangePlayer(int64_t player, const PlayerChange& change, double now, int levels_per_minute,
                                   AuditEntry entry) override;

  class Connection;

 private:
  void Migrate(Connection& c);
  void LeaseCountShard();
  void MoveLanguage(Connection& c, int64_t player, const std::string& language, int64_t at);
  // Runs fn(connection) in one transaction, again (a few times) when the
  // database reports a serialization failure or a deadlock.
  template <typename F>
  auto InTransaction(F&& fn) -> decltype(fn(std::declval<Connection&>()));

  std::string url_;
  ConnectionPool<Connection> pool_;

  // The shard of the count tables this process adds its changes to, held
  // by a session advisory lock on a connection of its own while it lives
  // (see LeaseCountShard).
  std::unique_ptr<Connection> shard_lease_;
  int shard_ = 0;

  // Progress uploads committed together (see put_progress).
  struct ProgressJob;
  // Writes the record (in the next batch) and answers the one it replaced.
  std::optional<ProgressRecord> WriteProgressJob(int64_t player, const ProgressRecord& p, double now,
                                                 int levels_per_minute);
  void WriteProgress(const std::vector<ProgressJob*>& batch);
  bool WriteProgressBatch(const std::vector<ProgressJob*>& batch);
  std::mutex progress_mutex_;
  std::condition_variable progress_cv_;
  std::vector<ProgressJob*> progress_queue_;
  bool progress_writing_ = false;  // a caller is writing a batch
};

}  // namespace server
