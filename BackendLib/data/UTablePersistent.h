#pragma once

// The persistent table: records that the application writes itself, kept in SQLite as one row per
// attribute value of a record, per user, session, organisation or for the whole server.

#include "data/UTableSystem.h"
#include "json/UJSONRoutines.h"
#include "lu/enums.h"
#include "model/UDashboardItemOrSettings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TExpressionString;
struct TKivUserVariable;
class TSQLiteTransaction;
struct TTreeMapNodeConst;

LU_ENUM(TPersistentTableScope, ptsUser, ptsSession, ptsOrganization, ptsServer)

// One record that the next write or delete works on: its identifier and its index in the data set
// that was loaded when it was selected (-1 for a record added since).
struct TSelectedRow {
  int64_t RowId = 0;
  int32_t RecordIndex = -1;

  bool operator==(const TSelectedRow&) const = default;
};

// Attribute names of a row: compared without the case of ASCII letters, as loading compares them.
using TCaseInsensitiveStringMap = std::map<std::string, std::string, TCompareTextLess>;
using TCaseInsensitiveStringSet = std::set<std::string, TCompareTextLess>;

// A table whose rows the application writes itself. Every change goes to the database at once, the
// table then drops its data and loads again on its next use.
class TTablePersistent : public TTableAuthenticationDatabase {
 public:
  TTablePersistent();
  ~TTablePersistent() override;

  // The base keys, "TableData" in the JSON modes, "TableScope" and "PersistentKey".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  bool LoadDataFromSource() override;

  // The connection of the scope: the table's own in-memory database for the session scope, the
  // authentication database's kept-open transaction otherwise. A global table gets its record 0.
  TSQLiteTransaction& OpenDatabase();
  // One new record, which becomes the selection. Refused for a global table.
  void AddRecord();
  // Makes the records where the condition holds the selection. At no node the condition is compiled
  // on this table, with the calling table as one more table it may use, and every reference reads the
  // record tested. At a node (where the action runs) it is compiled on the calling table and evaluated
  // at that node: plain references read the node's scope, persistentrow the record tested. The record
  // context holds the named variables of the running action (none when null), which the condition may
  // read. A global table takes only the condition "true". "Error in expression: " and the first error
  // when the condition does not compile.
  void SelectRecords(const TExpressionString& condition, TTable* callingTable,
                     std::vector<TKivUserVariable>* recordContext, TDashboardItemOrSettings item,
                     TTreeMapNodeConst node);
  // Writes the display text of the value into the attribute's column of every selected record (a
  // global table selects its record first); an attribute that reads no column of the table writes
  // nothing. The value is compiled and evaluated as the condition of SelectRecords is, at the node
  // or per record. The data is dropped in every case.
  void SetRowAttribute(const TTableItem& attribute, const TExpressionString& value, TTable* callingTable,
                       std::vector<TKivUserVariable>* recordContext, TDashboardItemOrSettings item,
                       TTreeMapNodeConst node);
  // Deletes the selected records, in batches of 100; the selection empties. Refused for a global table.
  void DeleteSelectedRecords();
  // Writes the value of one attribute of a record; with deleteOnly the stored value only goes.
  void WriteValue(TSQLiteTransaction& transaction, const std::string& name, int64_t recordId, const std::string& value,
                  bool deleteOnly);
  // Writes a record's values (but "RowID"); the names to delete lose their value instead.
  void WriteRow(int64_t recordId, const TCaseInsensitiveStringMap& values,
                const TCaseInsensitiveStringSet& deleteNames);
  // The designer's editor ("editpersistenttable"): task "get" gives the records, "set" replaces them.
  // Only a session with designer rights may use it; for any other, and for a failed "set", the
  // stored rows stay as they were.
  std::string HandleEditRequest(const TStringMap& params);
  // Drops the loaded and the prefetched data, so that the next use reads the database again.
  void DropData();

  // The SQL table of the scope and the entity identifier of the rows; "PersistentTableScope type"
  // for a scope outside the enumeration.
  std::string SqlTable() const;
  std::string EntityId() const;
  // The name under which the rows are stored: the key when set, else the table's name.
  std::string StoredName() const;

  std::string FPersistentKey;
  std::vector<TSelectedRow> FSelectedRows;
  std::unique_ptr<TSQLiteTransaction> FSessionDatabase;
  TPersistentTableScope FTableScope = ptsUser;

 private:
  std::string HandleGet();
  std::string HandleSet(const TStringMap& params);
  // One new record; its identifier.
  int64_t InsertRecord(TSQLiteTransaction& transaction);
  void DeleteRecords(TSQLiteTransaction& transaction, const std::vector<TSelectedRow>& rows);
  void SetRowColumn(const std::string& column, const TExpressionString& value, TTable* callingTable,
                    std::vector<TKivUserVariable>* recordContext, TDashboardItemOrSettings item,
                    TTreeMapNodeConst node);
  void WriteRowOn(TSQLiteTransaction& transaction, int64_t recordId, const TCaseInsensitiveStringMap& values,
                  const TCaseInsensitiveStringSet& deleteNames);
};

// Refuses an empty name and one with white space (up to the blank) at either end.
void CheckColumnName(const std::string& name);

}  // namespace DudizezAzevoz
