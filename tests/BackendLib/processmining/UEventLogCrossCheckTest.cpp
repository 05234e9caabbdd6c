// The directly-follows counts, case frequencies and waiting-time sums of a generated log of 100,000
// events, checked against the same figures computed by SQL window functions in SQLite.

#include "database/USQLiteDatabaseHandle.h"
#include "fixtures/processmining/EventLogTesting.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/UMinerDirectlyFollows.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The generator stops at exactly this many events, which lets the record count and the selection
// vectors use the constant directly.
constexpr int32_t Events = 100000;
constexpr int32_t Activities = 20;
constexpr int32_t TimeValues = 5000;
// Stand for start and end in the SQL result. They lie outside the activities 0 to 19 and the
// special values -2 and -3, so no key can clash. The queries repeat both as literals, so they must
// be changed together.
constexpr int32_t SqlStart = -100;
constexpr int32_t SqlEnd = -101;

struct TGeneratedLog {
  std::vector<int32_t> Cases, Acts, Times;
  std::vector<int16_t> Filtered;
  int32_t CaseCount = 0;

  // Cases of 1 to 30 events with Markov-like activities (specials included), timestamps with ties,
  // some empty case ids and error timestamps, 30 % of the cases filtered, in shuffled table order.
  TGeneratedLog() {
    // The fixed seed repeats the same log on each run with one standard library. Distributions and
    // shuffle may differ between libraries, which does no harm because the expected figures are
    // computed from the same log.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int32_t> length(1, 30), step(0, 3), time(0, TimeValues - 1), percent(0, 99);
    while (static_cast<int32_t>(Cases.size()) < Events) {
      const int32_t caseId = CaseCount++;
      // Drawn once per case, so the events of a case are filtered together.
      const bool filtered = percent(random) < 30;
      int32_t act = static_cast<int32_t>(random() % Activities);
      // The second condition cuts the last case short once the log is full.
      for (int32_t n = length(random); n > 0 && static_cast<int32_t>(Cases.size()) < Events; --n) {
        // One roll per event decides on special values, so an event gets at most one: 0 empties
        // the case id, 1 and 2 replace the activity and 3 the timestamp, each in about 1 % of
        // events.
        const int32_t roll = percent(random);
        Cases.push_back(roll == 0 ? -2 : caseId);
        Acts.push_back(roll == 1 ? -2 : roll == 2 ? -3 : act);
        Times.push_back(roll == 3 ? -3 : time(random));
        Filtered.push_back(filtered ? 1 : 0);
        // Moves on by 0 to 3 and wraps round, so 18 + 3 gives 1. It advances from the real
        // activity even when a special value was stored for this event.
        act = (act + step(random)) % Activities;
      }
    }
    std::vector<int32_t> order(Cases.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::shuffle(order.begin(), order.end(), random);
    // The same order is applied to all four columns, which keeps each event's values in one row.
    // The copy is needed because the column is overwritten while it is read.
    auto permute = [&](auto& v) {
      auto copy = v;
      for (std::size_t i = 0; i < order.size(); ++i) v[i] = copy[static_cast<std::size_t>(order[i])];
    };
    permute(Cases);
    permute(Acts);
    permute(Times);
    permute(Filtered);
  }
};

// Multiples of a quarter are exact in a double, so both sides start from identical times. The SQL
// table and the metrics must both take their times from here.
double TimeValue(int32_t valueIndex) { return valueIndex * 0.25; }

// (from, to) -> weight, case frequency, waiting-time sum; START and END as SqlStart and SqlEnd.
using TEdgeFigures = std::map<std::pair<int32_t, int32_t>, std::tuple<int64_t, int64_t, double>>;

// With collapse, a run of one activity within a case counts as its first event, as without a
// records item.
TEdgeFigures SqliteFigures(const TGeneratedLog& log, bool collapse) {
  // Computes the figures independently of the miner. Filtered events, empty case ids and error
  // timestamps are dropped, while special activities stay as ordinary values. The row number
  // breaks ties between equal timestamps, so the order within a case is fixed.
  const TSQLiteConnection db = OpenSQLiteConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_exec(db.get(),
               "CREATE TABLE ev(rec INTEGER, case_id INTEGER, act INTEGER, ts INTEGER, tsnum REAL, "
               "filtered INTEGER); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db.get(), "INSERT INTO ev VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
  for (std::size_t r = 0; r < log.Cases.size(); ++r) {
    sqlite3_bind_int(insert, 1, static_cast<int>(r));
    sqlite3_bind_int(insert, 2, log.Cases[r]);
    sqlite3_bind_int(insert, 3, log.Acts[r]);
    sqlite3_bind_int(insert, 4, log.Times[r]);
    sqlite3_bind_double(insert, 5, TimeValue(log.Times[r]));
    sqlite3_bind_int(insert, 6, log.Filtered[r]);
    sqlite3_step(insert);
    // A statement must be reset before it can be bound and run again; the old bindings survive a
    // reset, but all six are set anew for each row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
  // Collapsing first drops events whose predecessor has the same activity, then looks up
  // neighbours again among those left. With A at 0, A at 1 and B at 4, the collapsed log has A>B
  // waiting 4; the plain one has A>A waiting 1 and A>B waiting 3. A first event has no predecessor
  // and counts as an edge from the start with waiting time 0; a last event adds an edge to the
  // end, also with 0.
  const TSqlRows rows =
      collapse
          ? SQLiteQuery(db.get(),
                        "WITH f AS (SELECT rec, case_id, act, ts, tsnum FROM ev WHERE filtered = 0 AND case_id >= 0 "
                        "AND ts >= 0), d AS (SELECT *, LAG(act) OVER (PARTITION BY case_id ORDER BY ts, rec) AS "
                        "before FROM f), e AS (SELECT * FROM d WHERE before IS NULL OR before <> act), "
                        "s AS (SELECT case_id, act, tsnum, LAG(act) OVER w AS prev, LAG(tsnum) OVER w AS prevt, "
                        "LEAD(act) OVER w AS next FROM e WINDOW w AS (PARTITION BY case_id ORDER BY ts, rec)) "
                        "SELECT COALESCE(prev, -100), act, count(*), count(DISTINCT case_id), "
                        "sum(tsnum - COALESCE(prevt, tsnum)) FROM s GROUP BY 1, 2 UNION ALL "
                        "SELECT act, -101, count(*), count(DISTINCT case_id), 0 FROM s WHERE next IS NULL GROUP BY 1")
          : SQLiteQuery(db.get(),
                        "WITH e AS (SELECT rec, case_id, act, ts, tsnum FROM ev WHERE filtered = 0 AND case_id >= 0 "
                        "AND ts >= 0), s AS (SELECT case_id, act, tsnum, LAG(act) OVER w AS prev, LAG(tsnum) OVER w "
                        "AS prevt, LEAD(act) OVER w AS next FROM e WINDOW w AS (PARTITION BY case_id ORDER BY ts, "
                        "rec)) SELECT COALESCE(prev, -100), act, count(*), count(DISTINCT case_id), "
                        "sum(tsnum - COALESCE(prevt, tsnum)) FROM s GROUP BY 1, 2 UNION ALL "
                        "SELECT act, -101, count(*), count(DISTINCT case_id), 0 FROM s WHERE next IS NULL GROUP BY 1");
  TEdgeFigures figures;
  for (const TSqlRow& row : rows) {
    figures[{std::stoi(row[0]), std::stoi(row[1])}] = {std::stoll(row[2]), std::stoll(row[3]), std::stod(row[4])};
  }
  return figures;
}

// Mines the generated log and compares each edge with SQL. The records item decides both how the
// log is mined and which query applies: without it runs are collapsed, hence the negated flag
// passed to SqliteFigures.
void ExpectFiguresOfSql(bool withRecordsItem) {
  const TGeneratedLog log;
  TEventLogColumns columns;
  columns.RecordCount = Events;
  columns.CaseId = {log.Cases, log.CaseCount, true};
  columns.Activity = {log.Acts, Activities, true};
  columns.Timestamp = {log.Times, TimeValues, true};
  const std::vector<uint8_t> all(Events, 1), none(Events, 0);
  const TEventLogSelection selection{all, none};
  const TMinedEventLog eventLog = MineEventLog(columns, {}, log.Filtered, withRecordsItem ? &selection : nullptr, {});
  TMinedGraph graph = TMinedGraph::WithStartAndEnd(Activities);
  // Mining has to come before the metrics, which are computed on the edges it puts into the graph.
  TMinerDirectlyFollows().Mine(graph, eventLog, {Activities, &lu_test::TTestLog::ActivityText});
  TValueIndexedVector<double> times(TimeValues, 0.0);
  for (int32_t i = 0; i < TimeValues; ++i) times[i] = TimeValue(i);
  ComputeMinedGraphMetrics(eventLog, {.Values = {&times, nullptr, nullptr}}, graph, nullptr);

  const TEdgeFigures expected = SqliteFigures(log, !withRecordsItem);
  // Guards against a comparison that passes because the query returned little or nothing.
  ASSERT_GT(expected.size(), 100u);
  TEdgeFigures ours;
  for (const auto& [key, edge] : graph.EdgeMetrics) {
    // Start and end have node indices of their own in the graph, so they are translated to the SQL
    // numbers before the keys can match.
    const int32_t from = key.first == graph.StartNodeInd ? SqlStart : key.first;
    const int32_t to = key.second == graph.EndNodeInd ? SqlEnd : key.second;
    ours[{from, to}] = {static_cast<int64_t>(edge.Metrics.Weight), edge.Metrics.CaseFreq, edge.Metrics.Throughput.Sum};
    // Each pass over an edge adds one waiting time, zero ones at the start and end included, so
    // the count must equal the weight.
    EXPECT_EQ(edge.Metrics.Throughput.Count, static_cast<int32_t>(edge.Metrics.Weight));
  }
  // Equal sizes, together with finding each expected key below, prove that both sides have the
  // same edges and none is extra.
  ASSERT_EQ(ours.size(), expected.size());
  for (const auto& [key, figures] : expected) {
    SCOPED_TRACE(std::to_string(key.first) + ">" + std::to_string(key.second));
    const auto it = ours.find(key);
    ASSERT_NE(it, ours.end());
    EXPECT_EQ(std::get<0>(it->second), std::get<0>(figures));
    EXPECT_EQ(std::get<1>(it->second), std::get<1>(figures));
    // The tolerance grows with the sum, and the added 1 keeps it above zero for sums of 0: a sum
    // of 9999 may differ by 0.01.
    EXPECT_NEAR(std::get<2>(it->second), std::get<2>(figures), 1e-6 * (1 + std::get<2>(figures)));
  }
  if (!withRecordsItem) return;  // the case counters are counted with a records item only
  // Each case that keeps an event leaves the start once, so the counts on the start edges add up
  // to the number of cases.
  int64_t cases = 0;
  for (const auto& [key, figures] : expected) cases += key.first == SqlStart ? std::get<0>(figures) : 0;
  EXPECT_EQ(eventLog.NumberOfMinedCases, cases);
  EXPECT_EQ(graph.GraphNodes.at(graph.StartNodeInd).Metrics.Weight, static_cast<double>(cases));
}

TEST(EventLogCrossCheck, DirectlyFollowsFiguresMatchSql) { ExpectFiguresOfSql(true); }

// Without a records item a run of one activity counts once, also across filtered events between.
TEST(EventLogCrossCheck, CollapsedRunsMatchSql) { ExpectFiguresOfSql(false); }

}  // namespace
}  // namespace DudizezAzevoz
