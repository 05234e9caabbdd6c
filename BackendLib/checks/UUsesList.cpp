#include "checks/UUsesList.h"

#include "application/UApplication.h"
#include "application/ULoadSaveContext.h"
#include "storage/UBXMLDocument.h"
#include "storage/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <string>

namespace DudizezAzevoz {

TUsesList::TUsesList(TApplication& application) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  context.DataSet = &dataSet;
  TUID user;
  context.OnUse = [&](const TUID& uid, std::string&, TListUsedType type, const std::string&, TLoadSaveContext*) {
    if ((type == ltAttribute || type == ltBaseref) && !uid.empty() && uid != user) FUsers[uid].insert(user);
  };
  TLoadSave ls(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  ls.SetContext(&context);
  for (TTable* table : dataSet.GetTables()) {
    ls.SetContextTable(table->UID());
    for (TTableItem* item : table->GetAttributes()) {
      user = item->UID();
      item->tofromXML(ls, MakeBXMLNode("Item"));
    }
  }
}

bool TUsesList::AttrIsUsed(const TUID& uid) const {
  const auto it = FUsers.find(uid);
  return it != FUsers.end() && !it->second.empty();
}

}  // namespace DudizezAzevoz
