// Durability of the player's progress: farm writes store values and is
// killed with SIGKILL at random moments; after each kill the game starts
// again on the same data directory, and every write it acknowledged must
// still be there, with the database opening cleanly.
//
// A write is acknowledged when its "store" trace record appears: the runner
// writes it after setInt has returned. Standard output is a pseudo-terminal,
// so each record is out before the next write begins, and only the one write
// in flight when the kill lands may or may not have reached the disk: the
// stored state must be the state after exactly the acknowledged writes, or
// after those and the one in flight. (Without a pseudo-terminal the records
// come in blocks, and any prefix holding the acknowledged writes is allowed.)
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <random>
#include <thread>

#include "farm_process.h"

using namespace farmtest;

namespace {

constexpr int kSlots = 100;        // keys rewritten over and over, like coins and levels
constexpr int kWritesPerRun = 300;
constexpr int kWritesPerFrame = 30;

using State = std::map<std::string, int>;

struct Write {
  std::string key;
  int value;
};

// Run r writes every slot about three times with values unique to the run,
// and an extreme value so the whole 32-bit range goes through.
std::vector<Write> plan(int run) {
  std::vector<Write> w;
  w.push_back({"Extreme", run % 2 ? INT_MAX - run : INT_MIN + run});
  for (int i = 0; i < kWritesPerRun; ++i) w.push_back({"Slot" + std::to_string(i % kSlots), run * 1000 + i});
  return w;
}

std::string writerScenario(const std::vector<Write>& writes) {
  std::string s = "# writes progress values, a few frames apart\n";
  for (size_t i = 0; i < writes.size(); ++i) {
    s += "set " + writes[i].key + " " + std::to_string(writes[i].value) + "\n";
    if (i % kWritesPerFrame == kWritesPerFrame - 1) s += "wait 0.05\n";
  }
  return s;
}

// The store file as SQLite sees it: an integrity check, then every row.
bool readStore(const fs::path& db, State& out, std::string& why) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    why = "cannot open: " + std::string(h ? sqlite3_errmsg(h) : "?");
    sqlite3_close(h);
    return false;
  }
  auto rows = [&](const char* q, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, q, -1, &st, nullptr) != SQLITE_OK) {
      why = std::string(q) + ": " + sqlite3_errmsg(h);
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) why = std::string(q) + ": " + sqlite3_errmsg(h);
    return rc == SQLITE_DONE;
  };
  std::string check;
  bool ok = rows("PRAGMA integrity_check", [&](sqlite3_stmt* st) {
    check += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  });
  if (ok && check != "ok") {
    why = "integrity check: " + check;
    ok = false;
  }
  out.clear();
  ok = ok && rows("SELECT key, value FROM progress", [&](sqlite3_stmt* st) {
         out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int(st, 1);
       });
  sqlite3_close(h);
  return ok;
}

std::string describeDiff(const State& want, const State& got) {
  std::string s;
  for (const auto& [k, v] : want) {
    auto it = got.find(k);
    if (it == got.end()) s += " " + k + " missing (wanted " + std::to_string(v) + ");";
    else if (it->second != v) s += " " + k + "=" + std::to_string(it->second) + " (wanted " + std::to_string(v) + ");";
  }
  for (const auto& [k, v] : got)
    if (!want.count(k)) s += " unexpected " + k + "=" + std::to_string(v) + ";";
  return s;
}

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

class Durability : public ::testing::Test {
 protected:
  ScratchDir dir{"durability"};
  fs::path data = dir / "data";
  std::vector<std::string> common() {
    return {"--data-dir", data.string(), "--content", quietContent().string()};
  }

  // Runs a writer, killing it after `killAfter` seconds (none when < 0).
  // Returns the number of acknowledged writes; `killed` tells whether the
  // kill ended it.
  size_t writer(const std::vector<Write>& writes, double killAfter, bool& killed, double& seconds,
                size_t& unsure) {
    const fs::path scn = dir / "writer.scn";
    writeFile(scn, writerScenario(writes));
    auto args = common();
    args.insert(args.end(), {"--scenario", scn.string(), "--trace", "-"});
    Child::Options o;
    o.ptyOut = true;
    const auto start = std::chrono::steady_clock::now();
    Child c(args, o);
    size_t acked = 0, parsed = 0;
    auto readAcks = [&] {
      // Only whole lines: the last one may still be on its way.
      const std::string& out = c.out();
      size_t nl;
      while ((nl = out.find('\n', parsed)) != std::string::npos) {
        std::string line = out.substr(parsed, nl - parsed);
        parsed = nl + 1;
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) continue;
        const std::string kind = j.value("kind", "");
        if (kind == "log" && j.value("level", "") == "error") ADD_FAILURE() << "the writer logged an error: " << line;
        if (kind != "store") continue;
        ASSERT_LT(acked, writes.size()) << "more store records than writes: " << line;
        EXPECT_EQ(j.value("key", ""), writes[acked].key) << line;
        EXPECT_EQ(j.value("value", 0), writes[acked].value) << line;
        ++acked;
      }
    };
    bool sent = false;
    while (c.pump(1)) {
      readAcks();
      double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!sent && killAfter >= 0 && t >= killAfter) {
        c.kill();
        sent = true;
      }
      if (t > 60) {
        ADD_FAILURE() << "the writer ran for more than a minute";
        c.kill();
      }
    }
    Finished f = c.wait(10);
    readAcks();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    killed = f.signal == SIGKILL;
    // Writes that may be on disk without their record having come out.
    unsure = std::min(writes.size() - acked, c.lineByLine() ? size_t{1} : writes.size());
    if (!killed) {
      EXPECT_EQ(f.exitCode, 0) << "writer: " << f.how() << "\n" << f.err;
    }
    return acked;
  }

  // The game started again: it must open the store without a word of
  // complaint and read every value that cannot have changed since. Returns
  // the number of values it checked.
  int restart(const State& sure) {
    std::string scn = "# every value that must be there after the kill\n";
    for (const auto& [k, v] : sure) scn += "expect store " + k + " " + std::to_string(v) + "\n";
    writeFile(dir / "check.scn", scn);
    auto args = common();
    args.insert(args.end(), {"--scenario", (dir / "check.scn").string()});
    Finished f = runFarm(args, 60);
    EXPECT_EQ(f.exitCode, 0) << "restart: " << f.how() << "\n" << f.out << f.err;
    EXPECT_EQ(f.err.find("Store:"), std::string::npos) << "the store complained at restart:\n" << f.err;
    for (const auto& e : fs::directory_iterator(data)) {
      EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos)
          << "a store file was moved aside: " << e.path();
    }
    return f.exitCode == 0 ? static_cast<int>(sure.size()) : 0;
  }
};

TEST_F(Durability, EveryAcknowledgedWriteSurvivesSigkill) {
  const int wantKills = envInt("FARM_KILLS", 60);
  std::mt19937 rng(static_cast<unsigned>(envInt("FARM_KILL_SEED", 12)));
  State state;  // what the store must hold: every write known to be on disk
  int kills = 0, runs = 0, checkedByGame = 0, checkedInFile = 0;
  size_t ackedTotal = 0;

  // A first run to its end tells how long a run takes; kills land anywhere
  // in that span, from start-up to the last write and the close.
  double full = 0;
  {
    bool killed = false;
    size_t unsure = 0;
    auto writes = plan(++runs);
    size_t acked = writer(writes, -1, killed, full, unsure);
    ASSERT_EQ(acked, writes.size()) << "an unkilled run acknowledges every write";
    for (const auto& w : writes) state[w.key] = w.value;
  }
  // The first run also makes the file, so later ones are quicker: the span
  // follows the last run that ended by itself.
  auto when = [&] { return std::uniform_real_distribution<double>(0.0, full * 1.1)(rng); };

  while (kills < wantKills && runs < wantKills * 3) {
    auto writes = plan(++runs);
    bool killed = false;
    double took = 0;
    size_t unsure = 0;
    size_t acked = writer(writes, when(), killed, took, unsure);
    if (::testing::Test::HasFailure()) break;
    kills += killed;
    if (!killed) full = took;
    ackedTotal += acked;

    // Before the restart: the values that every allowed prefix agrees on.
    State sure = state;
    for (size_t i = 0; i < acked; ++i) sure[writes[i].key] = writes[i].value;
    for (size_t i = acked; i < acked + unsure; ++i) sure.erase(writes[i].key);
    checkedByGame += restart(sure);
    if (::testing::Test::HasFailure()) break;

    // The whole file: the state after exactly the acknowledged writes and
    // perhaps the ones in flight.
    State got;
    std::string why;
    ASSERT_TRUE(readStore(data / "progress.db", got, why)) << "after run " << runs << ": " << why;
    State want = state;
    for (size_t i = 0; i < acked; ++i) want[writes[i].key] = writes[i].value;
    bool match = want == got;
    for (size_t i = acked; !match && i < acked + unsure; ++i) {
      want[writes[i].key] = writes[i].value;
      match = want == got;
    }
    if (!match) {
      State least = state;
      for (size_t i = 0; i < acked; ++i) least[writes[i].key] = writes[i].value;
      FAIL() << "run " << runs << " (killed: " << killed << ", " << acked << " of " << writes.size()
             << " writes acknowledged): the store holds neither the acknowledged writes nor those and the "
             << unsure << " in flight; against the acknowledged ones:"
             << describeDiff(least, got);
    }
    checkedInFile += static_cast<int>(got.size());
    state = got;
  }
  EXPECT_GE(kills, wantKills) << "most runs should end by the kill, not by themselves";
  std::printf("durability: %d kills in %d runs, %zu acknowledged writes; %d values checked by the game at restart, "
              "%d checked in the store file\n",
              kills, runs, ackedTotal, checkedByGame, checkedInFile);
  RecordProperty("kills", kills);
  RecordProperty("values_checked", checkedByGame);
}

}  // namespace
