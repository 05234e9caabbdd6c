// Resolving the conflicts of whole tables, join expressions and whole dashboards: they read the chosen
// version into the merged application, so they sit with it.

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "data/UTableJoin.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "data/UTableMergeConflict.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "storage/document/UBXMLContainer.h"
#include "tables/UMultiDataSet.h"
#include "tables/joins/UTableLookupInfo.h"
#include "uid/UUIDAndName.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

// A private copy of a version's node, without what the merge marked deleted.
TBXMLNodePtr CleanCopy(const TBXMLNodePtr& node) {
  const TBXMLNodePtr copy = MakeBXMLNode(node->FName);
  CopyNode(node, copy, false);
  copy->RemoveDeletedNodes();
  return copy;
}

const TLoadSave& RootLoad(const TMergeConflict& conflict) {
  LU_ASSERT(conflict.AllConflicts && conflict.AllConflicts->LoadXML);
  return *conflict.AllConflicts->LoadXML;
}

// The object written into a new document's element "Root", after the application version header.
template <class T>
TBXMLNodePtr WrittenUnderRoot(T& object) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("Root");
  const TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
  object.tofromXML(save, root);
  return root;
}

// Writes the merged application out and reads it back, so that every reference is bound anew.
void RebindMergedApplication(TMergeConflict& conflict) {
  TApplicationMergeConflict* root = conflict.AllConflicts;
  LU_ASSERT(root);
  root->SetParentXml(root->GetParentXml());
}

}  // namespace

TWholeTableMergeConflict::TWholeTableMergeConflict(TMergeConflict* parent, std::string name, TBXMLNodePtr base,
                                                   TBXMLNodePtr mine, TBXMLNodePtr thrs, const TUID& table)
    : TMergeConflictPointersTemplate(parent, std::move(name), std::move(base), std::move(mine), std::move(thrs)),
      TableUID(table) {}

TTable* TWholeTableMergeConflict::MergedTable() const {
  const TApplication* merged = AllConflicts ? MergedApplication() : nullptr;
  return merged ? merged->MultiDataSet().Tables.Find(TableUID) : nullptr;
}

std::string TWholeTableMergeConflict::DisplayName() const {
  if (const TTable* table = MergedTable()) return table->Name();
  return TMergeConflict::DisplayName();
}

TBXMLNodePtr TWholeTableMergeConflict::GetParentXml() {
  TTable* table = MergedTable();
  if (!table) throw lu::exception("Unable to merge table, that table has been removed.");
  return WrittenUnderRoot(*table);
}

void TWholeTableMergeConflict::SetParentXml(const TBXMLNodePtr& node) {
  node->RemoveDeletedNodes();
  TTable* table = MergedTable();
  if (!table) throw lu::exception("Unable to merge table, that table has been removed.");
  table->RemoveAllAttributes();
  const TLoadSave load = RootLoad(*this);
  table->tofromXML(load, node);
  RebindMergedApplication(*this);
}

void TWholeTableMergeConflict::Resolve(TMergeResolveOption option) {
  TApplication* merged = MergedApplication();
  LU_ASSERT(merged);
  TMultiDataSet& set = merged->MultiDataSet();
  TTable* table = set.Tables.Find(TableUID);
  const TBXMLNodePtr& chosen = NodeOf(option);
  if (!chosen) {
    if (table) merged->MultiDataSet().AskRemoveTables({table}, true);
    return;
  }
  const TBXMLNodePtr node = CleanCopy(chosen);
  const std::string className = node->GetOrAddChild("$type")->FValue;
  if (table && table->TypeName() == className) {
    SetParentXml(node);
    return;
  }
  if (table) set.RemoveTable(table, false).reset();
  std::unique_ptr<TTable> fresh;
  try {
    fresh = TTable::TypeList().CreateByTypeName(className);
    fresh->tofromXML(RootLoad(*this), node);
  } catch (...) {
    // The table stays removed; the rest of the application is read again so that nothing still
    // points into the destroyed table.
    RebindMergedApplication(*this);
    throw;
  }
  fresh->FUID = TableUID;
  set.AddTable(std::move(fresh), TUID::TreeRootId(), 0);
  const auto treeOf = [this](TMergeResolveOption which) -> const TNodeTree* {
    const TApplication* version = AllConflicts->VersionApplication(which);
    return version ? &version->MultiDataSet().TableTree : nullptr;
  };
  set.TableTree.RestoreNode(TableUID, treeOf(mroBase), treeOf(mroMine), treeOf(mroTheirs));
  RebindMergedApplication(*this);
}

void TWholeTableMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  ToFrom.tofromUID(node, TableUID, "TableID");
}

void TWholeTableMergeConflict::WriteItemJSON(TJSONObject& object) const {
  TMergeConflict::WriteItemJSON(object);
  if (const TTable* table = MergedTable()) {
    object.Add("type", "table");
    object.Add("subtype", table->TypeName());
  }
  object.Add("itemtype", "table");
}

std::string TTableJoinExpressionConflict::DisplayName() const { return RemoveReferenceTokens(FMessage); }

TJSONObject TTableJoinExpressionConflict::DetailsJSON() const {
  const auto expression = [](const TBXMLNodePtr& node) {
    return node ? node->GetOrAddChild("JoinExpression")->FValue : std::string();
  };
  TJSONObject object;
  object.Add("mineExpression", expression(MineNode));
  object.Add("theirsExpression", expression(ThrsNode));
  return object;
}

void TTableJoinExpressionConflict::Resolve(TMergeResolveOption option) {
  TTable* table = MergedTable();
  TTableJoin* join = dynamic_cast<TTableJoin*>(table);
  if (!join) throw lu::exception("Table not found.");
  // The state before the change stays alive until the change is done.
  const std::unique_ptr<TApplication> before = MergedApplication()->Clone();
  const TBXMLNodePtr& chosen = option == mroMine ? MineNode : ThrsNode;
  // A conflict read back from a stored file may lack the chosen version: reading a missing node would
  // dereference nothing.
  if (!chosen) throw lu::exception("Table not found.");
  ResolveJoinExpression(*join, CleanCopy(chosen), RootLoad(*this));
  // Every path of the new expression gets its node, where the versions put it.
  const TTableLookupInfo* lookup = join->JoinLookup();
  if (!lookup || lookup->size() == 0) return;
  const auto treeOf = [this](TMergeResolveOption which) -> const TNodeTree* {
    const TApplication* version = AllConflicts->VersionApplication(which);
    const TTable* same = version ? version->MultiDataSet().Tables.Find(TableUID) : nullptr;
    return same ? &same->AttributeTree : nullptr;
  };
  try {
    for (const TTableLookupPathEntry* leaf : lookup->Entry(0).Leaves()) {
      if (join->AttributeTree.FindNode(leaf->PathId)) continue;
      TSmallGroupedListItem* node = join->AttributeTree.AddNode(TUID::CreateUnique());
      node->Parent = TUIDAndName{TUID::TreeRootId(), std::string()};
      node->Item = TUIDAndName{leaf->PathId, std::string()};
      node->Type = glSubTable;
      join->AttributeTree.RestoreNode(leaf->PathId, treeOf(mroBase), treeOf(mroTheirs), treeOf(mroMine));
    }
  } catch (const std::runtime_error& error) {
    throw lu::AbandonChangesError(std::string("Resolve conflict: ") + error.what());
  }
}

namespace {

TDashboard* DashboardIn(const TApplication* application, const TUID& uid) {
  return application ? application->NavInfo().FindDashboard(uid) : nullptr;
}

std::string DashboardPath(const TApplication* application, const TUID& uid) {
  return application->NavInfo().GetItemPath(uid);
}

}  // namespace

std::string TWholeDashboardMergeConflict::DisplayName() const {
  const TApplication* merged = AllConflicts ? MergedApplication() : nullptr;
  if (DashboardIn(merged, DashboardUID)) return DashboardPath(merged, DashboardUID);
  const TApplication* base = AllConflicts ? AllConflicts->VersionApplication(mroBase) : nullptr;
  // The base navigation names a dashboard it lacks too ("Unknown UID"), as for a dashboard both sides
  // added. Only a conflict tree that holds no base document leaves no navigation to ask.
  if (base) return DashboardPath(base, DashboardUID);
  return TMergeConflict::DisplayName();
}

TBXMLNodePtr TWholeDashboardMergeConflict::GetParentXml() {
  TDashboard* dashboard = DashboardIn(MergedApplication(), DashboardUID);
  if (!dashboard) throw lu::exception("Unable to merge dashboard, that dashboard has been removed.");
  return WrittenUnderRoot(*dashboard);
}

void TWholeDashboardMergeConflict::SetParentXml(const TBXMLNodePtr& node) {
  node->RemoveDeletedNodes();
  TDashboard* dashboard = DashboardIn(MergedApplication(), DashboardUID);
  if (!dashboard) throw lu::exception("Unable to merge dashboard, that dashboard has been removed.");
  const TLoadSave load = RootLoad(*this);
  dashboard->tofromXML(load, node);
  RebindMergedApplication(*this);
}

void TWholeDashboardMergeConflict::Resolve(TMergeResolveOption option) {
  TApplication* merged = MergedApplication();
  LU_ASSERT(merged);
  TNavInfo& navigation = merged->NavInfo();
  const TBXMLNodePtr& chosen = NodeOf(option);
  TDashboard* dashboard = navigation.FindDashboard(DashboardUID);
  if (!chosen) {
    if (dashboard) navigation.DeleteItem(DashboardUID);
    return;
  }
  const TBXMLNodePtr node = CleanCopy(chosen);
  if (dashboard) {
    SetParentXml(node);
    return;
  }
  dashboard = navigation.AddDashboard("", "", TUID::TreeRootId(), DashboardUID);
  const TLoadSave load = RootLoad(*this);
  dashboard->tofromXML(load, node);
  // A dashboard directly under the root gets a menu and a tab above it.
  navigation.FixTree(TUID::TreeRootId());
  RebindMergedApplication(*this);
}

void TWholeDashboardMergeConflict::WriteItemJSON(TJSONObject& object) const {
  TMergeConflict::WriteItemJSON(object);
  object.Add("dashboardid", DashboardUID.ToString());
  object.Add("type", "dashboard");
}

}  // namespace DudizezAzevoz
