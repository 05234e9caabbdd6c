#pragma once

#include "lu/enums.h"
#include "uid/UUID.h"

#include <functional>
#include <unordered_set>

namespace DudizezAzevoz {

class IModelReader;

LU_ENUM(TUsesListOption, uloIncludeExportOutputDatasetAttributes)
using TUsesListOptions = enums::EnumSet<TUsesListOptionDef, TUsesListOption::Count>;

// The UIDs that anything the application stores refers to, taken once: later edits are not seen.
// Join attributes, the branches of union attributes and the stored dependency lists of items do not
// count; AttrIsUsed makes up for the first two. A table's viewer list counts as the reference it is;
// what items read in their last initialization and the node-information columns do not. With
// uloIncludeExportOutputDatasetAttributes the exportable public attributes of the tables output in the
// data server count as used too.
class TUsesList {
 public:
  // A null application gives an empty index.
  explicit TUsesList(IModelReader* application, TUsesListOptions options = {});
  explicit TUsesList(IModelReader& application, TUsesListOptions options = {})
      : TUsesList(&application, options) {}

  // Whether the attribute is used, itself or through any chain of join and union attributes that
  // derive from it.
  bool AttrIsUsed(const TUID& uid) const;
  // Whether the UID is used; a dashboard also counts as used when one of its items is.
  bool IsUsed(const TUID& uid) const;

  IModelReader* const FApplication;
  // Never changed after construction.
  std::unordered_set<TUID> UsedUIDs;
};

// TUsesList::AttrIsUsed of the application, its index taken at the first question (a join edit asks
// only for the attributes it removes); always false without an application.
std::function<bool(const TUID& attribute)> LazyAttrIsUsed(IModelReader* application);

}  // namespace DudizezAzevoz
