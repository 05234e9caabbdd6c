// The one export of the bridge: reads one SAP table through the connector and hands the header
// and every row, as UTF-8 texts, to the caller's callback.

#include "UR3ConnectionConfig.h"
#include "URfcConnector.h"

#include <stdexcept>

namespace UOstrel {

namespace {

using namespace Ostrel;

// The default table-reading module; "RFC_READ_TABLE" serves rows of up to this many characters.
const SystemString DefaultFunctionModule = u"Z_XTRACT_IS_TABLE";
const SystemString StandardFunctionModule = u"RFC_READ_TABLE";
constexpr int64_t StandardModuleRowWidth = 512;

// The module check fails with this; it reaches the caller unchanged.
class FunctionModuleNotInstalled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

SystemString CreateUTF8SystemString(const std::string& cppString) {
  return FromUtf8(cppString.data(), cppString.size());
}

std::string ConvertToUTF8StdString(const SystemString& systemString) { return ToUtf8(systemString); }

// Calls FUNCTION_EXISTS with the module's name and ignores what it returns: a call that ends
// without ERPException counts as installed. The connection must already be open, since Execute
// sends over it.
void CheckIfFunctionModuleIsInstalled(R3Connection& connection, const SystemString& functionModuleName) {
  const std::unique_ptr<RFCFunction> function = connection.CreateFunction(u"FUNCTION_EXISTS");
  function->Exports[u"FUNCNAME"].ParamValue = functionModuleName;
  try {
    function->Execute();
  } catch (const ERPException&) {
    throw FunctionModuleNotInstalled("The function module " + ConvertToUTF8StdString(functionModuleName) +
                                     " is not correctly installed. Please follow our installation guide to "
                                     "install SAP function module.");
  }
}

// Turns the rows of a package into UTF-8 texts and calls back once per row. It keeps a bare
// pointer to the callback, which therefore has to outlive the handler.
class PackageHandler {
 public:
  explicit PackageHandler(const TR3RowCallback* recordCallback) : FRecordCallback(recordCallback) {}

  void ProcessPackage(ReadTable& Sender, const DataTable& PackageTable) const {
    static_cast<void>(Sender);
    for (const DataRow& row : PackageTable.Rows) {
      std::vector<std::string> values;
      values.reserve(row.ItemArray.size());
      for (const SystemString& item : row.ItemArray) values.push_back(ConvertToUTF8StdString(item));
      (*FRecordCallback)(values);
    }
  }

  const TR3RowCallback* FRecordCallback;
};

namespace {

// Runs the reader twice on one connection. The first run fetches at most one row to learn the
// columns and their lengths; the second, with the caller's limit and chunk size, streams packages
// to the callback. The header goes out between the two, so it precedes the rows even when the
// table yields none.
int64_t ReadTableRows(const TR3ConnectionConfig& config, const std::string& tableName,
                      const std::vector<std::string>& fields, const std::string& whereClause, int32_t limit,
                      int32_t chunkSize, const TR3RowCallback& recordCallback) {
  R3Connection connection(CreateUTF8SystemString(config.Host), config.SystemNumber,
                          CreateUTF8SystemString(config.Username), CreateUTF8SystemString(config.Password),
                          CreateUTF8SystemString(config.Language), CreateUTF8SystemString(config.Client));
  // Has to be set before Open, which refuses every value but ClientProtocol::LineProtocol.
  connection.Protocol = static_cast<ClientProtocol>(2);
  connection.Open();

  const SystemString functionModule =
      config.FunctionModule.empty() ? DefaultFunctionModule : CreateUTF8SystemString(config.FunctionModule);
  // Checked before the first read, because that read uses this module whatever the row width turns
  // out to be.
  CheckIfFunctionModuleIsInstalled(connection, functionModule);

  ReadTable reader(connection);
  reader.SetCustomFunctionName(functionModule);
  reader.TableName = CreateUTF8SystemString(tableName);
  if (fields.empty()) {
    reader.RetrieveAllFieldsOfTable();
  } else {
    for (const std::string& field : fields) reader.AddField(CreateUTF8SystemString(field));
  }
  reader.WhereClause = CreateUTF8SystemString(whereClause);

  reader.RowCount = 1;
  reader.Run();
  const std::shared_ptr<DataTable> result = reader.Result;

  int64_t width = 0;
  // The sum of the field lengths decides which module does the real read. Fields of 200, 300 and
  // 12 characters make 512, which still fits, so RFC_READ_TABLE takes over, even from a module
  // named in the configuration; with 513 the module checked above stays.
  for (const ReadTableField& field : reader.Fields) width += field.Length;
  if (width <= StandardModuleRowWidth) reader.SetCustomFunctionName(StandardFunctionModule);

  std::vector<std::string> header;
  header.reserve(result->Columns.size());
  for (const DataColumn& column : result->Columns) header.push_back(ConvertToUTF8StdString(column.ColumnName));
  recordCallback(header);

  reader.RowCount = limit;
  reader.PackageSize = chunkSize;
  // From here on Run hands each package to the handlers instead of collecting its rows in Result.
  // Setting this before the first run would change where the probe row goes.
  reader.RaiseIncomingPackageEvent = true;
  const PackageHandler handler(&recordCallback);
  // The lambda holds the handler by reference. That works because Run calls it synchronously,
  // while the handler and the callback behind it are still alive.
  reader.IncomingPackage.emplace_back(
      [&handler](ReadTable& sender, const DataTable& packageTable) { handler.ProcessPackage(sender, packageTable); });
  reader.Run();
  return static_cast<int64_t>(result->Rows.size());
}

}  // namespace

}  // namespace UOstrel

extern "C" __attribute__((visibility("default"))) int64_t executeQueryOnR3(
    const UOstrel::TR3ConnectionConfig& connectionConfig, const std::string& tableName,
    const std::vector<std::string>& fields, const std::string& whereClause, int32_t limit, int32_t chunkSize,
    UOstrel::TR3RowCallback recordCallback) {
  // The callback copy is a parameter: it is destroyed before this returns, on every path.
  try {
    return UOstrel::ReadTableRows(connectionConfig, tableName, fields, whereClause, limit, chunkSize, recordCallback);
  } catch (const Ostrel::ERPException& error) {
    // The connector's exception carries UTF-16 text, so it is turned into a UTF-8
    // std::runtime_error, the type the caller of the export expects.
    throw std::runtime_error("ERPException: " + UOstrel::ConvertToUTF8StdString(error.Message));
  }
}
