/*
 * Runs an SQL script on the authentication database and writes the rows of its last statement as
 * JSON, to a file or to standard output. Arguments are first split into values for the statement's
 * own "@" names and the function's parameters. The script then runs in one transaction, read-only
 * unless writing is asked for, and its tables are turned into an array of objects.
 */
#include "dataserver/UDataServerQuery.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "dataserver/UDataServerFunctions.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"
#include "storage/streams/UStdStreams.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace DudizezAzevoz {

// Splits at the first "=", so "@a=b=c" gives "@a" the value "b=c". When a name is repeated, the
// last value counts. An "@" argument without "=" is passed on with the others.
TQueryArguments SplitQueryArguments(const lu::CommandLineParams& arguments) {
  TQueryArguments split;
  std::vector<std::string> others;
  for (const std::string& argument : arguments) {
    const size_t equals = argument.find('=');
    // The named parameters store "@" names without their mark, so the statement's own names are
    // taken here, as written.
    if (argument.starts_with("@") && equals != std::string::npos)
      split.StatementParameters.insert_or_assign(argument.substr(0, equals), argument.substr(equals + 1));
    else
      others.push_back(argument);
  }
  split.Others = lu::CommandLineParams(std::move(others));
  return split;
}

std::string AuthenticationQueryResultJSON(const std::vector<TSqlRows>& tables) {
  if (tables.empty()) throw lu::exception("Must have at least one query to execute.");
  // The first row of a table holds its column names, so a size of 1 means a statement without
  // results. For tables of 1 and 3 rows the JSON gets two objects, from rows 1 and 2 of the last
  // table.
  for (size_t i = 0; i + 1 < tables.size(); ++i)
    if (tables[i].size() != 1) throw lu::exception("Only last query may actually have results for now.");
  const TSqlRows& last = tables.back();
  TJSONArray rows;
  // A last table without rows and one with just its column names both give an empty array.
  if (!last.empty()) {
    const TSqlRow& cols = last.front();
    for (size_t r = 1; r < last.size(); ++r) {
      const TSqlRow& row = last[r];
      LU_ASSERT(cols.size() == row.size());
      TJSONObject object;
      for (size_t c = 0; c < cols.size(); ++c) object.Add(cols[c], row[c]);
      rows.AddObject(object);
    }
  }
  return rows.GetJSON();
}

void TDataServer::QueryAuthenticationDatabase(const lu::CommandLineParams& arguments) {
  TQueryArguments split = SplitQueryArguments(arguments);
  lu::NamedCommandlineParams named(split.Others);
  std::string script = named.TakeParam({"q", "query"});
  const std::string file = named.TakeParam({"qf", "queryfile"});
  if (script.empty() && file.empty()) throw lu::exception("No query to execute.");
  if (!script.empty() && !file.empty()) throw lu::exception("Cannot handle query+file.");
  if (script.empty()) script = FileToBytes(file);

  // Writing needs a "writemode" that reads as true; a missing, false or unreadable value opens the
  // database read-only.
  bool writable = false;
  const TDatabaseOpenMode mode =
      TryStrToBool(named.TakeParam({"writemode"}), writable) && writable ? dbModeReadWrite : dbModeReadOnly;

  // A plain file, created before the query runs: a failing query leaves it empty.
  std::unique_ptr<TStream> writer;
  // The presence of "out" decides, not its value; without it the JSON goes to standard output.
  const std::vector<std::string> names = named.Names();
  if (std::find(names.begin(), names.end(), "out") != names.end())
    writer = std::make_unique<TFileStream>(named.TakeParam({"out"}), fmCreate);
  if (!writer) writer = std::make_unique<TStdStreamWriter>(&std::cout);

  TSQLiteTransaction transaction = Core.AuthenticationDatabase.BeginTransaction("Execute superadmin query", mode);
  const std::vector<TSqlRows> tables = transaction.RunQueryScript(script, split.StatementParameters);
  transaction.Commit();
  const std::string json = AuthenticationQueryResultJSON(tables);
  writer->WriteString(json);
  // The writer is destroyed before the flush, so that whatever it still holds has reached its
  // target by then.
  writer.reset();
  std::cout.flush();
}

void DataServerQueryAuthenticationDatabase(TDataServerCall& call) {
  call.Server.QueryAuthenticationDatabase(call.Arguments);
}

}  // namespace DudizezAzevoz
