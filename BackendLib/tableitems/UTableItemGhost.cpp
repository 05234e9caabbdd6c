#include "tableitems/UTableItemGhost.h"

namespace DudizezAzevoz {

TTableItemGhost::TTableItemGhost(TTable* table, const TTableItem* missing, AttributeCategory category)
    : FCategory(category) {
  FTable = table;
  std::string name = "Ghost";
  if (missing) {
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
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string TTableItemGhost::JoinPathDescription() const {
  const auto dot = FName.rfind('.');
  return dot == std::string::npos ? std::string() : FName.substr(0, dot + 1);
}

}  // namespace DudizezAzevoz
