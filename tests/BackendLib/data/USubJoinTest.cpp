#include "data/USubJoin.h"

#include "ErrorText.h"
#include "attributes/UAttributePlain.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"
#include "ukiv/KivTableTesting.h"
#include "ukiv/UKivReference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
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
  TTableJoin* Join = nullptr;
  std::unique_ptr<TKivJoinConstructExpression> Compiled;
  std::vector<TVirtualTableJoin*> Nodes;
  // Errors of the node initializations, by lookup index.
  std::vector<std::string> NodeErrors;

  void TearDown() override {
    RemoveNodes();
    TVirtualTableJoin::JoinAttributeMaker() = nullptr;
    SubJoinFailAppendAfter = -1;
    KivTableFixture::TearDown();
  }

  void RemoveNodes() {
    for (TVirtualTableJoin* node : Nodes) DataSet.RemoveTable(node, false);
    Nodes.clear();
  }

  static void MarkReferences(TKivExpression* node) {
    if (auto* reference = dynamic_cast<TKivExpr_Var*>(node); reference != nullptr && reference->FAttribute)
      reference->FRefToken = mtAttributeID;
    for (size_t i = 0; i < node->ParamCount(); ++i) {
      if (node->ParamAt(i) != nullptr) MarkReferences(node->ParamAt(i));
    }
  }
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
      if (table.get() != Join && dynamic_cast<TVirtualTableJoin*>(table.get()) == nullptr) tables.push_back(table.get());
    }
    Compiled = std::make_unique<TKivJoinConstructExpression>(TExpressionString(lu_test::AnyResult(), text),
                                                             &StandardFormatSettings, &DataSet, &tables, nullptr,
                                                             TExprOptions());
    if (Compiled->Errors.empty()) Compiled->DetermineTypes(nullptr);
    EXPECT_TRUE(Compiled->Errors.empty()) << (Compiled->Errors.empty() ? "" : Compiled->Errors.begin()->Text);
    Join->FLookup->Assign(Compiled->FLookupInfo);
    TTableLookupInfo& info = *Join->FLookup;
    NodeErrors.assign(static_cast<size_t>(info.size()), "");
    std::vector<TVirtualTableJoin*> byIndex(static_cast<size_t>(info.size()), nullptr);
    for (int32_t index = info.size() - 1; index >= 0; --index) {
      TTableLookupPathEntry& entry = info.Entry(index);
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
      owned->FMayBeGlobal = global && index == 0;
      if (node->JoinType() != jtUnion && node->ParamCount() > 1 && node->ParamAt(1) != nullptr) {
        MarkReferences(node->ParamAt(1));
        owned->FCondition.SetText(node->ParamAt(1)->ExportText({}));
      }
      auto* table = static_cast<TVirtualTableJoin*>(DataSet.AddTableWithoutNode(std::move(owned), true));
      Nodes.push_back(table);
      entry.DataTable.UID = table->FUID;
      byIndex[static_cast<size_t>(index)] = table;
      testing::internal::CaptureStderr();
      NodeErrors[static_cast<size_t>(index)] =
          lu_test::ErrorText<TableInitializationError>([&] { table->Initialize(); });
      testing::internal::GetCapturedStderr();
    }
    return byIndex.empty() ? nullptr : byIndex[0];
  }

  static TPairs PairsOf(const TVirtualTableJoin& node) {
    TPairs pairs;
    for (int32_t i = 0; i < node.FRecordCount; ++i) {
      const int32_t left = static_cast<uint64_t>(i) < node.FLeftRecords.size() ? node.FLeftRecords[i] : -9;
      const int32_t right = static_cast<uint64_t>(i) < node.FRightRecords.size() ? node.FRightRecords[i] : -9;
      pairs.emplace_back(left, right);
    }
    return pairs;
  }
  static std::vector<int32_t> Map(const TMemoryMappedFileArray<int32_t>& map) {
    return std::vector<int32_t>(map.begin(), map.end());
  }
};

// Cases (CaseId, Name, Amount) and Events (EventCase, Label, Cost), with missing values on both sides.
class SubJoins : public SubJoinFixture {
 public:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  std::vector<std::optional<int64_t>> CaseIds{1, 2, 3, std::nullopt, 5};
  std::vector<std::optional<int64_t>> EventCases{1, 1, 3, std::nullopt, 7, 2};
  std::vector<double> Amounts{5, 15, 25, 35, 45};
  std::vector<double> Costs{1, 20, 3, 4, 50, 6};

  static std::vector<std::string> Texts(const std::vector<std::optional<int64_t>>& values) {
    std::vector<std::string> texts;
    for (const auto& v : values) texts.push_back(v ? std::to_string(*v) : "");
    return texts;
  }
  static std::vector<std::string> Texts(const std::vector<double>& values) {
    std::vector<std::string> texts;
    for (const double v : values) texts.push_back(std::to_string(static_cast<int64_t>(v)));
    return texts;
  }

  void SetUp() override {
    SubJoinFixture::SetUp();
    Cases = AddKivTable("Cases", {{"CaseId", adtInteger, Texts(CaseIds)}, {"Amount", adtDouble, Texts(Amounts)}});
    Events = AddKivTable("Events",
                         {{"EventCase", adtInteger, Texts(EventCases)}, {"Cost", adtDouble, Texts(Costs)}});
  }
  bool Equal(int32_t j, int32_t r) const {
    const auto& a = CaseIds[static_cast<size_t>(j)];
    const auto& b = EventCases[static_cast<size_t>(r)];
    return a && b && *a == *b;
  }
};

TEST_F(SubJoins, EveryKindAndBothSearchPathsAgainstANestedLoop) {
  const struct {
    const char* name;
    const char* condition;
    std::function<bool(const SubJoins&, int32_t, int32_t)> on;
  } rows[] = {
      {"key only (hashed)", "CaseId = EventCase", [](const SubJoins& t, int32_t j, int32_t r) { return t.Equal(j, r); }},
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
      const TVirtualTableJoin* root =
          RunJoin(std::string("Cases ") + KindWord(kind) + " Events on " + row.condition);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(NodeErrors[0], "(no exception)");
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
  SqliteJoin(const SqliteJoin&) = delete;
  SqliteJoin& operator=(const SqliteJoin&) = delete;

  void Execute(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }
  void Table(const std::string& name, const std::vector<std::string>& columns,
             const std::vector<std::vector<std::string>>& rows) {
    std::string sql = "CREATE TABLE " + name + " (rid INTEGER";
    for (const std::string& column : columns) sql += ", " + column;
    Execute(sql + ")");
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string insert = "INSERT INTO " + name + " VALUES (" + std::to_string(i);
      for (const std::string& value : rows[i]) insert += ", " + (value.empty() ? std::string("NULL") : value);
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
  const struct {
    const char* name;
    const char* condition;
    const char* sqlCondition;
  } rows[] = {
      {"hashed", "CaseId = EventCase", "c.CaseId = e.EventCase"},
      {"hashed with rest", "CaseId = EventCase and Amount < Cost", "c.CaseId = e.EventCase AND c.Amount < e.Cost"},
      {"hashed with filters", "CaseId = EventCase and Amount > 10", "c.CaseId = e.EventCase AND c.Amount > 10"},
      {"nested loop", "CaseId + 0 = EventCase or 1 = 2", "c.CaseId + 0 = e.EventCase OR 1 = 2"},
      {"nested loop, order", "Amount < Cost", "c.Amount < e.Cost"},
  };
  for (const auto& row : rows) {
    for (const TJoinType kind : {jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin}) {
      SCOPED_TRACE(std::string(row.name) + " " + KindWord(kind));
      const TVirtualTableJoin* root = RunJoin(std::string("Cases ") + KindWord(kind) + " Events on " + row.condition);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(NodeErrors[0], "(no exception)");
      EXPECT_EQ(Sorted(PairsOf(*root)), sql.Pairs(std::string("SELECT c.rid, e.rid FROM Cases c ") + SqlKindWord(kind) +
                                                  " Events e ON " + row.sqlCondition));
    }
  }
}

}  // namespace
