// The parts of the conflict tree's root that make, read and repair whole applications: the versions
// read into applications of their own, the designer's store tasks and the reloads of the merged
// application.

#include "merge/UMergeConflict.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// The root points AllConflicts at itself; the versions-only constructor delegates here and so gets
// the same self-reference.
TApplicationMergeConflict::TApplicationMergeConflict() { AllConflicts = this; }

// The base class is built before the members, so it is given the three roots while the parameters
// still hold them; the moves into BaseRoot, MineRoot and ThrsRoot come afterwards.
TApplicationMergeConflict::TApplicationMergeConflict(TApplication* merged, TBXMLNodePtr baseRoot,
                                                     TBXMLNodePtr mineRoot, TBXMLNodePtr thrsRoot,
                                                     std::unique_ptr<TLoadSave> loadXml)
    : TMergeConflict(nullptr, "Project", baseRoot, mineRoot, thrsRoot),
      BaseRoot(std::move(baseRoot)),
      MineRoot(std::move(mineRoot)),
      ThrsRoot(std::move(thrsRoot)),
      FMergedApplication(merged),
      LoadXML(std::move(loadXml)) {
  // A null loader is accepted, because VersionApplication makes one when it first has to read XML.
  // A loader that is given must be in XML loading mode, since the version nodes are read through
  // it.
  LU_ASSERT_REPORT(!LoadXML || LoadXML->Mode() == lseLoadXML, "!LoadXML || LoadXML->EnumValue == lseLoadXML", __LINE__, "");
  AllConflicts = this;
}

// Wraps two applications that are already open. They are borrowed: VersionApplication hands them
// out as they are, and they must outlive this root.
TApplicationMergeConflict::TApplicationMergeConflict(TOpenVersions, TApplication* mine, TApplication* thrs)
    : TApplicationMergeConflict() {
  FMessage = "Project";
  FBorrowedMine = mine;
  FBorrowedThrs = thrs;
}

TApplicationMergeConflict::~TApplicationMergeConflict() = default;

// Borrowed applications win over XML. Otherwise the version is read on the first request and kept
// in its slot, so later calls return the same object. A version without a node gives null, which
// callers have to expect.
TApplication* TApplicationMergeConflict::VersionApplication(TMergeResolveOption which) {
  if (which == mroMine && FBorrowedMine) return FBorrowedMine;
  if (which == mroTheirs && FBorrowedThrs) return FBorrowedThrs;
  // Mine and base are named here; whatever else is asked for shares the slot of theirs.
  std::unique_ptr<TApplication>& slot =
      which == mroMine ? MineApplication : which == mroBase ? BaseApplication : ThrsApplication;
  if (slot) return slot.get();
  const TBXMLNodePtr& node = NodeOf(which);
  if (!node) return nullptr;
  TLoadSaveContext context;
  context.SkipLoadRepairs = true;
  if (!LoadXML)
    LoadXML = std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  LoadXML->SetContext(&context);
  // LoadXML is a member and outlives this call, while the context is a local. The guard is
  // declared after the context and so runs before it is destroyed, also when reading throws, which
  // keeps the loader from holding a dangling pointer.
  struct TDetach {
    TLoadSave& load;
    ~TDetach() { load.SetContext(nullptr); }
  } detach{*LoadXML};
  slot = std::make_unique<TApplication>(FMergedApplication ? FMergedApplication->Core() : nullptr);
  slot->tofromXML(*LoadXML, node);
  return slot.get();
}

IModelReader* TApplicationMergeConflict::VersionReader(TMergeResolveOption which) { return VersionApplication(which); }

IModelSettings* TApplicationMergeConflict::VersionSettings(TMergeResolveOption which) {
  return VersionApplication(which);
}

IModelReader* TApplicationMergeConflict::MergedReader() const { return FMergedApplication; }

// Handles three sorts of task: "MarkResolved" drops the conflicts and leaves the application
// alone, the single tasks resolve the named conflict itself, and the "ResolveAll" tasks resolve
// what lies below it. An unknown task throws before anything has changed.
std::string TApplicationMergeConflict::GetReplyStore(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  const std::map<std::string, TMergeResolveOption> single{
      {"ResolveMine", mroMine}, {"ResolveThrs", mroTheirs}, {"ResolveBase", mroBase}};
  const std::map<std::string, TMergeResolveOption> everyLeaf{{"ResolveAllMine", mroMine},
                                                             {"ResolveAllThrs", mroTheirs}};
  if (!single.contains(task) && !everyLeaf.contains(task) && task != "MarkResolved")
    throw lu::exception("Query type '" + task + "' unknown for merge conflicts.");
  const std::vector<TSmallGroupedListItem> items = ParseSmallGroupedListItems(RequestParameter(params, "items"));
  if (task == "MarkResolved") {
    for (const TSmallGroupedListItem& item : items) {
      if (TMergeConflict* conflict = FindConflict(item.Item.UID)) RemoveConflict(conflict->FUID);
      updates.Include(ruSettings);
    }
    return {};
  }
  LU_ASSERT(FMergedApplication);
  TApplication& merged = *FMergedApplication;
  // The repairs below may find the tree empty; the root stays until the store request is answered.
  TaskRunning = true;
  // Resets the flag on each way out, including an exception from a resolve or from the repair.
  struct TRunning {
    bool& running;
    ~TRunning() { running = false; }
  } running{TaskRunning};
  // Runs once after all items of the request, with the three versions and the copy from before the
  // first resolve to compare with. Asking for the versions here may read them from XML.
  const auto repair = [&](TApplication* before) {
    merged.RemoveUnusedGhosts();
    merged.FixIdAndNameClashes({VersionApplication(mroBase), VersionApplication(mroMine), VersionApplication(mroTheirs)},
                               before);
  };
  if (const auto found = single.find(task); found != single.end()) {
    merged.ReloadKeepingState([&] {
      const std::unique_ptr<TApplication> before = merged.Clone();
      for (const TSmallGroupedListItem& item : items) {
        // Looked up again for each item, because resolving an earlier one may have taken this
        // conflict out of the tree. A UID that is no longer found is skipped.
        TMergeConflict* conflict = FindConflict(item.Item.UID);
        if (!conflict) continue;
        updates.Include(ruClearRenderViews);
        updates.Include(ruSettings);
        ResolveAndRemove(*conflict, found->second);
      }
      repair(before.get());
    });
    return {};
  }
  const TMergeResolveOption option = everyLeaf.at(task);
  const std::unique_ptr<TApplication> before = merged.Clone();
  merged.ReloadKeepingState([&] {
    for (const TSmallGroupedListItem& item : items) {
      TMergeConflict* conflict = FindConflict(item.Item.UID);
      if (!conflict) continue;
      // The leaves are gathered from the children before the first Resolve, so the walk over
      // ChildConflicts is over when the application starts to change. The conflict goes as a whole
      // after the loop, which keeps the leaf pointers valid until then.
      std::vector<TMergeConflict*> leaves;
      for (const auto& child : conflict->ChildConflicts) child->CollectConflicts(leaves);
      for (TMergeConflict* leaf : leaves) leaf->Resolve(option);
      updates.Include(ruClearRenderViews);
      updates.Include(ruSettings);
      RemoveConflict(conflict->FUID);
    }
    repair(before.get());
  });
  return {};
}

void TApplicationMergeConflict::ReloadMerged(const TBXMLNodePtr& node) {
  LU_ASSERT(FMergedApplication);
  TLoadSave load = LoadCopy();
  // Cleared and read again; the XML given here holds "SkipConflicts", so the live tree stays.
  FMergedApplication->LoadFromDocument(load, node);
}

// Writes the merged application below a new "Root" and adds the marker that ReloadMerged relies on
// to leave the conflict tree alone.
TBXMLNodePtr TApplicationMergeConflict::GetParentXml() {
  LU_ASSERT(FMergedApplication);
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("Root");
  const TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
  FMergedApplication->tofromXML(save, root);
  root->AddChild("SkipConflicts")->SetValue("1");
  return root;
}

}  // namespace DudizezAzevoz
