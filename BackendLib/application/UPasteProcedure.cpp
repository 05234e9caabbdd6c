/*
 * Carries the chosen objects of a copied application into the open one. Paste guards the attempt
 * and puts the target back when a step throws, while PasteSteps does the work: it walks the choice
 * tree, orders the objects, gives them new UIDs, re-points the references inside the source and
 * pastes from the back of the ordered list. These steps alter the source, so a clone taken at the
 * start keeps its earlier state for ordering and repair.
 */
#include "application/UApplication.h"
#include "application/UColorManager.h"
#include "application/UCopyBuffer.h"
#include "UAssert.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UUIDColor.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Children are visited before their own node, and a node without an object adds nothing itself. An
// object to be replaced by an existing one gives no list entry, just a UID mapping, and none when
// both UIDs are equal.
void CollectObjects(TPasteNode node, TApplication& source, std::vector<TPasteObjectPtr>& list, TPasteUIDMap& map) {
  for (TPasteNode& child : node.Children) CollectObjects(child, source, list, map);
  if (!node.Object) return;
  if (node.PasteState == psPaste) {
    list.push_back(node.Object);
  } else if (node.PasteState == psMakeGhost) {
    const auto* attribute = dynamic_cast<TPasteAttribute*>(node.Object.get());
    if (!attribute || !attribute->Item()->Table()) return;
    TTable* table = attribute->Item()->Table();
    // The UID is read before the removal and then leads to what stands in the attribute's place;
    // the old item pointer is not used again.
    const TUID uid = attribute->Item()->UID();
    table->RemoveAttribute(attribute->Item(), adLeaveGhost, catUnknown);
    list.push_back(std::make_shared<TPasteAttribute>(source.MultiDataSet().GetAttributeByUIDNoCreate(uid)));
  } else if (node.PasteState == psUseExisting && node.ExistingID != node.ObjectID) {
    map[node.ObjectID] = node.ExistingID;
  }
}

// The positions of the listed attributes in their tables, looked up once: the ordering asks for
// them for every pair.
std::unordered_map<const TTableItem*, int64_t> AttributePositions(const std::vector<TPasteObjectPtr>& list) {
  // Holds the attributes that have a table, the same ones PasteOrder looks up with at(), which
  // throws on a missing key.
  std::unordered_map<const TTableItem*, int64_t> positions;
  for (const TPasteObjectPtr& object : list)
    if (const auto* attribute = dynamic_cast<const TPasteAttribute*>(object.get()); attribute && attribute->Item()->Table())
      positions.emplace(attribute->Item(), attribute->Item()->Table()->IndexOfAttribute(attribute->Item()));
  return positions;
}

// Whether a must come before b in the list that is pasted backwards.
bool PasteOrder(const TPasteObject* a, const TPasteObject* b, TApplication& sourceCopy,
                const std::unordered_map<const TTableItem*, int64_t>& positions) {
  const auto* aa = dynamic_cast<const TPasteAttribute*>(a);
  const auto* ba = dynamic_cast<const TPasteAttribute*>(b);
  // With attributes at positions 2 and 5 of one table, the one at 5 is put first, so pasting from
  // the back adds position 2 before position 5.
  if (aa && ba && aa->Item()->Table() && aa->Item()->Table() == ba->Item()->Table())
    return positions.at(ba->Item()) < positions.at(aa->Item());
  const auto* at = dynamic_cast<const TPasteTable*>(a);
  const auto* bt = dynamic_cast<const TPasteTable*>(b);
  if (at && bt) {
    const auto index = [&](const TPasteTable* t) {
      const auto& tables = sourceCopy.MultiDataSet().Tables;
      for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i]->UID() == t->Table()->UID()) return static_cast<int64_t>(i);
      return int64_t{-1};
    };
    // A table the clone lacks counts as -1 and is therefore pasted before the known ones.
    return index(bt) < index(at);
  }
  // True when b alone is a table: tables end up behind attributes and colours and so are pasted
  // first.
  if (at || bt) return bt != nullptr;
  return false;
}

std::string FailureReply(const std::string& message) {
  TJSONObject json;
  json.Add("success", false).Add("msg", message);
  return json.GetJSON();
}

}  // namespace

std::string TFormPasteSpecial::Paste() {
  if (FPasted) throw lu::exception("This paste has been done; copy the items again to paste once more.");
  if (!FSource) throw lu::exception("Could not paste the copied data.");
  // A paste changes the target step by step: a failure on the way gives the target back as it was.
  const TBXMLDocumentPtr before = FTarget.WriteApplicationDocument(nullptr);
  // Set before the first step, so a failed attempt cannot be repeated either: the steps alter
  // FSource, and the handler below restores the target alone.
  FPasted = true;
  try {
    return PasteSteps();
  } catch (...) {
    TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
    ToFrom.FromVersionInfo(*before);
    FTarget.LoadFromDocument(ToFrom, before->DocumentElement());
    throw;
  }
}

std::string TFormPasteSpecial::PasteSteps() {
  TApplication& target = FTarget;
  const Pointers<TApplication> self{&target, &target, &target};
  if (!target.CheckRefsBasedOnMineTheirs(false, self, NoDependencyTracking))
    throw lu::exception("This application contains incorrect attribute references.");
  target.VerifySaveAndReload();
  const std::unique_ptr<TApplication> sourceCopy = FSource->Clone();
  TPasteTableMap tables;
  MapTables(FCurrent, tables, false);
  DropUnmappedAttributes(FCurrent, tables);
  TPasteUIDMap uids;
  std::vector<TPasteObjectPtr> list;
  CollectObjects(FCurrent, *FSource, list, uids);
  // Taken after the collecting, which may have put ghosts in place of items and so changed the
  // pointers used as keys.
  const std::unordered_map<const TTableItem*, int64_t> positions = AttributePositions(list);
  std::vector<TPasteObjectPtr> ordered =
      TarjanTopoSortStable(std::move(list), acDisallowCycles, [&](const TPasteObjectPtr& a, const TPasteObjectPtr& b) {
        return PasteOrder(a.get(), b.get(), *sourceCopy, positions);
      });
  for (const TPasteObjectPtr& object : ordered) object->AssignNewUID(target, uids);
  // Needs the finished map: pasted objects may refer to one another in either direction, so
  // re-pointing waits until the last object has had its turn.
  ReplaceUIDs(*FSource, MakeISerialize(*FSource), std::map<TUID, TUID>(uids.begin(), uids.end()),
              {roSkipMappingHistoryLogging});
  FSource->MultiDataSet().RebuildAttributeUIDCache(false);

  bool success = true;
  // The first object without a place ends the loop, but the steps below still run for what was
  // pasted, and the failure reply undoes nothing.
  for (auto it = ordered.rbegin(); it != ordered.rend() && success; ++it)
    success = (*it)->PasteInto(target, tables, FPasteTarget);
  target.MultiDataSet().RebuildAttributeUIDCache(false);

  // Colours the pasted objects refer to and the target lacks come along under the tree's root.
  std::vector<TUIDColor> missing;
  // Missing colours are gathered here and added after the scan, so the target does not change
  // while it is being visited. A UID unknown to both applications is passed over.
  const TOnUseCallback onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&,
                                   TLoadSaveContext*) {
    if (kind != ltColorRef || uid.empty() || target.ColorManager().FindColor(uid)) return;
    for (const TUIDColor& seen : missing)
      if (seen.FUID == uid) return;
    if (const TUIDColor* color = FSource->ColorManager().FindColor(uid)) missing.push_back(*color);
  };
  ScanSerializedObjectWithCallback(target, MakeISerialize(target), onUse, {}, {});
  for (const TUIDColor& color : missing) target.ColorManager().SetColor(color, TUID::TreeRootId(), 0);

  target.FixSomeInvalidAttributeRefs(false, {}, {&target, &target, sourceCopy.get()}, nullptr);
  if (!target.CheckRefsBasedOnMineTheirs(true, self, NoDependencyTracking))
    return FailureReply("Some unexpected references were broken and fixed. " + lu::BugReportHint());
  target.VerifySaveAndReload();
  if (!success) return FailureReply("Could not paste all items.");
  return R"({"success":true})";
}

}  // namespace DudizezAzevoz
