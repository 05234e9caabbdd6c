#include "data/UTablePersistent.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "database/USQLiteSavepoint.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr size_t DeleteBatchSize = 100;

const char* const SessionTableStatement =
    "CREATE TABLE persistent_table_session (  entityID INTEGER,  attributeName TEXT NOT NULL COLLATE NOCASE,  "
    "attributeValue TEXT,  recordID INTEGER NOT NULL,  tableName TEXT NOT NULL,  UNIQUE (tableName, entityID, "
    "recordID, attributeName))";

// Statements over the scope's SQL table. The table name is one of the four fixed names of SqlTable,
// never a text from outside; every value is a bound parameter.
SqlQueryText Statement(const std::string& text) { return SqlQueryText::FromText(text); }

SqlParams Params(std::initializer_list<std::string> values) {
  SqlParams params;
  for (const std::string& value : values) params.AddAnonymous(value);
  return params;
}

// Every statement of one change runs inside this savepoint, while earlier work of the kept-open
// transaction stays: a change that failed half-way would otherwise leave its first half stored, to be
// committed with the transaction, a table that is neither the old one nor the one asked for.
constexpr const char* ActionSavepoint = "persistent_table_action";

// The compiled expression of a row step and the scope of each record it tests. At no node it is
// compiled over the records of the persistent table, with the calling table as one more table, and a
// record tested is the node of the table's record level: every reference reads that record. At the
// node where the action runs it is compiled on the calling table and always evaluated at that node,
// so that plain references read the node's scope; the record tested reaches the references of
// persistentrow as the fixed record of the persistent table.
struct TRecordExpression {
  std::vector<TTable*> Tables;
  TKivFixedRecords TestedRecord;
  TTreeMapNodeConst Node;
  TTreeLevel* Records = nullptr;
  std::unique_ptr<TKiv> Kiv;

  TRecordExpression(const TExpressionString& expression, TTable& table, TTable* callingTable,
                    std::vector<TKivUserVariable>* recordContext, TDashboardItemOrSettings item, TTreeMapNodeConst node)
      : Node(IsNull(node) ? NullNode : node) {
    TExprOptions options;
    if (AtNode()) {
      Tables.push_back(callingTable != nullptr ? callingTable : &table);
      TestedRecord.push_back({-1, &table, jdPersistent});
      options.Include(eoUseFixedRecords);
    } else {
      Tables.push_back(&table);
      if (callingTable != nullptr && callingTable != &table) Tables.push_back(callingTable);
      Records = RecordLevelOf(table);
    }
    Kiv = std::make_unique<TKiv>(expression, item, &StandardFormatSettings, table.MultiDataSet, &Tables, recordContext,
                                 options, DefaultLoadSave());
    if (AtNode()) Kiv->FFixedRecords = &TestedRecord;
    if (!Kiv->Errors.empty()) throw lu::exception("Error in expression: " + Kiv->Errors[0].Text);
  }

  bool AtNode() const { return Node != NullNode; }

  // The node to evaluate at for the record (-1 for none, only at a node).
  TTreeMapNodeConst Scope(int32_t record) {
    if (!AtNode()) return Records->Node(record);
    TestedRecord.front().Record = record;
    return Node;
  }
};

}  // namespace

void CheckColumnName(const std::string& name) {
  if (name.empty()) throw lu::exception("Column name cannot be empty. Changes are not applied.");
  if (Trim(name) != name)
    throw lu::exception("Column name cannot have trailing spaces. '" + name + "'. Changes are not applied.");
}

TTablePersistent::TTablePersistent() = default;

// The session database goes first: its transaction is rolled back, without a warning for ":memory:".
TTablePersistent::~TTablePersistent() { FSessionDatabase.reset(); }

void TTablePersistent::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableAuthenticationDatabase::tofromXML(ToFrom, node);
  // The designer sees the current rows. A table outside a core has no place to read them from:
  // loading them there would fail an assertion, so its settings go without them.
  if (ToFrom.isJson() && Core() != nullptr) {
    const TBXMLNodePtr element = ToFrom.isSaving() ? node->GetOrAddChild("TableData") : node->FindChild("TableData");
    if (element) {
      Data().tofromJSON(ToFrom, element);
    }
  }
  ToFrom.tofromEnumKeepingNumber(node, FTableScope, "TableScope", TPersistentTableScope(ptsUser));
  ToFrom.tofromStringSetting(node, FPersistentKey, "PersistentKey", "");
}

std::string TTablePersistent::SqlTable() const {
  switch (static_cast<TPersistentTableScopeDef>(FTableScope)) {
    case ptsUser:
      return "persistent_table_user";
    case ptsSession:
      return "persistent_table_session";
    case ptsOrganization:
      return "persistent_table_organization";
    case ptsServer:
      return "persistent_table_server";
  }
  throw lu::exception("PersistentTableScope type");
}

std::string TTablePersistent::EntityId() const {
  const TCore* core = Core();
  switch (static_cast<TPersistentTableScopeDef>(FTableScope)) {
    case ptsUser:
      return core ? core->UserSession.UserId : std::string();
    case ptsOrganization:
      return core ? core->UserSession.OrganizationId : std::string();
    case ptsSession:
    case ptsServer:
      return core ? "-1" : std::string();
  }
  throw lu::exception("PersistentTableScope type");
}

std::string TTablePersistent::StoredName() const { return FPersistentKey.empty() ? FName : FPersistentKey; }

TSQLiteTransaction& TTablePersistent::OpenDatabase() {
  TSQLiteTransaction* transaction = nullptr;
  bool writable = true;
  if (FTableScope == ptsSession) {
    if (!FSessionDatabase) {
      auto session = std::make_unique<TSQLiteTransaction>(":memory:", dbtEndUserInfo, true, dbModeReadWrite,
                                                          "TablePersistent: session init");
      session->Query(SqlQueryText::FromText(SessionTableStatement));
      FSessionDatabase = std::move(session);
    }
    transaction = FSessionDatabase.get();
  } else {
    FSessionDatabase.reset();
    const TCore* core = Core();
    TSQLiteDatabase* database = core ? core->SelectedAuthenticationDatabase() : nullptr;
    // None selected: going on would use a null database.
    if (database == nullptr) throw lu::exception("No authentication database.");
    transaction = &database->KeepOpen("TablePersistent: " + FName + " load");
    writable = transaction->IsWritable();
  }
  if (IsGlobal() && writable) {
    const std::string table = SqlTable();
    const TSqlRows rows =
        transaction->Query(Statement("select recordID  from " + table +
                                     "  where entityID = ? and tableName = ? and attributeName = 'RowID'"),
                           Params({EntityId(), StoredName()}));
    if (rows.empty()) {
      transaction->Query(Statement(" insert into " + table +
                                   " (entityID, attributeName, attributeValue, recordID, tableName) values (?1, "
                                   "'RowID', 0, 0, ?)"),
                         Params({EntityId(), StoredName()}));
    }
  }
  return *transaction;
}

bool TTablePersistent::LoadDataFromSource() {
  DeInitialize(doAttributes, "Do Load Data For Table");
  StampData();
  if (FPrefetchedData) {
    SetDataSet(std::move(FPrefetchedData));
    return true;
  }
  const TCore* core = Core();
  std::unique_ptr<TVisualizationDataSet> data = core ? NewDataSet(*core) : std::make_unique<TVisualizationDataSet>();
  TSQLiteTransaction& transaction = OpenDatabase();
  TSqlRows rows = transaction.Query(Statement("select recordID, attributeName, attributeValue  from " + SqlTable() +
                                              "  where entityID = ? and tableName = ?"),
                                    Params({EntityId(), StoredName()}));
  if (rows.empty() && IsGlobal()) rows.push_back({"0", "RowID", "0"});
  LU_ASSERT_REPORT(rows.empty() || rows[0].size() == 3, "qres.empty() || qres[0].size() == 3", __LINE__, "");

  // Records in the order their identifiers first appear; columns by trimmed name, letter case ignored.
  std::unordered_map<int64_t, int32_t> recordIndexes;
  std::map<std::string, size_t, TCompareTextLess> columnIndexes;
  std::vector<std::string> columnNames;
  std::vector<std::vector<std::string>> columnValues;
  auto columnOf = [&](const std::string& rawName) {
    const std::string name = Trim(rawName);
    const auto found = columnIndexes.find(name);
    if (found != columnIndexes.end()) return found->second;
    columnIndexes.emplace(name, columnNames.size());
    columnNames.push_back(name);
    columnValues.emplace_back();
    return columnNames.size() - 1;
  };
  for (const auto& row : rows) {
    const int64_t id = StrToInt64(row[0]);
    const auto [entry, added] = recordIndexes.emplace(id, static_cast<int32_t>(recordIndexes.size()));
    const size_t column = columnOf(row[1]);
    auto& values = columnValues[column];
    if (values.size() <= static_cast<size_t>(entry->second)) values.resize(entry->second + 1);
    values[entry->second] = row[2];
  }
  columnOf("RowID");
  const int32_t recordCount = static_cast<int32_t>(recordIndexes.size());
  data->FRecordCount = recordCount;
  for (size_t c = 0; c < columnNames.size(); ++c) {
    LU_ASSERT_REPORT(data->FindAttributeValues(columnNames[c]) == nullptr, "!Data->Attributes.GetByName(name)",
                     __LINE__, "");
    columnValues[c].resize(recordCount);
    data->FindOrAddColumn(columnNames[c])->Values.SetValues(columnValues[c]);
  }
  SetDataSet(std::move(data));
  return true;
}

void TTablePersistent::DropData() {
  SetDataSet(nullptr);
  FPrefetchedData.reset();
}

int64_t TTablePersistent::InsertRecord(TSQLiteTransaction& transaction) {
  const std::string table = SqlTable();
  transaction.Query(Statement(" insert into " + table +
                              " (entityID, attributeName, attributeValue, recordID, tableName) values (?1, 'RowID', "
                              "ifnull((select max(recordID) from " +
                              table + "), -1) + 1, ifnull((select max(recordID) from " + table + "), -1) + 1, ?)"),
                    Params({EntityId(), StoredName()}));
  const TSqlRows rows = transaction.Query(Statement(" select recordID from " + table + " where rowid = ?"),
                                          Params({std::to_string(transaction.LastInsertRowId())}));
  LU_ASSERT(!rows.empty() && !rows[0].empty());
  return StrToInt64(rows[0][0]);
}

void TTablePersistent::AddRecord() {
  if (IsGlobal()) throw lu::exception("Adding records not allowed for global persistent tables.");
  TSQLiteTransaction& transaction = OpenDatabase();
  const int64_t id = InsertRecord(transaction);
  FSelectedRows = {TSelectedRow{id, -1}};
  DropData();
}

void TTablePersistent::DeleteRecords(TSQLiteTransaction& transaction, const std::vector<TSelectedRow>& rows) {
  const std::string table = SqlTable();
  for (size_t start = 0; start < rows.size(); start += DeleteBatchSize) {
    const size_t end = std::min(rows.size(), start + DeleteBatchSize);
    std::string condition = "(0=1)";
    SqlParams params;
    params.AddAnonymous(EntityId());
    params.AddAnonymous(StoredName());
    for (size_t i = start; i < end; ++i) {
      condition += " or (recordID = ?)";
      params.AddAnonymous(std::to_string(rows[i].RowId));
    }
    transaction.Query(
        Statement("delete  from " + table + "  where entityID = ?1 and tableName = ?2 and (" + condition + ")"),
        params);
  }
}

void TTablePersistent::DeleteSelectedRecords() {
  if (IsGlobal()) throw lu::exception("Deleting records not allowed for global persistent tables.");
  TSQLiteTransaction& transaction = OpenDatabase();
  {
    TSQLiteSavepoint savepoint(transaction, ActionSavepoint, "Persistent table change");
    DeleteRecords(transaction, FSelectedRows);
    savepoint.Release();
  }
  FSelectedRows.clear();
  DropData();
}

void TTablePersistent::SelectRecords(const TExpressionString& condition, TTable* callingTable,
                                     std::vector<TKivUserVariable>* recordContext, TDashboardItemOrSettings item,
                                     TTreeMapNodeConst node) {
  if (IsGlobal() && !condition.IsSameExpression(nullptr, "true"))
    throw lu::exception("Selecting records not allowed for global persistent tables.");
  Initialize();
  const TVisualizationDataSet* data = &Data();
  const TDataSetColumn* rowIds = data ? data->FindAttributeValues("RowID") : nullptr;
  if (rowIds == nullptr) throw lu::exception("Object is nullptr");
  TRecordExpression compiled(condition, *this, callingTable, recordContext, item, node);
  FSelectedRows.clear();
  for (int32_t i = 0; i < DataCount(); ++i) {
    if (compiled.Kiv->EvaluateAsBoolean(compiled.Scope(i), &NoDependencyTracking))
      FSelectedRows.push_back({StrToInt64(rowIds->Values.ValueString(i)), i});
  }
}

void TTablePersistent::SetRowAttribute(const TTableItem& attribute, const TExpressionString& value,
                                       TTable* callingTable, std::vector<TKivUserVariable>* recordContext,
                                       TDashboardItemOrSettings item, TTreeMapNodeConst node) {
  const lu::on_leave drop([this] { DropData(); });
  const std::optional<std::string> column = DatasourceColumnOf(attribute);
  if (column) SetRowColumn(*column, value, callingTable, recordContext, item, node);
}

void TTablePersistent::SetRowColumn(const std::string& column, const TExpressionString& value, TTable* callingTable,
                                    std::vector<TKivUserVariable>* recordContext, TDashboardItemOrSettings item,
                                    TTreeMapNodeConst node) {
  if (IsGlobal() && FSelectedRows.size() != 1) {
    SelectRecords(
        TExpressionString(TExpressionStringSettings(eslScalar, ertBoolean, value.Settings().AllowedScopes, genNoHTML),
                          "true"),
        callingTable, recordContext, item, node);
  }
  if (SameText(column, "rowid")) throw lu::exception("Cannot change the rowID attribute.");
  TSQLiteTransaction& transaction = OpenDatabase();
  Initialize();
  // At no node, one compiled form per level: the records of the loaded data, and no record for a
  // record added since (or one beyond the data), which has no values to read. At a node the one form
  // evaluates there for every record, a record added since being none.
  TRecordExpression atRecord(value, *this, callingTable, recordContext, item, node);
  std::unique_ptr<TRecordExpression> withoutRecord;
  // The values are computed first, so that a failing evaluation writes nothing.
  std::vector<std::pair<int64_t, std::string>> writes;
  for (const TSelectedRow& row : FSelectedRows) {
    TKiv* kiv = atRecord.Kiv.get();
    const bool loaded = row.RecordIndex >= 0 && row.RecordIndex < DataCount();
    if (atRecord.AtNode()) {
      // Each record tested is a new scope at the same node: nothing kept per node may carry over.
      kiv->EvaluateAtNode(atRecord.Scope(loaded ? row.RecordIndex : -1), false, &NoDependencyTracking,
                          TKivEvalFWFlags{ffLoopReset});
    } else if (loaded) {
      kiv->EvaluateAtNode(atRecord.Scope(row.RecordIndex), false, &NoDependencyTracking);
    } else {
      if (!withoutRecord)
        withoutRecord = std::make_unique<TRecordExpression>(value, *this, callingTable, recordContext, item, NullNode);
      kiv = withoutRecord->Kiv.get();
      kiv->EvaluateForRecord(-1, false, &NoDependencyTracking);
    }
    // A failed evaluation ends the change: its error value would otherwise be stored as data and the
    // change reported as done.
    if (!kiv->Errors.empty()) throw lu::exception("Error in expression: " + kiv->Errors[0].Text);
    writes.emplace_back(row.RowId,
                        kiv->FEvalOut ? kiv->FEvalOut->ToStandardText(StandardFormatSettings) : std::string());
  }
  TSQLiteSavepoint savepoint(transaction, ActionSavepoint, "Persistent table change");
  for (const auto& [id, text] : writes) WriteValue(transaction, column, id, text, false);
  savepoint.Release();
}

void TTablePersistent::WriteValue(TSQLiteTransaction& transaction, const std::string& name, int64_t recordId,
                                  const std::string& value, bool deleteOnly) {
  CheckColumnName(name);
  const std::string table = SqlTable();
  const std::string id = std::to_string(recordId);
  // The old value goes by the name without regard to case, as loading reads names. Two rows of one
  // record whose names differ in case would otherwise both stay, and loading keeps the one SQLite
  // returns last, in the order of the unique index: a value written under the other spelling would
  // then be stored and never shown.
  transaction.Query(Statement(" delete from " + table +
                              " where entityID = ? and recordID = ? and attributeName = ? COLLATE NOCASE and "
                              "tableName = ?"),
                    Params({EntityId(), id, name, StoredName()}));
  if (deleteOnly) return;
  transaction.Query(Statement(" insert into " + table +
                              " (entityID, attributeName, attributeValue, recordID, tableName) values (?, ?, ?, ?, ?)"),
                    Params({EntityId(), name, value, id, StoredName()}));
}

void TTablePersistent::WriteRowOn(TSQLiteTransaction& transaction, int64_t recordId,
                                  const TCaseInsensitiveStringMap& values,
                                  const TCaseInsensitiveStringSet& deleteNames) {
  for (const auto& [name, value] : values) {
    if (SameText(name, "RowID")) {
      if (value != std::to_string(recordId)) Log("Warning: Manually changed 'RowID' (" + value + ") ignored.");
      continue;
    }
    WriteValue(transaction, name, recordId, value, deleteNames.contains(name));
  }
}

void TTablePersistent::WriteRow(int64_t recordId, const TCaseInsensitiveStringMap& values,
                                const TCaseInsensitiveStringSet& deleteNames) {
  TSQLiteTransaction& transaction = OpenDatabase();
  TSQLiteSavepoint savepoint(transaction, ActionSavepoint, "Persistent table change");
  WriteRowOn(transaction, recordId, values, deleteNames);
  savepoint.Release();
}

std::string TTablePersistent::HandleEditRequest(const TStringMap& params) {
  // The editor shows and replaces what every user of the scope sees: it is the designer's.
  const TCore* core = Core();
  if (core == nullptr || !(core->DesignerMode && core->UserIsSuperAdmin()))
    throw lu::exception("Editing a persistent table requires designer rights.");
  const auto task = params.find("task");
  const std::string name = task == params.end() ? std::string() : task->second;
  if (name == "get") return HandleGet();
  if (name == "set") return HandleSet(params);
  throw lu::exception("Unsupported.");
}

std::string TTablePersistent::HandleGet() {
  Initialize();
  TVisualizationDataSet* data = &Data();
  TJSONArray records;
  if (data != nullptr) {
    std::vector<const TDataSetColumn*> columns;
    for (const auto& column : data->FColumns) columns.push_back(column.get());
    std::sort(columns.begin(), columns.end(),
              [](const TDataSetColumn* a, const TDataSetColumn* b) { return a->Name < b->Name; });
    for (int32_t record = 0; record < data->FRecordCount; ++record) {
      TJSONObject object;
      for (const TDataSetColumn* column : columns) object.Add(column->Name, column->Values.ValueString(record));
      records.AddObject(object);
    }
  }
  TJSONObject reply;
  reply.AddArray("data", records);
  return reply.GetJSON();
}

std::string TTablePersistent::HandleSet(const TStringMap& params) {
  // Everything sent is read and checked before the first write.
  const auto valueText = params.find("value");
  const std::vector<TStringMap> sent =
      ParseJSONArrayOfStringMaps(valueText == params.end() ? std::string() : valueText->second);
  std::vector<TCaseInsensitiveStringMap> rows;
  for (const TStringMap& object : sent) {
    TCaseInsensitiveStringMap row;
    for (const auto& [name, value] : object) {
      CheckColumnName(name);
      const auto [found, added] = row.emplace(name, value);
      if (!added) {
        Log("Error: Table row has two different values for attribute: '" + name + "'. '" + found->second + "' <> '" +
            value + "'");
        found->second = value;
      }
    }
    rows.push_back(std::move(row));
  }
  TCaseInsensitiveStringSet deleteNames;
  const auto deleteText = params.find("deletelist");
  for (const auto& [name, unused] :
       ParseJSONToStringMap(deleteText == params.end() ? std::string() : deleteText->second))
    deleteNames.insert(name);

  if (IsGlobal()) LU_ASSERT_REPORT(DataCount() == 1, "DataCount() == 1", __LINE__, "");
  TSQLiteTransaction& transaction = OpenDatabase();
  TSQLiteSavepoint savepoint(transaction, ActionSavepoint, "Persistent table change");
  if (!IsGlobal()) {
    std::set<int64_t> stored;
    for (const auto& row :
         transaction.Query(Statement("select recordID  from " + SqlTable() + "  where entityID = ? and tableName = ?"),
                           Params({EntityId(), StoredName()})))
      stored.insert(StrToInt64(row[0]));
    for (const auto& row : rows) {
      int64_t id = -1;
      const auto rowId = row.find("RowID");
      if (rowId != row.end()) {
        const int64_t sentId = StrToInt64(rowId->second);
        if (stored.contains(sentId)) id = sentId;
      }
      if (id < 0) id = InsertRecord(transaction);
      stored.erase(id);
      WriteRowOn(transaction, id, row, deleteNames);
    }
    std::vector<TSelectedRow> unnamed;
    for (const int64_t id : stored) unnamed.push_back({id, -1});
    DeleteRecords(transaction, unnamed);
  } else {
    for (const auto& row : rows) WriteRowOn(transaction, 0, row, deleteNames);
  }
  savepoint.Release();
  FSelectedRows.clear();
  DropData();
  TJSONObject reply;
  reply.Add("success", true);
  return reply.GetJSON();
}

}  // namespace DudizezAzevoz
