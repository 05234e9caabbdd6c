// A stand-in for the SAP bridge library: answers by table name, so that the tests can drive every
// path of the SAP source without an SAP system.

#include "datasources/UR3Connection.h"

#include <stdexcept>

using DudizezAzevoz::TR3ConnectionConfig;
using DudizezAzevoz::TR3RowCallback;

extern "C" __attribute__((visibility("default"))) int64_t executeQueryOnR3(
    const TR3ConnectionConfig& connection, const std::string& table, const std::vector<std::string>& fields,
    const std::string& where, int32_t limit, int32_t chunkSize, TR3RowCallback callback) {
  if (table == "NONE") return 0;
  if (table == "FAIL") throw std::runtime_error("bridge failed for " + connection.Host);
  callback({" host ", "fields", "where"});
  if (table == "EMPTY") return 0;
  int64_t rows = table == "BIG" ? 1000000 : limit;
  std::string joined;
  for (const std::string& f : fields) joined += f + ",";
  for (int64_t r = 0; r < rows; ++r) {
    callback({connection.Host + "/" + connection.FunctionModule, joined, where + "#" + std::to_string(r) + "/" +
                                                                 std::to_string(chunkSize)});
  }
  if (table == "LATEFAIL") throw std::runtime_error("connection lost");
  return rows;
}
