#pragma once

// The connection record and the export of the SAP bridge library, shared by the library and the
// program that loads it: a binary interface between the two, so its layout is fixed below.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The record lives in the program's namespace, where the document reader has long declared it;
// the library names it through the alias below.
namespace DudizezAzevoz {

// Filled by the caller, only read by the library. All texts UTF-8.
struct TR3ConnectionConfig {
  std::string Host;
  int32_t SystemNumber = 0;
  std::string Username;
  std::string Password;
  std::string Client;
  std::string Language;
  // Empty selects "Z_XTRACT_IS_TABLE".
  std::string FunctionModule;
};

#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(std::string) == 32);
static_assert(sizeof(TR3ConnectionConfig) == 200);
static_assert(offsetof(TR3ConnectionConfig, Host) == 0);
static_assert(offsetof(TR3ConnectionConfig, SystemNumber) == 32);
static_assert(offsetof(TR3ConnectionConfig, Username) == 40);
static_assert(offsetof(TR3ConnectionConfig, Password) == 72);
static_assert(offsetof(TR3ConnectionConfig, Client) == 104);
static_assert(offsetof(TR3ConnectionConfig, Language) == 136);
static_assert(offsetof(TR3ConnectionConfig, FunctionModule) == 168);
#endif

}  // namespace DudizezAzevoz

namespace UOstrel {

using DudizezAzevoz::TR3ConnectionConfig;

// Called first with the column names, then once per row with one text per column.
using TR3RowCallback = std::function<void(const std::vector<std::string>&)>;

// "executeQueryOnR3": reads the table, calls back on the calling thread and returns a row count;
// every failure leaves as a std::runtime_error. The callback is taken by value and destroyed
// before the call returns.
using TExecuteQueryOnR3 = int64_t (*)(const TR3ConnectionConfig& connectionConfig, const std::string& tableName,
                                      const std::vector<std::string>& fields, const std::string& whereClause,
                                      int32_t limit, int32_t chunkSize, TR3RowCallback recordCallback);

}  // namespace UOstrel

extern "C" int64_t executeQueryOnR3(const UOstrel::TR3ConnectionConfig& connectionConfig, const std::string& tableName,
                                    const std::vector<std::string>& fields, const std::string& whereClause,
                                    int32_t limit, int32_t chunkSize, UOstrel::TR3RowCallback recordCallback);
