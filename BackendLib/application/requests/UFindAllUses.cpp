#include "application/requests/UFindAllUses.h"

#include "application/document/UApplication.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

void FindAllUses(TApplication& application, ISerialize object, std::unordered_set<TUID>& uses,
                 TReplaceOptions options) {
  // The items met are followed once the scan of this object has ended, so that no scan runs inside
  // another.
  std::vector<TTableItem*> found;
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {
    if (uid.empty() || !uses.insert(uid).second) return;
    if (TTableItem* item = application.MultiDataSet().GetAttributeByUID(uid)) found.push_back(item);
  };
  ScanSerializedObjectWithCallback(application, std::move(object), onUse, options, {});
  for (TTableItem* item : found)
    FindAllUses(application, std::make_unique<ISerializableToFrom<TTableItem>>(item), uses, options);
}

}  // namespace DudizezAzevoz
