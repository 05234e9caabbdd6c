/*
 * Loads a table through the source that its connection-string expression describes, and can write
 * reader settings as such an expression. A load evaluates and splits the text, takes out the "lu-"
 * options, acquires the locks, fetches credentials, and only then creates and reads the source.
 * Manual resources outlast the load: the source and its lock stay together in TManualResources for
 * a later ReleaseManualResources or for another table's unlock option.
 */
#include "datasources/UDatasourceTable.h"

#include "StringConvert.h"
#include "UTextHelpers.h"
#include "database/UResourcesLock.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceExcel.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceOdbc.h"
#include "datasources/UDatasourcePassword.h"
#include "datasources/UDatasourceText.h"
#include "datasources/UKivTemporaryLevel.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UCredentialStore.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <string_view>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view CredentialPrefix = "lu-credential-";

// A value inside a Kiv text literal: its apostrophes doubled.
std::string InLiteral(const std::string& value) {
  std::string result;
  for (const char c : value) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result;
}

std::unique_ptr<TResourcesLock> LockTableResources(const TConnectionStringLoad& load, const std::string& request) {
  // No request means no lock, and a null result is normal for callers; the scheduler is needed
  // only when something is requested.
  if (request.empty()) return nullptr;
  if (load.Scheduler == nullptr) throw lu::exception("Resource locks need the scheduler.");
  return TResourcesLock::LockResources(*load.Scheduler, request, load.LockOwner);
}

}  // namespace

TManualResources::TManualResources() = default;
TManualResources::~TManualResources() = default;

// With neither lock nor source there is nothing to do and the result is false. A source without a
// lock is logged and still released, while a lock without a source counts as a failure. Exceptions
// end here as a log line and false.
bool ReleaseManualResources(TManualResources& resources, const std::string& tableName) {
  try {
    if (!resources.Lock) {
      if (!resources.Datasource) return false;
      Log("Error: Inconsistent manualresources state.");
    } else if (!resources.Datasource) {
      throw lu::exception("Inconsistent manualresources state");
    }
    // Both members are reset only after the source has released its resources, so a failed attempt
    // leaves them in place for another call. The source goes before the lock that covers it.
    if (!resources.Datasource->ReleaseResources()) throw lu::exception("Unable to release resources");
    resources.Datasource.reset();
    resources.Lock.reset();
    return true;
  } catch (const std::exception& e) {
    Log("Error: " + tableName + ": Releasing manual resources failed: " + e.what());
    return false;
  }
}

bool LoadThroughConnectionString(const TConnectionStringLoad& load, const IDataRunContext& run,
                                 const std::string& baseDir, const std::string& tableName,
                                 TVisualizationDataSet& ds) {
  std::string connection;
  try {
    connection = EvaluateStringExpression(*load.ConnectionString, load.Table, load.Callback);
  } catch (const TExprErrorException& e) {
    throw lu::exception(std::string("Connection-string expression not valid: ") + e.what());
  }
  // An empty text means there is no connection to load through: false is returned before a lock is
  // taken or ds is changed.
  if (connection.empty()) return false;
  lu::NamedCommandlineParams params = ParseConnectionString(connection);
  if (load.QueryString != nullptr && !load.QueryString->IsEmpty()) {
    std::string query;
    try {
      query = EvaluateStringExpression(*load.QueryString, load.Table, load.Callback);
    } catch (const TExprErrorException& e) {
      throw lu::exception(std::string("Query-string expression not valid: ") + e.what());
    }
    // A non-empty query expression sets "query" in place of one in the connection string; an empty
    // result leaves that one in force.
    if (!query.empty()) params.SetParam("query", query);
  }
  const TConnectionLoadOptions options = TakeConnectionLoadOptions(params);
  if (!options.Enabled) {
    // A disabled load takes no locks and creates no source. The rows go but the columns stay
    // known, each name once: "A", "B", "A" gives two columns.
    ds.Clear();
    for (const std::string& name : load.DatasourceColumns) {
      if (!ds.HasColumn(name)) ds.AddColumn(name);
    }
    // The empty data still tell which installation, organisation and run they belong to.
    ds.FRunInformation.InstallationName = run.MailReportId();
    ds.FRunInformation.OrganizationCode = run.OrganizationCode();
    ds.FRunInformation.OrganizationName = run.OrganizationName();
    ds.FRunInformation.DataRunId = run.DataRunId();
    return true;
  }

  // The table to unlock is looked up before any lock is requested, so an unknown name fails with
  // nothing held.
  TManualResources* unlocked = nullptr;
  if (!options.UnlockTable.empty()) {
    unlocked = load.FindUnlockTable ? load.FindUnlockTable(options.UnlockTable) : nullptr;
    if (unlocked == nullptr) throw lu::exception("Cast failed");
  }
  // Held by this local until the function returns or throws, so it covers the creation of the
  // source and the whole load.
  const std::unique_ptr<TResourcesLock> loadLock = LockTableResources(load, options.LockResources);
  if (load.Own != nullptr) {
    // The previous lock is given up first. The assignment alone would request the new one while
    // the old one was still held, and the two requests may name the same resources.
    load.Own->Lock.reset();
    load.Own->Lock = LockTableResources(load, options.ManualResources);
  }
  std::unique_ptr<TResourcesLock> handedOver;
  if (unlocked != nullptr) {
    // Destroyed without releasing: the source's own resources go with the lock.
    unlocked->Datasource.reset();
    // The other table's lock moves into a local of this function: that table no longer owns it,
    // yet it stays held until this load has ended.
    handedOver = std::move(unlocked->Lock);
  }

  TakeConnectionCredentials(params, load.Credentials);
  TDatasourceContext context = load.Context;
  context.BaseDir = baseDir;
  std::unique_ptr<TDatasource> source = CreateDatasource(params, context);
  TDatasource* loading = source.get();
  // With a manual lock the source moves to the table and lives on after the load; otherwise it is
  // destroyed on return. The raw pointer taken before the move stays valid in both cases.
  if (load.Own != nullptr && load.Own->Lock) load.Own->Datasource = std::move(source);
  if (load.LoadSource) return load.LoadSource(*loading);
  return ds.LoadData(run, baseDir, *loading, tableName);
}

std::string EvaluateStringExpression(const TExpressionString& expression, TTable* table,
                                     const TDependencyCallback* callback) {
  const std::unique_ptr<TKiv> kiv =
      DetermineTypeOnTemporaryLevel(expression, table, nullptr, &StandardFormatSettings, callback);
  // Errors are checked before the value is used. They leave as TExprErrorException, which the load
  // catches to say whether the connection or the query expression was wrong.
  if (!kiv->Errors.empty()) throw TExprErrorException(kiv->Errors);
  if (!kiv->FEvalOut) return {};
  return kiv->FEvalOut->ToStringChecked(kiv.get());
}

lu::NamedCommandlineParams ParseConnectionString(const std::string& text) {
  // A table's connection string refuses a piece of blanks alone, as it refuses one without "=": the
  // shared split would drop it. The pieces are looked at in order, so that the first bad one is told;
  // one without "=" is left to the split, which hides what follows a password.
  const std::string_view whole(text);
  for (size_t start = 0; start <= whole.size();) {
    // find gives npos after the last semicolon, and min cuts that to the text's length. In
    // "a=1;;b=2" the empty middle piece is passed over, while the blank piece in "a=1; ;b=2" is
    // refused.
    const size_t end = std::min(whole.find(';', start), whole.size());
    const std::string_view piece = whole.substr(start, end - start);
    if (!piece.empty()) {
      const std::string trimmed = Trim(piece);
      if (trimmed.empty())
        throw lu::CommandParameterError("Argument '' is not a valid parameter, perhaps you forgot the '=' ?");
      if (trimmed.find('=') == std::string::npos) break;
    }
    start = end + 1;
  }
  return SplitConnectionString(text);
}

// Code 59 becomes "59", -1 an empty text and 0 "none"; codes outside these and 1 to 127 become
// "unknown".
std::string CharSettingToText(int32_t code) {
  if (code == -1) return {};
  if (code == 0) return "none";
  if (code >= 1 && code <= 127) return std::to_string(code);
  return "unknown";
}

TConnectionLoadOptions TakeConnectionLoadOptions(lu::NamedCommandlineParams& params) {
  TConnectionLoadOptions options;
  // Given, also with an empty value, the flag must read as a boolean.
  const bool enableGiven = params.HasParam("lu-enable");
  const std::string enable = params.GetParam("lu-enable");
  if (enableGiven) options.Enabled = StrToBool(enable);
  if (!options.Enabled) {
    // When disabled, each parameter is still read once, and the lock options keep their defaults.
    for (const std::string& name : params.Names()) params.GetParam(name);
    return options;
  }
  options.UnlockTable = params.GetParam("lu-unlocktable");
  options.LockResources = params.GetParam("lu-lockresources");
  options.ManualResources = params.GetParam("lu-manualresources");
  return options;
}

void TakeConnectionCredentials(lu::NamedCommandlineParams& params, ICredentialStore* store) {
  TStringMap request;
  for (const std::string& name : params.Names()) {
    if (name.compare(0, CredentialPrefix.size(), CredentialPrefix) != 0) continue;
    const std::string key = name.substr(CredentialPrefix.size());
    // Only the password may come from the store: "lu-credential-pass=x" asks for key "pass" with
    // the value "x", and the answer is set as the ordinary "pass" parameter. Other keys are logged
    // and not requested.
    if (key == "pass") {
      request[key] = params.GetParam(name);
    } else {
      Log("Warning: Key " + key + "cannot be used as lu-credential");
    }
  }
  if (request.empty()) return;
  if (store == nullptr) throw lu::exception("No credential store is configured.");
  for (auto& [key, secret] : store->GetCredentials(request)) params.SetParam(key, std::move(secret));
}

// The result is a quoted expression text, not a bare connection string. A text source a.csv with a
// header, delimiter 59, quote 34 and no ANSI encoding gives
// 'driver={lufile};filename=a.csv;hasheader=True;delim=59;quote=34;encoding=UTF8;'.
bool BuildDriverConnectionString(const TReaderParameters& parameters, std::string& connectionString,
                                 std::string& queryString) {
  queryString.clear();
  std::string text = parameters.ChosenType == dsODBC ? "'" : "'driver={lufile};";
  switch (parameters.ChosenType) {
    case dsExcel: {
      const TDatasourceExcel& excel = *parameters.ExcelSource;
      text += "filename=" + InLiteral(excel.SourceName()) + ";";
      text += "sheet=" + InLiteral(excel.ExcelSheet) + ";";
      // Zero or less means no override, so the key is left out.
      if (excel.OverrideFirstColumn > 0) text += "firstcolumn=" + std::to_string(excel.OverrideFirstColumn) + ";";
      if (excel.OverrideFirstRow > 0) text += "firstrow=" + std::to_string(excel.OverrideFirstRow) + ";";
      break;
    }
    case dsText: {
      const TDatasourceText& source = *parameters.TextSource;
      text += "filename=" + InLiteral(source.SourceName()) + ";";
      text += std::string("hasheader=") + (source.FirstRowContainsHeader ? "True" : "False") + ";";
      text += "delim=" + CharSettingToText(source.Delimiter) + ";";
      text += "quote=" + CharSettingToText(source.QuoteChar) + ";";
      text += std::string("encoding=") + (source.Encoding == ftANSI ? "ANSI" : "UTF8") + ";";
      break;
    }
    case dsNative:
      text += "filename=" + InLiteral(parameters.NativeSource->SourceName()) + ";";
      break;
    case dsODBC: {
      const TDatasourceOdbc& odbc = *parameters.OdbcSource;
      // A connection text without any "=" names a configured data source.
      if (odbc.Aliasname.find('=') == std::string::npos) text += "dsn=";
      text += InLiteral(odbc.Aliasname) + ";";
      if (!odbc.DbUserName.empty()) {
        // The password stays enciphered, as the older table kept it: the connection string is a
        // setting of the document and shown in the designer.
        text += "user=" + InLiteral(odbc.DbUserName) + ";";
        // Not passed through InLiteral: neither the prefix nor base64 text contains an apostrophe
        // or a semicolon. An empty password gives "pass=;".
        text += "pass=" + ProtectPassword(odbc.DbPassword) + ";";
      }
      queryString = "'" + InLiteral(odbc.DbQuery) + "'";
      break;
    }
    default:
      // Other source types leave connectionString untouched, though queryString has already been
      // cleared.
      return false;
  }
  connectionString = text + "'";
  return true;
}

}  // namespace DudizezAzevoz
