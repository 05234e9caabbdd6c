#include "data/UTableLookupJoin.h"

#include "UAssert.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"

#include <exception>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The attribute when the join shows it along the leaf: public, with a visible join item of that path.
TTableItem* ShownInJoin(const TTableJoin& join, const TTableLookupPathEntry& leaf, TTableItem* attribute) {
  if (attribute->Availability() == aaPrivate) return nullptr;
  TTableItem* joinItem = nullptr;
  for (const auto& item : join.FAttributeArray) {
    if (item->Typeid != attJoin) continue;
    const auto* candidate = dynamic_cast<const TTableItemJoin*>(item.get());
    if (candidate != nullptr && candidate->OriginalAttribute.Attribute.UID == attribute->UID() &&
        candidate->OriginalAttribute.Path.UID == leaf.PathId) {
      joinItem = item.get();
      break;
    }
  }
  // Every public attribute of a leaf's table has its join item; one without is a join out of step.
  const TTableItemJoin* shown = lu::assert_cast<TTableItemJoin>(joinItem);
  return shown->Availability() == aaHidden ? nullptr : attribute;
}

// What the join table's own search answers for name: the attribute its visible join item stands for
// when that is found, else none.
const TTableItem* AnsweredByJoin(const TTableJoin& join, const std::string& name, const TTableItem* found) {
  const int32_t index = join.IndexOfAttributeName(afUser, name);
  if (index < 0 || index >= join.AttributeCount()) return nullptr;
  TTableItem* item = join.AttributeAt(index);
  auto* joinItem = dynamic_cast<TTableItemJoin*>(item);
  if (item->Availability() == aaHidden || joinItem == nullptr) return nullptr;
  LU_ASSERT_REPORT(joinItem->GetOriginalAttribute() == found, "J->GetOriginalAttribute() == A", __LINE__, "");
  return found;
}

// The attribute and leaf a name finds from start, and with a join table what the join answers for it;
// failures of the lookup reach the caller.
bool FindsSame(const std::vector<TTable*>& candidates, const TTableLookupInfo& info, int32_t startIndex,
               const std::string& name, int32_t leafIndex, const TTableItem& attribute, const TTableJoin* join) {
  int32_t found = -1;
  const TTableItem* item = FindLookupAttribute(nullptr, candidates, info, startIndex, name, found);
  if (item != nullptr && join != nullptr) item = AnsweredByJoin(*join, name, item);
  return item == &attribute && found == leafIndex;
}

}  // namespace

TTableItem* FindLookupAttribute(const TTableJoin* join, const std::vector<TTable*>& candidates,
                                const TTableLookupInfo& info, int32_t startIndex, const std::string& name,
                                int32_t& leafIndex) {
  if (join == nullptr) return FindLookupAttribute(candidates, info, startIndex, name, leafIndex);
  return FindLookupAttribute(
      candidates, info, startIndex, name, leafIndex,
      [join](const TTableLookupPathEntry& leaf, TTableItem* attribute) { return ShownInJoin(*join, leaf, attribute); });
}

std::string GetLookupName(const std::vector<TTable*>& candidates, const TTableLookupInfo& info,
                          const TTableLookupPathEntry* start, const TTableLookupPathEntry& leaf,
                          const TTableItem& attribute, const TTableJoin* join) {
  const int32_t leafIndex = leaf.Index();
  const int32_t startIndex = start != nullptr ? start->Index() : 0;
  LU_ASSERT_REPORT(0 <= leafIndex && leafIndex < info.size(), "0 <= LeafIndex && LeafIndex < Lookup.size()",
                   __LINE__, "");
  LU_ASSERT_REPORT(0 <= startIndex && startIndex < info.size(), "0 <= StartIndex && StartIndex < Lookup.size()",
                   __LINE__, "");
  const std::string startPrefix = info.Entry(startIndex).PathPrefix();
  const std::string leafPrefix = leaf.PathPrefix();
  const std::string name = attribute.ListName();
  LU_ASSERT_REPORT(leafPrefix.compare(0, startPrefix.size(), startPrefix) == 0, "false", __LINE__, "");
  std::string prefix = leafPrefix.substr(startPrefix.size());
  const TTmpAttributeUse use = attribute.TempAttributeFor;
  if (use != taNone && use != taExpressionEditorOldStyle && use != taForJoinEdit && use != taExpressionEditor)
    return prefix + name;
  LU_ASSERT_REPORT(join == nullptr || startIndex == 0, "StartIndex == 0", __LINE__, "");
  LU_ASSERT_REPORT(FindsSame(candidates, info, startIndex, prefix + name, leafIndex, attribute, join),
                   "TestIndex == LeafIndex && TestAttr == OrigAttr", __LINE__,
                   "Lookup by: " + prefix + name + " DebugName: " + attribute.LogName());
  // Unnamed inner entries ("?...") are dropped first, so that aliases and table names stay where they help.
  for (const bool everyComponent : {false, true}) {
    size_t begin = 0;
    while (begin < prefix.size()) {
      const size_t end = prefix.find('.', begin);
      if (end == std::string::npos) break;
      if (everyComponent || prefix[begin] == '?') {
        const std::string shorter = prefix.substr(0, begin) + prefix.substr(end + 1);
        bool same = false;
        try {
          same = FindsSame(candidates, info, startIndex, shorter + name, leafIndex, attribute, join);
        } catch (const std::exception&) {
          same = false;
        }
        if (same) {
          prefix = shorter;
          begin = 0;
          continue;
        }
      }
      begin = end + 1;
    }
  }
  return prefix + name;
}

}  // namespace DudizezAzevoz
