#pragma once

// The ODBC source: the records of one SQL query, run over Qt's ODBC driver on a worker thread that
// reads the rows from the driver's statement and hands them, in blocks, to the loading thread
// through a bounded channel.

#include "datasources/UDatasource.h"

#include <memory>
#include <string>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class TDatasourceOdbc : public TDatasource, public IDataRawLoader {
 public:
  TDatasourceInterfaceType OutputMethod() const override { return dsiRawLoader; }
  // The password is written enciphered; a clear one from an older document is still read.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Open(const std::string& baseDir, TRawDataLoader loader) const override;

  // Takes every parameter: "query" or the content of the file "queryfile" (below baseDir or an
  // allowed root), "user", "pass" (clear, or enciphered as converted older tables write it), and
  // the rest as the connection text.
  static std::unique_ptr<TDatasourceOdbc> FromParams(lu::NamedCommandlineParams& params, const std::string& baseDir);

  std::string SelectedTableName;
  std::string DbPassword;
  std::string DbQuery;
  std::string DbUserName;
  std::string Aliasname;

 private:
  void doOpen(TRawDataLoader loader) const;
};

}  // namespace DudizezAzevoz
