#include "controls/UControlSelector.h"

#include "controls/UEndUserStateControls.h"
#include "controls/UEndUserStateSelector.h"
#include "lu/assert_not_null.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

void TControlSelector::TOutput::tofromStream(const TLoadSave&, TStream&) {}

TControlSelector::TControlSelector(TTable* table)
    : TWithOutput(RefuseControlFromDocument("TControlSelector"), 2) {
  static_cast<void>(table);
}

TControlSelector::TControlSelector(TTable* table, TMadeInCode) : TWithOutput(table, 2) {}

TControlSelector::~TControlSelector() = default;

void TControlSelector::SetAvailableAttributes(const std::vector<TUID>&, const std::vector<TUID>&) {}

std::vector<TUID> TControlSelector::AvailableAttributeUIDs() const { return {}; }

void TControlSelector::FixAllAttributes() {
  lu::assert_not_null(Table());
  DeInitialize("FixAllAttributes");
}

TUID TControlSelector::UIDOfValueText(const std::string&) const { return TUID(); }

TEndUserStateSelector* TControlSelector::SelectorEndUserState(const TDependencyCallback&) const { return nullptr; }

TTableItem* TControlSelector::GetEmptyAttribute(const TDependencyCallback&, int32_t) const { return nullptr; }

bool TControlSelector::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                     TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  return TTableItemControl::ThreewayMerge(ptrs, nodes, result, parent, ignored);
}

luhash_t TControlSelector::HashOutput(const luhash_t& settingsHash) { return TWithOutput::HashOutput(settingsHash); }

void TControlSelector::Assign(const TTableItem& source, bool copyUID) { TWithOutput::Assign(source, copyUID); }

std::vector<TCachedTableItemReferenceInvalidator> TControlSelector::GetCachedTableItemReferences() {
  return TWithOutput::GetCachedTableItemReferences();
}

void TControlSelector::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TWithOutput::tofromXML(ToFrom, node);
}

void TControlSelector::SetSelectionToDefault() {}

TTableItem* TControlSelector::GetEndUserState(const TDependencyCallback&) { return nullptr; }

TTableItemSelectedValueIndexes* TControlSelector::GetSelectedValueIndexes(const TDependencyCallback&) const {
  return nullptr;
}

}  // namespace DudizezAzevoz
