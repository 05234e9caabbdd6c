/*
 * Builds a placeholder from what is known of a missing item and makes its initialization report a
 * fatal error. The constructor settles name, category and availability, the name functions split
 * the stored name at its last dot, and the XML adds the category to the base keys.
 */
#include "tableitems/UTableItemGhost.h"

#include "UAssert.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

namespace DudizezAzevoz {

TTableItemGhost::TTableItemGhost(TTable* table, const TTableItem* missing, AttributeCategory category)
    : TTableItemDummy(table), FCategory(category) {
  std::string name = "Ghost";
  if (missing) {
    // An explicit category wins, and the name then stays "Ghost": the missing item gives its
    // availability alone.
    if (category == catUnknown) {
      FCategory = missing->Category();
      name = missing->QualifiedShortName();
    }
    FAvailability = missing->Availability();
  }
  SetName(name);
  FDisplayName = FName;
}

std::string_view TTableItemGhost::ShortName() const {
  const std::string_view name = FName;
  // For "Sales.Region" this yields "Region". The view points into FName, so it is valid only until
  // the name changes.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string TTableItemGhost::JoinPathDescription() const {
  const auto dot = FName.rfind('.');
  // Keeps the dot, so this text followed by ShortName() gives the whole name again: "Sales." and
  // "Region".
  return dot == std::string::npos ? std::string() : FName.substr(0, dot + 1);
}

void TTableItemGhost::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableItem::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, FCategory, "Category", AttributeCategory(catBasic));
}

void TTableItemGhost::InitializeImpl() {
  if (UID() == TUID::BrokenReference()) {
    AddFatalError("Uses deleted attribute");
  } else {
    AddFatalError("Uses ghost: " + (Table() ? Table()->Name() : std::string()) + "." + Name());
  }
  (void)TableModelReader(Table());
  // The application's settings with the ghost's own choices over them.
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
