#pragma once
// SQLite implementation of Storage: one database file in WAL mode, a
// connection with its prepared statements for each thread that reads, all
// writes run by one writer thread that commits the writes waiting at the time
// together (group commit), WAL checkpoints in the background. The schema
// carries its version in PRAGMA user_version and is migrated at open.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "server/schema.h"
#include "server/storage.h"

struct sqlite3;

namespace server {

class SqliteStorage final : public Storage {
 public:
  enum class Sync { Normal, Full };  // Normal with WAL loses nothing on a process kill
  static constexpr int kSchemaVersion = server::kSchemaVersion;

  // How large the WAL file may grow. Past `checkpoint_pages` the writer wakes
  // the checkpoint thread; past `catch_up_pages` it checkpoints the rest
  // itself (past twice that, waiting for readers of older snapshots), so that
  // the next write starts the file again from its beginning.
  // The file is cut back to `journal_size_limit` bytes when it starts again.
  struct WalLimits {
    int checkpoint_pages = 4096;  // 16 MiB of 4 KiB pages
    int catch_up_pages = 16384;
    int64_t journal_size_limit = 64 << 20;
  };

  // Opens (creating if needed) and migrates; throws std::runtime_error.
  explicit SqliteStorage(const std::string& path, Sync sync = Sync::Normal);
  SqliteStorage(const std::string& path, Sync sync, WalLimits wal);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  int SchemaVersion();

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
  std::unique_ptr<Connection> OpenConnection();
  void Migrate(Connection& c);

  // Reads run on the calling thread's own connection, made at its first
  // read: handing connections round through a shared pool cost every read a
  // contended lock, a good part of a point read.
  Connection& reader();
  struct Reader {
    std::thread::id thread;
    std::unique_ptr<Connection> connection;
  };
  std::mutex readers_mutex_;
  std::vector<Reader> readers_;
  const uint64_t id_;  // this storage among all the process opened, for the threads' caches

  std::string path_;
  Sync sync_;
  WalLimits wal_;
  int wal_pages_ = 0;  // frames in the WAL after the writer's last commit (writer thread only)
  void BoundWal(Connection& c);
  std::mutex write_mutex_;  // the migration at open

  // Every write goes to one writer thread, which commits the writes waiting
  // at the time together (see writer_loop).
  struct Job;
  void Submit(std::function<void(Connection&)> fn);
  template <typename F>
  auto RunWrite(F&& f) -> std::invoke_result_t<F&, Connection&>;
  void WriterLoop(std::unique_ptr<Connection> c);
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::vector<Job*> queue_;
  bool stopping_writer_ = false;
  std::thread writer_;

  // WAL checkpoints run on a thread of their own (PASSIVE, about once a
  // second and when the writer asks), so that requests rarely wait for the
  // copying and the file sync a checkpoint does.
  void CheckpointLoop();
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_cv_;
  bool stopping_ = false;
  bool checkpoint_wanted_ = false;
  // Held for each checkpoint: SQLite refuses a second one at once (busy,
  // copying nothing) while another runs.
  std::mutex checkpointing_;
  std::thread checkpointer_;
};

}  // namespace server
