#include "data/UTableDatasource.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TTableDatasourceCommon::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTable::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, FLiveData, "LiveData", false);
  ToFrom.tofromDouble(node, QueryPriority, "QueryPriority", 0);
}

}  // namespace DudizezAzevoz
