#include "UStreams.h"
#include "data/UDataCache.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/UStreamCollection.h"
#include "service/UProgressIndicator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

using TPair = std::pair<int32_t, int32_t>;
using TPairs = std::vector<TPair>;

// Join tables computed from their join text over plain tables, as the application computes them.
class JoinCalculation : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  TTableJoin* Join = nullptr;
  // Cases 1, 2, 3, NULL, 5; events of cases 1, 1, 3, NULL, 7, 2.
  std::vector<std::string> CaseIds{"1", "2", "3", "", "5"};
  std::vector<std::string> Names{"a", "b", "c", "d", "e"};
  std::vector<std::string> Amounts{"5", "15", "25", "35", "45"};
  std::vector<std::string> EventCases{"1", "1", "3", "", "7", "2"};
  std::vector<std::string> Costs{"1", "20", "3", "4", "50", "6"};

  void SetUp() override {
    KivTableFixture::SetUp();
    App.DeveloperSession = true;
    Cases = AddKivTable("Cases",
                        {{"CaseId", adtInteger, CaseIds}, {"Name", adtString, Names}, {"Amount", adtInteger, Amounts}});
    Events = AddKivTable("Events", {{"EventCase", adtInteger, EventCases}, {"Cost", adtInteger, Costs}});
  }
  void TearDown() override {
    TVirtualTableJoin::JoinAttributeMaker() = TVirtualTableJoin::DefaultJoinAttributeMaker();
    SetCancel(false);
    KivTableFixture::TearDown();
  }

  static void SetCancel(bool on) {
    TProgressManager& manager = ProgressManager();
    {
      auto lock = manager.Lock();
      manager.CancelFlag = on;
    }
    TickCounter.fetch_add(1);
  }

  // A join table of the text, its lookup tree laid down as the editor does: the compiled tree with a
  // path identity per entry.
  TTableJoin* MakeJoin(const std::string& text, const std::string& name = "Joined") {
    TTableJoin* join = lu_test::AddCompiledJoin(DataSet, text, name);
    if (Join == nullptr) Join = join;
    return join;
  }
  // The path of the first leaf over the table.
  static TUID PathOf(const TTableJoin& join, const TTable* table) {
    for (const TTableLookupPathEntry& entry : join.Lookup().Entries) {
      if (entry.LeftOffset == 0 && entry.TableName.UID == table->UID()) return entry.PathId;
    }
    return {};
  }
  static std::vector<int32_t> MapOf(const TTableJoin& join, const TTable* table) {
    const TJoinPathOriginal* original = join.GetPathOriginal(PathOf(join, table));
    if (original == nullptr) return {};
    return {original->Map.begin(), original->Map.end()};
  }
  static TTableItemJoin* AddJoinItem(TTableJoin& join, TTableItem& original, const TUID& path) {
    auto item = std::make_unique<TTableItemJoin>(nullptr);
    item->SetUID(TUID::CreateUnique());
    item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original.UID(), original.Name()}}, path);
    return static_cast<TTableItemJoin*>(join.AddAttribute(std::move(item), false, false));
  }
  int32_t NodeTablesLeft() const {
    int32_t count = 0;
    for (const auto& table : DataSet.Tables) {
      if (table->FName.starts_with("?VirtualTableFor_") || table->FName.starts_with("_VirtualTableFor_")) ++count;
    }
    return count;
  }
  static std::string Messages(const TTable& table) {
    std::string text;
    for (const std::string& message : table.FInitMessages) text += message;
    return text;
  }
  void Compute(TTableJoin& join) {
    join.DeInitialize(doAttributes, "test");
    lu_test::CapturedStderr([&] { join.Initialize(); });
  }
};

// The same joins in SQLite, on the same rows (NULL for a missing value): sorted pairs of row ids, -1
// for no partner.
class SqliteJoin {
 public:
  SqliteJoin() { sqlite3_open(":memory:", &FDb); }
  ~SqliteJoin() { sqlite3_close(FDb); }
  SqliteJoin(const SqliteJoin&) = delete;
  SqliteJoin& operator=(const SqliteJoin&) = delete;

  void Execute(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }
  void Table(const std::string& name, const std::vector<std::string>& columns,
             const std::vector<std::vector<std::string>>& columnValues) {
    std::string sql = "CREATE TABLE " + name + " (rid INTEGER";
    for (const std::string& column : columns) sql += ", " + column;
    Execute(sql + ")");
    for (size_t i = 0; i < columnValues.front().size(); ++i) {
      std::string insert = "INSERT INTO " + name + " VALUES (" + std::to_string(i);
      for (const auto& values : columnValues) {
        const std::string& value = values[i];
        const bool number = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        insert += ", " + (value.empty() ? std::string("NULL") : number ? value : "'" + value + "'");
      }
      Execute(insert + ")");
    }
  }
  TPairs Pairs(const std::string& sql) {
    TPairs pairs;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(FDb);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto column = [&](int c) {
        return sqlite3_column_type(statement, c) == SQLITE_NULL ? -1 : sqlite3_column_int(statement, c);
      };
      pairs.emplace_back(column(0), column(1));
    }
    sqlite3_finalize(statement);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }

 private:
  sqlite3* FDb = nullptr;
};

// Every kind of join, over keys with NULLs, on the hashed and on the nested-loop search, through
// the whole table: the record maps pair the same records as SQLite, and the join attributes show the
// source values through them.
TEST_F(JoinCalculation, EveryKindAgreesWithSqliteThroughTheJoinAttributes) {
  SqliteJoin sqlite;
  sqlite.Table("Cases", {"CaseId", "Name", "Amount"}, {CaseIds, Names, Amounts});
  sqlite.Table("Events", {"EventCase", "Cost"}, {EventCases, Costs});
  const struct {
    const char* kiv;
    const char* sql;
  } kinds[] = {{"innerjoin", "INNER JOIN"},
               {"leftjoin", "LEFT JOIN"},
               {"rightjoin", "RIGHT JOIN"},
               {"fulljoin", "FULL OUTER JOIN"}};
  const struct {
    const char* name;
    const char* kiv;
    const char* sql;
  } conditions[] = {
      {"hashed", "CaseId = EventCase", "c.CaseId = e.EventCase"},
      {"hashed with a rest", "CaseId = EventCase and Cost > 2", "c.CaseId = e.EventCase AND e.Cost > 2"},
      {"nested loop", "Amount < Cost", "c.Amount < e.Cost"},
  };
  int32_t number = 0;
  for (const auto& kind : kinds) {
    for (const auto& condition : conditions) {
      SCOPED_TRACE(std::string(kind.kiv) + ", " + condition.name);
      Join = nullptr;
      TTableJoin* join = MakeJoin(std::string("Cases ") + kind.kiv + " Events on " + condition.kiv,
                                  "Joined" + std::to_string(++number));
      TTableItemJoin* name = AddJoinItem(*join, *AttributeOf(Cases, "Name"), PathOf(*join, Cases));
      TTableItemJoin* cost = AddJoinItem(*join, *AttributeOf(Events, "Cost"), PathOf(*join, Events));
      Compute(*join);
      EXPECT_EQ(Messages(*join), "");
      ASSERT_TRUE(join->Initialized());
      const std::vector<int32_t> left = MapOf(*join, Cases);
      const std::vector<int32_t> right = MapOf(*join, Events);
      ASSERT_EQ(left.size(), static_cast<size_t>(join->DataCount()));
      ASSERT_EQ(right.size(), left.size());
      TPairs pairs;
      for (size_t i = 0; i < left.size(); ++i) pairs.emplace_back(left[i], right[i]);
      std::sort(pairs.begin(), pairs.end());
      EXPECT_EQ(pairs, sqlite.Pairs(std::string("SELECT c.rid, e.rid FROM Cases c ") + kind.sql + " Events e ON " +
                                    condition.sql));
      for (int32_t r = 0; r < join->DataCount(); ++r) {
        const int32_t c = left[static_cast<size_t>(r)];
        const int32_t e = right[static_cast<size_t>(r)];
        EXPECT_EQ(name->ValueStringOfRecord(r), c < 0 ? "" : Names[static_cast<size_t>(c)]) << r;
        EXPECT_EQ(cost->ValueStringOfRecord(r), e < 0 ? "" : Costs[static_cast<size_t>(e)]) << r;
      }
      EXPECT_EQ(NodeTablesLeft(), 0);
      for (const TTableLookupPathEntry& entry : join->Lookup().Entries) EXPECT_TRUE(entry.DataTable.UID.empty());
    }
  }
}

// Maps compose through every level: a where over a join over an orderby reads its leaves through the
// node tables in between, whose join attributes are join items of node tables named with their "?".
TEST_F(JoinCalculation, NestedNodesComposeTheirMaps) {
  std::vector<std::string> madeIn;
  static std::vector<std::string>* made = nullptr;
  made = &madeIn;
  TVirtualTableJoin::JoinAttributeMaker() = [](TVirtualTableJoin& table, TTableItem* item,
                                               TMemoryMappedFileArray<int32_t>* map) {
    made->push_back(table.FName);
    TTableItem* result = TVirtualTableJoin::DefaultJoinAttributeMaker()(table, item, map);
    EXPECT_NE(dynamic_cast<TTableItemJoin*>(result), nullptr);
    EXPECT_EQ(result->TempAttributeFor, taParseJoinExpression);
    return result;
  };
  TTableJoin* join = MakeJoin("(Cases innerjoin (Events orderby Cost) on CaseId = EventCase) where Cost > 2");
  TTableItemJoin* cost = AddJoinItem(*join, *AttributeOf(Events, "Cost"), PathOf(*join, Events));
  Compute(*join);
  EXPECT_EQ(Messages(*join), "");
  // Events by cost: 0 (1), 2 (3), 3 (4), 5 (6), 1 (20), 4 (50); matched with cases 1, 3, 2 and 1.
  SqliteJoin sqlite;
  sqlite.Table("Cases", {"CaseId"}, {CaseIds});
  sqlite.Table("Events", {"EventCase", "Cost"}, {EventCases, Costs});
  const TPairs expected =
      sqlite.Pairs("SELECT c.rid, e.rid FROM Cases c JOIN Events e ON c.CaseId = e.EventCase WHERE e.Cost > 2");
  TPairs pairs;
  const std::vector<int32_t> left = MapOf(*join, Cases);
  const std::vector<int32_t> right = MapOf(*join, Events);
  for (size_t i = 0; i < left.size(); ++i) pairs.emplace_back(left[i], right[i]);
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, expected);
  for (int32_t r = 0; r < join->DataCount(); ++r)
    EXPECT_EQ(cost->ValueStringOfRecord(r), Costs[static_cast<size_t>(right[static_cast<size_t>(r)])]);
  ASSERT_FALSE(madeIn.empty());
  for (const std::string& tableName : madeIn) EXPECT_THAT(tableName, testing::StartsWith("?VirtualTableFor_Joined"));
  EXPECT_EQ(NodeTablesLeft(), 0);
  EXPECT_EQ(join->FOrderByAttribute.UID, AttributeOf(Events, "Cost")->UID());
  EXPECT_EQ(join->FOrderByPathId, PathOf(*join, Events));
  EXPECT_FALSE(join->FDependencies.empty());
}

// The maps and flags of a single table, a dropping inner join, an outer join and a union.
TEST_F(JoinCalculation, MapsAndFlags) {
  AddKivTable("Three", {{"A", adtInteger, {"1", "2", "3"}}});
  AddKivTable("Two", {{"B", adtInteger, {"1", "2"}}});
  struct TFlags {
    bool identity, reverse, all;
    bool operator==(const TFlags&) const = default;
  };
  const struct {
    const char* name;
    const char* text;
    std::vector<std::vector<int32_t>> maps;
    std::vector<TFlags> flags;
  } rows[] = {
      {"a where that keeps every record", "Cases where Amount > 0", {{0, 1, 2, 3, 4}}, {{true, true, true}}},
      {"an inner join drops cases",
       "Cases innerjoin Events on CaseId = EventCase",
       {{0, 0, 1, 2}, {0, 1, 5, 2}},
       {{false, false, true}, {false, false, true}}},
      {"a left outer join",
       "Cases leftjoin Events on CaseId = EventCase",
       {{0, 0, 1, 2, 3, 4}, {0, 1, 5, 2, -1, -1}},
       {{false, true, true}, {false, false, false}}},
      {"a union", "Three union Two", {{0, 1, 2, -2, -2}, {-2, -2, -2, 0, 1}}, {{false, true, false}, {false, true, false}}},
  };
  int32_t number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Join = nullptr;
    TTableJoin* join = MakeJoin(row.text, "Joined" + std::to_string(++number));
    Compute(*join);
    EXPECT_EQ(Messages(*join), "");
    ASSERT_EQ(join->FPathOriginals.size(), row.maps.size());
    EXPECT_EQ(join->DataCount(), static_cast<int32_t>(row.maps[0].size()));
    for (size_t p = 0; p < row.maps.size(); ++p) {
      const TJoinPathOriginal& original = *join->FPathOriginals[p];
      EXPECT_EQ(std::vector<int32_t>(original.Map.begin(), original.Map.end()), row.maps[p]) << p;
      EXPECT_EQ((TFlags{original.MappingIsIdentity, original.ReverseMapsAllRecords, original.MapsAllRecords}),
                row.flags[p])
          << p;
    }
    ASSERT_EQ(join->FTableInfo.size(), row.maps.size()) << "every path gets its settings";
  }
}

// The record count of a join nobody initialized yet, or one whose sources changed, is that of its
// calculation: asking for it computes the join first.
TEST_F(JoinCalculation, TheRecordCountComputesTheJoinFirst) {
  TTableJoin* join = MakeJoin("Cases innerjoin Events on CaseId = EventCase");
  ASSERT_FALSE(join->Initialized());
  EXPECT_EQ(join->DataCount(), 4);
  EXPECT_TRUE(join->Initialized());
  join->DeInitialize(doAttributes, "test");
  EXPECT_EQ(join->DataCount(), 4);
}

// A union reads only the record counts of its sources: it is computed again when a source is, and a
// source that fails outside a developer session fails the union, which then has no records.
TEST_F(JoinCalculation, AUnionFollowsItsSources) {
  AddKivTable("Three", {{"A", adtInteger, {"1", "2", "3"}}});
  const struct {
    const char* name;
    bool developer;
    const char* sourceText;
    bool fails;
    int32_t records;
  } rows[] = {
      {"a source that changes", true, "Three where A > 2", false, 4},
      {"a source that fails", false, "Three where A", true, 0},
  };
  int32_t number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    App.DeveloperSession = row.developer;
    const std::string suffix = std::to_string(++number);
    TTableJoin* source = MakeJoin("Three where A > 1", "Filtered" + suffix);
    TTableJoin* both = MakeJoin("Filtered" + suffix + " union Three", "Both" + suffix);
    Compute(*both);
    ASSERT_EQ(both->DataCount(), 5);
    source->FJoinExpression.SetText(row.sourceText);
    std::string thrown;
    const std::string log = lu_test::CapturedStderr([&] {
      source->DeInitialize(doAttributes, "test");
      EXPECT_FALSE(both->Initialized());
      thrown = lu_test::ErrorText<TableInitializationError>([&] { both->Initialize(); });
    });
    EXPECT_EQ(thrown, row.fails ? "Failed to initialize table: " + both->FName : "(no exception)");
    EXPECT_EQ(both->DataCount(), row.records);
    EXPECT_THAT(log, testing::Not(HasSubstr("Assertion failed")));
  }
}

// Errors of the text and of a node are errors of the join table: it has no records, and outside a
// developer session its initialization fails with them in the log. A developer session goes on with the records of a node
// that failed, as its table holds them. No node table is left behind either way.
TEST_F(JoinCalculation, ErrorsAreErrorsOfTheJoinTable) {
  const struct {
    const char* name;
    // The text the tree is made of, then the text computed.
    const char* made;
    const char* text;
    int32_t maxRowCount;
    const char* error;
    // The paths a developer session composes from the node tables.
    size_t developerPaths;
  } rows[] = {
      {"over the row limit", "Cases innerjoin Events on CaseId = EventCase",
       "Cases innerjoin Events on CaseId = EventCase", 1, "Record count two times higher than", 2},
      {"a node whose sort gives no integer", "Cases orderby Name", "Cases orderby 'x'", 100000000,
       "The OrderBy expression 'sortedindex('x')' does not evaluate to an integer.", 1},
      // The join text holds the condition: an error of the text, which leaves no node tables.
      {"a where that is not boolean", "Cases where Amount > 0", "Cases where Name", 100000000,
       "expected boolean expression.", 0},
      {"a text error", "Cases innerjoin Events on CaseId = EventCase",
       "Cases innerjoin Events on NoSuchThing = EventCase", 100000000, "NoSuchThing", 0},
      {"an empty text", "Cases where Amount > 0", "", 100000000, "Expression expected.", 0},
  };
  int32_t number = 0;
  for (const bool developer : {true, false}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (developer ? ", developer" : ""));
      App.DeveloperSession = developer;
      Join = nullptr;
      TTableJoin* join = MakeJoin(row.made, "Joined" + std::to_string(++number));
      join->FJoinExpression.SetText(row.text);
      join->FMaxRowCount = row.maxRowCount;
      AddJoinItem(*join, *AttributeOf(Cases, "Name"), PathOf(*join, Cases));
      std::string thrown;
      const std::string log = lu_test::CapturedStderr(
          [&] { thrown = lu_test::ErrorText<TableInitializationError>([&] { join->Initialize(); }); });
      if (developer) {
        EXPECT_EQ(thrown, "(no exception)");
        EXPECT_THAT(Messages(*join), HasSubstr(row.error));
        EXPECT_EQ(join->FPathOriginals.size(), row.developerPaths);
      } else {
        EXPECT_EQ(thrown, "Failed to initialize table: " + join->FName);
        EXPECT_THAT(log, HasSubstr(row.error));
        EXPECT_FALSE(join->Initialized());
        EXPECT_TRUE(join->FPathOriginals.empty());
      }
      EXPECT_EQ(join->FRecordCount, 0);
      EXPECT_EQ(NodeTablesLeft(), 0);
    }
  }
}

// A join stopped half-way by a cancel is no result: it is not initialized, its attributes point into
// no map (the last result's maps are gone), and the next request computes it.
TEST_F(JoinCalculation, ACancelledJoinIsNoResult) {
  App.DeveloperSession = false;
  TTableJoin* join = MakeJoin("(Cases innerjoin Events on CaseId = EventCase) where Cost > 2");
  TTableItemJoin* name = AddJoinItem(*join, *AttributeOf(Cases, "Name"), PathOf(*join, Cases));
  Compute(*join);
  ASSERT_TRUE(join->Initialized());
  ASSERT_NE(name->FPathMap, nullptr);
  EXPECT_EQ(name->ValueStringOfRecord(0), "a");

  // Without its settings hash the join cannot take its kept state: it computes, and is cancelled.
  join->DeInitialize(doRefreshData, "test");
  SetCancel(true);
  std::string thrown;
  lu_test::CapturedStderr([&] { thrown = lu_test::ErrorText<TableInitializationError>([&] { join->Initialize(); }); });
  SetCancel(false);
  EXPECT_EQ(thrown, "Failed to initialize table: " + join->FName);
  EXPECT_FALSE(join->Initialized());
  EXPECT_TRUE(join->CancelledInitializing);
  EXPECT_EQ(name->FPathMap, nullptr);
  EXPECT_EQ(name->ValueStringOfRecord(0), "");
  EXPECT_EQ(join->DataCount(), 0);
  EXPECT_EQ(NodeTablesLeft(), 0);

  Compute(*join);
  EXPECT_TRUE(join->Initialized());
  EXPECT_EQ(join->DataCount(), 3);
  ASSERT_NE(name->FPathMap, nullptr);
  EXPECT_EQ(name->ValueStringOfRecord(0), "a");
}

// A join table whose settings and sources are unchanged takes its stored state instead of computing: the
// state kept in memory after a de-initialization, and the state that the data cache holds when the
// application is opened again. A changed source computes it again.
TEST_F(JoinCalculation, AnUnchangedJoinIsReusedInsteadOfComputed) {
  App.DataCache = std::make_unique<TDataCache>();
  TTableJoin* join = MakeJoin("Cases leftjoin Events on CaseId = EventCase");
  AddJoinItem(*join, *AttributeOf(Events, "Cost"), PathOf(*join, Events));
  Compute(*join);
  ASSERT_EQ(join->DataCount(), 6);
  const std::vector<int32_t> right = MapOf(*join, Events);
  const auto initializeLines = [&] {
    std::vector<std::string> lines = AttrLines([&] { join->Initialize(); });
    std::erase_if(lines, [](const std::string& line) { return line.find(" TABLE Joined") == std::string::npos; });
    return lines;
  };

  join->DeInitialize(doAttributes, "test");
  EXPECT_THAT(initializeLines(), testing::ElementsAre("Attr: REU TABLE Joined")) << "kept in memory";
  EXPECT_TRUE(join->Initialized());
  EXPECT_EQ(NodeTablesLeft(), 0);

  // Opened again: no table has a state of its own, no join has records, and the data cache is the file
  // that the last snapshot wrote.
  TStringStream snapshot;
  App.DataCache->SaveToStream(DataSet, snapshot, false);
  std::vector<std::unique_ptr<TStreamCollection>> file;
  file.push_back(std::make_unique<TStreamCollectionReader>(std::make_unique<TStringStream>(snapshot.Data())));
  App.DataCache->SetCollections(std::move(file), &DataSet);
  for (const auto& table : DataSet.Tables) table->ClearInitializationState();
  join->ClearPathMaps();
  join->FRecordCount = 0;
  EXPECT_THAT(initializeLines(), testing::ElementsAre("Attr: TABLE Joined", "Attr: REU TABLE Joined"))
      << "stored in the data cache";
  EXPECT_TRUE(join->Initialized());
  EXPECT_EQ(join->DataCount(), 6);
  EXPECT_EQ(MapOf(*join, Events), right);

  // A key of other values: computed.
  static_cast<TAttributePlain*>(AttributeOf(Events, "EventCase"))->SetValues(adtInteger, {"2", "1", "3", "", "7", "2"});
  EXPECT_FALSE(join->Initialized());
  EXPECT_THAT(initializeLines(), testing::ElementsAre("Attr: TABLE Joined", "Attr: INI TABLE Joined",
                                                      testing::StartsWith("Attr: DONE INI TABLE Joined")));
}

// A join of any kind is registered once with each of its source tables, computed or reused. A reused join
// keeps the records selected in it when it takes back the state they were selected on; selections made
// on another state start empty.
TEST_F(JoinCalculation, AReusedJoinKeepsTheSelectionsOfItsOwnState) {
  App.DataCache = std::make_unique<TDataCache>();
  TTableJoin* join = MakeJoin("Cases leftjoin Events on CaseId = EventCase");
  AddJoinItem(*join, *AttributeOf(Events, "Cost"), PathOf(*join, Events));
  const auto registeredOnce = [&] {
    for (TTable* source : {Cases, Events}) {
      const auto count = std::count(source->FDependentTables.begin(), source->FDependentTables.end(),
                                    TDependentTable{join->UID(), ""});
      EXPECT_EQ(count, 1) << source->FName;
    }
  };
  const auto initializeLines = [&] {
    std::vector<std::string> lines = AttrLines([&] { join->Initialize(); });
    std::erase_if(lines, [](const std::string& line) { return line.find(" TABLE Joined") == std::string::npos; });
    return lines;
  };
  Compute(*join);
  ASSERT_EQ(join->DataCount(), 6);
  registeredOnce();

  join->FSelectedRecords.Select(1);
  join->FSelectedRecords.Select(4);
  join->FHiddenRecords.Select(0);
  const uint64_t version = join->FSelectedRecords.Version();
  join->DeInitialize(doAttributes, "test");
  EXPECT_THAT(initializeLines(), testing::ElementsAre("Attr: REU TABLE Joined"));
  EXPECT_EQ(join->FSelectedRecords.SelectedCount(), 2);
  EXPECT_TRUE(join->FSelectedRecords.IsSelected(4));
  EXPECT_EQ(join->FSelectedRecords.Version(), version);
  EXPECT_EQ(join->FHiddenRecords.SelectedCount(), 1);
  registeredOnce();

  // The data cache holds the state of these inputs; other inputs of the same record count are computed and
  // selected in, then the first inputs come back and their stored state is taken.
  TStringStream snapshot;
  App.DataCache->SaveToStream(DataSet, snapshot, false);
  std::vector<std::unique_ptr<TStreamCollection>> file;
  file.push_back(std::make_unique<TStreamCollectionReader>(std::make_unique<TStringStream>(snapshot.Data())));
  App.DataCache->SetCollections(std::move(file), &DataSet);
  auto* eventCase = static_cast<TAttributePlain*>(AttributeOf(Events, "EventCase"));
  eventCase->SetValues(adtInteger, {"1", "2", "3", "", "7", "2"});
  join->Initialize();
  ASSERT_EQ(join->DataCount(), 6);
  join->FSelectedRecords.Select(2);
  join->FHiddenRecords.Select(3);
  eventCase->SetValues(adtInteger, EventCases);
  EXPECT_THAT(initializeLines(), testing::Contains("Attr: REU TABLE Joined"));
  EXPECT_EQ(join->DataCount(), 6);
  EXPECT_EQ(join->FSelectedRecords.SelectedCount(), 0);
  EXPECT_EQ(join->FHiddenRecords.SelectedCount(), 0);
  registeredOnce();
}

// The binary cache entry gives back the computed join; an entry the table cannot use is refused with
// its text and changes nothing.
TEST_F(JoinCalculation, TheCacheEntryRoundTripsAndRefusesWhatDoesNotFit) {
  TTableJoin* join = MakeJoin("Cases leftjoin Events on CaseId = EventCase");
  TTableItemJoin* cost = AddJoinItem(*join, *AttributeOf(Events, "Cost"), PathOf(*join, Events));
  Compute(*join);
  ASSERT_EQ(join->DataCount(), 6);
  const std::vector<int32_t> left = MapOf(*join, Cases);
  const std::vector<int32_t> right = MapOf(*join, Events);
  TStringStream saved;
  join->tofromCache(lu_test::CurrentSave(), saved);

  join->ClearPathMaps();
  join->FRecordCount = 0;
  join->FOrderByPathId = TUID(5, 5);
  TStringStream in(saved.Data());
  join->tofromCache(lu_test::CurrentLoad(), in);
  EXPECT_EQ(join->DataCount(), 6);
  EXPECT_EQ(MapOf(*join, Cases), left);
  EXPECT_EQ(MapOf(*join, Events), right);
  EXPECT_FALSE(join->GetPathOriginal(PathOf(*join, Events))->MapsAllRecords);
  EXPECT_TRUE(join->FOrderByPathId.empty());
  ASSERT_EQ(cost->FPathMap, &join->GetPathOriginal(PathOf(*join, Events))->Map);
  EXPECT_EQ(cost->ValueStringOfRecord(1), "20");
  TStringStream again;
  join->tofromCache(lu_test::CurrentSave(), again);
  EXPECT_EQ(again.Data(), saved.Data());

  const auto refusal = [&](const std::string& bytes, const TLoadSave& ls) {
    TStringStream stream(bytes);
    return lu_test::ErrorText<TLoadAttrCacheException>([&] { join->tofromCache(ls, stream); });
  };
  const auto unchanged = [&] {
    EXPECT_EQ(join->DataCount(), 6);
    EXPECT_EQ(MapOf(*join, Events), right);
    EXPECT_EQ(cost->FPathMap, &join->GetPathOriginal(PathOf(*join, Events))->Map);
  };
  EXPECT_EQ(refusal(saved.Data(), lu_test::BeforeMajor(lseLoadBinary, TTableJoin::MajorJoinCache)),
            "Cache too old for join tables.");
  unchanged();

  // A path the table no longer has.
  TTableLookupPathEntry& events = join->Lookup().Entry(2);
  ASSERT_EQ(events.TableName.UID, Events->UID());
  const TUID path = events.PathId;
  events.PathId = TUID(0x71, 1);
  EXPECT_EQ(refusal(saved.Data(), lu_test::CurrentLoad()),
            "Could not find table-lookup info for '" + path.ToString() + "'");
  events.PathId = path;
  unchanged();

  // A join attribute along a path the entry has no map of.
  TTableItemJoin* stray = AddJoinItem(*join, *AttributeOf(Cases, "Name"), TUID(0x71, 2));
  EXPECT_EQ(refusal(saved.Data(), lu_test::CurrentLoad()), "Cache is not valid for this attribute.");
  join->RemoveAttribute(stray, adRemoveAndDescendents, catUnknown);
  unchanged();

  // Map entries outside the source table, or a map of another length, are a damaged entry.
  for (const int32_t bad : {6, -3}) {
    SCOPED_TRACE(bad);
    TJoinPathOriginal& original = *join->GetPathOriginal(path);
    const int32_t kept = original.Map[1];
    original.Map.WritableData()[1] = bad;
    TStringStream damaged;
    join->tofromCache(lu_test::CurrentSave(), damaged);
    original.Map.WritableData()[1] = kept;
    EXPECT_EQ(refusal(damaged.Data(), lu_test::CurrentLoad()), "Damaged join cache entry.");
    unchanged();
  }
}

}  // namespace
