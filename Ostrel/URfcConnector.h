#pragma once

// The table-reading connector of the bridge: connection, remote functions and the table reader,
// over a line protocol of our own (one JSON object a line) to an RFC gateway, through TLS.
// Texts of the connector are UTF-16; the bridge converts at its border.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

using SystemString = std::u16string;

std::string ToUtf8(const SystemString& text);
// Invalid sequences become U+FFFD.
SystemString FromUtf8(const char* data, size_t size);

// Errors of the connector and of the SAP system behind the gateway.
class ERPException : public std::exception {
 public:
  explicit ERPException(SystemString message) : Message(std::move(message)), FWhat(ToUtf8(Message)) {}
  const char* what() const noexcept override { return FWhat.c_str(); }
  SystemString Message;

 private:
  std::string FWhat;
};

// How the connection speaks to the gateway; only the line protocol is served.
enum class ClientProtocol : int32_t { LineProtocol = 2 };

class GatewayLink;
class RFCFunction;

class R3Connection {
 public:
  // Host: "host" (port 3300 + system number) or "host:port".
  R3Connection(SystemString host, int32_t systemNumber, SystemString userName, SystemString password,
               SystemString language, SystemString client);
  ~R3Connection();
  R3Connection(const R3Connection&) = delete;
  R3Connection& operator=(const R3Connection&) = delete;

  ClientProtocol Protocol = ClientProtocol::LineProtocol;
  void Open();
  std::unique_ptr<RFCFunction> CreateFunction(const SystemString& name);

  GatewayLink& Link();

 private:
  SystemString FHost;
  int32_t FSystemNumber;
  SystemString FUserName;
  SystemString FPassword;
  SystemString FLanguage;
  SystemString FClient;
  std::unique_ptr<GatewayLink> FLink;
};

class RFCParameter {
 public:
  SystemString Name;
  SystemString ParamValue;
};

class RFCParameterCollection {
 public:
  // Adds the parameter on first use.
  RFCParameter& operator[](const SystemString& name);
  const std::vector<RFCParameter>& Items() const { return FItems; }

 private:
  std::vector<RFCParameter> FItems;
};

class RFCFunction {
 public:
  RFCFunction(R3Connection& connection, SystemString name) : FConnection(connection), FName(std::move(name)) {}
  RFCParameterCollection Exports;
  // Throws ERPException when the gateway reports a failure (a missing module among them).
  void Execute();

 private:
  R3Connection& FConnection;
  SystemString FName;
};

class DataColumn {
 public:
  SystemString ColumnName;
};

class DataRow {
 public:
  std::vector<SystemString> ItemArray;
};

class DataTable {
 public:
  std::vector<DataColumn> Columns;
  std::vector<DataRow> Rows;
};

class ReadTableField {
 public:
  SystemString FieldName;
  int32_t Length = 0;
};

using ReadTableFieldCollection = std::vector<ReadTableField>;

class ReadTable {
 public:
  using OnIncomingPackage = std::function<void(ReadTable& sender, const DataTable& packageTable)>;

  explicit ReadTable(R3Connection& connection) : FConnection(connection) {}
  void SetCustomFunctionName(const SystemString& name) { FFunctionName = name; }
  void AddField(const SystemString& name) { FRequested.push_back(name); }
  void RetrieveAllFieldsOfTable() { FRequested.clear(); }
  // Reads; with RaiseIncomingPackageEvent the rows go to IncomingPackage, package by package,
  // before Run returns, and Result keeps only the columns. Each run makes a new Result.
  void Run();

  SystemString TableName;
  SystemString WhereClause;
  // 0 reads every row; a package size of 0 delivers them in one package.
  int32_t RowCount = 0;
  int32_t PackageSize = 0;
  bool RaiseIncomingPackageEvent = false;
  ReadTableFieldCollection Fields;
  std::shared_ptr<DataTable> Result = std::make_shared<DataTable>();
  std::vector<OnIncomingPackage> IncomingPackage;

 private:
  R3Connection& FConnection;
  SystemString FFunctionName;
  std::vector<SystemString> FRequested;
};

}  // namespace Ostrel
