// The door's records under load: N nodes (processes) add one to the same record at once, each in
// its own transaction, the way two players' doors update a shared score. Reports updates a second
// over all nodes and checks that none was lost. The temporary folder is on the build machine's
// disk (a tmpfs would flatter it).
#include <benchmark/benchmark.h>
#include <quenlow/database.h>
#include <quenlow/testing.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace qt = quenlow::testing;

constexpr int kUpdatesPerNode = 500;

int AddOne(sqlite3* db) {
  return sqlite3_exec(db, "UPDATE counter SET n = n + 1", nullptr, nullptr, nullptr);
}

void Count() {
  sqlite3* db = DoorOpenDatabase("bench.db");
  for (int i = 0; i < kUpdatesPerNode; ++i)
    if (!DoorTransaction(db, "The count cannot be saved", AddOne)) std::_Exit(3);
  DoorCloseDatabase(db);
}

long long Total(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT n FROM counter", -1, &st, nullptr);
  long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

void BM_NodesUpdatingOneRecord(benchmark::State& state) {
  int nodes = static_cast<int>(state.range(0));
  char folder[] = "/var/tmp/quenlow-db-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string path = std::string(folder) + "/bench.db";
  DoorSetDataFolder(folder);
  qt::ResetDoor();
  qt::StartCaller();
  long long expected = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; DROP TABLE IF EXISTS counter;"
                 "CREATE TABLE counter(n INTEGER); INSERT INTO counter VALUES(0)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        qt::SetAutoAdvanceNs(1000);
        qt::ScriptedRun run = qt::RunScripted(Count, {});
        std::_Exit(run.returned ? 0 : 4);
      }
      pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
      int status = -1;
      waitpid(pid, &status, 0);
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    expected = static_cast<long long>(nodes) * kUpdatesPerNode;
    if (!ok || Total(path) != expected) state.SkipWithError("an update was lost or a node failed");
  }
  state.counters["updates/s"] = benchmark::Counter(
      static_cast<double>(expected) * state.iterations(), benchmark::Counter::kIsRate);
  std::system((std::string("rm -rf ") + folder).c_str());
  qt::ResetDoor();
}
BENCHMARK(BM_NodesUpdatingOneRecord)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
