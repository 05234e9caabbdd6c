#include "data/UTableDatasource.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TTableDatasourceCommon::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTable::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, FLiveData, "LiveData", false);
  ToFrom.tofromDouble(node, QueryPriority, "QueryPriority", 0);
}

void TTableDatasourceOld::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceCommon::tofromXML(ToFrom, node);
  ToFrom.tofromStringSetting(node, FFileName, "FileName", "");
}

void TTableDatasourceGeneric::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceCommon::tofromXML(ToFrom, node);
  ToFrom.tofromStringSetting(node, FConnectionString, "ConnectionString", "");
}

bool BuildDriverConnectionString(const TTableDatasourceOld& old, std::string& connectionString) {
  if (old.FFileName.empty()) return false;
  connectionString = "Driver=Text;FileName=" + old.FFileName;
  return true;
}

}  // namespace DudizezAzevoz
