// Merges and differences of whole applications, and what the application does around its pending
// merge conflicts: the repair after a merge or a resolution, and the designer's store requests that
// resolve them.

#include "application/merge/UApplicationMerge.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <set>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Root element name shared by the version documents, the merge result and the scratch result of a
// difference, so that their trees start at matching nodes.
const char* const DocumentElement = "LumoraProjectFile";
// The name every table carries for a moment while the names are made unique.
const char* const TemporaryTableName = "LU__Tmp__";

// The attribute-name repair that runs over every version before it is compared.
void FixAttributeNames(std::initializer_list<TApplication*> applications) {
  // The repair is a side effect of saving: the context's kind selects it, and the BXML each
  // application is written to is dropped.
  TLoadSaveContext context;
  context.Kind = rtFixAttributeNames;
  for (TApplication* application : applications) {
    const ISerialize serializer = MakeISerialize(*application);
    SerializeToNewBXML(*application, context, *serializer);
  }
}

// The version as the merge compares it: saved with the merge's type markers.
TBXMLDocumentPtr VersionDocument(TApplication& application) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr element = document->DocumentElementByName(DocumentElement);
  TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
  TLoadSaveContext context;
  // These markers go into the version documents only; the context that later loads the merge
  // result does not set the flag.
  context.WriteTypeInfo = true;
  context.DataSet = &application.MultiDataSet();
  save.SetContext(&context);
  application.tofromXML(save, element);
  return document;
}

void ApplicationSections(const Pointers<TApplication>& p, Nodes& nodes, TApplicationMergeConflict& root) {
  TApplication::ThreewayMergeSections(p, nodes, root);
}

// Pinned to the current format version, because the version documents it reads were just written
// by this program, however old the applications' own files are.
const TLoadSave CurrentLoad() {
  return TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

const TLoadSave CurrentSave() {
  return TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

// Compares mine with theirs by attribute UID and only writes to the log; the merge goes on. An
// attribute that sits in table A in mine and in table B in theirs is reported, while one that
// theirs lacks is skipped. Base is not consulted, so the message cannot tell which side moved it.
void WarnAboutMovedAttributes(TApplication& mine, TApplication& thrs) {
  for (const auto& table : mine.MultiDataSet().Tables) {
    for (TTableItem* item : table->GetAttributes()) {
      const TTableItem* other = thrs.MultiDataSet().GetAttributeByUIDNoCreate(item->UID());
      if (other && other->Table() && item->Table() && other->Table()->UID() != item->Table()->UID())
        Log("Warning: We may be unable to merge, attribute '" + item->LogName() + "' may end up in multiple tables.");
    }
  }
}

}  // namespace

// Such a warning carries text alone: it has no parent and no nodes of the three versions.
std::unique_ptr<TMergeConflict> TApplication::MakeMergeWarning(const std::string& text) {
  return std::make_unique<TMergeWarning>(nullptr, text, nullptr, nullptr, nullptr);
}

// Without a pending conflict root the text is dropped, so a repair that should be reported has to
// run while the root is attached.
void TApplication::RaiseMergeWarning(const std::string& text) {
  if (MergeConflict) MergeConflict->AddChildConflict(MakeMergeWarning(text));
}

// The first occurrence wins and the order of the rest is kept. The caller passes one seen set for
// both lists of a dashboard: with A, B, A on the right and B, C on top, the right list becomes A,
// B and the top list C, with two warnings.
void TApplication::RemoveDuplicateControls(const TDashboard& dashboard, std::vector<TControlRef>& list,
                                           const std::string& listName, std::set<TUID>& seen) {
  std::vector<TControlRef> kept;
  for (TControlRef& entry : list) {
    if (seen.insert(entry.UID).second) {
      kept.push_back(std::move(entry));
      continue;
    }
    // The entry may refer to a control the data set no longer has; the warning then shows its UID.
    const TTableItem* control = MultiDataSet().GetAttributeByUIDNoCreate(entry.UID);
    const std::string name = control ? std::string(control->ShortName()) : entry.UID.ToString();
    RaiseMergeWarning("Removed duplicate control '" + name + "' from " + listName + " of dashboard " +
                      NavInfo().GetItemPath(dashboard.FUID));
  }
  list = std::move(kept);
}

// Repairs references first, since that can ghost or remove items, and makes names unique
// afterwards on what is left. Each change is reported through RaiseMergeWarning.
void TApplication::FixIdAndNameClashes(const Pointers<TApplication>& versions, TApplication* extraVersion) {
  std::set<TUID> keep = MergeConflict ? MergeConflict->KeptOnDelete : std::set<TUID>();
  TMultiDataSet& dataSet = MultiDataSet();
  // The lookups by UID below depend on this cache, so it is rebuilt before anything else.
  dataSet.RebuildAttributeUIDCache(false);
  const std::vector<TUID> ghosted = FixReferences(false);
  keep.insert(ghosted.begin(), ghosted.end());
  // Ghosted items are recorded on the root as well as in the local set, so that a later run, which
  // starts from the root's set, still keeps them.
  if (MergeConflict) MergeConflict->KeptOnDelete.insert(ghosted.begin(), ghosted.end());
  CheckRefsBasedOnMineTheirs(true, versions, NoDependencyTracking);
  FixSomeInvalidAttributeRefs(false, keep, versions, extraVersion);
  for (const TUID& uid : ghosted) {
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
    // The reference repairs since the ghosting may have left no item under this UID.
    if (!item) continue;
    // Named before the warning is raised, because the warning quotes the item's name.
    NameGhostFromVersions(item, {versions.Base, versions.Mine, versions.Thrs, extraVersion});
    RaiseMergeWarning("Ghosted invalid join/union '" + item->LogName() + "' table item");
  }

  for (const auto& dashboard : NavInfo().FDashboards) {
    // A fresh set for each dashboard: one control may stand on several dashboards, but only once
    // on each. The right list goes first, so it keeps a control that both lists hold.
    std::set<TUID> seen;
    RemoveDuplicateControls(*dashboard, dashboard->FiltersRight.FiltersList, "right control list", seen);
    RemoveDuplicateControls(*dashboard, dashboard->FiltersTop.FiltersList, "top control list", seen);
  }
  for (const auto& dashboard : NavInfo().FDashboards) {
    if (dashboard->InternalName.empty()) continue;
    const std::string name =
        NavInfo().FDashboards.MakeUniqueDashboardName(dashboard->InternalName, dashboard.get(), false);
    if (name == dashboard->InternalName) continue;
    dashboard->InternalName = name;
    RaiseMergeWarning("Changed the ID of dashboard '" + NavInfo().GetItemPath(dashboard->FUID) +
                      "' because of an ID clash.");
  }
  for (TTable* table : dataSet.GetTables()) {
    for (TTableItem* item : table->GetAttributes()) {
      if (item->Availability() == aaHidden || item->Typeid == attJoin) continue;
      const std::string old = item->Name();
      // A union attribute is made unique starting from its union name, other items from their
      // current name.
      if (auto* unionItem = dynamic_cast<TAttributeUnion*>(item); unionItem && item->Typeid == attUnion)
        table->MakeUniqueAttributeName(item, std::string(unionItem->UnionName()));
      else
        table->MakeUniqueAttributeName(item, old);
      if (item->Name() != old)
        RaiseMergeWarning("Changed the internal name of attribute '" + table->Name() + "." + item->Name() +
                          "' because of a name clash.");
    }
  }
  for (TTable* table : dataSet.GetTables()) {
    const std::string kept = table->Name();
    // Away from its own name first, so that the table's own name does not count as taken.
    table->SetName(TemporaryTableName);
    // If another table holds the name, the table gets a different one here. Of two tables called
    // Orders, the first visited is renamed, since the second still has the name, and the second
    // then keeps it.
    table->SetName(kept);
    if (table->Name() != kept)
      RaiseMergeWarning("Changed the name of table '" + table->Name() + "' because of a name clash.");
  }
  // Runs after the last rename, so that it sees the application in its repaired state.
  VerifySaveAndReload();
  // A root without children holds nothing to resolve. While one of its own tasks runs, the task is
  // inside the root, and the store request drops it once the task is over.
  if (MergeConflict && MergeConflict->ChildConflicts.empty() && !MergeConflict->TaskRunning) MergeConflict.reset();
}

// Each version is saved to a document, the sections are merged node by node into the result
// element, and a new application is loaded from that element. The conflict root is attached last,
// followed by the clash repair.
std::unique_ptr<TApplication> MergeApplications(const Pointers<TApplication>& p, const TApplicationSectionsMerge& sections) {
  LU_ASSERT(p.Base && p.Mine && p.Thrs);
  const TBXMLDocumentPtr result = NewBXMLDocument();
  FixAttributeNames({p.Base, p.Mine, p.Thrs});
  const TBXMLDocumentPtr base = VersionDocument(*p.Base), mine = VersionDocument(*p.Mine),
                         thrs = VersionDocument(*p.Thrs);
  WarnAboutMovedAttributes(*p.Mine, *p.Thrs);
  LU_ASSERT_REPORT(!p.Base->hasConflicts(), "!p.Base->hasConflicts()", __LINE__, "Cannot merge conflicted applications.");
  LU_ASSERT_REPORT(!p.Mine->hasConflicts(), "!p.Mine->hasConflicts()", __LINE__, "Cannot merge conflicted applications.");
  LU_ASSERT_REPORT(!p.Thrs->hasConflicts(), "!p.Thrs->hasConflicts()", __LINE__, "Cannot merge conflicted applications.");
  const TBXMLNodePtr resultElement = result->DocumentElementByName(DocumentElement);
  const TLoadSave load = CurrentLoad(), save = CurrentSave();
  TApplication* coreOf = p.Mine ? p.Mine : p.Thrs ? p.Thrs : p.Base;
  auto merged = std::make_unique<TApplication>(coreOf->Core());
  // The root gets its own copy of the load settings because it outlives this function as the
  // merged application's pending conflict; the nodes only borrow the local ones.
  auto root = std::make_unique<TApplicationMergeConflict>(merged.get(), base->DocumentElement(),
                                                          mine->DocumentElement(), thrs->DocumentElement(),
                                                          std::make_unique<TLoadSave>(load));
  Nodes nodes(cpMerge, &load, &save, base->DocumentElement(), mine->DocumentElement(), thrs->DocumentElement(),
              resultElement);
  (sections ? sections : ApplicationSections)(p, nodes, *root);
  TLoadSave resultLoad = load;
  resultLoad.FromVersionInfo(*result);
  // Nodes the merge marked as deleted must be gone before the load, or their contents would come
  // back in the merged application.
  resultElement->RemoveDeletedNodes();
  TLoadSaveContext context;
  // The repairs are left to FixIdAndNameClashes below, which can report what it changes.
  context.SkipLoadRepairs = true;
  context.DataSet = &merged->MultiDataSet();
  resultLoad.SetContext(&context);
  merged->tofromXML(resultLoad, resultElement);
  // Attached before the repair, whose warnings would otherwise be lost. The repair may drop the
  // root again if it has no children.
  merged->MergeConflict = std::move(root);
  merged->FixIdAndNameClashes(p, nullptr);
  return merged;
}

std::unique_ptr<TApplicationMergeConflict> DiffApplications(TApplication& older, TApplication& newer,
                                                            TMergeCompareType CompareType,
                                                            const TApplicationSectionsMerge& sections) {
  LU_ASSERT(CompareType != cpMerge);
  return DiffApplications(older, DiffVersionDocument(older), newer, CompareType, sections);
}

TBXMLDocumentPtr DiffVersionDocument(TApplication& older) {
  FixAttributeNames({&older});
  return VersionDocument(older);
}

// Base must come from DiffVersionDocument, as older is not repaired or saved again here. Newer
// does go through the attribute-name repair.
std::unique_ptr<TApplicationMergeConflict> DiffApplications(TApplication& older, const TBXMLDocumentPtr& base,
                                                            TApplication& newer, TMergeCompareType CompareType,
                                                            const TApplicationSectionsMerge& sections) {
  LU_ASSERT(CompareType != cpMerge);
  FixAttributeNames({&newer});
  const TBXMLDocumentPtr mine = VersionDocument(newer);
  const TBXMLDocumentPtr result = NewBXMLDocument();
  const TBXMLNodePtr resultElement = result->DocumentElementByName(DocumentElement);
  const TLoadSave load = CurrentLoad(), save = CurrentSave();
  auto root = std::make_unique<TApplicationMergeConflict>(&newer, base->DocumentElement(), mine->DocumentElement(),
                                                          mine->DocumentElement(), std::make_unique<TLoadSave>(load));
  // Newer stands in for both mine and theirs, so the three-way machinery yields a two-way
  // difference: the two sides cannot disagree, and what remains is the change from base. The
  // result element is scratch and is not loaded into an application.
  Nodes nodes(CompareType, &load, &save, base->DocumentElement(), mine->DocumentElement(), mine->DocumentElement(),
              resultElement);
  (sections ? sections : ApplicationSections)({&older, &newer, &newer}, nodes, *root);
  // Returned even when it has no children, so equal versions give an empty tree and not null.
  return root;
}

}  // namespace DudizezAzevoz
