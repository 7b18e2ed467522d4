// Micro benchmarks: token signing and checking, the refused-token limit that
// every bearer request asks, and the storage operations behind
// "/pictoraQuest/chest/get-state" and "/player/set-progress".
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "server/crypto.h"
#include "server/rate_limit.h"
#include "server/sqlite_storage.h"

namespace {

// Built on the first call and then shared, so signing and checking do not pay for constructing it
// on each pass.
const server::TokenSigner& signer() {
  static const server::TokenSigner s("bench-secret-0123456789abcdef0123456789");
  return s;
}

void BM_TokenSign(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(signer().Sign({"access", "12345", 1000, 1900}));
}
BENCHMARK(BM_TokenSign);

void BM_TokenVerify(benchmark::State& state) {
  const std::string t = signer().Sign({"access", "12345", 1000, 1900});
  for (auto _ : state) benchmark::DoNotOptimize(signer().Verify(t, "access", 1500));
}
BENCHMARK(BM_TokenVerify);

// The question every bearer request asks before its token is checked:
// range(0) 0 with no address ever refused (no lock), 1 with refused
// addresses held (a lock of one of 16 parts), from one or four threads.
void BM_RefusedTokenWait(benchmark::State& state) {
  static server::RateLimiter* limiter = nullptr;
  if (state.thread_index() == 0) {
    limiter = new server::RateLimiter(600);
    if (state.range(0) == 1) {
      for (int i = 0; i < 1000; ++i) limiter->Take("10.0.0." + std::to_string(i), 1000.0);
    }
  }
  const std::string address = "127.0.0.1";
  for (auto _ : state) benchmark::DoNotOptimize(limiter->Wait(address, 1000.0));
  if (state.thread_index() == 0) {
    delete limiter;
    limiter = nullptr;
  }
}
BENCHMARK(BM_RefusedTokenWait)->Arg(0)->Arg(1)->Threads(1)->Threads(4);

struct Db {
  std::string dir;
  std::unique_ptr<server::SqliteStorage> s;
  Db() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pictora-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    s = std::make_unique<server::SqliteStorage>(dir + "/b.db");
    for (int i = 0; i < 64; ++i) s->FindOrCreatePlayer("u" + std::to_string(i), "d", 1);
  }
  ~Db() {
    s.reset();
    std::filesystem::remove_all(dir);
  }
};

void BM_GetChest(benchmark::State& state) {
  Db db;
  int64_t p = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.s->GetChest(p));
    p = p % 64 + 1;
  }
}
BENCHMARK(BM_GetChest)->Threads(1)->Threads(2);

void BM_PutProgress(benchmark::State& state) {
  static Db* db = nullptr;
  if (state.thread_index() == 0) db = new Db();
  server::ProgressRecord r{100, 50, 1, 2, 1709337600.0, "1709337700", "", 3};
  int64_t p = 1 + state.thread_index();
  int n = 0;
  for (auto _ : state) {
    r.current_level = 100 + (n++ % 500);
    db->s->PutProgress(p, r, 1709337600.0 + n, 0);
    p = p % 64 + 1;
  }
  if (state.thread_index() == 0) {
    delete db;
    db = nullptr;
  }
}
BENCHMARK(BM_PutProgress)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
