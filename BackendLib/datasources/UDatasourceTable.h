#pragma once

// What a table read through a connection string does before the data-source factory sees the
// parameters: evaluating its connection and query expressions, the "lu-" parameters that steer the
// load itself, and the connection string that stands for an older table's reader parameters.

#include "datasources/UDatasourceFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class ICredentialStore;
class IDataRunContext;
class ISchedulerContext;
class TDatasource;
class TResourcesLock;
class TVisualizationDataSet;
class TExpressionString;
class TReaderParameters;
class TTable;
struct TDependencyCallback;

// The value of the expression as text, compiled over the table on a temporary level; throws
// TExprErrorException with the expression's errors when it does not compile.
std::string EvaluateStringExpression(const TExpressionString& expression, TTable* table,
                                     const TDependencyCallback* callback);

// The connection string's parameters, split at every ";" (see SplitConnectionString); empty pieces
// are dropped, but a piece of blanks alone is refused as one without "=" is.
lu::NamedCommandlineParams ParseConnectionString(const std::string& text);

// A character setting as its connection-string text: -1 empty, 0 "none", 1 to 127 the decimal
// number, anything else "unknown"; the inverse of ParseSeparatorChar.
std::string CharSettingToText(int32_t code);

// The "lu-" parameters, taken out of the connection string's parameters.
struct TConnectionLoadOptions {
  // "lu-enable": false reads nothing; the other parameters are then dropped unreported.
  bool Enabled = true;
  // "lu-unlocktable": the marked identifier of the table whose kept resources this load releases.
  std::string UnlockTable;
  // "lu-lockresources": scheduler resources held for this load only.
  std::string LockResources;
  // "lu-manualresources": scheduler resources kept with the source after the load.
  std::string ManualResources;
};

// Takes the "lu-" parameters but the credentials out of params. "lu-enable" is parsed as a boolean
// (another text fails with the conversion error); when it is false every parameter is taken.
TConnectionLoadOptions TakeConnectionLoadOptions(lu::NamedCommandlineParams& params);
// Takes the credentials: "lu-credential-pass" names a credential whose secret the store gives as
// "pass" (the secret is never logged); another "lu-credential-" key only warns and stays unread.
// A store is needed only when a credential is asked for: without one the load fails. A load asks
// for them last, just before its source is made.
void TakeConnectionCredentials(lu::NamedCommandlineParams& params, ICredentialStore* store);

// The connection string (a Kiv text literal) and query string that read what the reader
// parameters' chosen source reads; false for a kind without a connection-string form.
bool BuildDriverConnectionString(const TReaderParameters& parameters, std::string& connectionString,
                                 std::string& queryString);

// What a connection-string table keeps after a load with "lu-manualresources": the scheduler lock
// and the source, until another table's load names it in "lu-unlocktable", its next load, or the
// end of opening the application.
struct TManualResources {
  TManualResources();
  ~TManualResources();
  std::unique_ptr<TDatasource> Datasource;
  std::unique_ptr<TResourcesLock> Lock;
};

// Releases what is kept: true when something was. Never throws: a failure logs "Error: " + table
// name + ": Releasing manual resources failed: " + the message, returns false and keeps what was
// not released yet.
bool ReleaseManualResources(TManualResources& resources, const std::string& tableName);

// One load of a connection-string table.
struct TConnectionStringLoad {
  const TExpressionString* ConnectionString = nullptr;
  // May be null.
  const TExpressionString* QueryString = nullptr;
  // The table the expressions are compiled over (may be null) and their dependency callback.
  TTable* Table = nullptr;
  const TDependencyCallback* Callback = nullptr;
  ICredentialStore* Credentials = nullptr;
  // Needed only when resources are asked for.
  ISchedulerContext* Scheduler = nullptr;
  // "Table:" + table name + ":" + the table's UID, the owner of its scheduler locks.
  std::string LockOwner;
  // The input columns of the table's data-source attributes: a switched-off source gives them
  // without records.
  std::vector<std::string> DatasourceColumns;
  // The kept resources of the table that "lu-unlocktable" names; fails with "Cast failed" for a
  // table of another kind or no table.
  std::function<TManualResources*(const std::string& uidLiteral)> FindUnlockTable;
  // This table's kept resources.
  TManualResources* Own = nullptr;
  // The core's context, for script sources (DatasourceContextOf).
  TDatasourceContext Context;
  // Loads the source made from the parameters; none loads it straight into the given data set.
  std::function<bool(TDatasource& source)> LoadSource;
};

// Evaluates the connection string (an empty value ends with false), parses it, sets "query" from
// the query string, takes the "lu-" parameters, locks, takes the credentials, makes the source and
// loads it into ds.
// A switched-off source ("lu-enable" false) gives ds the columns of DatasourceColumns without
// records and the run information of run.
// The result is whether ds now holds data. A connection string that does not evaluate fails with
// "Connection-string expression not valid: " + the expression error; a query string likewise with
// "Query-string expression not valid: ".
bool LoadThroughConnectionString(const TConnectionStringLoad& load, const IDataRunContext& run,
                                 const std::string& baseDir, const std::string& tableName,
                                 TVisualizationDataSet& ds);

}  // namespace DudizezAzevoz
