#include "application/requests/UConvertItemType.h"

#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <memory>

namespace DudizezAzevoz {

std::string ConvertItemDocumentType(TTableItem& item, TTable& table, const std::string& typeName) {
  const std::string text = TableItemToJsonText(item, lseSaveFrontEndJson);
  const std::unique_ptr<TTableItem> old = TableItemFromXMLString(text, &table, lseLoadFrontEndJson);
  std::unique_ptr<TTableItem> created = CreateTableItemByTypeName(typeName, &table);
  created->SetUID(old->UID());
  created->SetName(old->Name());
  // The old class's keys are read as far as the new class has them.
  const TBXMLNodePtr node = ParseJsonObjectNode(text);
  node->GetOrAddChild("$type")->SetValue(typeName);
  created->tofromXML(FrontEndLoad(), node);
  return TableItemToJsonText(*created, lseSaveFrontEndJson);
}

}  // namespace DudizezAzevoz
