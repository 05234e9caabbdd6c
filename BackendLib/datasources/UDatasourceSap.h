#pragma once

// The SAP source: one table of an SAP system, read by the bridge library on a worker thread that
// hands the rows to the loading thread through a bounded channel.

#include "datasources/UDatasource.h"
#include "datasources/UR3Connection.h"

#include <memory>
#include <string>
#include <vector>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class TDatasourceSap : public TDatasource, public IDataRawLoader {
 public:
  TDatasourceSap() = default;
  // Takes the connection and the query out of the parameters.
  explicit TDatasourceSap(lu::NamedCommandlineParams& params);

  TDatasourceInterfaceType OutputMethod() const override { return dsiRawLoader; }
  // The password is written enciphered; a clear one from an older document is still read.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Open(const std::string& baseDir, TRawDataLoader loader) const override;

  // FunctionModule is not stored: it comes from "functionmodule" on each run.
  TR3ConnectionConfig FConnection;
  std::string FTableName;
  std::vector<std::string> FFields;
  std::string FWhereClause;
  int32_t FRowLimit = 0;
  int32_t FChunkSize = 100000;

 private:
  void doOpen(TRawDataLoader loader) const;
};

}  // namespace DudizezAzevoz
