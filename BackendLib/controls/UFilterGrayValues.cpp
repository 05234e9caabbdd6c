/*
 * Keeps a filter's mode for unavailable values and finds out which values the other filters still
 * leave. The answer takes two cached table items: the first collects the UIDs of the gray-value
 * items concerned, the second combines the visibility arrays of those items.
 */
#include "controls/UFilterGrayValues.h"

#include "UAssert.h"
#include "controls/UTableItemFilterVisibleValues.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UWithOutput.h"
#include "tables/UTable.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

void TFilterGrayValues::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableItemControl::tofromXML(ToFrom, node);
  // A filter stored before the mode existed grays its unavailable values, under a number of its own.
  ToFrom.tofromEnum(node, FUnavailableHidden, "UnavailableHidden",
                    TUnavailableHidden(static_cast<TUnavailableHiddenDef>(3)));
}

void TFilterGrayValues::Assign(const TTableItem& source, bool copyUID) {
  TControlFilter::Assign(source, copyUID);
  if (const auto* gray = dynamic_cast<const TFilterGrayValues*>(&source)) FUnavailableHidden = gray->FUnavailableHidden;
}

TTableItemGrayValueUidsForFilter* TFilterGrayValues::GetGrayValueUidsItem() const {
  LU_ASSERT(Table() != nullptr);
  auto settings = std::make_unique<TTableItemGrayValueUidsForFilter::TSettings>();
  // The filter's own UID is the setting that ties the temporary item to this filter.
  settings->Filter = UID();
  return AddCacheableTemporaryItem<TTableItemGrayValueUidsForFilter>(
      *Table(), "TableItemGrayValueUidsForFilter", taGrayValueUidsForFilter, aaPrivate, std::move(settings));
}

const TUniqueValuesVisible& TFilterGrayValues::GetUniqueValuesVisible(const TDependencyCallback& deps) const {
  TTableItemGrayValueUidsForFilter* uids = GetGrayValueUidsItem();
  deps(uids->UID());
  // Copies the list, so it does not depend on the first item's output while the second item is
  // created and computed.
  const std::vector<TUID> list = uids->TypedInitializedOutput()->GrayValueTableItems;
  TTableItemFilterValuesVisible* visible = TTableItemFilterValuesVisible::Create(
      *Table(), "TableItemFilterValuesVisible", taFilterUniqueValuesVisible, aaPrivate, *this, list);
  // Both items are reported: the first changes when the set of dashboard items does, the second
  // when their visible values do.
  deps(visible->UID());
  // The reference points into the item's output, so callers should read it at once and not keep it
  // across a recomputation.
  return visible->TypedInitializedOutput()->UniqueValuesVisible;
}

}  // namespace DudizezAzevoz
