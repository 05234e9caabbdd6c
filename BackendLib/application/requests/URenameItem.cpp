// The designer's renaming of a table item, which keeps linked union names in step.

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The item a join item stands for, through any number of join tables; a source that cannot be found
// is the assertion "Object is nullptr".
TTableItem* ResolveJoinChain(TTableItem* item) {
  while (auto* join = dynamic_cast<TTableItemJoin*>(item)) item = join->GetOriginalAttribute();
  // The loop also stops on null, since dynamic_cast of null yields null, so a null argument comes
  // back as null.
  return item;
}

}  // namespace

// Works in three passes: note the unions and their display names, rename the resolved item, then
// compare names against the result. Attributes that end up in the answer are only listed; their
// own names are not set here.
std::string TMultiDataSet::RenameItem(TTableItem* item, const std::map<std::string, std::string>& params) {
  TMultiDataSet& dataSet = *this;
  // A missing key reads as an empty string, so an absent flag counts as false and an absent
  // "newname" as blank. Flags must be exactly "true"; "True" or "1" means false.
  const auto param = [&](const char* key) {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  };
  const std::string newName = param("newname");
  const std::string internalName = MakeValidIdentifier(param("internalname"), false, true, false);
  const bool linkNames = param("linknames") == "true";
  const bool autoRename = param("isautorename") == "true";
  const bool customDisplayName = param("usecustomdisplayname") == "true";

  std::vector<TAttributeUnion*> unions;
  for (TTable* table : dataSet.GetTables())
    for (TTableItem* a : table->GetAttributes())
      if (auto* merged = dynamic_cast<TAttributeUnion*>(a)) unions.push_back(merged);
  // Taken before any setter runs: a linked union shows its first member's display name, so after
  // the rename it could already show the new one and the old name would be lost to the last pass.
  std::unordered_map<TUID, std::string> unionDisplayNames;
  for (const TAttributeUnion* merged : unions) unionDisplayNames[merged->FUID] = merged->DisplayName();

  item = ResolveJoinChain(item);
  std::vector<TTableItem*> reported;
  // An attribute can be reached through several entries; it is listed once, at its first place.
  const auto report = [&](TTableItem* a) {
    if (std::find(reported.begin(), reported.end(), a) == reported.end()) reported.push_back(a);
  };
  const auto setName = [&](const std::string& name) {
    if (item->Table()) {
      item->Table()->MakeUniqueAttributeName(item, name);
    } else {
      item->SetName(name);
    }
  };
  if (auto* merged = dynamic_cast<TAttributeUnion*>(item)) {
    // Checked before any setter, so a refusal leaves the union as it was. A linked union may come
    // with a blank name, as it takes its display name from a member.
    if (!autoRename && !linkNames && Trim(newName).empty()) throw lu::exception("The display name can't be empty.");
    // An automatic rename keeps the stored link flag, and the branch below follows that flag
    // rather than the parameter.
    if (!autoRename) merged->FLinkedName = linkNames;
    if (merged->FLinkedName) {
      // A linked union shows its first member's display name.
      merged->SetDisplayName("");
      const std::string target = autoRename || customDisplayName
                                     ? internalName
                                     : MakeValidIdentifier(merged->DisplayName(), false, true, true);
      if (merged->ShortName() != target) setName(target);
      if (merged->ShortName() != internalName) setName(internalName);
    } else {
      if (newName != merged->DisplayName()) merged->SetDisplayName(newName);
      if (merged->ShortName() != internalName) setName(internalName);
    }
    if (autoRename || customDisplayName) {
      for (const TOriginalAttribute& entry : merged->FOriginalAttributes) {
        TTableItem* member = ResolveJoinChain(lu::assert_not_null(dataSet.GetAttributeByUID(entry.Attribute.UID)));
        if (member->ShortName() != merged->ShortName() || member->DisplayName() != merged->DisplayName())
          report(member);
      }
    }
  } else {
    if (Trim(newName).empty()) throw lu::exception("The display name can't be empty.");
    if (newName != item->DisplayName()) item->SetDisplayName(newName);
    if (!autoRename) item->FLinkedName = linkNames;
    item->SetUniqueName(internalName);
  }

  // Members are compared after resolving their joins, so a union over a join of the renamed item
  // counts too. Example: a linked union showed "Sales" and its first member becomes "Revenue"; the
  // union now shows "Revenue" as well, but the noted "Sales" differs, so it is reported.
  for (TAttributeUnion* merged : unions) {
    if (!merged->FLinkedName) continue;
    for (const TOriginalAttribute& entry : merged->FOriginalAttributes) {
      TTableItem* member = dataSet.GetAttributeByUID(entry.Attribute.UID);
      if (!member || ResolveJoinChain(member) != item) continue;
      if (merged->ShortName() != item->ShortName() || item->DisplayName() != unionDisplayNames[merged->FUID])
        report(merged);
    }
  }

  TJSONArray answer;
  for (const TTableItem* a : reported) {
    TJSONObject object;
    object.Add("uid", a->FUID);
    // An attribute without a table gets an empty table part, so its name starts with the dot.
    object.Add("Name", (a->Table() ? a->Table()->Name() : std::string()) + "." + a->ListName());
    answer.AddObject(object);
  }
  return answer.GetJSON();
}

}  // namespace DudizezAzevoz
