/*
 * Reads one table through a bridge library that is looked up at run time. The constructor turns
 * the connection and query parameters into fields, and doOpen passes them to the bridge on a
 * worker thread while the calling thread takes rows from the channel and fills the loader. The
 * first row through the channel holds the column names, and the later ones hold data.
 */
#include "datasources/UDatasourceSap.h"

#include "StringConvert.h"
#include "UInstallLayout.h"
#include "UTextHelpers.h"
#include "UThreadUtils.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <QLibrary>

#include <atomic>

namespace DudizezAzevoz {

namespace {

using TRowChannel = ThreadChannel<std::vector<std::string>, 10000>;

// The text is parsed as 64 bits, so the range is checked before narrowing: "2147483647" passes,
// while "2147483648", "-1" and "abc" throw the caller's message.
int32_t NonNegative(const std::string& text, const std::string& error) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < 0 || value > INT32_MAX) throw lu::exception(error);
  return static_cast<int32_t>(value);
}

}  // namespace

TDatasourceSap::TDatasourceSap(lu::NamedCommandlineParams& params) {
  FConnection.Host = params.GetParam("host");
  FConnection.SystemNumber = StrToInt32(params.GetParam("systemnumber"));
  FConnection.Username = params.GetParam("username");
  FConnection.Password = params.GetParam("pass");
  FConnection.Client = params.GetParam("client");
  FConnection.Language = params.GetParam("language");
  FConnection.FunctionModule = params.GetParam("functionmodule");
  // The query is itself a parameter list; only its table entry is required, and the others keep
  // the field defaults when left out.
  const TStringMap query = ParseQueryParameters(params.GetParam("query"));
  const auto table = query.find("table");
  if (table == query.end()) throw lu::exception("The parameter tablename is required for SAP tables.");
  FTableName = table->second;
  if (const auto fields = query.find("fields"); fields != query.end()) FFields = ParseJSONStringArray(fields->second);
  if (const auto where = query.find("where"); where != query.end()) FWhereClause = where->second;
  if (const auto limit = query.find("limit"); limit != query.end()) {
    FRowLimit = NonNegative(limit->second, "The parameter limit should be a non-negative integer");
  }
  if (const auto chunk = query.find("chunksize"); chunk != query.end()) {
    FChunkSize = NonNegative(chunk->second, "The parameter chunksize should be a non-negative integer");
  }
}

void TDatasourceSap::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  ToFrom.tofromSapConnection(node, FConnection, "ConnectionConfig");
  ToFrom.tofromString(node, FTableName, "TableName", "");
  ToFrom.tofromStringList(node, FFields, "Fields");
  ToFrom.tofromString(node, FWhereClause, "WhereClause", "");
}

void TDatasourceSap::Open(const std::string& baseDir, TRawDataLoader loader) const {
  static_cast<void>(baseDir);
  doOpen(std::move(loader));
}

void TDatasourceSap::doOpen(TRawDataLoader loader) const {
  TRowChannel channel;
  // Shared by both threads and therefore atomic; it stays -1 until the bridge call has returned.
  std::atomic<int64_t> expected{-1};
  channel.StartPushThread([this, &expected](TRowChannel::push_t& push) {
    QLibrary library(QString::fromStdString(GetInstallLayout().FSapBridgeLibrary));
    const auto execute = reinterpret_cast<TExecuteQueryOnR3>(library.resolve("executeQueryOnR3"));
    // resolve also gives null when the library itself cannot be loaded, so this one message covers
    // both failures.
    if (!execute) {
      throw lu::exception("Could not locate function 'executeQueryOnR3' in '" + library.fileName().toStdString() +
                          "'.");
    }
    expected.store(execute(FConnection, FTableName, FFields, FWhereClause, FRowLimit, FChunkSize,
                           [&push](const std::vector<std::string>& row) { push.push(row); }));
  });
  try {
    std::vector<std::string> row;
    // Rows {" A ", "B"} and {"1"} give the attributes "A" and "B", one value at row 0, column 0,
    // and then Finish(1).
    if (!channel.Pop(row)) throw lu::exception("no records/columns");
    const size_t columns = row.size();
    for (const std::string& name : row) loader.AddAttribute(Trim(name));
    TProgressIndicator progress = PushProgress(expected.load(), "Loading records");
    uint32_t r = 0;
    while (channel.Pop(row)) {
      // Cancelling is looked at before each row is stored, so an aborted load never reaches
      // Finish.
      if (progress.SetPosition(r) || IsCancelRequested()) throw lu::exception("Aborted.");
      // A short row leaves its missing cells empty.
      for (size_t c = 0; c < columns && c < row.size(); ++c) loader.SetValue(r, static_cast<uint32_t>(c), row[c]);
      ++r;
    }
    loader.Finish(r);
  } catch (...) {
    // The worker writes to expected by reference, so the channel is stopped while that variable
    // still exists, on this path as on the normal one.
    channel.Stop();
    throw;
  }
  channel.Stop();
}

}  // namespace DudizezAzevoz
