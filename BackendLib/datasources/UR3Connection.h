#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// What the SAP data source connects with.
struct TR3ConnectionConfig {
  std::string Host;
  int32_t SystemNumber = 0;
  std::string Username;
  std::string Password;
  std::string Client;
  std::string Language;
};

// The one export of the SAP bridge library, "executeQueryOnR3": reads the table and calls back
// first with the header, then once per row, all on the calling thread; returns the row count.
// Failures of the bridge are thrown as std::runtime_error with the bridge's message.
using TR3RowCallback = std::function<void(const std::vector<std::string>&)>;
using TExecuteQueryOnR3 = int64_t (*)(const TR3ConnectionConfig& connection, const std::string& functionModule,
                                      const std::string& table, const std::vector<std::string>& fields,
                                      const std::string& where, int32_t limit, int32_t chunkSize,
                                      const TR3RowCallback& callback);

}  // namespace DudizezAzevoz
