/*
 * Computes the nodes of join texts (joins, unions, where and order by) on small tables and checks
 * which source records each node record stands for. RunJoin compiles a text, makes one virtual
 * table for each inner node from the leaves up to the root and initialises it; PairsOf and Map
 * then read its left and right record maps. The expected maps are written by hand, come from a
 * plain nested loop or are asked of SQLite. In the maps -1 means no partner and -2 no record from
 * that side. Each RunJoin removes the nodes of the one before, so results must be read or copied
 * first.
 */
#include "data/USubJoin.h"

#include "attributes/UAttributePlain.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"
#include "ukiv/UKivReference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

using TPair = std::pair<int32_t, int32_t>;
using TPairs = std::vector<TPair>;

// The pairs of a join node in their order: satisfying pairs by ascending left and then right record,
// then the unmatched right records (-1 on the left) and the unmatched left records (-1 on the right).
TPairs NestedLoopReference(int32_t nL, int32_t nR, TJoinType kind, const std::function<bool(int32_t, int32_t)>& on) {
  // With two records on each side and a condition true for (0, 1) alone, a full join gives (0, 1),
  // then (-1, 0), then (1, -1). Matching is judged by the whole condition: a record whose key has
  // a partner is still an outer record when the rest of the condition fails.
  TPairs pairs;
  std::vector<bool> leftMatched(static_cast<size_t>(nL)), rightMatched(static_cast<size_t>(nR));
  for (int32_t j = 0; j < nL; ++j) {
    for (int32_t r = 0; r < nR; ++r) {
      if (!on(j, r)) continue;
      pairs.emplace_back(j, r);
      leftMatched[static_cast<size_t>(j)] = rightMatched[static_cast<size_t>(r)] = true;
    }
  }
  if (kind == jtRightOuterJoin || kind == jtFullOuterJoin) {
    for (int32_t r = 0; r < nR; ++r)
      if (!rightMatched[static_cast<size_t>(r)]) pairs.emplace_back(-1, r);
  }
  if (kind == jtLeftOuterJoin || kind == jtFullOuterJoin) {
    for (int32_t j = 0; j < nL; ++j)
      if (!leftMatched[static_cast<size_t>(j)]) pairs.emplace_back(j, -1);
  }
  return pairs;
}

// The default branch stands for the full join, so callers must pass one of the four join kinds; a
// union would be written as a full join too.
const char* KindWord(TJoinType kind) {
  switch (kind.ToInt()) {
    case jtInnerJoin:
      return "innerjoin";
    case jtLeftOuterJoin:
      return "leftjoin";
    case jtRightOuterJoin:
      return "rightjoin";
    default:
      return "fulljoin";
  }
}

// Must stay in step with KindWord, as tests build the join text and the SQL from the same kind.
// The linked SQLite has to support RIGHT and FULL OUTER JOIN, which older releases do not.
const char* SqlKindWord(TJoinType kind) {
  switch (kind.ToInt()) {
    case jtInnerJoin:
      return "INNER JOIN";
    case jtLeftOuterJoin:
      return "LEFT JOIN";
    case jtRightOuterJoin:
      return "RIGHT JOIN";
    default:
      return "FULL OUTER JOIN";
  }
}

// Join tables over plain tables, computed node by node as the join calculation does: one virtual
// table per inner node, children first, each registered in the data set while the join lives.
class SubJoinFixture : public lu_test::KivTableFixture {
 protected:
  // Made by the first RunJoin of a test and used again by later ones; the data set owns it.
  TTableJoin* Join = nullptr;
  std::unique_ptr<TKivJoinConstructExpression> Compiled;
  // Owned by the data set and kept in the order they were made, children first, so the last one is
  // the root.
  std::vector<TVirtualTableJoin*> Nodes;
  // Errors of the node initializations, by lookup index.
  std::vector<std::string> NodeErrors;
  // Runs after the join text is compiled, before the nodes are computed.
  std::function<void()> BeforeNodes;

  void SetUp() override {
    KivTableFixture::SetUp();
    // In a developer session a failing node keeps its messages in FInitMessages. RerunRoot reads
    // them there and catches no exception, so it depends on this setting.
    App.DeveloperSession = true;
  }
  void TearDown() override {
    RemoveNodes();
    // The maker and the failure counter outlive a test, so they are put back here; otherwise a
    // test's own maker or simulated failure would reach the tests after it.
    TVirtualTableJoin::JoinAttributeMaker() = TVirtualTableJoin::DefaultJoinAttributeMaker();
    SubJoinFailAppendAfter = -1;
    KivTableFixture::TearDown();
  }

  void RemoveNodes() {
    for (TVirtualTableJoin* node : Nodes) DataSet.RemoveTable(node, false);
    Nodes.clear();
  }

  // Has to run before the condition is exported as text, so that the references in it are marked
  // as references by attribute ID. It goes through the whole expression and skips empty
  // parameters.
  static void MarkReferences(TKivExpression* node) {
    if (auto* reference = dynamic_cast<TKivExpr_Var*>(node); reference != nullptr && reference->FAttribute)
      reference->FRefToken = mtAttributeID;
    for (size_t i = 0; i < node->ParamCount(); ++i) {
      if (node->ParamAt(i) != nullptr) MarkReferences(node->ParamAt(i));
    }
  }
  // Searches depth first for the inner node with this lookup index. An empty parameter ends its
  // branch at the first line, so the loop can pass parameters on unchecked.
  static TKivVirtualNonLeafTable* NodeAt(TKivExpression* node, int32_t index) {
    if (node == nullptr) return nullptr;
    if (auto* table = dynamic_cast<TKivVirtualNonLeafTable*>(node); table != nullptr && table->LookupIndex == index)
      return table;
    for (size_t i = 0; i < node->ParamCount(); ++i) {
      if (TKivVirtualNonLeafTable* found = NodeAt(node->ParamAt(i), index)) return found;
    }
    return nullptr;
  }

  // Compiles the join text over every table of the data set and computes its nodes; the root's
  // virtual table, or null for a single table.
  TVirtualTableJoin* RunJoin(const std::string& text, int32_t maxRowCount = 100000000, bool global = false) {
    // The old nodes refer to positions in Join's lookup, which is about to be overwritten, so they
    // go first.
    RemoveNodes();
    if (Join == nullptr) {
      auto owned = std::make_unique<TTableJoin>();
      owned->FName = "Joined";
      owned->FUID = TUID::CreateUnique();
      Join = static_cast<TTableJoin*>(DataSet.AddTableWithoutNode(std::move(owned), false));
    }
    Join->FMaxRowCount = maxRowCount;
    std::vector<TTable*> tables;
    for (const auto& table : DataSet.Tables) {
      // Join itself and virtual node tables are no source tables, so the text cannot refer to
      // them.
      if (table.get() != Join && dynamic_cast<TVirtualTableJoin*>(table.get()) == nullptr)
        tables.push_back(table.get());
    }
    Compiled = std::make_unique<TKivJoinConstructExpression>(TExpressionString(lu_test::AnyResult(), text),
                                                             &StandardFormatSettings, &DataSet, &tables, nullptr,
                                                             TExprOptions());
    if (Compiled->Errors.empty()) Compiled->DetermineTypes(nullptr);
    EXPECT_TRUE(Compiled->Errors.empty()) << (Compiled->Errors.empty() ? "" : Compiled->Errors.begin()->Text);
    // Join gets its own copy of the lookup. The loop below writes the table UIDs into that copy,
    // and nodes find their entry in it through FJoinTable and FIndexInLookup.
    Join->FLookup->Assign(Compiled->FLookupInfo);
    TTableLookupInfo& info = *Join->FLookup;
    // Called this late so that what the hook changes, such as the cancel flag, affects the nodes
    // and not the compilation.
    if (BeforeNodes) BeforeNodes();
    NodeErrors.assign(static_cast<size_t>(info.size()), "");
    std::vector<TVirtualTableJoin*> byIndex(static_cast<size_t>(info.size()), nullptr);
    // The root has index 0 and children have higher indexes than their parents. Counting down
    // computes the children first, so their tables are known when the parent looks them up.
    for (int32_t index = info.size() - 1; index >= 0; --index) {
      TTableLookupPathEntry& entry = info.Entry(index);
      // A left offset of 0 marks a leaf, as index 0 is the root and cannot be a child. A leaf gets
      // no virtual table: its entry points straight at the named table, and a text that is a
      // single table returns null.
      if (entry.LeftOffset == 0) {
        entry.DataTable.UID = entry.TableName.UID;
        continue;
      }
      TKivVirtualNonLeafTable* node = NodeAt(Compiled->FRoot.get(), index);
      EXPECT_NE(node, nullptr) << index;
      if (node == nullptr) return nullptr;
      auto owned = std::make_unique<TVirtualTableJoin>();
      owned->FName = "?VirtualTableFor_Joined";
      owned->FUID = TUID::CreateUnique();
      owned->FJoinTable = Join;
      owned->FIndexInLookup = index;
      owned->FJoinType = node->JoinType();
      // Only the root may be cut down to one record.
      owned->FMayBeGlobal = global && index == 0;
      // The second parameter holds the condition of a join or where and the sort expression of an
      // order by. A union has none.
      if (node->JoinType() != jtUnion && node->ParamCount() > 1 && node->ParamAt(1) != nullptr) {
        MarkReferences(node->ParamAt(1));
        owned->FCondition.SetText(node->ParamAt(1)->ExportText({}));
      }
      auto* table = static_cast<TVirtualTableJoin*>(DataSet.AddTableWithoutNode(std::move(owned), true));
      Nodes.push_back(table);
      // This is how the parent node, computed later in this loop, finds its child.
      entry.DataTable.UID = table->FUID;
      byIndex[static_cast<size_t>(index)] = table;
      // Failing nodes write to stderr, which would clutter the test output. Just one capture can
      // be open at a time, so each one must be closed before the next node starts.
      testing::internal::CaptureStderr();
      const std::string thrown = lu_test::ErrorText<TableInitializationError>([&] { table->Initialize(); });
      testing::internal::GetCapturedStderr();
      // A developer session keeps the table's errors, as the user sees them; otherwise the failure.
      std::string& errors = NodeErrors[static_cast<size_t>(index)];
      errors = thrown == "(no exception)" ? "" : thrown;
      for (const std::string& message : table->FInitMessages) errors += message;
    }
    return byIndex.empty() ? nullptr : byIndex[0];
  }

  // The root node again with another condition text; its errors.
  std::string RerunRoot(const std::string& condition) {
    // The new text goes straight to the node and skips the compilation in RunJoin, so wrong types
    // get as far as the node itself. The node must be deinitialised first, or it would keep its
    // earlier result. RunJoin must have made at least one node.
    TVirtualTableJoin* root = Nodes.back();
    root->FCondition.SetText(condition);
    root->DeInitialize(doAttributes, "test");
    testing::internal::CaptureStderr();
    root->Initialize();
    testing::internal::GetCapturedStderr();
    std::string errors;
    for (const std::string& message : root->FInitMessages) errors += message;
    return errors;
  }

  // -9 stands for a record beyond the end of a map. A map shorter than the record count, such as
  // the missing right map of a node with one source, thus gives a plain mismatch and no read past
  // the end.
  static TPairs PairsOf(const TVirtualTableJoin& node) {
    TPairs pairs;
    for (int32_t i = 0; i < node.FRecordCount; ++i) {
      const int32_t left = static_cast<uint64_t>(i) < node.FLeftRecords.size() ? node.FLeftRecords[i] : -9;
      const int32_t right = static_cast<uint64_t>(i) < node.FRightRecords.size() ? node.FRightRecords[i] : -9;
      pairs.emplace_back(left, right);
    }
    return pairs;
  }
  // A copy, so the values can still be compared after the next RunJoin has removed the node.
  static std::vector<int32_t> Map(const TMemoryMappedFileArray<int32_t>& map) {
    return std::vector<int32_t>(map.begin(), map.end());
  }
};

// A join attribute that stands for item in a node table: a plain copy of item's values through map.
TTableItem* MakeTestJoinAttribute(TVirtualTableJoin& table, TTableItem* item, TMemoryMappedFileArray<int32_t>* map) {
  // Value i is the item's value at record map[i], and a negative entry becomes a missing value.
  // For the values a, b, c the map {2, -1} gives "c" and "". The values are copied now, so later
  // changes to the item do not show.
  std::vector<std::string> values;
  for (const int32_t record : *map) values.push_back(record < 0 ? "" : item->ValueStringOfRecord(record));
  auto copy = std::make_unique<TAttributePlain>(nullptr, "via " + item->Name(), item->DataType(), values);
  copy->FUID = TUID::CreateUnique();
  // Marks the attribute so that tests can count the join attributes of a node table.
  copy->TempAttributeFor = taParseJoinExpression;
  return table.AddAttribute(std::move(copy), false, false);
}

// Cases (CaseId, Name, Amount) and Events (EventCase, Label, Cost), with missing values on both sides.
class SubJoins : public SubJoinFixture {
 public:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  // These lists feed the tables, the nested loop and SQLite alike, and the position in a list is
  // the record number. Id 1 meets two events, 2 and 3 meet one each, case id 5 and event id 7 have
  // no partner, and record 3 has no id on either side.
  std::vector<std::optional<int64_t>> CaseIds{1, 2, 3, std::nullopt, 5};
  std::vector<std::optional<int64_t>> EventCases{1, 1, 3, std::nullopt, 7, 2};
  std::vector<double> Amounts{5, 15, 25, 35, 45};
  std::vector<double> Costs{1, 20, 3, 4, 50, 6};

  // An empty text is a missing value in the tables made from these lists.
  static std::vector<std::string> Texts(const std::vector<std::optional<int64_t>>& values) {
    std::vector<std::string> texts;
    for (const auto& v : values) texts.push_back(v ? std::to_string(*v) : "");
    return texts;
  }
  // Cuts off decimals: 2.5 would become "2" in the table while the nested loop still compared 2.5.
  // Amounts and costs must therefore be whole numbers.
  static std::vector<std::string> Texts(const std::vector<double>& values) {
    std::vector<std::string> texts;
    for (const double v : values) texts.push_back(std::to_string(static_cast<int64_t>(v)));
    return texts;
  }

  void SetUp() override {
    SubJoinFixture::SetUp();
    Cases = AddKivTable("Cases", {{"CaseId", adtInteger, Texts(CaseIds)}, {"Amount", adtDouble, Texts(Amounts)}});
    Events = AddKivTable("Events", {{"EventCase", adtInteger, Texts(EventCases)}, {"Cost", adtDouble, Texts(Costs)}});
  }
  // Two missing ids are not equal, so case 3 and event 3 form no pair. This is the rule of a
  // hashed key; an evaluated condition takes them as equal, as the comparison with SQLite shows.
  bool Equal(int32_t j, int32_t r) const {
    const auto& a = CaseIds[static_cast<size_t>(j)];
    const auto& b = EventCases[static_cast<size_t>(r)];
    return a && b && *a == *b;
  }
};

// An equality between the two sides joined by "and" leads to the hashed search, any other
// condition here to the nested loop. The pairs are compared unsorted, so both paths must give the
// same order. For "key and rest", case 0 with amount 5 meets events 0 and 1 with costs 1 and 20,
// and just (0, 1) is left, because the amounts of cases 1 and 2 are above the costs of their
// events.
TEST_F(SubJoins, EveryKindAndBothSearchPathsAgainstANestedLoop) {
  const struct {
    const char* name;
    const char* condition;
    std::function<bool(const SubJoins&, int32_t, int32_t)> on;
  } rows[] = {
      {"key only (hashed)", "CaseId = EventCase",
       [](const SubJoins& t, int32_t j, int32_t r) { return t.Equal(j, r); }},
      {"key reversed (hashed)", "EventCase = CaseId",
       [](const SubJoins& t, int32_t j, int32_t r) { return t.Equal(j, r); }},
      {"key and rest (hashed)", "CaseId = EventCase and Amount < Cost",
       [](const SubJoins& t, int32_t j, int32_t r) {
         return t.Equal(j, r) && t.Amounts[static_cast<size_t>(j)] < t.Costs[static_cast<size_t>(r)];
       }},
      {"key and side filters (hashed)", "CaseId = EventCase and Amount > 10 and Cost > 2",
       [](const SubJoins& t, int32_t j, int32_t r) {
         return t.Equal(j, r) && t.Amounts[static_cast<size_t>(j)] > 10 && t.Costs[static_cast<size_t>(r)] > 2;
       }},
      {"no key (nested loop)", "Amount < Cost",
       [](const SubJoins& t, int32_t j, int32_t r) {
         return t.Amounts[static_cast<size_t>(j)] < t.Costs[static_cast<size_t>(r)];
       }},
      {"constant true (nested loop)", "1 = 1", [](const SubJoins&, int32_t, int32_t) { return true; }},
      {"side filter only (nested loop)", "Cost > 10",
       [](const SubJoins& t, int32_t, int32_t r) { return t.Costs[static_cast<size_t>(r)] > 10; }},
  };
  for (const auto& row : rows) {
    for (const TJoinType kind : {jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin}) {
      SCOPED_TRACE(std::string(row.name) + " " + KindWord(kind));
      const TVirtualTableJoin* root = RunJoin(std::string("Cases ") + KindWord(kind) + " Events on " + row.condition);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(NodeErrors[0], "");
      EXPECT_EQ(PairsOf(*root), NestedLoopReference(Cases->DataCount(), Events->DataCount(), kind,
                                                    [&](int32_t j, int32_t r) { return row.on(*this, j, r); }));
    }
  }
}

// The same joins in SQLite, on the same rows (NULL for a missing value), as sorted pairs of row ids
// (-1 for no partner).
class SqliteJoin {
 public:
  SqliteJoin() { sqlite3_open(":memory:", &FDb); }
  ~SqliteJoin() { sqlite3_close(FDb); }
  // A copy would close the same database twice.
  SqliteJoin(const SqliteJoin&) = delete;
  SqliteJoin& operator=(const SqliteJoin&) = delete;

  void Execute(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }
  // Puts the row's number in front as "rid", so SQL results can be compared with record numbers.
  // The columns have no declared type, so SQLite keeps numbers as numbers and texts as texts.
  void Table(const std::string& name, const std::vector<std::string>& columns,
             const std::vector<std::vector<std::string>>& rows) {
    std::string sql = "CREATE TABLE " + name + " (rid INTEGER";
    for (const std::string& column : columns) sql += ", " + column;
    Execute(sql + ")");
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string insert = "INSERT INTO " + name + " VALUES (" + std::to_string(i);
      // Values go into the statement as they are: texts must come with their quotes, and an empty
      // value becomes NULL.
      for (const std::string& value : rows[i]) insert += ", " + (value.empty() ? std::string("NULL") : value);
      Execute(insert + ")");
    }
  }
  // Every stored row has a rid, so a NULL rid means that the row has no partner on that side. The
  // pairs are sorted because SQL promises no order without ORDER BY; callers sort the join's pairs
  // in the same way.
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

// Works on a copy, so a caller can still compare the sorted pairs with the original order.
TPairs Sorted(TPairs pairs) {
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Both search paths of every kind, with missing values on both sides, give SQLite's pairs. The
// nested loop is forced by a condition the optimizer cannot split into keys.
TEST_F(SubJoins, EveryKindAgreesWithSqlite) {
  SqliteJoin sql;
  std::vector<std::vector<std::string>> cases, events;
  for (size_t i = 0; i < CaseIds.size(); ++i) cases.push_back({Texts(CaseIds)[i], Texts(Amounts)[i]});
  for (size_t i = 0; i < EventCases.size(); ++i) events.push_back({Texts(EventCases)[i], Texts(Costs)[i]});
  sql.Table("Cases", {"CaseId", "Amount"}, cases);
  sql.Table("Events", {"EventCase", "Cost"}, events);
  // The hashed key gives the inner pairs (0, 0), (0, 1), (1, 5) and (2, 2). The same equality
  // inside an "or" is evaluated for each pair of records and also gives (3, 3), where both ids are
  // missing; hence IS in its SQL condition.
  const struct {
    const char* name;
    const char* condition;
    const char* sqlCondition;
  } rows[] = {
      {"hashed", "CaseId = EventCase", "c.CaseId = e.EventCase"},
      {"hashed with rest", "CaseId = EventCase and Amount < Cost", "c.CaseId = e.EventCase AND c.Amount < e.Cost"},
      {"hashed with filters", "CaseId = EventCase and Amount > 10", "c.CaseId = e.EventCase AND c.Amount > 10"},
      {"nested loop: Kiv's = takes NULL = NULL as true, as SQL's IS", "CaseId = EventCase or 1 = 2",
       "c.CaseId IS e.EventCase OR 1 = 2"},
      {"nested loop, order", "Amount < Cost", "c.Amount < e.Cost"},
  };
  for (const auto& row : rows) {
    for (const TJoinType kind : {jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin}) {
      SCOPED_TRACE(std::string(row.name) + " " + KindWord(kind));
      const TVirtualTableJoin* root = RunJoin(std::string("Cases ") + KindWord(kind) + " Events on " + row.condition);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(NodeErrors[0], "");
      EXPECT_EQ(Sorted(PairsOf(*root)), sql.Pairs(std::string("SELECT c.rid, e.rid FROM Cases c ") + SqlKindWord(kind) +
                                                  " Events e ON " + row.sqlCondition));
    }
  }
}

// Compared unsorted: the six right records without a partner come before the five left ones.
TEST_F(SubJoins, AJoinWithoutAMatchKeepsItsOuterRecordsInOrder) {
  const TVirtualTableJoin* root = RunJoin("Cases fulljoin Events on Amount > 1000");
  ASSERT_NE(root, nullptr);
  EXPECT_THAT(PairsOf(*root),
              ElementsAre(TPair{-1, 0}, TPair{-1, 1}, TPair{-1, 2}, TPair{-1, 3}, TPair{-1, 4}, TPair{-1, 5},
                          TPair{0, -1}, TPair{1, -1}, TPair{2, -1}, TPair{3, -1}, TPair{4, -1}));
}

// A right record that a side filter made inactive is still an outer record; a left one as well.
TEST_F(SubJoins, RecordsOutOfASideFilterAreOuterRecords) {
  // Event 0 has the key of case 0 but costs 1, so it appears as (-1, 0), while (0, 1) and (1, 5)
  // are pairs. With the other right records 2, 3 and 4 and the left records 2, 3 and 4 alone, the
  // result has nine entries.
  const TVirtualTableJoin* root = RunJoin("Cases fulljoin Events on CaseId = EventCase and Cost > 5 and Amount < 20");
  ASSERT_NE(root, nullptr);
  // Cost > 5 keeps events 1, 4 and 5, Amount < 20 cases 0 and 1: case 2 meets event 5 only.
  EXPECT_EQ(PairsOf(*root), NestedLoopReference(5, 6, jtFullOuterJoin, [&](int32_t j, int32_t r) {
              return Equal(j, r) && Costs[static_cast<size_t>(r)] > 5 && Amounts[static_cast<size_t>(j)] < 20;
            }));
  // Makes sure that a pair is really found, whatever the nested loop says.
  EXPECT_THAT(PairsOf(*root), testing::Contains(TPair{1, 5}));
}

TEST_F(SubJoins, AUnionPutsTheLeftRecordsFirst) {
  // The records of the right table follow those of the left one, moved up by its count: node
  // record 7 is right record 7 - 6 = 1. The side a record does not come from holds -2, not the -1
  // of an outer record.
  const TVirtualTableJoin* root = RunJoin("Events union Cases");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FRecordCount, 11);
  EXPECT_EQ(Map(root->FLeftRecords), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, -2, -2, -2, -2, -2}));
  EXPECT_EQ(Map(root->FRightRecords), (std::vector<int32_t>{-2, -2, -2, -2, -2, -2, 0, 1, 2, 3, 4}));
}

// Tables of 3 and 2 records, and of 0 and 4.
TEST_F(SubJoinFixture, UnionMaps) {
  AddKivTable("Three", {{"A", adtInteger, {"1", "2", "3"}}});
  AddKivTable("Two", {{"B", adtInteger, {"1", "2"}}});
  AddTestTable("Empty", TUID::CreateUnique(), 0);
  AddKivTable("Four", {{"C", adtInteger, {"1", "2", "3", "4"}}});
  const TVirtualTableJoin* root = RunJoin("Three union Two");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Map(root->FLeftRecords), (std::vector<int32_t>{0, 1, 2, -2, -2}));
  EXPECT_EQ(Map(root->FRightRecords), (std::vector<int32_t>{-2, -2, -2, 0, 1}));
  // An empty left table moves nothing, so the right records start at node record 0.
  root = RunJoin("Empty union Four");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Map(root->FLeftRecords), (std::vector<int32_t>{-2, -2, -2, -2}));
  EXPECT_EQ(Map(root->FRightRecords), (std::vector<int32_t>{0, 1, 2, 3}));
}

// A source table that is gone leaves the union with one table: the node fails and has no records.
TEST_F(SubJoinFixture, AUnionWithoutTwoTablesFails) {
  AddKivTable("Three", {{"A", adtInteger, {"1", "2", "3"}}});
  AddKivTable("Two", {{"B", adtInteger, {"1", "2"}}});
  ASSERT_NE(RunJoin("Three union Two"), nullptr);
  TVirtualTableJoin* root = Nodes.back();
  const TTableLookupPathEntry& entry = Join->FLookup->Entry(0);
  // Clearing the UID in Join's lookup makes the right table impossible to find. The node reads the
  // lookup again when it is initialised, so it has to be deinitialised after this change.
  Join->FLookup->Entry(entry.RightOffset).DataTable.UID = TUID();
  root->DeInitialize(doAttributes, "test");
  testing::internal::CaptureStderr();
  root->Initialize();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(root->FInitMessages.size(), 1u);
  EXPECT_THAT(*root->FInitMessages.begin(), HasSubstr("LeftTable && RightTable"));
  EXPECT_THAT(*root->FInitMessages.begin(), HasSubstr("Union must be of 2 tables"));
  EXPECT_EQ(root->FRecordCount, 0);
}

TEST_F(SubJoins, WhereAndOrderByNodes) {
  // Needed by the row with two nodes, whose where reads Cost through the sorted node. A node
  // directly over a leaf reads the leaf itself.
  TVirtualTableJoin::JoinAttributeMaker() = MakeTestJoinAttribute;
  // For a where, the left map lists the kept records in ascending order; for an order by, it gives
  // the source record at each sorted position. The costs 1, 20, 3, 4, 50, 6 sort to 1, 3, 4, 6,
  // 20, 50 and so to the records 0, 2, 3, 5, 1, 4. In the last row the costs above 3 stand at
  // positions 2 to 5 of that sorted node, and those positions are what its map holds, not the
  // records of Events.
  const struct {
    const char* name;
    const char* text;
    std::vector<int32_t> left;
  } rows[] = {
      {"where", "Cases where Amount > 10", {1, 2, 3, 4}},
      {"where, missing values are not true", "Events where EventCase > 1", {2, 4, 5}},
      {"where, nothing", "Cases where Amount > 1000", {}},
      {"order by", "Events orderby Cost", {0, 2, 3, 5, 1, 4}},
      {"order by, ties in record order, missing values last", "Events orderby EventCase", {0, 1, 5, 2, 4, 3}},
      {"where over order by: records of the sorted node", "Events orderby Cost where Cost > 3", {2, 3, 4, 5}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TVirtualTableJoin* root = RunJoin(row.text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Map(root->FLeftRecords), row.left);
    EXPECT_EQ(root->FRecordCount, static_cast<int32_t>(row.left.size()));
    EXPECT_EQ(NodeErrors[0], "");
  }
}

// An order by follows the sort order of its attribute, a custom one included; the helper that holds
// the sort positions must not sort them by that custom order a second time.
TEST_F(SubJoins, OrderByFollowsTheCustomSortOfItsAttribute) {
  TVirtualTableJoin::JoinAttributeMaker() = MakeTestJoinAttribute;
  TTableItem* cost = AttributeOf(Events, "Cost");
  const struct {
    const char* name;
    const char* sortExpression;
    std::vector<int32_t> left;
  } rows[] = {
      {"by the value itself", "value", {0, 2, 3, 5, 1, 4}},
      {"by the value negated", "-value", {4, 1, 5, 3, 2, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TDisplaySettings display = cost->CopyOfDisplaySettings();
    display.UseCustomSort = true;
    display.SortExpressionValue.SetText(row.sortExpression);
    // The sort must be set before RunJoin, as the node takes its order when it is computed.
    // Negated values turn the order round. Applying the custom order to the sort positions as well
    // would turn it back, so the second row would then show the ascending result.
    cost->SetDisplaySettings(display);
    const TVirtualTableJoin* root = RunJoin("Events orderby Cost");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Map(root->FLeftRecords), row.left);
    EXPECT_EQ(NodeErrors[0], "");
  }
}

// Types the compiler lets through fail the node with a message that quotes the helper's expression.
TEST_F(SubJoins, WrongTypesFailTheNode) {
  // A valid text makes the node first; RerunRoot then swaps in a condition of the wrong type.
  RunJoin("Cases where Amount > 10");
  EXPECT_EQ(RerunRoot("Amount + 1"), "Error initializing table '" + Nodes.back()->FName +
                                         "': The expression 'Amount + 1' is of type Double but is expected to be "
                                         "boolean.");
  EXPECT_EQ(Nodes.back()->FRecordCount, 0);
  RunJoin("Cases orderby Amount");
  // The message quotes the expression as wrapped for sorting, and its text constant comes out in
  // single quotes although it was given in double ones.
  EXPECT_EQ(RerunRoot("\"x\" + Amount"), "Error initializing table '" + Nodes.back()->FName +
                                             "': The OrderBy expression 'sortedindex('x' + Amount)' does not "
                                             "evaluate to an integer.");
  EXPECT_TRUE(Nodes.back()->FLeftRecords.empty());
}

// The helper attributes of where and order by go with the node's computation.
TEST_F(SubJoins, HelperAttributesDoNotOutliveTheirNode) {
  // The helpers are added to the source table and not to the node, so a leftover would be found on
  // Cases.
  const auto helpers = [&] {
    int32_t count = 0;
    for (int32_t i = 0; i < Cases->AttributeCount(); ++i)
      count += Cases->AttributeAt(i)->TempAttributeFor == taJoinFilter;
    return count;
  };
  RunJoin("Cases where Amount > 10");
  EXPECT_EQ(helpers(), 0);
  RunJoin("Cases orderby Amount");
  EXPECT_EQ(helpers(), 0);
  RunJoin("Cases where Amount > 10");
  // A wrong type ends the computation early, and the helper must be removed on that way out too.
  RerunRoot("Amount + 1");
  EXPECT_EQ(helpers(), 0) << "also after a failure";
}

// A boolean attribute whose listed records have no value and read as NaN, as items without a stored
// number do.
class TNaNBoolean : public TAttributePlain {
 public:
  // Must be filled before the node is computed. A listed record gives both the empty value index
  // and NaN, so the two ways of reading it agree that there is no value.
  std::vector<int32_t> Missing;
  using TAttributePlain::TAttributePlain;
  // Reports the type name of a plain attribute, so code that goes by the name treats it as one.
  std::string TypeName() const override { return "AttributePlain"; }
  bool IsMissing(int32_t record) const { return std::find(Missing.begin(), Missing.end(), record) != Missing.end(); }
  int32_t ValueIndexOfRecord(int32_t record) const override {
    return IsMissing(record) ? EmptyValueIndex : TAttributePlain::ValueIndexOfRecord(record);
  }
  double NumericValueOfRecord(int32_t record) const override {
    return IsMissing(record) ? std::nan("") : TAttributePlain::NumericValueOfRecord(record);
  }
};

// A missing value of a boolean condition: not true in a where node (a missing value of its helper),
// but not 0 in a side filter (whose item may read NaN for it), which keeps the record.
TEST_F(SubJoinFixture, NaNIsNotTrueInAWhereButKeepsTheRecordInASideFilter) {
  AddKivTable("W", {{"Stored", adtBoolean, {"True", "", "False", "True"}}});
  TTable* left = AddKivTable("L", {{"K", adtInteger, {"1", "1", "1", "1"}}});
  // The cast relies on AddAttribute returning the attribute it was given.
  auto* flag = static_cast<TNaNBoolean*>(
      left->AddAttribute(std::make_unique<TNaNBoolean>(nullptr, "Flag", adtBoolean,
                                                       std::vector<std::string>{"True", "True", "False", "True"}),
                         false, false));
  flag->Missing = {1};
  AddKivTable("R", {{"Key", adtInteger, {"1"}}});
  const TVirtualTableJoin* where = RunJoin("W where Stored");
  ASSERT_NE(where, nullptr);
  // Copied before the next RunJoin removes the where node.
  const std::vector<int32_t> kept = Map(where->FLeftRecords);
  // The equality is the key and Flag becomes a side filter on the left. All keys are 1, so the
  // filter alone decides: record 2 is False and drops out, while record 1 reads as NaN, which is
  // not 0, and stays.
  const TVirtualTableJoin* join = RunJoin("L innerjoin R on K = Key and Flag");
  ASSERT_NE(join, nullptr);
  std::vector<int32_t> joined;
  for (const TPair& pair : PairsOf(*join)) joined.push_back(pair.first);
  EXPECT_EQ(kept, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(joined, (std::vector<int32_t>{0, 1, 3}));
}

TEST(SubJoinLimitTexts, NumbersAreWrittenWithDotsBetweenThousands) {
  EXPECT_EQ(LimitNumberText(0), "0");
  EXPECT_EQ(LimitNumberText(999), "999");
  EXPECT_EQ(LimitNumberText(1000), "1.000");
  EXPECT_EQ(LimitNumberText(100000000), "100.000.000");
  // The minus sign is no digit and does not count for the groups of three.
  EXPECT_EQ(LimitNumberText(-1234567), "-1.234.567");
}

// 5 x 5 records, all matching: 25 candidates.
class SubJoinLimits : public SubJoinFixture {
 protected:
  void SetUp() override {
    SubJoinFixture::SetUp();
    // Every value is 1, so "X = Y" gives 5 * 5 = 25 pairs and "X = Z" gives 5 * 3 = 15. The limit
    // tests depend on these counts.
    AddKivTable("A", {{"X", adtInteger, {"1", "1", "1", "1", "1"}}});
    AddKivTable("B", {{"Y", adtInteger, {"1", "1", "1", "1", "1"}}});
    AddKivTable("C", {{"Z", adtInteger, {"1", "1", "1"}}});
  }
};

// With a limit of 10 a node may reach 20 records; the 25 pairs here go beyond that, on the hashed
// path as well as in the nested loop. The failed node keeps no part of its result, and the error
// replaces the warning about the limit.
TEST_F(SubJoinLimits, MoreThanTwiceTheLimitFailsTheNode) {
  // Taking the messages also empties the log, so that earlier ones are not counted here.
  TakeCollectedLogMessages();
  for (const char* condition : {"X = Y", "X = Y or 1 = 2"}) {
    SCOPED_TRACE(condition);
    const TVirtualTableJoin* root = RunJoin(std::string("A innerjoin B on ") + condition, 10);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FRecordCount, 0);
    EXPECT_TRUE(root->FLeftRecords.empty());
    EXPECT_TRUE(root->FRightRecords.empty());
    EXPECT_EQ(NodeErrors[0], "Error initializing table '" + root->FName +
                                 "': Record count two times higher than 10. This amount may be increased in the "
                                 "advanced table settings.");
    const std::vector<std::string> log = TakeCollectedLogMessages();
    EXPECT_THAT(log, testing::Contains("Error: Record count two times higher than 10. This amount may be increased "
                                       "in the advanced table settings."));
    EXPECT_THAT(log, testing::Not(testing::Contains(HasSubstr("Record count above"))));
  }
}

TEST_F(SubJoinLimits, AtTheLimitAWarningIsLogged) {
  // The warning starts at the limit itself and the result stays complete up to twice the limit, so
  // 15 pairs pass with a limit of 10. Outer records count too: "X = 2" matches nothing, and the
  // full join has 5 + 3 = 8 records.
  const struct {
    const char* name;
    int32_t limit;
    const char* join;
    int32_t records;
    bool warned;
  } rows[] = {
      {"15 pairs over a limit of 10", 10, "A innerjoin C on X = Z", 15, true},
      {"exactly the limit", 15, "A innerjoin C on X = Z", 15, true},
      {"below the limit", 16, "A innerjoin C on X = Z", 15, false},
      {"outer records reach it", 8, "A fulljoin C on X = 2", 8, true},
      {"outer records below it", 9, "A fulljoin C on X = 2", 8, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TakeCollectedLogMessages();
    const TVirtualTableJoin* root = RunJoin(row.join, row.limit);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FRecordCount, row.records);
    EXPECT_EQ(NodeErrors[0], "");
    const std::string warning = "Warning: Record count above " + LimitNumberText(row.limit) +
                                " in Joined. This amount may be increased in the advanced table settings.";
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    // Counts the lines, since the warning must come once and not for every block or record.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& line) { return line.find(warning) != std::string::npos; }),
              row.warned ? 1 : 0)
        << testing::PrintToString(logged);
  }
}

TEST_F(SubJoinLimits, OutOfMemoryEmptiesTheNodeAndSaysSo) {
  // Makes an append fail long before the 25 pairs are written. A partial result would look like a
  // valid one, so the node is emptied and the message goes to its FErrors.
  SubJoinFailAppendAfter = 7;
  const TVirtualTableJoin* root = RunJoin("A leftjoin B on X = Y");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FRecordCount, 0);
  EXPECT_TRUE(root->FLeftRecords.empty());
  EXPECT_THAT(root->FErrors, ElementsAre("Out of memory while calculating the join result, results are wrong"));
}

TEST_F(SubJoinLimits, ACancelledJoinIsNoResult) {
  // Outside a developer session the failure is thrown, so NodeErrors holds the text of the
  // exception.
  App.DeveloperSession = false;
  TProgressManager& manager = ProgressManager();
  // Sets the flag between compilation and computation, under the manager's lock.
  BeforeNodes = [&] {
    auto lock = manager.Lock();
    manager.CancelFlag = true;
    TickCounter.fetch_add(1);
  };
  TVirtualTableJoin* root = RunJoin("A innerjoin B on X = Y");
  {
    // The progress manager is shared, so a flag left set would also cancel the second computation
    // below and reach later tests. The block ends the lock right after the change.
    auto lock = manager.Lock();
    manager.CancelFlag = false;
  }
  TickCounter.fetch_add(1);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(NodeErrors[0], "Failed to initialize table: " + root->FName);
  EXPECT_TRUE(root->CancelledInitializing);
  EXPECT_EQ(root->FRecordCount, 0);
  // The cancelled node has to be deinitialised before it can be computed anew; it then has all 5 *
  // 5 records.
  root->DeInitialize(doAttributes, "test");
  root->Initialize();
  EXPECT_EQ(root->FRecordCount, 25) << "the next use computes it";
}

// A node marked global keeps one record.
TEST_F(SubJoins, AGlobalRootKeepsOneRecord) {
  TakeCollectedLogMessages();
  // Amounts above 20 belong to cases 2, 3 and 4. The first of them stays, and the log names the
  // count of 3 that was found.
  const TVirtualTableJoin* root = RunJoin("Cases where Amount > 20", 100000000, true);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FRecordCount, 1);
  EXPECT_EQ(Map(root->FLeftRecords), std::vector<int32_t>{2});
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::Contains(HasSubstr(root->FName + ": Marked table as 'global' but recordcount == 3.")));
  // With no record found, a global node still has one: an empty one, with -2 on both sides.
  root = RunJoin("Cases where Amount > 2000", 100000000, true);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FRecordCount, 1);
  EXPECT_EQ(Map(root->FLeftRecords), std::vector<int32_t>{-2});
  EXPECT_EQ(Map(root->FRightRecords), std::vector<int32_t>{-2});
}

// The node depends on the real attributes behind the key and filter attributes it made.
TEST_F(SubJoins, TheNodeDependsOnTheRealAttributes) {
  // A calculated key needs an attribute made for this join. Such attributes go when the node is
  // done, so the dependencies must name the attributes they were calculated from; otherwise a
  // change to CaseId would not reach the node.
  const TVirtualTableJoin* root = RunJoin("Cases innerjoin Events on CaseId * 1 = EventCase and Amount > 1");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->FDependencies.count(AttributeOf(Cases, "CaseId")->UID()));
  EXPECT_TRUE(root->FDependencies.count(AttributeOf(Cases, "Amount")->UID()));
  EXPECT_TRUE(root->FDependencies.count(AttributeOf(Events, "EventCase")->UID()));
  for (const TUID& uid : root->FDependencies) {
    const TTableItem* item = DataSet.GetAttributeByUIDNoCreate(uid);
    // Not every dependency has to be an attribute, so UIDs without one are passed over.
    if (item != nullptr) {
      EXPECT_EQ(item->TempAttributeFor, taNone) << item->Name();
    }
  }
}

// A text attribute whose listed records hold special values, with the texts of those values.
class TSpecialsPlain : public TAttributePlain {
 public:
  // Pairs of record and special value index; the first entry for a record counts. Tests may
  // replace the list between two runs, as a node reads it when it is computed.
  std::vector<std::pair<int32_t, TValueIndex>> Specials;
  using TAttributePlain::TAttributePlain;
  std::string TypeName() const override { return "AttributePlain"; }
  int32_t ValueIndexOfRecord(int32_t record) const override {
    for (const auto& [r, v] : Specials) {
      if (r == record) return v;
    }
    return TAttributePlain::ValueIndexOfRecord(record);
  }
  // Gives the special values the same texts that the other table stores as ordinary values. A
  // search that compared texts alone would then match them wrongly, which is what the test looks
  // for. The using line below keeps the other overloads visible, which this override would hide.
  std::string ValueToString(TValueIndex v, const TFormatSettings& format, bool separators) const override {
    if (v == ErrorValueIndex) return "Error";
    if (v == UnknownValueIndex) return "Unknown";
    return TAttributePlain::ValueToString(v, format, separators);
  }
  using TAttributePlain::ValueToString;
};

// Error and Unknown on either side of a hashed key match nothing, not even a value of the same text.
TEST_F(SubJoinFixture, SpecialValuesOfAHashedKeyMatchNothing) {
  TTable* left = AddTestTable("L", TUID::CreateUnique(), 3);
  auto* label = static_cast<TSpecialsPlain*>(left->AddAttribute(
      std::make_unique<TSpecialsPlain>(nullptr, "Label", adtString, std::vector<std::string>{"a", "b", "c"}), false,
      false));
  // The left side reads a, Error, Unknown and the right side holds the plain texts Error, Unknown,
  // a. Just (0, 2) may match; in a full join the other two records of each side are outer records.
  label->Specials = {{1, ErrorValueIndex}, {2, UnknownValueIndex}};
  TTable* right = AddTestTable("R", TUID::CreateUnique(), 3);
  auto* tag = static_cast<TSpecialsPlain*>(right->AddAttribute(
      std::make_unique<TSpecialsPlain>(nullptr, "Tag", adtString, std::vector<std::string>{"Error", "Unknown", "a"}),
      false, false));
  for (const TJoinType kind : {jtInnerJoin, jtFullOuterJoin}) {
    SCOPED_TRACE(KindWord(kind));
    tag->Specials = {};
    const TVirtualTableJoin* root = RunJoin(std::string("L ") + KindWord(kind) + " R on Label = Tag");
    ASSERT_NE(root, nullptr);
    TPairs expected{{0, 2}};
    if (kind == jtFullOuterJoin) expected = {{0, 2}, {-1, 0}, {-1, 1}, {1, -1}, {2, -1}};
    EXPECT_EQ(PairsOf(*root), expected) << "left specials";
  }
  // Now the special value is on the right and the left side is plain again.
  label->Specials = {};
  tag->Specials = {{0, ErrorValueIndex}};
  RunJoin("L innerjoin R on Label = Tag");
  // The right Error sits where "Error" was: no left text reaches it.
  EXPECT_EQ(PairsOf(*Nodes.back()), (TPairs{{0, 2}}));
}

// Random keys, one seed. Without missing values the hashed search gives exactly the nested loop's
// pairs in the same order; with them each path gives SQLite's pairs under its own rule for NULL: the
// hashed key never matches it (SQL's =), the evaluated condition takes NULL = NULL as true (SQL's IS).
TEST_F(SubJoinFixture, HashedSearchEqualsNestedLoopOnRandomData) {
  // A fixed seed makes the numbers repeat from run to run. The order of the draws matters as well:
  // another column drawn in between changes the data of the later ones.
  std::mt19937 random(61);
  const auto column = [&](int32_t n, int32_t keys, bool missing) {
    std::vector<std::string> values;
    // With missing values the range takes in one number more, and drawing it gives an empty text.
    // Without them that number cannot come up.
    std::uniform_int_distribution<int32_t> pick(0, missing ? keys : keys - 1);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = pick(random);
      values.push_back(v == keys ? "" : std::to_string(v));
    }
    return values;
  };
  SqliteJoin sql;
  for (const bool missing : {false, true}) {
    // The tables of the first pass stay in the data set and in SQLite, so the second pass needs
    // names of its own.
    const std::string suffix = missing ? "N" : "";
    const std::vector<std::string> k1 = column(300, 40, missing), k2 = column(300, 3, missing),
                                   m1 = column(200, 40, missing), m2 = column(200, 3, missing);
    AddKivTable("L" + suffix, {{"K1", adtInteger, k1}, {"K2", adtInteger, k2}});
    AddKivTable("R" + suffix, {{"M1", adtInteger, m1}, {"M2", adtInteger, m2}});
    std::vector<std::vector<std::string>> lRows, rRows;
    for (size_t i = 0; i < k1.size(); ++i) lRows.push_back({k1[i], k2[i]});
    for (size_t i = 0; i < m1.size(); ++i) rRows.push_back({m1[i], m2[i]});
    sql.Table("L" + suffix, {"K1", "K2"}, lRows);
    sql.Table("R" + suffix, {"M1", "M2"}, rRows);
    for (const TJoinType kind : {jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin}) {
      SCOPED_TRACE(std::string(KindWord(kind)) + (missing ? " with missing values" : ""));
      const std::string on = "L" + suffix + " " + KindWord(kind) + " R" + suffix + " on ";
      // The second equality names the right side first, so keys must be recognised in both
      // directions. PairsOf copies the result before the next RunJoin removes the node.
      const TPairs hashed = PairsOf(*RunJoin(on + "K1 = M1 and M2 = K2"));
      const TPairs nested = PairsOf(*RunJoin(on + "(K1 = M1 and K2 = M2) or 1 = 2"));
      // Shows that the keys really meet. Without missing values an inner join has about 300 * 200
      // / (40 * 3) = 500 pairs, with them about 268, so other sizes, key counts or seeds can fall
      // below this bound.
      EXPECT_GT(hashed.size(), 250u);
      // With missing values the two paths differ on purpose: the nested loop also pairs records
      // whose missing keys stand on both sides.
      if (!missing) {
        EXPECT_EQ(hashed, nested);
      }
      const std::string select =
          "SELECT L.rid, R.rid FROM L" + suffix + " L " + SqlKindWord(kind) + " R" + suffix + " R ON ";
      EXPECT_EQ(Sorted(hashed), sql.Pairs(select + "L.K1 = R.M1 AND L.K2 = R.M2"));
      EXPECT_EQ(Sorted(nested), sql.Pairs(select + "L.K1 IS R.M1 AND L.K2 IS R.M2"));
    }
  }
}

// One text key over more left records than a probe block and a progress step, not a multiple of
// either: some left texts no right record has, some right texts held by several records, some by one,
// missing values on both sides. Every kind gives SQLite's pairs, an inner join in ascending order.
TEST_F(SubJoinFixture, ASingleTextKeyOverManyBlocksAgreesWithSqlite) {
  std::mt19937 random(62);
  // Draws 0 to keys, where keys itself gives a missing value. The left texts run from k0 to k1499
  // and the right ones from k0 to k999, so about a third of the left records find no partner.
  const auto column = [&](int32_t n, int32_t keys) {
    std::vector<std::string> values;
    std::uniform_int_distribution<int32_t> pick(0, keys);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = pick(random);
      values.push_back(v == keys ? "" : "k" + std::to_string(v));
    }
    return values;
  };
  const std::vector<std::string> k = column(4500, 1500), m = column(1300, 1000);
  AddKivTable("L", {{"K", adtString, k}});
  AddKivTable("R", {{"M", adtString, m}});
  SqliteJoin sql;
  // SqliteJoin writes values into the statement unchanged, so texts get their quotes here. Empty
  // ones stay empty to become NULL.
  const auto quoted = [](const std::vector<std::string>& values) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& value : values) rows.push_back({value.empty() ? "" : "'" + value + "'"});
    return rows;
  };
  sql.Table("L", {"K"}, quoted(k));
  sql.Table("R", {"M"}, quoted(m));
  for (const TJoinType kind : {jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin}) {
    SCOPED_TRACE(KindWord(kind));
    const TPairs pairs = PairsOf(*RunJoin(std::string("L ") + KindWord(kind) + " R on K = M"));
    EXPECT_EQ(NodeErrors[0], "");
    EXPECT_EQ(Sorted(pairs),
              sql.Pairs(std::string("SELECT L.rid, R.rid FROM L L ") + SqlKindWord(kind) + " R R ON L.K = R.M"));
    // Outer joins put their unmatched records at the end, so only the inner join is ascending
    // throughout. About 4500 * 1300 * 1000 / (1501 * 1001), or 3900, pairs are expected.
    if (kind == jtInnerJoin) {
      EXPECT_GT(pairs.size(), 3000u);
      EXPECT_EQ(pairs, Sorted(pairs));
    }
  }
}

// Counts the calls of the makers that the two tests below install. TearDown does not reset it, so
// each test sets it to 0 before the run it counts.
int32_t MadeCount = 0;

// A condition two levels above a leaf reads it through one join attribute of the node in between,
// made once; a where node over a leaf reads the leaf itself.
TEST_F(SubJoins, DeeperReferencesReadThroughJoinAttributes) {
  AddKivTable("Kinds", {{"KindCase", adtInteger, {"2", "3", "9"}}, {"Kind", adtString, {"x", "y", "z"}}});
  // Runs before the counting maker is installed, and shows that a where over a leaf works without
  // a join attribute.
  RunJoin("Cases where Amount > 10");
  EXPECT_EQ(NodeErrors[0], "") << "no join attribute needed";
  MadeCount = 0;
  TVirtualTableJoin::JoinAttributeMaker() = [](TVirtualTableJoin& table, TTableItem* item,
                                               TMemoryMappedFileArray<int32_t>* map) {
    ++MadeCount;
    return MakeTestJoinAttribute(table, item, map);
  };
  // The inner node pairs cases with events, and the root reads CaseId and Cost through it. Inner
  // record 2 (case 2, cost 6) meets kind 2, as 6 > 2. Inner record 3 has the key 3, but 3 > 3 is
  // false, so it stays without a partner. CaseId is both key and part of the rest, yet it must be
  // made just once.
  const TVirtualTableJoin* root =
      RunJoin("(Cases innerjoin Events on CaseId = EventCase) leftjoin Kinds on CaseId = KindCase and Cost > CaseId");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(NodeErrors[0], "");
  EXPECT_EQ(MadeCount, 2) << "CaseId (used twice) and Cost";
  ASSERT_EQ(Nodes.size(), 2u);
  // Children are computed first, so the first node is the inner join.
  const TVirtualTableJoin* inner = Nodes.front();
  EXPECT_EQ(PairsOf(*inner), (TPairs{{0, 0}, {0, 1}, {1, 5}, {2, 2}}));
  // Inner records: (case 1, cost 1), (case 1, cost 20), (case 2, cost 6), (case 3, cost 3); Kinds has 2 and 3.
  EXPECT_EQ(PairsOf(*root), (TPairs{{2, 0}, {0, -1}, {1, -1}, {3, -1}}));
  int32_t viaInner = 0;
  for (int32_t i = 0; i < inner->AttributeCount(); ++i) {
    if (inner->AttributeAt(i)->TempAttributeFor == taParseJoinExpression) ++viaInner;
  }
  EXPECT_EQ(viaInner, 2);
}

// A chain of where nodes: every node above the first reads the leaf's attribute through one join
// attribute per node table below it, made once per table and found again by later references.
TEST_F(SubJoinFixture, AChainOfNodesReadsTheLeafThroughEveryLevel) {
  AddKivTable("T", {{"A", adtInteger, {"1", "2", "3", "4", "5", "6", "7", "8"}}});
  MadeCount = 0;
  TVirtualTableJoin::JoinAttributeMaker() = [](TVirtualTableJoin& table, TTableItem* item,
                                               TMemoryMappedFileArray<int32_t>* map) {
    ++MadeCount;
    return MakeTestJoinAttribute(table, item, map);
  };
  constexpr int32_t Depth = 6;
  std::string text = "T";
  // Every level names A twice, so an attribute that was not found again would be made a second
  // time. "A <> 9" is true for all eight values and serves only as that second reference. Each
  // where applies to the whole text before it, so the last one is the root.
  for (int32_t level = 0; level < Depth; ++level) text += " where A > " + std::to_string(level) + " and A <> 9";
  const TVirtualTableJoin* root = RunJoin(text);
  ASSERT_NE(root, nullptr);
  // Covers the nodes at every level, as an error further down would otherwise show up only as a
  // wrong result at the root.
  for (const std::string& error : NodeErrors) EXPECT_EQ(error, "");
  // A > 5 keeps 6, 7 and 8: records 1 to 3 of the node below, which kept 5 to 8.
  EXPECT_EQ(Map(root->FLeftRecords), (std::vector<int32_t>{1, 2, 3}));
  // The first node reads the leaf; every other one reads A through one attribute of the node below.
  EXPECT_EQ(MadeCount, Depth - 1);
}

}  // namespace
